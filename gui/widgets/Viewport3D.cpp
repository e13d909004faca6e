/*
 * A widget that draws a camera's scene, or a grey fill when the renderer's flag 0x2 is set.
 * Control enters through draw, which leaves the widget's own geometry out of both paths.
 */
#include "gui/widgets/Viewport3D.h"

#include "gui/GuiManager.h"
#include "gui/GuiRenderer.h"
#include "gui/GuiShader.h"
#include "gui/resources/Image.h"
#include "renderer/render_layer/RenderCamera.h"

namespace Orvo {

cClassInfo* cViewport3D::mClassInfo = nullptr;

cViewport3D::cViewport3D() {
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    setFlagBits(eWidgetFlags::Layout, true);
}

// Unlike the default constructor, this one also turns Active off; setCamera does not, so a
// viewport given its camera later keeps the flag as it was.
cViewport3D::cViewport3D(cRenderNodeCamera* camera) : mCamera(camera) {
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    setFlagBits(eWidgetFlags::Layout, true);
    setFlagBits(eWidgetFlags::Active, false);
}

void cViewport3D::draw(cGuiRenderer* renderer) {
    if (!mCamera || !renderer) return;
    if (renderer->getFlags() & 0x2) {
        struct sVertex {
            float x, y, u, v;
        };
        const float e = 1e6f;
        // All four corners share one texture coordinate, so the white image contributes a single
        // texel and the colour set below decides the grey. The huge extent leaves the visible area
        // to clipping.
        const sVertex strip[4] = {{-e, -e, 0, 0}, {e, -e, 0, 0}, {-e, e, 0, 0}, {e, e, 0, 0}};
        renderer->setShader(dynamic_cast<cGuiShader*>(_getMaterialToUse()), false);
        cGuiManager* gui = cGuiManager::getSingleton();
        renderer->setLayerImage(0, gui ? gui->getWhiteImage() : nullptr);
        renderer->setColor(0.5f, 0.5f, 0.5f, 1.0f);
        renderer->draw(eGuiPrimitive::TriangleStrip, strip, 4, eGuiVertexFormat::XY_UV);
        return;
    }
    mCamera->render();
    // The 3D pass changes graphics state behind the GUI renderer's back, so its state is reset
    // before the next widget draws.
    renderer->reset();
}

cObject* cViewport3D::newInstance() { return new cViewport3D(); }

void cViewport3D::registerClass() {
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cViewport3D", "cWidget", &cViewport3D::newInstance);
}

}  // namespace Orvo
