/*
 * Gives the game device functions, a rating prompt and sharing by calling three Java helper
 * classes. Each constructor has JniService::setUp fill a file-level service record and its method
 * ids, and later calls go through ServiceCall with those. The device id and clipboard text are
 * kept in file-level strings, since their getters return bare pointers that must outlive the call.
 * Each wrapper has to be constructed before its methods can reach Java.
 */
#include "platform/android/jni/services/DeviceServices.h"

#include "platform/android/JniService.h"
#include "platform/android/jni/services/ServiceCall.h"

#include <android/log.h>


namespace {

const char* const kTag = "game";

sJniService gDevice;
// Indexes gDeviceMethods in the order of the rows of kMethods in the constructor: kGetClipboard is
// 3, and row 3 is getClipBoardText. Change both together.
enum { kOpenUrl, kSetAutoPowerSave, kGetDeviceId, kGetClipboard, kHasVibrator, kVibrate, kDeviceMethodCount };
jmethodID gDeviceMethods[kDeviceMethodCount] = {};
std::string gDeviceId;
// Separate from the string, so that an empty id also counts as an answer and is not asked for
// again.
bool gHaveDeviceId = false;
// Storage behind the pointer that getClipboardText() returns.
std::string gClipboardText;

sJniService gRater;
// Same order as the kMethods rows in the cAppRater constructor.
enum { kRateNow, kEventRaise, kAppLaunched, kRaterMethodCount };
jmethodID gRaterMethods[kRaterMethodCount] = {};

sJniService gShare;
enum { kSendNotification, kShareMethodCount };
jmethodID gShareMethods[kShareMethodCount] = {};

// Numbered progress marks: the last one in the log shows how far getClipboardText() got.
void clipboardStep(int n) { __android_log_print(ANDROID_LOG_INFO, kTag, "cDeviceAndSystem getClipboardText@%d", n); }

}  // namespace

// ----------------------------------------------------------- cDeviceAndSystem

cDeviceAndSystem::cDeviceAndSystem() : cSingleton<cDeviceAndSystem>(this) {
    __android_log_write(ANDROID_LOG_INFO, kTag, "cDeviceAndSystem::Init()");
    // The Java names are matched with their letter case, and it varies here: OpenURL but
    // getClipBoardText.
    static const sJniServiceMethod kMethods[kDeviceMethodCount] = {
        {"OpenURL", "(Ljava/lang/String;)Z"},          {"SetAutoPowerSave", "(Z)V"},
        {"GetDeviceID", "()Ljava/lang/String;"},       {"getClipBoardText", "()Ljava/lang/String;"},
        {"HasVibrator", "()Z"},                        {"Vibrate", "()V"}};
    sJniServiceSpec spec;
    spec.classPath = "com/utils/DeviceAndSystem";
    spec.methods = kMethods;
    spec.methodCount = kDeviceMethodCount;
    spec.classNotFoundMessage = "cDeviceAndSystem class not found";
    spec.nullInstanceMessage = "cDeviceAndSystem not initialized in java";
    JniService::setUp(spec, gDevice, gDeviceMethods);
}

cDeviceAndSystem::~cDeviceAndSystem() = default;

bool cDeviceAndSystem::hasJavaSide() const { return gDevice.instance != nullptr; }

bool cDeviceAndSystem::openURL(const char* url, bool) {
    return ServiceCall::callBoolText(gDevice.instance, gDeviceMethods[kOpenUrl], "OpenURL", url);
}

void cDeviceAndSystem::setAutoPowerSave(bool on) {
    ServiceCall::callVoid(gDevice.instance, gDeviceMethods[kSetAutoPowerSave], "SetAutoPowerSave",
                          static_cast<jboolean>(on ? JNI_TRUE : JNI_FALSE));
}

// Asks Java until it gets a non-null id, then answers from the copy. The string is assigned only
// once, so the returned pointer stays good for later callers.
const char* cDeviceAndSystem::getDeviceID() {
    if (!gHaveDeviceId) {
        bool isNull = true;
        std::string id = ServiceCall::callString(gDevice.instance, gDeviceMethods[kGetDeviceId], "GetDeviceID", isNull);
        // A null answer is not remembered, so the next call tries Java again.
        if (isNull) return nullptr;
        gDeviceId = std::move(id);
        gHaveDeviceId = true;
    }
    return gDeviceId.c_str();
}

bool cDeviceAndSystem::hasVibrator() {
    return ServiceCall::callBool(gDevice.instance, gDeviceMethods[kHasVibrator], "HasVibrator");
}

void cDeviceAndSystem::vibrate() { ServiceCall::callVoid(gDevice.instance, gDeviceMethods[kVibrate], "Vibrate"); }

// The pointer leads into gClipboardText and may go stale at the next call, which can replace that
// string; a caller that needs the text longer must copy it. Empty text is returned as null, so
// callers have one case to test for.
const char* cDeviceAndSystem::getClipboardText() {
    clipboardStep(1);
    bool isNull = true;
    std::string text = ServiceCall::callString(gDevice.instance, gDeviceMethods[kGetClipboard], "getClipBoardText",
                                               isNull);
    clipboardStep(2);
    if (!isNull) gClipboardText = std::move(text);
    clipboardStep(3);
    clipboardStep(4);  // the Java string is already dropped by the call
    clipboardStep(5);
    return gClipboardText.empty() ? nullptr : gClipboardText.c_str();
}

// ------------------------------------------------------------------ cAppRater

cAppRater::cAppRater(const std::string& storeLink) : cSingleton<cAppRater>(this), mStoreLink(storeLink) {
    static const sJniServiceMethod kMethods[kRaterMethodCount] = {
        {"rateNow", "()Z"}, {"eventRaise", "()V"}, {"appLaunched", "(Ljava/lang/String;)V"}};
    sJniServiceSpec spec;
    spec.classPath = "com/utils/AppRater";
    spec.methods = kMethods;
    spec.methodCount = kRaterMethodCount;
    spec.classNotFoundMessage = "AppRater_class not found";
    spec.nullInstanceMessage = "AppRater not initialized in java";
    // Has to come before the appLaunched call below, which uses the instance and the method id
    // filled in here. Constructing the wrapper therefore reports one launch to Java.
    JniService::setUp(spec, gRater, gRaterMethods);
    // The Java side counts launches to decide when to prompt.
    ServiceCall::callVoidText(gRater.instance, gRaterMethods[kAppLaunched], "appLaunched", mStoreLink.c_str());
}

cAppRater::~cAppRater() = default;

bool cAppRater::hasJavaSide() const { return gRater.instance != nullptr; }

bool cAppRater::rateNow() {
    __android_log_write(ANDROID_LOG_DEBUG, kTag, "AppRater - RateNow()");
    return ServiceCall::callBool(gRater.instance, gRaterMethods[kRateNow], "rateNow");
}

void cAppRater::userEvent() {
    __android_log_write(ANDROID_LOG_DEBUG, kTag, "AppRater - Event() - 1");
    ServiceCall::callVoid(gRater.instance, gRaterMethods[kEventRaise], "eventRaise");
}

// --------------------------------------------------------------------- cShare

cShare::cShare() : cSingleton<cShare>(this) {
    static const sJniServiceMethod kMethods[kShareMethodCount] = {
        {"SendNotification", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"}};
    sJniServiceSpec spec;
    spec.classPath = "com/utils/ShareInterface";
    spec.methods = kMethods;
    spec.methodCount = kShareMethodCount;
    spec.classNotFoundMessage = "ShareInterface class not found";
    spec.nullInstanceMessage = "ShareInterface not initialized in java";
    JniService::setUp(spec, gShare, gShareMethods);
}

cShare::~cShare() = default;

bool cShare::hasJavaSide() const { return gShare.instance != nullptr; }

// Makes the JNI call by hand because the Java method takes three strings, while callVoidText
// passes one. It therefore also has to clear the exception and release the references itself.
void cShare::send(const char* message, const char* imageName, const char* extra) {
    JNIEnv* env = ServiceCall::envFor(gShare.instance, gShareMethods[kSendNotification]);
    // No env means that the call cannot be made, so the message is dropped before any Java string
    // is created.
    if (!env) return;
    jstring a = ServiceCall::text(env, message);
    jstring b = ServiceCall::text(env, imageName);
    jstring c = ServiceCall::text(env, extra);
    env->CallVoidMethod(gShare.instance, gShareMethods[kSendNotification], a, b, c);
    // A Java exception left pending would upset the next JNI call on this thread.
    JniBridge::clearException(env, "SendNotification");
    // Released at once, since local references otherwise last until control returns to Java and
    // would pile up over many sends in one native call. A string that is null has nothing to
    // release.
    for (jstring s : {a, b, c}) {
        if (s) env->DeleteLocalRef(s);
    }
}
