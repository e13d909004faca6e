// Small shims that keep JNI code compiling against both the JDK's jni.h (the
// host build) and the Android NDK's: the two differ in the type of
// AttachCurrentThread's environment argument and in the constness of
// JNINativeMethod's name and signature fields.
#pragma once

#include <jni.h>

namespace JniCompat {

// AttachCurrentThread with the environment typed as JNIEnv** on both sides.
inline jint attachCurrentThread(JavaVM* vm, JNIEnv** env, void* args = nullptr) {
#if defined(__ANDROID__)
    return vm->AttachCurrentThread(env, args);
#else
    return vm->AttachCurrentThread(reinterpret_cast<void**>(env), args);
#endif
}

// A RegisterNatives table entry from string literals (the JDK declares the
// fields char*, the NDK const char*; JNI never writes through them).
inline JNINativeMethod nativeMethod(const char* name, const char* signature, void* function) {
    JNINativeMethod m;
    m.name = const_cast<char*>(name);
    m.signature = const_cast<char*>(signature);
    m.fnPtr = function;
    return m;
}

}  // namespace JniCompat
