/*
 * Renders a string through a static Java method and turns the result into RGBA pixels owned by the
 * image object. Both init methods funnel into render, which empties the shared buffer, packs the
 * JNI arguments and calls Java. During that call the native function below checks, copies and
 * reorders the pixels into the buffer. Back in render, a filled buffer means success and its
 * pixels are moved into the object. The Java method returns void, so the buffer carries the result
 * and must be emptied before the call.
 */
#include "gui/widgets/TextImage.h"

#include "Core/diagnostics/Logger.h"
#include "platform/android/JniBridge.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace Orvo {

const char* const TextImage::kBitmapClass = "org/orvo/shell/ShellBitmap";
const char* const TextImage::kCreateMethod = "createTextBitmapShadowStroke";
// The 18 parameters here must agree in order and type with the jvalue array filled in render; the
// compiler cannot check one against the other.
const char* const TextImage::kCreateSignature = "(Ljava/lang/String;Ljava/lang/String;IFFFIIIZFFFZFFFF)V";

TextBitmapBuffer& TextBitmapBuffer::get() {
    static TextBitmapBuffer buffer;
    return buffer;
}

void TextBitmapBuffer::clear() {
    pixels.reset();
    width = 0;
    height = 0;
}

void TextBitmapBuffer_nativeInitBitmapDC(JNIEnv* env, jclass, jint width, jint height, jbyteArray pixels) {
    TextBitmapBuffer& buffer = TextBitmapBuffer::get();
    buffer.clear();  // pixels nobody took from an earlier call go now
    if (width <= 0 || height <= 0) {
        cLogger::logInternal(eLogSeverity::CodeError, "nativeInitBitmapDC: bad bitmap size %d x %d", width, height);
        return;
    }
    // Widening before multiplying keeps the product exact: even two jint maxima times 4 stay below
    // 2^64. A 30000 x 30000 bitmap gives 3,600,000,000 bytes, which the next test refuses because
    // a Java array length stops at 2,147,483,647.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    if (bytes > static_cast<uint64_t>(std::numeric_limits<jsize>::max()) ||
        bytes > static_cast<uint64_t>(std::numeric_limits<size_t>::max())) {
        cLogger::logInternal(eLogSeverity::CodeError, "nativeInitBitmapDC: bitmap of %d x %d is too large", width,
                             height);
        return;
    }
    if (!env || !pixels) {
        cLogger::logInternal(eLogSeverity::CodeError, "nativeInitBitmapDC: no pixel array");
        return;
    }
    const jsize length = env->GetArrayLength(pixels);
    if (JniBridge::clearException(env, "nativeInitBitmapDC")) return;
    // A longer array is accepted and its tail ignored; a shorter one would make the region copy
    // below raise a Java exception.
    if (static_cast<uint64_t>(length) < bytes) {
        cLogger::logInternal(eLogSeverity::CodeError,
                             "nativeInitBitmapDC: %d bytes for a bitmap of %d x %d (%llu needed)", length, width,
                             height, static_cast<unsigned long long>(bytes));
        return;
    }
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (!data) {
        cLogger::logInternal(eLogSeverity::CodeError, "nativeInitBitmapDC: out of memory");
        return;
    }
    env->GetByteArrayRegion(pixels, 0, static_cast<jsize>(bytes), reinterpret_cast<jbyte*>(data.get()));
    if (JniBridge::clearException(env, "nativeInitBitmapDC")) return;
    // A, R, G, B -> R, G, B, A, whatever the machine's byte order.
    uint8_t* p = data.get();
    // Rotates each pixel left by one byte in place, so alpha has to be saved before it is
    // overwritten: 80 10 20 30 becomes 10 20 30 80.
    for (size_t i = 0, n = static_cast<size_t>(bytes); i < n; i += 4) {
        const uint8_t a = p[i];
        p[i] = p[i + 1];
        p[i + 1] = p[i + 2];
        p[i + 2] = p[i + 3];
        p[i + 3] = a;
    }
    // The buffer is filled only after every check and the copy have succeeded, so render can take
    // non-null pixels as proof of a complete bitmap.
    buffer.width = width;
    buffer.height = height;
    buffer.pixels = std::move(data);
}

bool TextImage::initWithString(const char* text, int width, int height, int alignment, const char* fontName,
                               int fontSize, float r, float g, float b) {
    return render(text, width, height, alignment, fontName, fontSize, r, g, b, false, 0, 0, 0, false, 0, 0, 0, 0);
}

bool TextImage::initWithStringShadowStroke(const char* text, int width, int height, int alignment,
                                           const char* fontName, int fontSize, float r, float g, float b, bool shadow,
                                           float shadowDX, float shadowDY, float shadowBlur, float /*shadowOpacity*/,
                                           bool stroke, float strokeR, float strokeG, float strokeB,
                                           float strokeSize) {
    // The bitmap's y axis points down: a shadow below the text has a negative dy here.
    return render(text, width, height, alignment, fontName, fontSize, r, g, b, shadow, shadowDX, -shadowDY,
                  shadowBlur, stroke, strokeR, strokeG, strokeB, strokeSize);
}

// Returns false on any failure and assigns the members only at the end, so a failed call leaves an
// earlier image in this object as it was.
bool TextImage::render(const char* text, int width, int height, int alignment, const char* fontName, int fontSize,
                       float r, float g, float b, bool shadow, float shadowDX, float shadowDY, float shadowBlur,
                       bool stroke, float strokeR, float strokeG, float strokeB, float strokeSize) {
    if (!text) return false;
    JniMethodRef ref;
    if (!JniBridge::getStaticMethodInfo(ref, kBitmapClass, kCreateMethod, kCreateSignature)) return false;
    JNIEnv* env = ref.env;
    TextBitmapBuffer& buffer = TextBitmapBuffer::get();
    buffer.clear();  // only what this call sends counts

    jstring jtext = JniBridge::string2jstring(env, text);
    jstring jfont = JniBridge::string2jstring(env, fontName ? fontName : "");
    // The exception check comes first so that the null tests cannot short-circuit it; a pending
    // exception must be cleared before the JNI calls that follow.
    bool failed = JniBridge::clearException(env, "createTextBitmapShadowStroke arguments") || !jtext || !jfont;
    if (!failed) {
        // Each union member written must match the signature's letter at that index: i for I, f
        // for F, z for Z, l for an object. The font size goes before the colour, while alignment
        // and the bitmap size follow it.
        jvalue args[18];
        args[0].l = jtext;
        args[1].l = jfont;
        args[2].i = fontSize;
        args[3].f = r;
        args[4].f = g;
        args[5].f = b;
        args[6].i = alignment;
        args[7].i = width;
        args[8].i = height;
        args[9].z = shadow ? JNI_TRUE : JNI_FALSE;
        args[10].f = shadowDX;
        args[11].f = shadowDY;
        args[12].f = shadowBlur;
        args[13].z = stroke ? JNI_TRUE : JNI_FALSE;
        args[14].f = strokeR;
        args[15].f = strokeG;
        args[16].f = strokeB;
        args[17].f = strokeSize;
        env->CallStaticVoidMethodA(ref.classID, ref.methodID, args);
        failed = JniBridge::clearException(env, kCreateMethod);
    }
    // Local references otherwise last until control returns to Java, so repeated calls from one
    // native frame would pile them up. The class reference from the method lookup is released here
    // too, on success and failure alike.
    if (jtext) env->DeleteLocalRef(jtext);
    if (jfont) env->DeleteLocalRef(jfont);
    env->DeleteLocalRef(ref.classID);

    if (failed || !buffer.pixels) {
        buffer.clear();
        return false;
    }
    // The size members are 16 bits wide: 65535 still fits, but 65536 would wrap to 0 in the casts
    // below.
    if (buffer.width > std::numeric_limits<uint16_t>::max() || buffer.height > std::numeric_limits<uint16_t>::max()) {
        cLogger::logInternal(eLogSeverity::CodeError, "TextImage: bitmap of %d x %d is too large", buffer.width,
                             buffer.height);
        buffer.clear();
        return false;
    }
    mWidth = static_cast<uint16_t>(buffer.width);
    mHeight = static_cast<uint16_t>(buffer.height);
    // Ownership moves without copying the pixels; the clear that follows resets the sizes the move
    // leaves behind.
    mData = std::move(buffer.pixels);
    buffer.clear();
    mBitsPerComponent = 8;
    mHasAlpha = true;
    mPremultiplied = true;
    return true;
}

}  // namespace Orvo
