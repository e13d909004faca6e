/*
 * Lays out, draws and handles input for two pressable widgets. A button's content setters end in
 * _updateContentSize, which stores the text's measured size; draw then centres the text by those
 * numbers and reuses cached quads until the text or font marks them dirty. In handleEvent a key or
 * controller button presses at once, while a touch has to begin and end with the same slot. The
 * checkbox keeps one checked flag that picks the rectangle to draw, and its handleEvent changes
 * that flag through toggle, then raises the change event.
 */
#include "gui/widgets/Button.h"

#include "Core/ClassManager.h"
#include "gui/GuiRenderer.h"
#include "gui/widgets/WidgetSupport.h"

#include <algorithm>
#include <cmath>

namespace Orvo {

using fastdelegate::MakeDelegate;
using widgetsupport::floorEven;

// ---------------------------------------------------------------------------
// cButton

cClassInfo* cButton::mClassInfo = nullptr;
cEvent<cButton*> cButton::mOnPressedGlobal;

// Shared by all the constructors. The Focusable flag matters to handleEvent, whose activate key
// and activate controller button work only on a focused button.
void cButton::setUp() {
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    setFlagBits(eWidgetFlags::Focusable, true);
}

cButton::cButton() { setUp(); }

cButton::cButton(const char* imageName) {
    setUp();
    if (imageName) mImage = widgetsupport::loadImage(imageName);
    _updateContentSize();
}

// The members are filled before the body runs, so the size is measured from final values. During
// construction the virtual _updateContentSize resolves to this class's version, not to an override
// in a derived class.
cButton::cButton(cImage* image, const cLocalizedString& text, cFont* font)
    : mFont(font), mText(text.c_str()), mImage(image) {
    setUp();
    _updateContentSize();
}

cButton::cButton(const char* imageName, const cLocalizedString& text, const char* fontName) : mText(text.c_str()) {
    setUp();
    if (imageName) mImage = widgetsupport::loadImage(imageName);
    if (fontName) mFont = widgetsupport::loadFont(fontName);
    _updateContentSize();
}

void cButton::setText(const cLocalizedString& text) { setLocalizedText(text.c_str()); }

// Null counts as empty text. The dirty mark is needed even for a text of equal length: draw
// otherwise compares only the vertex count and would go on showing the old characters.
void cButton::setLocalizedText(const char* text) {
    mText = text ? text : "";
    mTextDirty = true;
    _updateContentSize();
}

// The cached quads hold one font's glyph positions and texture coordinates, so a new font makes
// them useless. Null selects the global font through fontToUse.
void cButton::setFont(cFont* font) {
    mFont = font;
    mTextDirty = true;
    _updateContentSize();
}

void cButton::setFont(const char* name) { setFont(widgetsupport::loadFont(name)); }

// The text quads stay valid here: they depend on text and font alone, and draw centres them anew
// from the updated content size.
void cButton::setImage(cImage* image) {
    mImage = image;
    _updateContentSize();
}

void cButton::setImage(const char* name) { setImage(widgetsupport::loadImage(name)); }

const char* cButton::getImageFilename() const { return mImage ? mImage->getName().c_str() : ""; }

void cButton::setImageRectangle(const sGuiRectangle& rect) {
    mImageRect = rect;
    _updateContentSize();
}

void cButton::setTouchMargins(float left, float right, float top, float bottom) {
    mMarginLeft = left;
    mMarginRight = right;
    mMarginTop = top;
    mMarginBottom = bottom;
}

// Takes the larger of image and text on each axis: a 120 x 40 image with a 150 x 30 text gives 150
// x 40 before floorEven. A rectangle with positive sides replaces the full image size. The text
// size is kept in members because draw needs it for centring.
void cButton::_updateContentSize() {
    sGuiVec2 size(0, 0);
    if (mImageRect.width > 0 && mImageRect.height > 0) {
        size = sGuiVec2(mImageRect.width, mImageRect.height);
    } else if (mImage) {
        size = sGuiVec2(static_cast<float>(mImage->getWidth()), static_cast<float>(mImage->getHeight()));
    }
    cFont* font = fontToUse();
    if (font && !mText.empty()) {
        mTextWidth = static_cast<float>(font->getWidth(mText.c_str(), static_cast<unsigned>(mText.size())));
        mTextHeight = static_cast<float>(font->getHeight());
        size = sGuiVec2(std::max(size.x, mTextWidth), std::max(size.y, mTextHeight));
    }
    setContentSize(floorEven(size));
}

void cButton::draw(cGuiRenderer* renderer) {
    if (!renderer) return;
    // The size test skips an image that has no texture yet and keeps the divisions below away from
    // zero. The text is still drawn in that case.
    if (mImage && mImage->getTextureWidth() > 0 && mImage->getTextureHeight() > 0) {
        widgetsupport::useMaterial(renderer, this);
        renderer->setLayerImage(0, mImage.get());
        renderer->setColor(mColor.r, mColor.g, mColor.b, mOpacity);
        if (mImageRect.width > 0.1f && mImageRect.height > 0.1f) {
            const float tw = static_cast<float>(mImage->getTextureWidth());
            const float th = static_cast<float>(mImage->getTextureHeight());
            // Pixels become fractions of the texture: x 64 and width 32 in a texture 256 wide give
            // u from 0.25 to 0.375. The larger v is passed before the smaller one.
            widgetsupport::drawTexturedStrip(renderer, mImageRect.width, mImageRect.height, mImageRect.x / tw,
                                             (mImageRect.x + mImageRect.width) / tw,
                                             (mImageRect.y + mImageRect.height) / th, mImageRect.y / th);
        } else {
            widgetsupport::drawTexturedStrip(renderer, static_cast<float>(mImage->getWidth()),
                                             static_cast<float>(mImage->getHeight()), 0, mImage->getUExtent(),
                                             mImage->getVExtent(), 0);
        }
    }
    cFont* font = fontToUse();
    if (!font || mText.empty()) return;
    const unsigned vertices = static_cast<unsigned>(mText.size()) * 4;
    // Four vertices per byte, so "Play" takes 16. The layout runs only after a change, not on each
    // frame.
    if (mTextDirty || mTextQuads.size() < vertices) {
        mTextQuads.resize(vertices);
        font->processString(mText.c_str(), mTextQuads.data(), vertices);
        mTextDirty = false;
    }
    widgetsupport::useMaterial(renderer, this);
    renderer->pushTransform(eGuiTransform::Modelview);
    // The offset is added before rounding down, which keeps the text on whole units: content 100
    // wide, text 61 wide and offset 0 give 19.5, drawn at 19. The push and pop around it confine
    // the shift to the text.
    renderer->mulTransform(eGuiTransform::Modelview,
                           sGuiTransform::translation(std::floor(mTextOffset.x + (mContentSize.x - mTextWidth) / 2),
                                                      std::floor(mTextOffset.y + (mContentSize.y - mTextHeight) / 2)));
    renderer->setLayerImage(0, font->getImage());
    renderer->setColor(mTextColor.r, mTextColor.g, mTextColor.b, mOpacity);
    renderer->draw(eGuiPrimitive::Quads, mTextQuads.data(), vertices, eGuiVertexFormat::XY_UV);
    renderer->popTransform(eGuiTransform::Modelview);
}

void cButton::raiseOnPressed() {
    mOnPressedGlobal.raiseNow(this);
    mOnPressed.raiseNow(this);
}

// Capture is dropped before the events go out. If a key presses the button while a finger holds
// it, the later touch end no longer matches and cannot press a second time.
void cButton::press() {
    mHeld = false;
    mCapturedPointer = -1;
    raiseOnPressed();
}

// Edges count as inside, and y grows upwards, so the bottom margin reaches below 0 and the top
// margin above the content. With width 100, left margin 10 and right margin 20, x may run from -10
// to 120.
bool cButton::isInside(const sGuiVec2& local) {
    return local.x >= -mMarginLeft && local.y >= -mMarginBottom && local.x <= mContentSize.x + mMarginRight &&
           local.y <= mContentSize.y + mMarginTop;
}

bool cButton::handleEvent(sGuiEvent& event) {
    const bool focused = (mFlags & eWidgetFlags::Focused) != 0;
    switch (event.type) {
    case eGuiEventType::KeyDown:
        // The button's own key works without focus; the activate key needs it, so that one key can
        // serve whichever button is focused. Controller buttons follow the same rule below.
        if (event.getInt(1) == mKey || (focused && event.getInt(1) == kActivateKey)) {
            press();
            return true;
        }
        return false;
    case eGuiEventType::JoyButtonDown:
        if (event.getInt(2) == mControllerButton || (focused && event.getInt(2) == kActivateJoyButton)) {
            press();
            return true;
        }
        return false;
    case eGuiEventType::TouchBegin:
        if (!isInside(convertToNodeSpace(event.getTouchPosition()))) return false;
        mCapturedPointer = event.getTouchSlot();
        mHeld = true;
        mOnTouchDown.raiseNow(this);
        return true;
    case eGuiEventType::TouchEnd:
    case eGuiEventType::TouchCancel: {
        // A touch that began elsewhere, or another finger, is left unhandled.
        if (mCapturedPointer < 0 || event.getTouchSlot() != mCapturedPointer) return false;
        mHeld = false;
        // A cancel inside presses too: the platform cancels touches it takes
        // over, and the player's finger was still on the button.
        if (isInside(convertToNodeSpace(event.getTouchPosition()))) raiseOnPressed();
        // Cleared after the press events, so their handlers still see the captured slot, while
        // mOnTouchUp handlers see -1. A release outside skips the press but still raises
        // mOnTouchUp.
        mCapturedPointer = -1;
        mOnTouchUp.raiseNow(this);
        return true;
    }
    case eGuiEventType::TouchMove:
        if (mCapturedPointer < 0 || event.getTouchSlot() != mCapturedPointer) return false;
        // Sliding out only clears the held state. The capture stays, so sliding back in restores
        // it and the release can still press.
        mHeld = isInside(convertToNodeSpace(event.getTouchPosition()));
        return true;
    default:
        return false;
    }
}

cObject* cButton::newInstance() { return new cButton(); }

void cButton::registerClass() {
    // The class info doubles as the "already registered" mark, which makes repeated calls
    // harmless. The parent class is registered first because cButton names it as its base.
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cButton", "cWidget", &cButton::newInstance);
    // There is no button to bind at registration, so the delegates are made on null pointers: the
    // const one for getters, the other for setters.
    const cButton* const r = nullptr;
    cButton* const w = nullptr;
    mClassInfo->addProperty(new cProperty_string("LocalizedText", 0, "", MakeDelegate(r, &cButton::getText),
                                                 MakeDelegate(w, &cButton::setLocalizedText)));
    mClassInfo->addProperty(new cProperty_string("ImageFilename", 0, "Group:Appearance;Desc:ImageFile",
                                                 MakeDelegate(r, &cButton::getImageFilename),
                                                 MakeDelegate(w, &cButton::setImageFilename)));
    mClassInfo->addProperty(new cProperty_sGuiVec2("TextOffset", 0, "", MakeDelegate(r, &cButton::getTextOffset),
                                                   MakeDelegate(w, &cButton::setTextOffset)));
}

// ---------------------------------------------------------------------------
// cCheckbox

cClassInfo* cCheckbox::mClassInfo = nullptr;

// The content covers the larger side of both rectangles, so toggling never changes the size or the
// touch area: 32 x 32 and 40 x 30 give 40 x 32. The constructors must therefore set the rectangles
// before calling this.
void cCheckbox::setUp() {
    setContentSize(sGuiVec2(std::max(mUncheckedRect.width, mCheckedRect.width),
                            std::max(mUncheckedRect.height, mCheckedRect.height)));
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    mChecked = false;
    mGroup = 0;
    setFlagBits(eWidgetFlags::Focusable, true);
}

cCheckbox::cCheckbox() { setUp(); }

cCheckbox::cCheckbox(const char* imageName, const sGuiRectangle& unchecked, const sGuiRectangle& checked)
    : mCheckedRect(checked), mUncheckedRect(unchecked) {
    if (imageName) mImage = widgetsupport::loadImage(imageName);
    setUp();
}

cCheckbox::cCheckbox(cImage* image, const sGuiRectangle& unchecked, const sGuiRectangle& checked)
    : mImage(image), mCheckedRect(checked), mUncheckedRect(unchecked) {
    setUp();
}

// Only direct children of the same parent are searched, so a box checked before it has a parent
// leaves the others alone. Unchecking returns early, and a group can thus end up with no box
// checked.
void cCheckbox::setChecked(bool on) {
    mChecked = on;
    if (!on || mGroup == 0 || !mParent) return;
    for (const shared_ptr<cWidget>& c : mParent->getChildren()) {
        cCheckbox* other = dynamic_cast<cCheckbox*>(c.get());
        // Writes the flag directly instead of calling setChecked, so the siblings do not start
        // searches of their own.
        if (other && other != this && other->mGroup == mGroup) other->mChecked = false;
    }
}

// A grouped box can only be turned on here: pressing the checked one leaves it checked, and
// handleEvent raises mOnChanged all the same.
void cCheckbox::toggle() {
    if (mGroup != 0) {
        setChecked(true);
    } else {
        mChecked = !mChecked;
    }
}

bool cCheckbox::isInsideContent(const sGuiVec2& p) const {
    return p.x >= 0 && p.x <= mContentSize.x && p.y >= 0 && p.y <= mContentSize.y;
}

bool cCheckbox::handleEvent(sGuiEvent& event) {
    switch (event.type) {
    case eGuiEventType::TouchBegin:
        if (!isInsideContent(convertToNodeSpace(event.getTouchPosition()))) return false;
        mTouchStarted = true;
        return true;
    case eGuiEventType::TouchEnd: {
        if (!mTouchStarted) return false;
        // Every end closes the touch: kept open, a later touch begun elsewhere
        // and ended here would toggle the box.
        mTouchStarted = false;
        if (!isInsideContent(convertToNodeSpace(event.getTouchPosition()))) return false;
        toggle();
        mOnChanged.raiseNow(this);
        return true;
    }
    // Unlike the button, a cancelled touch changes nothing here; it just closes the touch so that
    // a later end is ignored.
    case eGuiEventType::TouchCancel:
        mTouchStarted = false;
        return false;
    case eGuiEventType::KeyDown:
        if (event.getInt(1) != cButton::kActivateKey || !(mFlags & eWidgetFlags::Focused)) return false;
        toggle();
        mOnChanged.raiseNow(this);
        return true;
    default:
        return false;
    }
}

void cCheckbox::draw(cGuiRenderer* renderer) {
    if (!renderer || !mImage || mImage->getTextureWidth() <= 0 || mImage->getTextureHeight() <= 0) return;
    const sGuiRectangle& r = mChecked ? mCheckedRect : mUncheckedRect;
    // The rectangles are in unscaled units and the texture is s times larger. With s = 2, x 10 and
    // width 20 in a texture 128 wide, u runs from 20/128 to 60/128, while the drawn width stays
    // 20.
    const float s = static_cast<float>(mImage->getScale());
    const float tw = static_cast<float>(mImage->getTextureWidth());
    const float th = static_cast<float>(mImage->getTextureHeight());
    widgetsupport::useMaterial(renderer, this);
    renderer->setLayerImage(0, mImage.get());
    renderer->setColor(mColor.r, mColor.g, mColor.b, mOpacity);
    widgetsupport::drawTexturedStrip(renderer, r.width, r.height, r.x * s / tw, (r.x + r.width) * s / tw,
                                     (r.y + r.height) * s / th, r.y * s / th);
}

cObject* cCheckbox::newInstance() { return new cCheckbox(); }

void cCheckbox::registerClass() {
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cCheckbox", "cWidget", &cCheckbox::newInstance);
}

}  // namespace Orvo
