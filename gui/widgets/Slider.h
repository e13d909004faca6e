// A horizontal value control from 0 to 1, drawn from up to three parts of one
// image (bar, fill, knob); moved by touch, by keys 291/292 or controller
// buttons 3/4 with auto-repeat (one step at once, then 1 per second after half
// a second). Raises the changed event while input moves the value and the
// released event when an interaction ends.
#pragma once

#include "Core/Event.h"
#include "Core/SmartPtr.h"
#include "gui/Widget.h"

namespace Orvo {

class cImage;

struct eSliderType {
    enum Enum : int32_t {
        Knob = 0,         // bar and knob (rectangle 0)
        Fill = 1,         // bar and fill (rectangle 0)
        FillKnob = 2,     // bar, fill (rectangle 0) and knob (rectangle 1)
        FillStepper = 3,  // bar and fill; a touch beside the bar steps the value
    };
};

class cSlider : public cWidget {
public:
    cSlider();
    // The image loaded by name (must load; none for a null name).
    cSlider(const char* imageName, const sGuiRectangle& base, const sGuiRectangle& rect0, eSliderType::Enum type);
    cSlider(cImage* image, const sGuiRectangle& base, const sGuiRectangle& rect0, eSliderType::Enum type);
    ~cSlider() override;

    cClassInfo* getClass() const override { return mClassInfo; }
    void draw(cGuiRenderer* renderer) override;
    bool handleEvent(sGuiEvent& event) override;

    // Clamped to [0, 1]; no event.
    void setValue(float v);
    float getValue() const { return mValue; }
    void setStep(float step) { mStep = step; }
    float getStep() const { return mStep; }
    // Rectangle i (0 or 1) of the image; the content size grows to hold it.
    void setExtraRect(int i, const sGuiRectangle& rect);
    void setBaseBorder(float b) { mBaseBorder = b; }
    float getBaseBorder() const { return mBaseBorder; }
    // Starts a repeat in the direction (-1, 0 or 1) with one step at once.
    void startUpdate(int direction);
    int getRepeatDirection() const { return mRepeatDirection; }
    eSliderType::Enum getType() const { return mType; }
    bool isDragging() const { return mDragging; }
    cImage* getImage() const { return mImage.get(); }

    cEvent<cSlider*>& getReleasedEvent() { return mReleased; }
    cEvent<cSlider*>& getChangedEvent() { return mChanged; }

    // The repeat, every GUI update.
    void update(float dt);

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

private:
    void init();
    // The value of a touch at x along the bar's inner width; false (nothing
    // changes) while that width is not above 0.
    bool valueAt(float x, float& value) const;
    void endRepeat();

    shared_ptr<cImage> mImage;
    sGuiRectangle mBase;
    bool mDragging = false;
    sGuiRectangle mRect[2];
    eSliderType::Enum mType = eSliderType::Knob;
    float mValue = 0;
    float mStep = 0.01f;
    cEvent<cSlider*> mReleased;
    cEvent<cSlider*> mChanged;
    float mBaseBorder = 0;
    int32_t mRepeatDirection = 0;
    float mRepeatTime = 0;
};

}  // namespace Orvo
