/*
 * Connects native code to Java: it keeps the process-wide VM pointer, gets the calling thread's
 * JNIEnv from it, looks up classes and methods, and converts strings between UTF-16 and UTF-8.
 * setJavaVM has to run first; until then getJNIEnv returns null and the method lookups fail. Java
 * exceptions raised by a lookup are cleared on the spot, so callers see only null or false.
 * Classes and strings handed back are local references that the caller must release.
 */
#include "platform/android/JniBridge.h"

#include "platform/android/JniCompat.h"

#include <android/log.h>

#include <atomic>
#include <string>

namespace {

const char* const kTag = "JniBridge";
// Atomic because threads share it. A JNIEnv belongs to one thread, so it is fetched on each
// request and not stored beside the VM.
std::atomic<JavaVM*> gJavaVM{nullptr};

// Expects a code point up to 0x10FFFF that is no surrogate, which jstring2string ensures. U+20AC
// becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Resets `ref` first, so a failed lookup leaves no stale values in it. On success the caller owns
// the local reference in classID, and ref.env is usable only on this thread.
bool lookupMethod(JniMethodRef& ref, const char* classPath, const char* methodName, const char* signature,
                  bool isStatic) {
    ref = JniMethodRef();
    JNIEnv* env = JniBridge::getJNIEnv();
    if (!env) return false;
    jclass cls = JniBridge::findClass(env, classPath);
    if (!cls) return false;
    jmethodID id = isStatic ? env->GetStaticMethodID(cls, methodName ? methodName : "", signature ? signature : "")
                            : env->GetMethodID(cls, methodName ? methodName : "", signature ? signature : "");
    // Has to be cleared before going on, as ordinary JNI calls are not allowed while an exception
    // is pending.
    if (env->ExceptionCheck()) env->ExceptionClear();  // NoSuchMethodError: the log line below says it
    if (!id) {
        __android_log_print(ANDROID_LOG_DEBUG, kTag,
                            isStatic ? "Failed to find static method id of %s" : "Failed to find method id of %s",
                            methodName ? methodName : "");
        env->DeleteLocalRef(cls);
        return false;
    }
    ref.env = env;
    ref.classID = cls;
    ref.methodID = id;
    return true;
}

}  // namespace

void JniBridge::setJavaVM(JavaVM* vm) { gJavaVM.store(vm); }

JavaVM* JniBridge::getJavaVM() { return gJavaVM.load(); }

// GetEnv succeeds only on a thread already attached to the VM. A native thread that is not
// attached gets null here and is not attached on its behalf.
JNIEnv* JniBridge::getJNIEnv() {
    JavaVM* vm = gJavaVM.load();
    JNIEnv* env = nullptr;
    if (!vm || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK || !env) {
        __android_log_write(ANDROID_LOG_DEBUG, kTag, "Failed to get the environment using GetEnv()");
        return nullptr;
    }
    // The thread is known to the VM here, so this attaches nothing new.
    if (JniCompat::attachCurrentThread(vm, &env) < 0 || !env) {
        __android_log_write(ANDROID_LOG_DEBUG, kTag, "Failed to get the environment using AttachCurrentThread()");
        return nullptr;
    }
    return env;
}

// FindClass searches through the class loader of the calling Java method. On a native thread with
// no Java frame below it, that is the system loader, which may not find the application's own
// classes.
jclass JniBridge::findClass(JNIEnv* env, const char* classPath) {
    if (!env) return nullptr;
    jclass cls = classPath ? env->FindClass(classPath) : nullptr;
    if (env->ExceptionCheck()) env->ExceptionClear();  // NoClassDefFoundError: the log line below says it
    if (!cls) __android_log_print(ANDROID_LOG_DEBUG, kTag, "Failed to find class of %s", classPath ? classPath : "");
    return cls;
}

bool JniBridge::getStaticMethodInfo(JniMethodRef& ref, const char* classPath, const char* methodName,
                                    const char* signature) {
    return lookupMethod(ref, classPath, methodName, signature, true);
}

bool JniBridge::getMethodInfo(JniMethodRef& ref, const char* classPath, const char* methodName, const char* signature) {
    return lookupMethod(ref, classPath, methodName, signature, false);
}

// Returns true when an exception was pending, so callers can use it as the failure test after a
// JNI call. The throwable must be fetched before the clear, which forgets it, and the clear must
// precede the calls that describe it.
bool JniBridge::clearException(JNIEnv* env, const char* what) {
    if (!env || !env->ExceptionCheck()) return false;
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    // Describe it through Throwable.toString(); anything failing here is cleared too.
    std::string text;
    jclass throwableClass = env->FindClass("java/lang/Throwable");
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (thrown && throwableClass) {
        jmethodID toString = env->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
        if (env->ExceptionCheck()) env->ExceptionClear();
        if (toString) {
            jstring s = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
            // toString is Java code and may itself throw; the text then stays empty and the log
            // line is still written.
            if (env->ExceptionCheck()) {
                env->ExceptionClear();
            } else if (s) {
                text = jstring2string(s);
            }
            if (s) env->DeleteLocalRef(s);
        }
    }
    if (throwableClass) env->DeleteLocalRef(throwableClass);
    if (thrown) env->DeleteLocalRef(thrown);
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "Java exception in %s: %s", what ? what : "?", text.c_str());
    return true;
}

// Returns an empty string for null or when no environment is available. The result is standard
// UTF-8, unlike that of GetStringUTFChars, which encodes a supplementary character as two
// three-byte surrogates.
std::string JniBridge::jstring2string(jstring jstr) {
    std::string out;
    if (!jstr) return out;
    JNIEnv* env = getJNIEnv();
    if (!env) return out;
    const jsize length = env->GetStringLength(jstr);
    const jchar* chars = env->GetStringChars(jstr, nullptr);
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (!chars) return out;
    out.reserve(static_cast<size_t>(length));
    for (jsize i = 0; i < length; ++i) {
        uint32_t c = chars[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            // The increment then skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        appendUtf8(out, c);
    }
    env->ReleaseStringChars(jstr, chars);
    return out;
}

// Decodes by hand because NewStringUTF expects modified UTF-8. Malformed input becomes U+FFFD and
// does not fail the call.
jstring JniBridge::string2jstring(JNIEnv* env, const char* utf8) {
    if (!env || !utf8) return nullptr;
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t cp = 0xFFFD;
        int extra = 0;
        // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80
        // decodes to 0, below 0x80, and is replaced.
        uint32_t min = 0;
        if (p[0] < 0x80) {
            cp = p[0];
        } else if ((p[0] & 0xE0) == 0xC0) {
            cp = p[0] & 0x1F, extra = 1, min = 0x80;
        } else if ((p[0] & 0xF0) == 0xE0) {
            cp = p[0] & 0x0F, extra = 2, min = 0x800;
        } else if ((p[0] & 0xF8) == 0xF0) {
            cp = p[0] & 0x07, extra = 3, min = 0x10000;
        } else {
            extra = -1;
        }
        int used = 1;
        if (extra > 0) {
            for (int i = 1; i <= extra; ++i) {
                // The terminating zero is no continuation byte, so a sequence cut off by the end
                // of the string stops here without reading past it.
                if ((p[i] & 0xC0) != 0x80) {
                    extra = -1;
                    break;
                }
                cp = (cp << 6) | (p[i] & 0x3F);
                used = i + 1;
            }
            if (extra > 0 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) extra = -1;
        }
        if (extra < 0) cp = 0xFFFD;
        // Moves past only the bytes accepted so far, so the one that broke a sequence is decoded
        // afresh: E2 41 yields U+FFFD and then 'A'.
        p += used;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    jstring s = env->NewString(reinterpret_cast<const jchar*>(out.data()), static_cast<jsize>(out.size()));
    // NewString can throw when memory runs out; the exception is logged and cleared, and the
    // caller gets null.
    if (clearException(env, "NewString")) return nullptr;
    return s;
}

extern "C" JNIEnv* JniBridge_getJNIEnv() { return JniBridge::getJNIEnv(); }

extern "C" JavaVM* JniBridge_getJavaVM() { return JniBridge::getJavaVM(); }
