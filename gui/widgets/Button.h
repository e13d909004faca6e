// Push buttons and checkboxes. A cButton shows an optional image (or a
// rectangle of one) and an optional one-line text, is pressed by its key, its
// controller button, or a touch that begins inside and ends inside (the
// pointer is captured from begin to end), and raises the global press event
// before its own. A cCheckbox toggles between two rectangles of an image; a
// non-zero group makes it one of a set of radio buttons among its siblings.
#pragma once

#include "Core/Event.h"
#include "gui/Widget.h"
#include "gui/resources/Font.h"
#include "gui/resources/Image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvo {

class cButton : public cWidget {
public:
    static const int32_t kDefaultKey = 321;
    static const int32_t kActivateKey = 278;          // presses the focused button
    static const int32_t kActivateJoyButton = 1;      // as does this controller button

    cButton();
    explicit cButton(const char* imageName);
    cButton(cImage* image, const cLocalizedString& text, cFont* font);
    cButton(const char* imageName, const cLocalizedString& text, const char* fontName);
    ~cButton() override = default;

    cClassInfo* getClass() const override { return mClassInfo; }
    void draw(cGuiRenderer* renderer) override;
    bool handleEvent(sGuiEvent& event) override;

    void setText(const cLocalizedString& text);
    void setLocalizedText(const char* text);
    cLocalizedString getLocalizedText() const { return cLocalizedString(mText.c_str(), true); }
    const char* getText() const { return mText.c_str(); }
    void setFont(cFont* font);
    void setFont(const char* name);
    cFont* getFont() const { return mFont.get(); }
    void setImage(cImage* image);
    void setImage(const char* name);
    void setImageFilename(const char* name) { setImage(name); }
    const char* getImageFilename() const;
    cImage* getImage() const { return mImage.get(); }
    void setImageRectangle(const sGuiRectangle& rect);
    void setTextOffset(const sGuiVec2& offset) { mTextOffset = offset; }
    sGuiVec2 getTextOffset() const { return mTextOffset; }
    void setTextColor(const sGuiColor3f& c) { mTextColor = c; }
    sGuiColor3f getTextColor() const { return mTextColor; }
    void setTouchMargins(float left, float right, float top, float bottom);
    void setKey(int32_t key) { mKey = key; }
    int32_t getKey() const { return mKey; }
    void setControllerButton(int32_t button) { mControllerButton = button; }
    int32_t getControllerButton() const { return mControllerButton; }
    bool isHeld() const { return mHeld; }
    int32_t getCapturedPointer() const { return mCapturedPointer; }
    float getTextWidth() const { return mTextWidth; }
    float getTextHeight() const { return mTextHeight; }

    // The global press event, then the button's own.
    void raiseOnPressed();
    // Inside the content enlarged by the touch margins (local points).
    virtual bool isInside(const sGuiVec2& local);

    cEvent<cButton*> mOnPressed;
    cEvent<cButton*> mOnTouchDown;
    cEvent<cButton*> mOnTouchUp;
    static cEvent<cButton*> mOnPressedGlobal;

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

protected:
    virtual void _updateContentSize();
    cFont* fontToUse() const { return mFont ? mFont.get() : getGlobalFont(); }

    shared_ptr<cFont> mFont;
    std::string mText;
    sGuiColor3f mTextColor{1, 1, 1};
    sGuiVec2 mTextOffset;
    bool mTextDirty = true;
    std::vector<sFontVertex> mTextQuads;
    float mTextWidth = 0, mTextHeight = 0;
    shared_ptr<cImage> mImage;
    sGuiRectangle mImageRect;
    float mMarginLeft = 0, mMarginRight = 0, mMarginTop = 0, mMarginBottom = 0;
    int32_t mCapturedPointer = -1;
    bool mHeld = false;
    int32_t mKey = kDefaultKey;
    int32_t mControllerButton = 0;

private:
    void setUp();
    void press();
};

class cCheckbox : public cWidget {
public:
    cCheckbox();
    cCheckbox(const char* imageName, const sGuiRectangle& unchecked, const sGuiRectangle& checked);
    cCheckbox(cImage* image, const sGuiRectangle& unchecked, const sGuiRectangle& checked);
    ~cCheckbox() override = default;

    cClassInfo* getClass() const override { return mClassInfo; }
    void draw(cGuiRenderer* renderer) override;
    bool handleEvent(sGuiEvent& event) override;

    // Raises no event. Checking a grouped box unchecks its siblings of the group.
    void setChecked(bool on);
    bool isChecked() const { return mChecked; }
    void setGroup(int32_t group) { mGroup = group; }
    int32_t getGroup() const { return mGroup; }
    bool isTouchStarted() const { return mTouchStarted; }

    cEvent<cCheckbox*> mOnChanged;

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

protected:
    bool isInsideContent(const sGuiVec2& p) const;
    void toggle();

    shared_ptr<cImage> mImage;
    sGuiRectangle mCheckedRect;
    sGuiRectangle mUncheckedRect;
    bool mChecked = false;
    int32_t mGroup = 0;
    bool mTouchStarted = false;

private:
    void setUp();
};

}  // namespace Orvo
