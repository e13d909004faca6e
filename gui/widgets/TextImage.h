// Text drawn by the platform's own font renderer: the Java bitmap class
// renders the text into a bitmap and hands its pixels back through the
// native nativeInitBitmapDC, which keeps them in the text bitmap buffer until
// TextImage takes them. Main thread only: the Java call returns synchronously
// and the native runs inside it.
//
// Pixel layout of the Java side: four bytes a pixel in the order A, R, G, B
// (the int ARGB word written most significant byte first), rows top to
// bottom, colours premultiplied by alpha. The buffer holds them as R, G, B, A.
#pragma once

#include <jni.h>

#include <cstdint>
#include <memory>

namespace Orvo {

// The pixels the Java side sent last, until TextImage takes them.
struct TextBitmapBuffer {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint8_t[]> pixels;  // width x height x 4 bytes, RGBA

    static TextBitmapBuffer& get();
    void clear();
};

// What ShellBitmap.nativeInitBitmapDC does: checks the sizes (both above 0,
// width x height x 4 without overflow and no more than the array holds),
// replaces the buffer's pixels with the first width x height x 4 bytes of the
// array turned from ARGB into RGBA. Refused input leaves the buffer empty.
void TextBitmapBuffer_nativeInitBitmapDC(JNIEnv* env, jclass cls, jint width, jint height, jbyteArray pixels);

// One piece of text rendered by the Java bitmap class.
class TextImage {
public:
    TextImage() = default;
    virtual ~TextImage() = default;
    TextImage(const TextImage&) = delete;
    TextImage& operator=(const TextImage&) = delete;

    // Width and height 0 size the bitmap to the text; alignment 51 centres it
    // both ways; an empty font name selects the system font; colour 0..1.
    // True when pixels came back.
    bool initWithString(const char* text, int width, int height, int alignment, const char* fontName, int fontSize,
                        float r, float g, float b);
    // The same with a drop shadow and an outline (the shadow opacity is not sent).
    bool initWithStringShadowStroke(const char* text, int width, int height, int alignment, const char* fontName,
                                    int fontSize, float r, float g, float b, bool shadow, float shadowDX,
                                    float shadowDY, float shadowBlur, float shadowOpacity, bool stroke, float strokeR,
                                    float strokeG, float strokeB, float strokeSize);

    uint16_t getWidth() const { return mWidth; }
    uint16_t getHeight() const { return mHeight; }
    int32_t getBitsPerComponent() const { return mBitsPerComponent; }
    const uint8_t* getData() const { return mData.get(); }
    bool hasAlpha() const { return mHasAlpha; }
    bool isPremultiplied() const { return mPremultiplied; }

    static const char* const kBitmapClass;        // "org/orvo/shell/ShellBitmap"
    static const char* const kCreateMethod;       // "createTextBitmapShadowStroke"
    static const char* const kCreateSignature;

private:
    bool render(const char* text, int width, int height, int alignment, const char* fontName, int fontSize, float r,
                float g, float b, bool shadow, float shadowDX, float shadowDY, float shadowBlur, bool stroke,
                float strokeR, float strokeG, float strokeB, float strokeSize);

    uint16_t mWidth = 0;
    uint16_t mHeight = 0;
    int32_t mBitsPerComponent = 0;
    std::unique_ptr<uint8_t[]> mData;  // RGBA, rows top to bottom
    bool mHasAlpha = false;
    bool mPremultiplied = false;
};

}  // namespace Orvo
