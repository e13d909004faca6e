/*
 * Connects the three advert wrappers to their Java classes. Each constructor has JniService::setUp
 * fill a file-level service record and a table of method ids, and the wrapper's methods then call
 * Java through ServiceCall with an enum value as the index. Answers go the other way for
 * Chartboost and Unity Ads: a registered native copies the value, posts a task to the main thread,
 * and the task raises the wrapper's event. The records belong to the file and not to the objects,
 * so a wrapper must be constructed before its calls can reach Java.
 */
#include "platform/android/jni/services/AdNetworks.h"

#include "platform/android/JniService.h"
#include "platform/android/jni/services/MainThread.h"
#include "platform/android/jni/services/ServiceCall.h"

#include <android/log.h>

namespace {

const char* const kTag = "game";

// ---- Chartboost ----
sJniService gChartboost;
// Indexes gCbMethods, so the order must be that of the rows of kMethods in the cChartboost
// constructor: kCbShowRewarded is 6, and row 6 is showRewardedVideoAd. A new method needs an entry
// at the same place in both, before kCbMethodCount.
enum {
    kCbShowInterstitial,
    kCbCacheInterstitial,
    kCbCacheMoreApps,
    kCbShowMoreApps,
    kCbSetDisplayInterstitial,
    kCbCacheRewarded,
    kCbShowRewarded,
    kCbHasCachedRewarded,
    kCbMethodCount
};
jmethodID gCbMethods[kCbMethodCount] = {};

// Called by Java, so the event is not raised here. Only the plain int goes into the posted task,
// because env and the location reference are valid only during this call.
void JNICALL onDidShowRewardedVideoAd(JNIEnv* env, jobject, jstring location, jint reward) {
    if (location) {
        // The location is read and released; it is not used.
        const char* chars = env->GetStringUTFChars(location, nullptr);
        if (chars) env->ReleaseStringUTFChars(location, chars);
        // GetStringUTFChars returns null with an exception pending when it runs out of memory.
        // Left alone, that exception would be thrown in Java as soon as this native returned.
        if (env->ExceptionCheck()) env->ExceptionClear();
    }
    const int value = static_cast<int>(reward);
    ServiceMainThread::post(
        [value] {
            // Looked up when the task runs, not when it is posted: the wrapper may be destroyed in
            // between, and a captured pointer would then dangle.
            if (cChartboost* chartboost = cChartboost::getSingleton()) {
                chartboost->getRewardEvent().raiseNow(value);
            } else {
                __android_log_write(ANDROID_LOG_WARN, kTag, "Chartboost reward after the wrapper is gone: dropped");
            }
        },
        "Chartboost reward");
}

// ---- Unity Ads ----
sJniService gUnity;
// Follows the rows of kMethods in the cUnityAds constructor, as gUaMethods is filled in that
// order.
enum { kUaShowRewarded, kUaHasCachedRewarded, kUaMethodCount };
jmethodID gUaMethods[kUaMethodCount] = {};

void JNICALL onVideoAdFinished(JNIEnv*, jobject, jboolean completed) {
    // Turned into a plain bool before the capture, so the task carries no JNI type or reference.
    const bool value = completed == JNI_TRUE;
    ServiceMainThread::post(
        [value] {
            // Asked for at run time for the same reason as in the Chartboost reward: the wrapper
            // may have gone since the post.
            if (cUnityAds* unity = cUnityAds::getSingleton()) {
                unity->getFinishEvent().raiseNow(value);
            } else {
                __android_log_write(ANDROID_LOG_WARN, kTag, "Unity Ads result after the wrapper is gone: dropped");
            }
        },
        "Unity Ads result");
}

// ---- AdMob ----
sJniService gAdmob;
// Must match the order of kMethods in the cAdmob constructor, whose Java names start with
// capitals.
enum { kAmSetPosition, kAmSetVisible, kAmShowInterstitial, kAmCacheInterstitial, kAmMethodCount };
jmethodID gAmMethods[kAmMethodCount] = {};

}  // namespace

// ---------------------------------------------------------------- cChartboost

cChartboost::cChartboost(const char*, const char*) : cSingleton<cChartboost>(this) {
    // The JNI signature has to match the Java method exactly or the lookup fails. It also fixes
    // the helper to call with: a row ending in Z returns a boolean and goes through callBoolText,
    // a row ending in V goes through callVoidText or callVoid.
    static const sJniServiceMethod kMethods[kCbMethodCount] = {
        {"showInterstitial", "(Ljava/lang/String;)Z"},   {"cacheInterstitial", "(Ljava/lang/String;)V"},
        {"cacheMoreApps", "()V"},                        {"showMoreApps", "()V"},
        {"setDisplayInterstitial", "(Z)V"},              {"cacheRewardedVideoAd", "(Ljava/lang/String;)V"},
        {"showRewardedVideoAd", "(Ljava/lang/String;)V"}, {"hasCachedRewardedVideoAd", "(Ljava/lang/String;)Z"}};
    // Registered by table, so the C++ function needs no exported Java_ name and can stay in the
    // unnamed namespace. The casts are for JNI headers that declare these fields as plain char*.
    static const JNINativeMethod kNatives[] = {
        {const_cast<char*>("onDidShowRewardedVideoAd"), const_cast<char*>("(Ljava/lang/String;I)V"),
         reinterpret_cast<void*>(&onDidShowRewardedVideoAd)}};
    sJniServiceSpec spec;
    spec.classPath = "com/utils/ChartBoost";
    spec.methods = kMethods;
    spec.methodCount = kCbMethodCount;
    spec.natives = kNatives;
    // Must equal the number of rows in kNatives, which is passed as a bare pointer.
    spec.nativeCount = 1;
    spec.classNotFoundMessage = "ChartBoost class not found";
    spec.nullInstanceMessage = "ChartBoost not initialized in java";
    JniService::setUp(spec, gChartboost, gCbMethods);
}

cChartboost::~cChartboost() = default;

bool cChartboost::hasJavaSide() const { return gChartboost.instance != nullptr; }

void cChartboost::cacheInterstitial(const char* location) {
    ServiceCall::callVoidText(gChartboost.instance, gCbMethods[kCbCacheInterstitial], "cacheInterstitial", location);
}

bool cChartboost::showInterstitial(const char* location) {
    return ServiceCall::callBoolText(gChartboost.instance, gCbMethods[kCbShowInterstitial], "showInterstitial",
                                     location);
}

void cChartboost::cacheMoreApps(const char*) {
    ServiceCall::callVoid(gChartboost.instance, gCbMethods[kCbCacheMoreApps], "cacheMoreApps");
}

void cChartboost::showMoreApps(const char*) {
    ServiceCall::callVoid(gChartboost.instance, gCbMethods[kCbShowMoreApps], "showMoreApps");
}

void cChartboost::setDisplayEnabled(bool enabled) {
    // Kept even without a Java side, so isDisplayEnabled() tells the last request and not what
    // Java did with it.
    mDisplayEnabled = enabled;
    ServiceCall::callVoid(gChartboost.instance, gCbMethods[kCbSetDisplayInterstitial], "setDisplayInterstitial",
                          static_cast<jboolean>(enabled ? JNI_TRUE : JNI_FALSE));
}

void cChartboost::cacheRewardedVideoAd(const char* location) {
    ServiceCall::callVoidText(gChartboost.instance, gCbMethods[kCbCacheRewarded], "cacheRewardedVideoAd", location);
}

void cChartboost::showRewardedVideoAd(const char* location) {
    ServiceCall::callVoidText(gChartboost.instance, gCbMethods[kCbShowRewarded], "showRewardedVideoAd", location);
}

bool cChartboost::hasCachedRewardedVideoAd(const char* location) {
    // Without a Java side the false answer would otherwise lead on to a cache request that cannot
    // go anywhere.
    if (!gChartboost.instance) return false;
    const bool cached = ServiceCall::callBoolText(gChartboost.instance, gCbMethods[kCbHasCachedRewarded],
                                                  "hasCachedRewardedVideoAd", location);
    // The request does not change this answer: the caller still gets false and has to ask again
    // later to learn that a video is ready.
    if (!cached) cacheRewardedVideoAd(location);  // asking is also requesting
    return cached;
}

// ------------------------------------------------------------------ cUnityAds

cUnityAds::cUnityAds(const char*) : cSingleton<cUnityAds>(this) {
    static const sJniServiceMethod kMethods[kUaMethodCount] = {{"showRewardedVideoAd", "()V"},
                                                               {"hasCachedRewardedVideoAd", "()Z"}};
    // The signature (Z)V means one boolean and no result, which is the jboolean parameter of
    // onVideoAdFinished.
    static const JNINativeMethod kNatives[] = {{const_cast<char*>("onVideoAdFinished"), const_cast<char*>("(Z)V"),
                                                reinterpret_cast<void*>(&onVideoAdFinished)}};
    sJniServiceSpec spec;
    spec.classPath = "com/utils/UnityAds";
    spec.methods = kMethods;
    spec.methodCount = kUaMethodCount;
    spec.natives = kNatives;
    spec.nativeCount = 1;
    spec.classNotFoundMessage = "UnityAds class not found";
    spec.nullInstanceMessage = "UnityAds not initialized in java";
    JniService::setUp(spec, gUnity, gUaMethods);
}

cUnityAds::~cUnityAds() = default;

bool cUnityAds::hasJavaSide() const { return gUnity.instance != nullptr; }

void cUnityAds::showRewardedVideoAd() {
    ServiceCall::callVoid(gUnity.instance, gUaMethods[kUaShowRewarded], "showRewardedVideoAd");
}

bool cUnityAds::hasCachedRewardedVideoAd() {
    return ServiceCall::callBool(gUnity.instance, gUaMethods[kUaHasCachedRewarded], "hasCachedRewardedVideoAd");
}

// --------------------------------------------------------------------- cAdmob

cAdmob::cAdmob(eAdOrientation::Enum orientation) : cSingleton<cAdmob>(this), mOrientation(orientation) {
    static const sJniServiceMethod kMethods[kAmMethodCount] = {
        {"SetPosition", "(I)V"}, {"SetVisible", "(Z)V"}, {"ShowInterstitial", "()Z"}, {"CacheInterstitial", "()V"}};
    // No natives are given, as this wrapper takes no calls from Java; those two fields keep the
    // defaults of sJniServiceSpec.
    sJniServiceSpec spec;
    spec.classPath = "com/utils/Admob";
    spec.methods = kMethods;
    spec.methodCount = kAmMethodCount;
    spec.classNotFoundMessage = "Admob class not found";
    spec.nullInstanceMessage = "Admob not initialized in java";
    JniService::setUp(spec, gAdmob, gAmMethods);
    (void)mValid;
}

cAdmob::~cAdmob() = default;

bool cAdmob::hasJavaSide() const { return gAdmob.instance != nullptr; }

bool cAdmob::showInterstitial() {
    return ServiceCall::callBool(gAdmob.instance, gAmMethods[kAmShowInterstitial], "ShowInterstitial");
}

void cAdmob::cacheInterstitial() {
    ServiceCall::callVoid(gAdmob.instance, gAmMethods[kAmCacheInterstitial], "CacheInterstitial");
}

void cAdmob::setVisible(bool visible) {
    // Records the request whether or not Java can carry it out; isVisible() reports this flag and
    // does not ask Java.
    mVisible = visible;
    ServiceCall::callVoid(gAdmob.instance, gAmMethods[kAmSetVisible], "SetVisible",
                          static_cast<jboolean>(visible ? JNI_TRUE : JNI_FALSE));
}
