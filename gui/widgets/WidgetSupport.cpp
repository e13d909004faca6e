/*
 * Helpers that let widgets fetch resources by name from the GUI manager, select their shader and
 * emit a textured quad.
 */
#include "gui/widgets/WidgetSupport.h"

#include "gui/GuiManager.h"
#include "gui/GuiShader.h"
#include "gui/Widget.h"
#include "gui/resources/Font.h"
#include "gui/resources/Image.h"

namespace Orvo {
namespace widgetsupport {

cImage* loadImage(const char* name) {
    cGuiManager* m = cGuiManager::getSingleton();
    if (!m || !name) return nullptr;
    // The static_cast checks nothing itself, so the requested resource type and the cast's target
    // must be changed together.
    return static_cast<cImage*>(m->loadTypedResource(eGuiResourceType::Image, name, true));
}

cFont* loadFont(const char* name) {
    cGuiManager* m = cGuiManager::getSingleton();
    if (!m || !name) return nullptr;
    return static_cast<cFont*>(m->loadTypedResource(eGuiResourceType::Font, name, true));
}

void useMaterial(cGuiRenderer* renderer, const cWidget* widget) {
    renderer->setShader(dynamic_cast<cGuiShader*>(widget->_getMaterialToUse()), false);
}

void drawTexturedStrip(cGuiRenderer* renderer, float w, float h, float u0, float u1, float vBottom, float vTop) {
    // Four vertices of x, y, u, v in strip order: bottom left, bottom right, top left, top right.
    // With w = 10 and h = 4 the last one is 10, 4, u1, vTop.
    const float v[16] = {0, 0, u0, vBottom, w, 0, u1, vBottom, 0, h, u0, vTop, w, h, u1, vTop};
    renderer->draw(eGuiPrimitive::TriangleStrip, v, 4, eGuiVertexFormat::XY_UV);
}

}  // namespace widgetsupport
}  // namespace Orvo
