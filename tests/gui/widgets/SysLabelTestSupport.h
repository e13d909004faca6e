// The system label's tests share this: the JVM with the ShellBitmap stand-in
// (its native bound to the text bitmap buffer, as the game library's export
// does on a phone) and scripting of the bitmaps it sends.
#pragma once

#include "gui/widgets/TextImage.h"
#include "support/Jvm.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

namespace syslabeltest {

const char* const kBitmap = "org/orvo/shell/ShellBitmap";
const char* const kStandIns = "org/orvo/standins/StandIns";

// Binds ShellBitmap.nativeInitBitmapDC once per process; false when the class is missing.
inline bool bindNative() {
    static bool bound = false;
    if (bound) return true;
    JNIEnv* env = testsupport::Jvm::env();
    if (!env) return false;
    jclass cls = testsupport::Jvm::findClass(kBitmap);
    if (!cls) return false;
    JNINativeMethod m;
    m.name = const_cast<char*>("nativeInitBitmapDC");
    m.signature = const_cast<char*>("(II[B)V");
    m.fnPtr = reinterpret_cast<void*>(&Orvo::TextBitmapBuffer_nativeInitBitmapDC);
    bound = env->RegisterNatives(cls, &m, 1) == JNI_OK;
    if (!bound) testsupport::Jvm::takeException();
    env->DeleteLocalRef(cls);
    return bound;
}

// A Java byte array of the bytes (null for `null`); a local reference.
inline jbyteArray bytes(const std::vector<uint8_t>& b) {
    JNIEnv* env = testsupport::Jvm::env();
    jbyteArray a = env->NewByteArray(static_cast<jsize>(b.size()));
    if (a && !b.empty()) env->SetByteArrayRegion(a, 0, static_cast<jsize>(b.size()), reinterpret_cast<const jbyte*>(b.data()));
    return a;
}

// w x h pixels of one ARGB word, as the Java side lays them out (A, R, G, B).
inline std::vector<uint8_t> argbPixels(int w, int h, uint32_t argb) {
    std::vector<uint8_t> out;
    for (int i = 0; i < w * h; ++i) {
        out.push_back(static_cast<uint8_t>(argb >> 24));
        out.push_back(static_cast<uint8_t>(argb >> 16));
        out.push_back(static_cast<uint8_t>(argb >> 8));
        out.push_back(static_cast<uint8_t>(argb));
    }
    return out;
}

inline void clearScript() { testsupport::Jvm::callStaticVoid(kBitmap, "clearScript", "()V"); }

// From now on every createTextBitmapShadowStroke sends these (replacing what was scripted).
inline void script(int w, int h, const std::vector<uint8_t>& pixels) {
    clearScript();
    jbyteArray a = bytes(pixels);
    testsupport::Jvm::callStaticVoid(kBitmap, "script", "(II[B)V", w, h, a);
    testsupport::Jvm::env()->DeleteLocalRef(a);
}
// From now on every call sends nothing / sends a 2 x 2 white bitmap and throws.
inline void scriptNothing() {
    clearScript();
    testsupport::Jvm::callStaticVoid(kBitmap, "scriptNothing", "()V");
}
inline void scriptThrow() {
    clearScript();
    testsupport::Jvm::callStaticVoid(kBitmap, "scriptThrow", "()V");
}

inline std::string calls() {
    return testsupport::Jvm::callStaticString(kStandIns, "callsOf", "(Ljava/lang/String;)Ljava/lang/String;",
                                              testsupport::Jvm::newString("ShellBitmap"));
}
inline void resetCalls() { testsupport::Jvm::callStaticVoid(kStandIns, "reset", "()V"); }

}  // namespace syslabeltest
