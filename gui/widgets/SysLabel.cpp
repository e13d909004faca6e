/*
 * Keeps a bitmap of the text in a GUI image and draws it as one quad. Each text change runs
 * _updateContent, which renders the string with TextImage and loads the pixels into mImage. When
 * nothing can be rendered, dropImage clears mImage, and draw then does nothing.
 */
#include "gui/widgets/SysLabel.h"

#include "Core/ClassManager.h"
#include "Core/diagnostics/Logger.h"
#include "gui/GuiManager.h"
#include "gui/GuiRenderer.h"
#include "gui/GuiShader.h"
#include "gui/resources/Image.h"
#include "gui/widgets/TextImage.h"

#include <cmath>
#include <cstdio>

namespace Orvo {

cClassInfo* cSysLabel::mClassInfo = nullptr;
const char* const cSysLabel::kImagePrefix = "SysLabelImage_";

namespace {

const int kAlignCenter = 51;

}  // namespace

cSysLabel::cSysLabel() { _init(); }

cSysLabel::cSysLabel(const char* text, unsigned fontSize)
    : mFontSize(static_cast<int32_t>(fontSize)), mText(text ? text : "") {
    _init();
    _updateContent();
}

cSysLabel::~cSysLabel() { dropImage(); }

void cSysLabel::_init() {
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    setActive(false);
    setMaterial("premul.gmt");
}

void cSysLabel::setText(const char* text) {
    mText = text ? text : "";
    _updateContent();
}

void cSysLabel::dropImage() {
    if (!mImage) return;
    // The label's own reference must go first, so that the image can count as unused in the
    // release below.
    mImage = nullptr;
    if (cGuiManager* gui = cGuiManager::getSingleton()) gui->releaseUnusedResourcesWithPrefix(kImagePrefix);
}

void cSysLabel::_updateContent() {
    TextImage text;
    const bool rendered =
        !mText.empty() && text.initWithString(mText.c_str(), 0, 0, kAlignCenter, "", mFontSize, 1, 1, 1);
    // The upload below takes four bytes per pixel, so bitmaps with other than 8 bits per component
    // are turned away. The content size keeps its last value.
    if (!rendered || !text.getData() || text.getWidth() == 0 || text.getHeight() == 0 ||
        text.getBitsPerComponent() != 8) {
        dropImage();
        return;
    }
    cGuiManager* gui = cGuiManager::getSingleton();
    if (!mImage) {
        if (!gui) {
            cLogger::logInternal(eLogSeverity::CodeError, "cSysLabel: no GUI manager for the text image");
            return;
        }
        // The label's address keeps the names of living labels apart.
        char name[64];
        std::snprintf(name, sizeof name, "%s%p", kImagePrefix, static_cast<void*>(this));
        cGuiResource* r = gui->addResource(eGuiResourceType::Image, name);
        if (!r || r->getType() != eGuiResourceType::Image) {
            cLogger::logInternal(eLogSeverity::CodeError, "cSysLabel: cannot make the image %s", name);
            return;
        }
        mImage = static_cast<cImage*>(r);
        mImage->setBuffered(true);  // survives a loss of the GL context
    } else {
        // Later texts reuse the same image, so its name and the pointer from getImage stay the
        // same.
        mImage->unload();
    }
    const unsigned w = text.getWidth(), h = text.getHeight();
    mImage->load(const_cast<uint8_t*>(text.getData()), w * h * 4, w, h, eImageFormat::RGBA8);
    // Rounded down to even sides, 101 x 21 to 100 x 20, so half the size at the centre anchor is a
    // whole number.
    setContentSize(sGuiVec2(2.0f * std::floor(w * 0.5f), 2.0f * std::floor(h * 0.5f)));
}

void cSysLabel::draw(cGuiRenderer* renderer) {
    if (!renderer || mText.empty() || !mImage) return;
    const float w = static_cast<float>(mImage->getWidth());
    const float h = static_cast<float>(mImage->getHeight());
    const float u = mImage->getUExtent();
    const float v = mImage->getVExtent();
    renderer->setShader(dynamic_cast<cGuiShader*>(_getMaterialToUse()), false);
    renderer->setLayerImage(0, mImage.get());
    // Premultiplied for the material set in _init: colour (1, 0.5, 0) at opacity 0.5 becomes (0.5,
    // 0.25, 0, 0.5).
    renderer->setColor(mColor.r * mOpacity, mColor.g * mOpacity, mColor.b * mOpacity, mOpacity);
    // Four vertices of x, y, u, v; v runs from the extent at the lower edge to 0 at the upper one.
    const float vertices[16] = {0, 0, 0, v, w, 0, u, v, 0, h, 0, 0, w, h, u, 0};
    renderer->draw(eGuiPrimitive::TriangleStrip, vertices, 4, eGuiVertexFormat::XY_UV);
}

cObject* cSysLabel::newInstance() { return new cSysLabel(); }

void cSysLabel::registerClass() { mClassInfo = cClassManager::addClass("cSysLabel", "cWidget", &cSysLabel::newInstance); }

}  // namespace Orvo
