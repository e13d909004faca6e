/*
 * Turns touches, keys and controller buttons into one value held in [0, 1] and draws it as
 * textured quads. handleEvent either takes the value from the finger through valueAt or calls
 * startUpdate, which makes one step and arms the repeat that the scheduled update carries on.
 * mRepeatDirection is the shared switch: while it is not 0, finger moves leave the value alone.
 * setValue and startUpdate raise no event themselves; handleEvent and update raise mChanged after
 * them.
 */
#include "gui/widgets/Slider.h"

#include "gui/GuiManager.h"
#include "gui/GuiRenderer.h"
#include "gui/GuiShader.h"
#include "gui/resources/Image.h"

#include <algorithm>

namespace Orvo {

namespace {

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Left lowers the value and right raises it. Key codes are compared with int 1 of a key event,
// button codes with int 2 of a controller event.
const int32_t kKeyLeft = 291, kKeyRight = 292;
const int32_t kButtonLeft = 3, kButtonRight = 4;

}  // namespace

cClassInfo* cSlider::mClassInfo = nullptr;

cSlider::cSlider() { init(); }

cSlider::cSlider(const char* imageName, const sGuiRectangle& base, const sGuiRectangle& rect0, eSliderType::Enum type)
    : mBase(base), mType(type) {
    // Stored directly, not through setExtraRect, so the content size stays that of the bar even
    // when this rectangle is larger.
    mRect[0] = rect0;
    if (imageName) {
        if (cGuiManager* gui = cGuiManager::getSingleton()) {
            mImage = static_cast<cImage*>(gui->loadTypedResource(eGuiResourceType::Image, imageName, true));
        }
    }
    setContentSize(sGuiVec2(base.width, base.height));
    init();
}

cSlider::cSlider(cImage* image, const sGuiRectangle& base, const sGuiRectangle& rect0, eSliderType::Enum type)
    : mImage(image), mBase(base), mType(type) {
    mRect[0] = rect0;
    setContentSize(sGuiVec2(base.width, base.height));
    init();
}

cSlider::~cSlider() = default;

void cSlider::init() {
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    setFlagBits(eWidgetFlags::Focusable, true);
    mValue = 0;
    mStep = 0.01f;
    mBaseBorder = 0;
    mRepeatDirection = 0;
    // Scheduled from construction on; update changes nothing but its timer while mRepeatDirection
    // is 0.
    schedule(fastdelegate::MakeDelegate(this, &cSlider::update), 0.0f);
}

void cSlider::setValue(float v) { mValue = clamp01(v); }

// An index other than 0 or 1 is ignored. The content size only grows: 200 x 20 with a rectangle of
// 40 x 50 becomes 200 x 50.
void cSlider::setExtraRect(int i, const sGuiRectangle& rect) {
    if (i < 0 || i > 1) return;
    mRect[i] = rect;
    setContentSize(sGuiVec2(std::max(mContentSize.x, rect.width), std::max(mContentSize.y, rect.height)));
}

void cSlider::startUpdate(int direction) {
    mRepeatDirection = direction;
    // Restarts the half second wait, since update keeps adding to the timer between repeats too.
    mRepeatTime = 0;
    setValue(mValue + static_cast<float>(direction) * mStep);
}

void cSlider::endRepeat() { mRepeatDirection = 0; }

// The result is not clamped, which lets a stepper tell a touch in the border from one on the bar.
// With width 220 and border 10, x = 60 gives 50 / 200 = 0.25 and x = 5 gives -0.025.
bool cSlider::valueAt(float x, float& value) const {
    const float inner = mContentSize.x - 2 * mBaseBorder;
    if (!(inner > 0)) return false;  // a bar without inner width keeps its value
    value = (x - mBaseBorder) / inner;
    return true;
}

void cSlider::update(float dt) {
    mRepeatTime += dt;
    if (mRepeatDirection != 0 && mRepeatTime > 0.5f) {
        // The repeat speed comes from dt alone, not from mStep: a frame of 0.02 s moves the value
        // by 0.02. At either end setValue holds it, yet mChanged is still raised.
        setValue(mValue + dt * static_cast<float>(mRepeatDirection));
        mChanged.raiseNow(this);
    }
}

bool cSlider::handleEvent(sGuiEvent& event) {
    const bool focused = (mFlags & eWidgetFlags::Focused) != 0;
    switch (event.type) {
    case eGuiEventType::KeyDown:
    case eGuiEventType::JoyButtonDown: {
        if (!focused) return false;
        const bool key = event.type == eGuiEventType::KeyDown;
        const int32_t code = key ? event.getInt(1) : event.getInt(2);
        const int direction = code == (key ? kKeyLeft : kButtonLeft)    ? -1
                              : code == (key ? kKeyRight : kButtonRight) ? 1
                                                                         : 0;
        // Other keys and buttons are left unhandled, so they can serve someone else.
        if (direction == 0) return false;
        startUpdate(direction);
        mChanged.raiseNow(this);
        mReleased.raiseNow(this);
        return true;
    }
    case eGuiEventType::KeyUp:
    case eGuiEventType::JoyButtonUp: {
        if (!focused) return false;
        const bool key = event.type == eGuiEventType::KeyUp;
        const int32_t code = key ? event.getInt(1) : event.getInt(2);
        if (key ? (code != kKeyLeft && code != kKeyRight) : (code != kButtonLeft && code != kButtonRight)) return false;
        mReleased.raiseNow(this);
        endRepeat();
        return true;
    }
    case eGuiEventType::TouchBegin: {
        const sGuiVec2 p = convertToNodeSpace(event.getTouchPosition());
        // Widens the touch area where the knob sticks out of the content. A knob of 40 x 60 on a
        // content of 200 x 20 adds 20 on each side, both ways. FillKnob needs no height margin
        // because setExtraRect, which sets rectangle 1, grows the content height to hold it.
        sGuiVec2 margin;
        if (mType == eSliderType::Knob) {
            margin = sGuiVec2(mRect[0].width / 2, std::max(0.0f, (mRect[0].height - mContentSize.y) / 2));
        } else if (mType == eSliderType::FillKnob) {
            margin = sGuiVec2(mRect[1].width / 2, 0);
        }
        if (p.x < -margin.x || p.x > mContentSize.x + margin.x || p.y < -margin.y || p.y > mContentSize.y + margin.y) {
            return false;
        }
        // The margin is 0 here, so t leaves [0, 1] only for a touch inside the border: width 220
        // and border 10 give 1.025 at x = 215, which steps up and starts the repeat. A touch on
        // the inner bar sets the value at once.
        if (mType == eSliderType::FillStepper) {
            float t = 0;
            if (valueAt(p.x, t)) {
                if (t < 0) {
                    startUpdate(-1);
                } else if (t > 1) {
                    startUpdate(1);
                } else {
                    mValue = t;
                }
            }
        } else {
            // For the other types the press leaves the value where it is; the next move or the
            // release brings it to the finger.
            setValue(mValue);
        }
        mChanged.raiseNow(this);
        mDragging = true;
        return true;
    }
    case eGuiEventType::TouchEnd:
    case eGuiEventType::TouchCancel:
    case eGuiEventType::TouchMove: {
        // Only a slider that accepted the touch down follows the finger, and it does so even
        // outside its own area.
        if (!mDragging) return false;
        // A stepper that is repeating must not jump to the finger, so its moves are consumed
        // without effect until the release.
        if (mRepeatDirection == 0) {
            float t = 0;
            if (valueAt(convertToNodeSpace(event.getTouchPosition()).x, t)) mValue = clamp01(t);
            mChanged.raiseNow(this);
        }
        if (event.type != eGuiEventType::TouchMove) {
            // Drag and repeat are cleared before the event, so a handler of mReleased finds the
            // slider at rest.
            mDragging = false;
            endRepeat();
            mReleased.raiseNow(this);
        }
        return true;
    }
    default:
        return false;
    }
}

void cSlider::draw(cGuiRenderer* renderer) {
    if (!mImage || !renderer) return;
    struct sVertex {
        float x, y, u, v;
    };
    const float s = static_cast<float>(mImage->getScale() > 0 ? mImage->getScale() : 1);
    const float tw = static_cast<float>(mImage->getTextureWidth()), th = static_cast<float>(mImage->getTextureHeight());
    if (!(tw > 0) || !(th > 0)) return;
    // Texture coordinates per point: with scale 2 and a texture 512 wide, x = 64 in a rectangle
    // becomes 0.25.
    const float su = s / tw, sv = s / th;
    // Room for three quads, the most one type draws: FillKnob with bar, fill and knob.
    sVertex v[12];
    int quads = 0;
    auto quad = [&](float x0, float y0, float x1, float y1, float u0, float u1, float vBottom, float vTop) {
        sVertex* q = v + 4 * quads++;
        q[0] = {x0, y0, u0, vBottom};
        q[1] = {x1, y0, u1, vBottom};
        q[2] = {x0, y1, u0, vTop};
        q[3] = {x1, y1, u1, vTop};
    };
    // share cuts the texture width. The fill passes the same fraction for its quad, so it is
    // uncovered from the left rather than squeezed.
    auto texQuad = [&](float x0, float y0, float w, float h, const sGuiRectangle& r, float share) {
        quad(x0, y0, x0 + w, y0 + h, r.x * su, (r.x + share * r.width) * su, (r.y + r.height) * sv, r.y * sv);
    };
    // Centres the bar in a content height that setExtraRect may have grown.
    const float a = (mContentSize.y - mBase.height) / 2;
    texQuad(0, a, mBase.width, mBase.height, mBase, 1);
    // A bar without width shows the value itself.
    const float f = mBase.width > 0 ? (mBaseBorder + (mBase.width - 2 * mBaseBorder) * mValue) / mBase.width : mValue;
    // f is the filled part of the whole bar, border included: width 200, border 10 and value 0.25
    // give (10 + 45) / 200 = 0.275, so the knob's centre lies at x = 55.
    if (mType == eSliderType::Fill || mType == eSliderType::FillKnob || mType == eSliderType::FillStepper) {
        const float b = mType == eSliderType::FillKnob ? a : 0;
        texQuad(0, b, mRect[0].width * f, mRect[0].height, mRect[0], f);
    }
    if (mType == eSliderType::Knob || mType == eSliderType::FillKnob) {
        const sGuiRectangle& k = mType == eSliderType::Knob ? mRect[0] : mRect[1];
        texQuad(mBase.width * f - k.width / 2, (mBase.height - k.height) / 2, k.width, k.height, k, 1);
    }
    renderer->setShader(dynamic_cast<cGuiShader*>(_getMaterialToUse()), false);
    renderer->setLayerImage(0, mImage.get());
    renderer->setColor(mColor.r, mColor.g, mColor.b, mOpacity);
    renderer->draw(eGuiPrimitive::Quads, v, static_cast<unsigned>(4 * quads), eGuiVertexFormat::XY_UV);
}

cObject* cSlider::newInstance() { return new cSlider(); }

void cSlider::registerClass() {
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cSlider", "cWidget", &cSlider::newInstance);
}

}  // namespace Orvo
