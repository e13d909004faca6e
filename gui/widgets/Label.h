// Text widgets over bitmap and fixed fonts. cLabel draws one line; cMultiLabel
// breaks its text into lines within a maximum width, aligns them, limits their
// number and colours characters through inline markup: "#RRGGBB" switches the
// colour, "#BASE" goes back to the widget's own, "##" is a literal '#'. Both
// build their quads once per change, are anchored at their centre and take no
// events.
#pragma once

#include "gui/Widget.h"
#include "gui/resources/Font.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvo {

class cLabel : public cWidget {
public:
    cLabel();
    cLabel(const cLocalizedString& text, const char* fontName);
    cLabel(const cLocalizedString& text, cFont* font);
    ~cLabel() override = default;

    cClassInfo* getClass() const override { return mClassInfo; }
    void draw(cGuiRenderer* renderer) override;

    void setText(const cLocalizedString& text);
    void setLocalizedText(const char* text);
    const char* getLocalizedText() const { return mText.c_str(); }
    // Room for texts up to `bytes` long and their quads, so that setting and
    // drawing one grows nothing.
    void reserveText(size_t bytes) {
        mText.reserve(bytes);
        mQuads.reserve(bytes * 4);
    }
    void setFont(cFont* font);
    void setFont(const char* name);
    void setFontFilename(const char* name) { setFont(name); }
    const char* getFontFilename() const;
    cFont* getFont() const { return mFont.get(); }

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

protected:
    virtual void _updateContentSize();
    cFont* fontToUse() const { return mFont ? mFont.get() : getGlobalFont(); }

    shared_ptr<cFont> mFont;
    std::string mText;
    bool mDirty = true;
    std::vector<sFontVertex> mQuads;  // grows to 4 per byte, never shrinks

private:
    void setUp();
};

namespace eMultiLabelAlign {
enum Enum : int32_t { Left = 0, Center = 1, Right = 2 };
}

class cMultiLabel : public cWidget {
public:
    // One vertex of the coloured quads (format 14).
    struct sVertex {
        float x, y;
        uint32_t color;  // R in bits 0-7, G 8-15, B 16-23, A 24-31
        float u, v;
    };

    cMultiLabel();
    cMultiLabel(const cLocalizedString& text, float maxWidth, const char* fontName);
    cMultiLabel(const cLocalizedString& text, float maxWidth, cFont* font);
    ~cMultiLabel() override = default;

    cClassInfo* getClass() const override { return mClassInfo; }
    void draw(cGuiRenderer* renderer) override;

    void setText(const cLocalizedString& text);
    void setLocalizedText(const char* text);
    const char* getLocalizedText() const { return mText.c_str(); }
    void setFont(cFont* font);
    void setFont(const char* name);
    void setFontFilename(const char* name) { setFont(name); }
    const char* getFontFilename() const;
    void setMaxWidth(float w);
    float getMaxWidth() const { return mMaxWidth; }
    void setMaxLineCount(uint32_t n);
    uint32_t getMaxLineCount() const { return mMaxLineCount; }
    void setAlignment(eMultiLabelAlign::Enum a);
    eMultiLabelAlign::Enum getAlignment() const { return mAlignment; }
    void setMaxWidthIsContentWidth(bool on);
    bool getMaxWidthIsContentWidth() const { return mMaxWidthIsContentWidth; }

    // The markup pass: plain text and one colour per plain character.
    void processText();

    const std::string& getPlainText() const { return mPlainText; }
    const std::vector<uint32_t>& getCharacterColors() const { return mColors; }
    const std::vector<int32_t>& getLineLengths() const { return mLineLengths; }
    const std::vector<float>& getLineWidths() const { return mLineWidths; }
    int32_t getLaidOutCount() const { return mLaidOutCount; }
    // The quads of the last draw (4 vertices per laid-out character).
    const std::vector<sVertex>& getQuads() const { return mQuads; }

    static uint32_t packColor(int r, int g, int b, int a);

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

protected:
    // Line breaking over the plain text; sets the content size.
    virtual void _updateContentSize();
    cFont* fontToUse() const { return mFont ? mFont.get() : getGlobalFont(); }

    shared_ptr<cFont> mFont;
    std::string mText;
    std::string mPlainText;
    uint32_t mDrawnCharacterLimit = 0xFFFFFFFFu;
    std::vector<uint32_t> mColors;
    float mMaxWidth = 100;
    bool mMaxWidthIsContentWidth = false;
    uint32_t mMaxLineCount = 0;
    std::vector<int32_t> mLineLengths;
    std::vector<float> mLineWidths;
    int32_t mLaidOutCount = 0;
    eMultiLabelAlign::Enum mAlignment = eMultiLabelAlign::Left;
    bool mDirty = true;
    sGuiColor3f mBakedColor{1, 1, 1};
    float mBakedOpacity = 1;
    std::vector<sVertex> mQuads;
    std::vector<sFontVertex> mWorkQuads;

private:
    void setUp();
};

static_assert(sizeof(cMultiLabel::sVertex) == 20, "format 14 vertices are 20 bytes");

}  // namespace Orvo
