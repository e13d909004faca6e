// A label whose text is drawn by the platform's own font renderer instead of
// the GUI's bitmap fonts: the text becomes a bitmap on the Java side (see
// TextImage), the label uploads it into a GUI image of its own, named
// "SysLabelImage_<address>", and draws that image as one quad centred on its
// position, with premultiplied colours for the "premul.gmt" material.
#pragma once

#include "gui/Widget.h"

#include <cstdint>
#include <string>

namespace Orvo {

class cImage;

class cSysLabel : public cWidget {
public:
    cSysLabel();
    cSysLabel(const char* text, unsigned fontSize);
    ~cSysLabel() override;

    // The registered class, null until registerClass ran.
    cClassInfo* getClass() const override { return mClassInfo; }
    void draw(cGuiRenderer* renderer) override;

    // Stores the text (null counts as "") and renders it again.
    void setText(const char* text);
    const std::string& getText() const { return mText; }
    int32_t getFontSize() const { return mFontSize; }
    cImage* getImage() const { return mImage.get(); }

    static cObject* newInstance();
    // Adds "cSysLabel" with parent "cWidget".
    static void registerClass();
    static cClassInfo* mClassInfo;

    // "SysLabelImage_"
    static const char* const kImagePrefix;

private:
    void _init();
    void _updateContent();
    void dropImage();

    int32_t mFontSize = 10;
    std::string mText;
    shared_ptr<cImage> mImage;
};

}  // namespace Orvo
