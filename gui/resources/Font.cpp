/*
 * Holds what fonts share: a hit test built on getWidth, and drawing that has processString fill
 * four vertices per byte and sends them with the font's image to the renderer.
 */
#include "gui/resources/Font.h"

#include "gui/GuiRenderer.h"

#include <cstring>
#include <vector>

namespace Orvo {

int cFont::getStringIndexAt(const char* text, int x) const {
    if (!text) return 0;
    const int length = static_cast<int>(std::strlen(text));
    // Each prefix is measured afresh, so the cost grows with the square of the length.
    for (int i = 0; i < length; ++i)
        if (getWidth(text, static_cast<unsigned>(i)) > x) return i;
    return length;
}

int cFont::drawString(cGuiRenderer* renderer, const char* text) {
    if (!renderer || !text) return 0;
    const unsigned length = static_cast<unsigned>(std::strlen(text));
    if (length == 0) return 0;
    std::vector<sFontVertex> vertices(static_cast<size_t>(length) * 4);
    processString(text, vertices.data(), length * 4);
    renderer->setLayerImage(0, getImage());
    renderer->draw(eGuiPrimitive::Quads, vertices.data(), length * 4, eGuiVertexFormat::XY_UV);
    return 0;
}

}  // namespace Orvo
