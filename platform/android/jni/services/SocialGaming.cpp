/*
 * Runs the player's sign-in, scores, achievements, saved games and turn-based matches over one
 * services object held in a file-level atomic pointer. The Java UI thread builds and publishes
 * that object at the first activity creation; its answers then enter through the handlers, pass
 * through onMain to the main thread and end in the wrapper's methods. A successful sign-in leads
 * to the player fetch, which stores id and name and then loads the match list. Sign-in state lives
 * outside the wrapper, so the static functions need no instance. An operation asked for while
 * signed out is not remembered: the caller has to ask again.
 */
#include "platform/android/jni/services/SocialGaming.h"

#include "platform/android/JniBridge.h"
#include "platform/android/JniService.h"
#include "platform/android/jni/services/MainThread.h"
#include "platform/android/jni/services/ServiceCall.h"
#include "platform/android/jni/services/SocialGamingNatives.h"
#include "platform/android/jni/services/TurnBasedMatch.h"

#include "Core/GameEngine.h"

#include <android/log.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace {

const char* const kTag = "game";

// Published by the Java UI thread's first activity creation, read by the main thread.
std::atomic<bool> gSdkInitialised{false};
// Owns the object although it is a raw pointer: initGooglePlayGameServices releases a unique_ptr
// into it and endSession deletes it.
std::atomic<games::IServices*> gServices{nullptr};
// True while the UI thread builds the services: their first answers may reach
// the main thread before the object is published.
std::atomic<bool> gBuilding{false};

// Main thread only.
int32_t gAuthUiState = 0;
// Set when an operation other than SignIn finishes and cleared by a successful sign-in; while set,
// automatic signIN calls do nothing.
bool gSignedOut = false;
// Sign-in screens that may still be opened. retry counts down before it tests, so the value can
// reach -1, which signIN treats like 0.
int32_t gAttemptsLeft = 1;

sJniService gJava;
// Indexes into gMethods; the order must match kMethods in the constructor, because setUp fills the
// ids by position.
enum { kSetNativeInit, kShowPlayerSelectUI, kShowTurnedBaseMatchUI, kDownloadProfilePic, kMethodCount };
jmethodID gMethods[kMethodCount] = {};
enum { kFileName, kData, kWidth, kHeight, kFileItemMethodCount };
jmethodID gFileItemMethods[kFileItemMethodCount] = {};

// The acquire load pairs with the release store in initGooglePlayGameServices, so a thread that
// sees the pointer also sees the finished object.
games::IServices* services() { return gServices.load(std::memory_order_acquire); }
bool sdkInitialised() { return gSdkInitialised.load(std::memory_order_acquire); }

// Runs `work` on the main thread with the wrapper, when it still exists then.
template <class F>
void onMain(const char* what, F work) {
    // The lambda outlives this call, so `work` is copied into it and must hold its data by value;
    // `what` is kept as a bare pointer and has to be a string literal or live as long. The wrapper
    // is looked up when the work runs, because it may be destroyed while the work waits.
    ServiceMainThread::post(
        [work, what] {
            if (cSocialGaming* sg = cSocialGaming::getSingleton()) {
                work(*sg);
            } else {
                __android_log_print(ANDROID_LOG_WARN, kTag, "%s after the games service is gone: dropped", what);
            }
        },
        what);
}

// The handlers capture no wrapper, so the services object can be built before one exists and can
// outlive it. Each copies its arguments into the posted work, as the references belong to the
// service's thread.
games::sHandlers makeHandlers() {
    games::sHandlers h;
    h.authStarted = [](games::eAuthOperation::Enum op) {
        onMain("authorisation start", [op](cSocialGaming& sg) { sg.onAuthStarted(op); });
    };
    h.authFinished = [](games::eAuthOperation::Enum op, int32_t status) {
        onMain("authorisation result", [op, status](cSocialGaming& sg) { sg.onAuthFinished(op, status); });
    };
    h.matchEvent = [](int32_t event, const std::string&, const games::sMatch& match) {
        onMain("match event", [event, match](cSocialGaming& sg) { sg.onMatchEvent(event, match); });
    };
    h.invitationEvent = [](int32_t event, const std::string&, const games::sMatch& match) {
        onMain("invitation event", [event, match](cSocialGaming& sg) { sg.onInvitationEvent(event, match); });
    };
    return h;
}

}  // namespace

// ---- natives (the Java UI thread) ----
namespace SocialGamingNatives {

// Order matters on the first creation: the library gets the Java VM before it sees an activity,
// and the flag is set before initGooglePlayGameServices, which returns at once without it. Later
// activities are only forwarded. After endSession the flag is false again, so the next creation
// counts as the first.
void JNICALL nativeOnActivityCreated(JNIEnv*, jobject, jobject activity, jobject bundle) {
    const bool first = !sdkInitialised();
    if (first) {
        games::android::onLoad(JniBridge::getJavaVM());
        gSdkInitialised.store(true, std::memory_order_release);
    }
    games::android::onActivityCreated(activity, bundle);
    if (first) cSocialGaming::initGooglePlayGameServices(activity);
}

void JNICALL nativeOnActivityDestroyed(JNIEnv*, jobject, jobject activity) {
    // The services are flushed but kept, since another activity may follow; only endSession
    // deletes them.
    if (games::IServices* s = services()) s->flush([](int32_t) {});
    games::android::onActivityDestroyed(activity);
}

// This and the other plain forwards do not look at the services object, so the library hears of
// the life-cycle even when none was built.
void JNICALL nativeOnActivityPaused(JNIEnv*, jobject, jobject activity) { games::android::onActivityPaused(activity); }
void JNICALL nativeOnActivityResumed(JNIEnv*, jobject, jobject activity) {
    games::android::onActivityResumed(activity);
}
void JNICALL nativeOnActivitySaveInstanceState(JNIEnv*, jobject, jobject activity, jobject bundle) {
    games::android::onActivitySaveInstanceState(activity, bundle);
}
void JNICALL nativeOnActivityStarted(JNIEnv*, jobject, jobject activity) {
    games::android::onActivityStarted(activity);
}
void JNICALL nativeOnActivityStopped(JNIEnv*, jobject, jobject activity) {
    games::android::onActivityStopped(activity);
}
void JNICALL nativeOnActivityResult(JNIEnv*, jobject, jobject activity, jint requestCode, jint resultCode,
                                    jobject intent) {
    games::android::onActivityResult(activity, requestCode, resultCode, intent);
}

void JNICALL nativeShowPlayerSelectUI(JNIEnv*, jobject, jint minimum, jint maximum, jboolean automatch) {
    games::IServices* s = services();
    if (!sdkInitialised() || !s) return;
    // Java counts all players, the service only the opponents: 2 to 4 players become 1 to 3
    // opponents. The lower bound of 1 also covers a minimum of 0, which would give -1.
    const int32_t minOpponents = std::max<int32_t>(1, minimum - 1);
    const int32_t maxOpponents = std::max<int32_t>(1, maximum - 1);
    s->showPlayerSelectUI(minOpponents, maxOpponents, automatch == JNI_TRUE);
}

void JNICALL nativeShowTurnedBaseMatchUI(JNIEnv*, jobject) {
    games::IServices* s = services();
    if (sdkInitialised() && s) s->showMatchInboxUI();
}

// A participant's photo, on a Java thread: the record is read and checked
// here, and its result handed to the main thread, which owns the avatar list.
void JNICALL onFileDownloadFinished(JNIEnv* env, jobject, jobject item, jint status) {
    // Any of the four ids may be null when its lookup in the constructor failed, and calling
    // through a null method id is not allowed in JNI.
    if (!item || !gFileItemMethods[kFileName] || !gFileItemMethods[kWidth] || !gFileItemMethods[kHeight] ||
        !gFileItemMethods[kData]) {
        __android_log_write(ANDROID_LOG_WARN, kTag, "onFileDownloadFinished without a file item: ignored");
        return;
    }
    jobject name = env->CallObjectMethod(item, gFileItemMethods[kFileName]);
    if (JniBridge::clearException(env, "getFileName") || !name) {
        if (name) env->DeleteLocalRef(name);
        __android_log_write(ANDROID_LOG_WARN, kTag, "Profile photo without a file name: dropped");
        return;
    }
    const std::string url = JniBridge::jstring2string(static_cast<jstring>(name));
    env->DeleteLocalRef(name);
    // From here on the url is known, and every path posts a result under it; failures pass no
    // pixels and a true last argument.
    if (status < 0) {
        AvatarPhotos::post(url, 0, 0, nullptr, 0, true);
        return;
    }
    const jint w = env->CallIntMethod(item, gFileItemMethods[kWidth]);
    const bool wFailed = JniBridge::clearException(env, "getWidth");
    // JNI forbids further calls while an exception is pending, so each getter's exception is
    // cleared before the next call, and a failed getter skips the ones after it. A failed width,
    // for example, leaves the height at 0 and the data null.
    const jint h = wFailed ? 0 : env->CallIntMethod(item, gFileItemMethods[kHeight]);
    const bool hFailed = !wFailed && JniBridge::clearException(env, "getHeight");
    jobject data = (wFailed || hFailed) ? nullptr : env->CallObjectMethod(item, gFileItemMethods[kData]);
    if (wFailed || hFailed || JniBridge::clearException(env, "getData")) {
        if (data) env->DeleteLocalRef(data);
        AvatarPhotos::post(url, 0, 0, nullptr, 0, true);
        return;
    }
    const jsize length = data ? env->GetArrayLength(static_cast<jbyteArray>(data)) : 0;
    size_t need = 0;
    // Width, height and array length come from Java and are checked together before anything is
    // allocated; `need` is the byte count used for both the buffer and the copy below.
    if (!data || !AvatarPhotos::checkRecord(w, h, length, &need)) {
        __android_log_print(ANDROID_LOG_WARN, kTag, "Profile photo %s: %dx%d in %d bytes is malformed: ignored",
                            url.c_str(), static_cast<int>(w), static_cast<int>(h), static_cast<int>(length));
        if (data) env->DeleteLocalRef(data);
        AvatarPhotos::post(url, 0, 0, nullptr, 0, true);
        return;
    }
    std::vector<uint8_t> pixels(need);
    env->GetByteArrayRegion(static_cast<jbyteArray>(data), 0, static_cast<jsize>(need),
                            reinterpret_cast<jbyte*>(pixels.data()));
    // GetByteArrayRegion reports a bad range only through a Java exception, so the copy counts as
    // good only when none was pending.
    const bool copyFailed = JniBridge::clearException(env, "GetByteArrayRegion");
    env->DeleteLocalRef(data);
    AvatarPhotos::post(url, w, h, copyFailed ? nullptr : pixels.data(), pixels.size(), copyFailed);
}

}  // namespace SocialGamingNatives

// ------------------------------------------------------------- cSocialGaming

cSocialGaming::cSocialGaming() : cSingleton<cSocialGaming>(this) {
    mPlayerName.clear();
    mPlayerId.clear();
    // The table is file-level and outlives a wrapper; clearing it keeps ids of an earlier instance
    // from being used when this set-up stops early.
    for (jmethodID& m : gFileItemMethods) m = nullptr;
    JNIEnv* env = JniBridge::getJNIEnv();
    if (!env) return;
    // Looked up before the service is set up, so a missing record class leaves the natives
    // unregistered and gJava untouched.
    jclass fileItem = JniBridge::findClass(env, "com/google/android/gms/GPFileItem");
    if (!fileItem) {
        __android_log_write(ANDROID_LOG_DEBUG, kTag, "GPFileItem class not found");
        return;
    }
    static const sJniServiceMethod kMethods[kMethodCount] = {{"setNativeInit", "()V"},
                                                             {"showPlayerSelectUI", "(IIZ)V"},
                                                             {"showTurnedBaseMatchUI", "()V"},
                                                             {"downloadProfilePic", "(Ljava/lang/String;)V"}};
// Builds a table entry whose Java method name is the C++ function's own name, so renaming one of
// these functions breaks its registration unless the Java side is renamed too.
#define ORVO_NATIVE(name, sig) \
    {const_cast<char*>(#name), const_cast<char*>(sig), reinterpret_cast<void*>(&SocialGamingNatives::name)}
    static const JNINativeMethod kNatives[] = {
        ORVO_NATIVE(nativeOnActivityCreated, "(Landroid/app/Activity;Landroid/os/Bundle;)V"),
        ORVO_NATIVE(nativeOnActivityDestroyed, "(Landroid/app/Activity;)V"),
        ORVO_NATIVE(nativeOnActivityPaused, "(Landroid/app/Activity;)V"),
        ORVO_NATIVE(nativeOnActivityResumed, "(Landroid/app/Activity;)V"),
        ORVO_NATIVE(nativeOnActivitySaveInstanceState, "(Landroid/app/Activity;Landroid/os/Bundle;)V"),
        ORVO_NATIVE(nativeOnActivityStarted, "(Landroid/app/Activity;)V"),
        ORVO_NATIVE(nativeOnActivityStopped, "(Landroid/app/Activity;)V"),
        ORVO_NATIVE(nativeOnActivityResult, "(Landroid/app/Activity;IILandroid/content/Intent;)V"),
        ORVO_NATIVE(nativeShowPlayerSelectUI, "(IIZ)V"),
        ORVO_NATIVE(nativeShowTurnedBaseMatchUI, "()V"),
        ORVO_NATIVE(onFileDownloadFinished, "(Lcom/google/android/gms/GPFileItem;I)V"),
    };
#undef ORVO_NATIVE
    sJniServiceSpec spec;
    spec.classPath = "com/google/android/gms/GPServiceNative";
    spec.methods = kMethods;
    spec.methodCount = kMethodCount;
    spec.natives = kNatives;
    spec.nativeCount = static_cast<int>(sizeof(kNatives) / sizeof(kNatives[0]));
    spec.classNotFoundMessage = "GPServiceNative class not found";
    spec.nullInstanceMessage = "GPServiceNative not initialized in java";
    if (JniService::setUp(spec, gJava, gMethods)) {
        // In the order of the kFileName enum, because the loop stores each id at the same index.
        static const sJniServiceMethod kItem[kFileItemMethodCount] = {
            {"getFileName", "()Ljava/lang/String;"}, {"getData", "()[B"}, {"getWidth", "()I"}, {"getHeight", "()I"}};
        for (int i = 0; i < kFileItemMethodCount; ++i) {
            // A missing method gives null and leaves a NoSuchMethodError pending; it is cleared so
            // that the next lookup and the setNativeInit call can go ahead.
            gFileItemMethods[i] = env->GetMethodID(fileItem, kItem[i].name, kItem[i].signature);
            if (JniBridge::clearException(env, kItem[i].name)) gFileItemMethods[i] = nullptr;
        }
        // The Java side may forward the activity's life-cycle from now on.
        ServiceCall::callVoid(gJava.instance, gMethods[kSetNativeInit], "setNativeInit");
    }
    env->DeleteLocalRef(fileItem);
}

cSocialGaming::~cSocialGaming() {
    // Takes the repeating reload off the queue, which would otherwise keep firing without a
    // wrapper. The services object is not touched here.
    if (Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton()) {
        engine->getFirstQueue().unSchedule(Orvo::cEventQueue::Call(&cSocialGaming::reloadMatchList));
    }
}

games::IServices* cSocialGaming::signedInServices() { return isSignedIn() ? services() : nullptr; }

void cSocialGaming::requestProfilePic(const std::string& url) {
    ServiceCall::callVoidText(gJava.instance, gMethods[kDownloadProfilePic], "downloadProfilePic", url.c_str());
}

bool cSocialGaming::hasJavaSide() { return gJava.instance != nullptr; }

// True implies that services() is not null, and the operations below use it unchecked on that
// ground. This holds only while endSession does not run between the check and the use.
bool cSocialGaming::isSignedIn() {
    games::IServices* s = services();
    return sdkInitialised() && s && s->isAuthorized();
}

int32_t cSocialGaming::getAuthUiState() { return gAuthUiState; }
bool cSocialGaming::isSignedOut() { return gSignedOut; }
int32_t cSocialGaming::getAttemptsLeft() { return gAttemptsLeft; }

void cSocialGaming::initGooglePlayGameServices(games::JavaHandle activity) {
    if (!sdkInitialised()) return;
    if (services()) {
        // Sign-in state belongs to the main thread.
        onMain("sign-in retry", [](cSocialGaming&) { retry(); });
        return;
    }
    // Raised before build, because the handlers can be called while build is still running. It
    // must be lowered on the failure path too, or onAuthStarted and onAuthFinished would post
    // themselves again without end.
    gBuilding.store(true, std::memory_order_release);
    std::unique_ptr<games::IServices> built = games::build(activity, 1, makeHandlers());
    if (!built) {
        gBuilding.store(false, std::memory_order_release);
        __android_log_write(ANDROID_LOG_WARN, kTag, "The games services could not be built");
        return;
    }
    // Published before gBuilding is lowered: a main thread that reads gBuilding as false then also
    // finds the services, which onAuthFinished needs for the player fetch.
    gServices.store(built.release(), std::memory_order_release);
    gBuilding.store(false, std::memory_order_release);
}

void cSocialGaming::endSession() {
    gSdkInitialised.store(false, std::memory_order_release);
    // The exchange empties the shared pointer before the object is deleted, so later calls to
    // services() get null, and a second endSession finds nothing to delete.
    if (games::IServices* s = gServices.exchange(nullptr, std::memory_order_acq_rel)) {
        s->flush([](int32_t) {});
        delete s;
    }
    gAuthUiState = 0;
    gSignedOut = false;
    gAttemptsLeft = 1;
}

// A player's own request restores one attempt, so it can always open the screen once; automatic
// requests live on what is left and stop after a sign-out. From 1 attempt, signIN(true, false)
// leaves 0, and the next automatic call does nothing. The attempt is spent even when no services
// exist.
void cSocialGaming::signIN(bool automatic, bool byUser) {
    if (byUser) gAttemptsLeft = 1;
    if (gAttemptsLeft > 0 && (!automatic || !gSignedOut)) {
        --gAttemptsLeft;
        games::IServices* s = services();
        if (sdkInitialised() && s) {
            gAuthUiState = 0;
            s->startAuthorizationUI();
        }
    }
}

// Opens the sign-in screen at most once more. State 3 marks the retry as used until signIN sets
// the state back to 0. If the first sign-in fails with 1 attempt left, the count drops to 0 and
// the screen opens; if signIN had already spent that attempt, the count drops to -1 and it does
// not.
void cSocialGaming::retry() {
    games::IServices* s = services();
    if (!sdkInitialised() || !s || gAuthUiState > 2) return;
    gAuthUiState = 3;
    --gAttemptsLeft;
    if (gAttemptsLeft >= 0) s->startAuthorizationUI();
}

void cSocialGaming::onAuthStarted(games::eAuthOperation::Enum operation) {
    if (gBuilding.load(std::memory_order_acquire)) {
        // Answered before the services were published: handled at the next frame.
        onMain("authorisation start", [operation](cSocialGaming& sg) { sg.onAuthStarted(operation); });
        return;
    }
    if (gAuthUiState == 0) gAuthUiState = 1;
    onAuthActionStarted(operation);
}

void cSocialGaming::onAuthFinished(games::eAuthOperation::Enum operation, int32_t status) {
    if (gBuilding.load(std::memory_order_acquire)) {
        onMain("authorisation result",
               [operation, status](cSocialGaming& sg) { sg.onAuthFinished(operation, status); });
        return;
    }
    // Only state 1 moves to 2. After a retry the state stays 3, so when the retried sign-in fails
    // as well, retry returns early and the loop ends.
    if (gAuthUiState == 1) gAuthUiState = 2;
    if (operation == games::eAuthOperation::SignIn) {
        if (games::isSuccess(status)) {
            gSignedOut = false;
            if (games::IServices* s = services()) {
                s->fetchSelf([](int32_t st, const games::sPlayer& player) {
                    onMain("player answer", [st, player](cSocialGaming& sg) { sg.onSelfFetched(st, player); });
                });
            }
        } else {
            retry();
        }
        return;
    }
    // Any operation other than SignIn is taken as a sign-out, whatever its status: automatic
    // sign-in stops, and the stored player is emptied.
    gSignedOut = true;
    gAttemptsLeft = 1;
    setPlayerInfo(std::string(), std::string());
}

void cSocialGaming::onSelfFetched(int32_t status, const games::sPlayer& player) {
    if (!games::isSuccess(status) || !player.valid) return;
    // Stored before the match list is asked for, so the id is in place when later match events are
    // built with it.
    setPlayerInfo(player.id, player.name);
    loadTurnBasedMatchList();
}

void cSocialGaming::loadTurnBasedMatchList() {
    if (!isSignedIn()) return;
    services()->fetchMatches([](int32_t status, const games::sMatchList& list) {
        onMain("match list", [status, list](cSocialGaming& sg) { sg.onMatchListFetched(status, list); });
    });
}

void cSocialGaming::onMatchListFetched(int32_t status, const games::sMatchList& list) {
    if (!games::isSuccess(status)) return;
    // Only the two turn lists count: 2 matches on the player's turn and 3 on the others' give 5. A
    // failed fetch returns above and keeps the previous number.
    mLastMatchListSize = static_cast<int>(list.myTurn.size() + list.theirTurn.size());
    // The event holds the list while it is raised and releases it after.
    mMatchListEvent.raiseNow(new cTurnBasedMatchList(list));
}

void cSocialGaming::onMatchEvent(int32_t event, const games::sMatch& match) {
    if (!match.valid) {
        __android_log_write(ANDROID_LOG_WARN, kTag, "A match event without a match: ignored");
        return;
    }
    // Raised before the confirmation below, so subscribers see the match while it is still waiting
    // for completion.
    mMatchEvent.raiseNow(new cTurnBasedMatchEventInfo(match, event, mPlayerId));
    // A match waiting for its completion is confirmed with the service.
    if (match.status == eServiceMatchStatus::PendingCompletion) {
        if (games::IServices* s = signedInServices()) s->confirmPendingCompletion(match.id);
    }
}

void cSocialGaming::onInvitationEvent(int32_t, const games::sMatch&) {
    // Invitations are looked at and nothing more is done with them.
}

// Static, because the queue calls a plain function; the wrapper is looked up on each call.
void cSocialGaming::reloadMatchList(float) {
    if (cSocialGaming* sg = getSingleton()) sg->loadTurnBasedMatchList();
}

void cSocialGaming::refreshTurnBasedMatchList(bool on) {
    Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton();
    if (!engine) return;
    const Orvo::cEventQueue::Call call(&cSocialGaming::reloadMatchList);
    // Removed first in both cases, so switching on twice leaves one timer instead of two, and
    // switching on again restarts the 3 seconds.
    engine->getFirstQueue().unSchedule(call);
    if (on) engine->getFirstQueue().scheduleNonManaged(call, 3.0f, false);
}

void cSocialGaming::showTurnBasedMatchUI(const sTurnBasedMatchParams& params, eSGGUIMode::Enum mode) {
    if (!isSignedIn()) {
        // The player asked for this screen, so the sign-in counts as the player's own and gets a
        // fresh attempt. The match screen does not open by itself afterwards.
        signIN(false, true);
        return;
    }
    if (mode == eSGGUIMode::PlayerSelect) {
        // The casts matter: the arguments end in a C variadic JNI call, which does not convert
        // them, so their types must match the signature (IIZ)V.
        ServiceCall::callVoid(gJava.instance, gMethods[kShowPlayerSelectUI], "showPlayerSelectUI",
                              static_cast<jint>(params.minPlayers), static_cast<jint>(params.maxPlayers),
                              static_cast<jboolean>(JNI_TRUE));
    } else if (mode == eSGGUIMode::MatchInbox) {
        ServiceCall::callVoid(gJava.instance, gMethods[kShowTurnedBaseMatchUI], "showTurnedBaseMatchUI");
    }
}

void cSocialGaming::showDashboard(eSGScreen::Enum screen) {
    if (!isSignedIn()) {
        signIN(false, true);
        return;
    }
    if (screen == eSGScreen::Leaderboards) {
        services()->showAllLeaderboardsUI([](int32_t) {});
    } else {
        services()->showAchievementsUI([](int32_t) {});
    }
}

void cSocialGaming::setHighScore(const char* boardId, int score, eSGLeaderboardScoreFormat::Enum format, bool) {
    if (!isSignedIn()) {
        // A score is submitted without the player asking, so this sign-in is automatic: it
        // respects an earlier sign-out and the attempts left. It comes before the format and id
        // checks, so a score that would be refused can still start it.
        signIN(true, false);
        return;
    }
    if (format != eSGLeaderboardScoreFormat::Integer && format != eSGLeaderboardScoreFormat::Time) return;
    if (!boardId) return;
    services()->submitScore(boardId, static_cast<uint64_t>(static_cast<int64_t>(score)));
}

void cSocialGaming::unlockAchievement(const char* id, bool) {
    if (!isSignedIn()) {
        signIN(true, false);
        return;
    }
    if (id) services()->unlockAchievement(id);
}

void cSocialGaming::updateAchievement(const char* id, eSGAchievementProgressMode::Enum mode, int amount, bool) {
    // Checked before the sign-in, unlike in setHighScore, so an unsupported mode or a zero step
    // does not use up an attempt.
    if (mode != eSGAchievementProgressMode::Increment || amount == 0) return;
    if (!isSignedIn()) {
        signIN(true, false);
        return;
    }
    if (id) services()->incrementAchievement(id, static_cast<uint32_t>(amount));
}

void cSocialGaming::setPlayerInfo(const std::string& id, const std::string& name) {
    mPlayerId = id;
    mPlayerName = name;
}

void cSocialGaming::pollLocalPlayerChange(float) {
    const std::string name = mPlayerName;
    (void)name;
    (void)JniBridge::getJNIEnv();
}

void cSocialGaming::openSavedGamesUI() {
    if (!isSignedIn()) {
        signIN(false, true);
        return;
    }
    games::sSnapshotUi ui;
    ui.allowCreate = true;
    ui.allowDelete = true;
    ui.maxSnapshots = 10;
    ui.title = "Select your saved game to load or create a new one!";
    services()->showSnapshotSelectUI(ui, [](int32_t) {});
}

void cSocialGaming::saveGame(const char* name, const void* data, size_t size) {
    // Null data is accepted with size 0 and saves an empty game. Unlike the screens above, a save
    // while signed out starts no sign-in.
    if (!isSignedIn() || !name || (!data && size > 0)) return;
    // The copy is owned by the answer: freed on every path, whether the open
    // fails, the answer is dropped, or the commit takes it.
    auto copy = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                       static_cast<const uint8_t*>(data) + size);
    services()->openSnapshot(name, 1, [copy](int32_t status, games::SnapshotHandle snapshot) {
        if (!games::isSuccess(status) || !snapshot) return;
        // The posted work shares the one buffer through the pointer, so no bytes are copied again
        // until the commit moves them out. The services are read anew, because endSession may have
        // run since the snapshot was opened.
        onMain("snapshot open", [copy, snapshot](cSocialGaming&) {
            if (games::IServices* s = services()) {
                s->commitSnapshot(snapshot, std::move(*copy), "Description... ", [](int32_t) {});
            }
        });
    });
}
