#include "Core/network/HttpGet.h"

#include "Core/GameEngine.h"
#include "Core/SmartPtr.h"
#include "Core/diagnostics/Logger.h"
#include "Core/loop/EventQueue.h"
#include "platform/android/JniBridge.h"
#include "platform/android/JniService.h"
#include "platform/android/JniCompat.h"

#include <cstring>
#include <memory>
#include <vector>

namespace Orvo {

namespace {

const char* const kHttpGetClass = "com/utils/HttpGet";

struct sHttpSlot {
    bool taken = false;  // from httpGet (or addHttpCallback) until the result is delivered
    HttpBodyDelegate onBody;
    weak_ptr<cWeakPtrBase> target;
};

// The slots and the stand-in for a missing target. The placeholder is declared
// first so that it outlives the slots' weak references at exit.
struct sHttpSlots {
    cSmartPtrBase placeholder;  // never dies while the slots exist
    sHttpSlot slots[kHttpSlotCount];
};

sHttpSlots& httpSlots() {
    static sHttpSlots table;
    return table;
}

void freeSlot(int slot) {
    if (slot < 0 || slot >= kHttpSlotCount) return;
    sHttpSlot& s = httpSlots().slots[slot];
    s.taken = false;
    s.onBody.clear();
    s.target = nullptr;
}

// The Java side, looked up once (main thread).
struct sJavaHttpGet {
    jobject instance = nullptr;  // global reference
    jmethodID download = nullptr;
};
sJavaHttpGet gJava;

// The bytes handed to a delegate for an empty body: not null, so that an
// empty answer is told apart from a failed download.
const unsigned char kEmptyBody[1] = {0};

typedef std::shared_ptr<std::vector<unsigned char>> ResultBytes;

// Any thread: hands a result (null: a failed download) to the main thread.
void postResult(int slot, ResultBytes bytes) {
    cGameEngine* engine = cGameEngine::getSingleton();
    if (!engine) {
        cLogger::logInternal(eLogSeverity::CodeError, "HttpGet: result for slot %d dropped: no engine", slot);
        return;
    }
    engine->getFirstQueue().runOnMainThread([slot, bytes]() {
        if (!bytes)
            callHttpCallback(slot, nullptr, 0);
        else if (bytes->empty())
            callHttpCallback(slot, kEmptyBody, 0);
        else
            callHttpCallback(slot, bytes->data(), static_cast<unsigned>(bytes->size()));
    });
}

// The Java side's result, on any of its threads: copied, the array released at once.
void JNICALL onFileDownloadFinished(JNIEnv* env, jobject, jint slot, jbyteArray bytes) {
    ResultBytes copy;
    if (bytes) {
        copy = std::make_shared<std::vector<unsigned char>>();
        const jsize length = env->GetArrayLength(bytes);
        if (length > 0) {
            copy->resize(static_cast<size_t>(length));
            env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(copy->data()));
        }
        if (JniBridge::clearException(env, "HttpGet.onFileDownloadFinished")) copy.reset();
        env->DeleteLocalRef(bytes);
    }
    postResult(slot, copy);
}

void logHttpSetUp(const char* text) { cLogger::logInternal(eLogSeverity::CodeError, "%s", text); }

// Finds the class, its instance and download, and registers the native result
// method. Nothing is kept unless all of it succeeded.
bool lookupJava(JNIEnv*) {
    static const sJniServiceMethod kMethods[1] = {{"download", "(ILjava/lang/String;)V"}};
    static const JNINativeMethod kNatives[1] = {JniCompat::nativeMethod(
        "onFileDownloadFinished", "(I[B)V", reinterpret_cast<void*>(&onFileDownloadFinished))};
    sJniServiceSpec spec;
    spec.classPath = kHttpGetClass;
    spec.getInstanceSignature = "()Lcom/utils/HttpGet;";
    spec.methods = kMethods;
    spec.methodCount = 1;
    spec.natives = kNatives;
    spec.nativeCount = 1;
    spec.classNotFoundMessage = "HttpGet class  not found";
    spec.getInstanceMissingMessage = "HttpGet: getInstance not found";
    spec.nullInstanceMessage = "HttpGet: getInstance returned null";
    spec.methodMissingFormat = "HttpGet: %s not found";
    spec.registerFailedMessage = "HttpGet: cannot register onFileDownloadFinished";
    spec.requireAll = true;
    spec.log = &logHttpSetUp;
    sJniService service;
    jmethodID download = nullptr;
    if (!JniService::setUp(spec, service, &download)) return false;
    if (service.classRef) JniBridge::getJNIEnv()->DeleteGlobalRef(service.classRef);
    gJava.instance = service.instance;
    gJava.download = download;
    return gJava.instance != nullptr;
}

void appendUtf16(std::vector<jchar>& out, uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<jchar>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<jchar>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<jchar>(cp));
    }
}

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::vector<jchar> toUtf16(const char* text) {
    std::vector<jchar> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char c = *p;
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            appendUtf16(out, 0xFFFD);
            ++p;
            continue;
        }
        int i = 1;
        for (; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) break;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (i <= extra || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            appendUtf16(out, 0xFFFD);
            p += i;  // skip the lead byte and the continuation bytes read
            continue;
        }
        appendUtf16(out, cp);
        p += 1 + extra;
    }
    return out;
}

}  // namespace

int addHttpCallback(HttpBodyDelegate onBody, cWeakPtrBase* target) {
    sHttpSlots& table = httpSlots();
    for (int i = 0; i < kHttpSlotCount; ++i) {
        sHttpSlot& s = table.slots[i];
        if (s.taken) continue;
        s.taken = true;
        s.onBody = onBody;
        s.target = target ? target : &table.placeholder;
        return i;
    }
    return -1;
}

void callHttpCallback(int slot, const void* data, unsigned size) {
    if (slot < 0 || slot >= kHttpSlotCount) return;
    sHttpSlot& s = httpSlots().slots[slot];
    if (!s.taken) return;
    // Freed before the call, so that the delegate may start a new download.
    const HttpBodyDelegate onBody = s.onBody;
    const bool alive = s.target.get() != nullptr;
    freeSlot(slot);
    if (!alive || onBody.empty()) return;
    if (data)
        onBody(data, size);
    else
        onBody(nullptr, 0);
}

bool httpGetAndroid(const char* url, unsigned slot) {
    JNIEnv* env = JniBridge_getJNIEnv();
    if (!env) {
        cLogger::logInternal(eLogSeverity::CodeError, "HttpGet: no JNI environment on this thread");
        return false;
    }
    if (!gJava.instance && !lookupJava(env)) return false;
    const std::vector<jchar> text = toUtf16(url ? url : "");
    const jchar none = 0;
    jstring jurl = env->NewString(text.empty() ? &none : text.data(), static_cast<jsize>(text.size()));
    if (JniBridge::clearException(env, "NewString") || !jurl) {
        if (jurl) env->DeleteLocalRef(jurl);
        return false;
    }
    env->CallVoidMethod(gJava.instance, gJava.download, static_cast<jint>(slot), jurl);
    const bool failed = JniBridge::clearException(env, "HttpGet.download");
    env->DeleteLocalRef(jurl);
    return !failed;
}

bool httpGet(const char* url, HttpBodyDelegate onBody, cWeakPtrBase* target) {
    const int slot = addHttpCallback(onBody, target);
    if (slot < 0) {
        cLogger::logInternal(eLogSeverity::CodeError, "Too many concurrent http get");
        return false;
    }
    if (!httpGetAndroid(url, static_cast<unsigned>(slot))) {
        freeSlot(slot);
        return false;
    }
    return true;
}

void postHttpResult(int slot, const void* data, unsigned size) {
    ResultBytes copy;
    if (data) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        copy = std::make_shared<std::vector<unsigned char>>(bytes, bytes + size);
    }
    postResult(slot, copy);
}

}  // namespace Orvo
