// The game's application object: start-up, the per-frame step the shell
// calls, background and foreground, saving progress into the config store and
// the renderer's level-of-detail setup. One instance, made when the GL
// surface first exists, never destroyed; main thread only.
#pragma once

#include "Core/Event.h"
#include "Core/Singleton.h"
#include "Core/loop/StateManager.h"

#include <cstdint>
#include <string>

// Three callbacks of an advert SDK that nothing calls.
class cTapjoyListener {
public:
    virtual void onGetTapPoints(int) {}
    virtual void onSpendTapPoints(int) {}
    virtual void onAwardTapPoints(int) {}

protected:
    ~cTapjoyListener() = default;
};

// The networks a rewarded video may come from; the game asks for Either.
struct eRewardedVideoAd {
    enum Enum : int32_t { Chartboost = 1, UnityAds = 2, Either = 99 };
};

class cApplication final : public cSingleton<cApplication>, public cTapjoyListener {
public:
    // The names of the ten game states, in registration order.
    static const char* const kStateNames[10];
    // The text mixed into the config file's digest. A setting: it must stay the
    // same across versions, or stored progress no longer verifies.
    static std::string msConfigDigestKey;
    // The application's package, whose store page the rating prompt links to.
    static std::string msPackageName;
    // Makes the game state of a name, or null when there is none. The states sit
    // above the shell, so the program's entry sets this before start-up.
    using StateFactory = Orvo::IBaseState* (*)(const char* name);
    static StateFactory msStateFactory;

    cApplication();
    ~cApplication();
    cApplication(const cApplication&) = delete;
    cApplication& operator=(const cApplication&) = delete;

    // The whole start-up; true.
    virtual bool applicationDidFinishLaunching();
    virtual void applicationDidEnterBackground();
    virtual void applicationWillEnterForeground();
    // One frame; false only when a type 0 event was dequeued.
    virtual bool step(float dt);

    // Each progress singleton writes its blob, then the config file is saved.
    static void saveConfig();
    void setupLevelOfDetail();
    void onConfigLoaded(bool loaded);

    void onDashboardWillAppear() { mActive = false; }
    void onDashboardDidDisappear() { mActive = true; }
    void onLocalUserChanged() {}
    void onAdWillPresentFullScreenModal(void*) { mActive = false; }
    void onAdDidDismissFullScreenModal(void*) { mActive = true; }

    // Rewarded videos: five to watch, refilled by one every four hours.
    bool isRewardedVideoAdAvailable(eRewardedVideoAd::Enum kind, bool free);
    void showRewardedVideoAd(eRewardedVideoAd::Enum kind, bool free);
    void onChartboostVideoAdFinished(int reward);
    void onUnityAdsVideoAdFinished(bool completed);
    // Unix seconds; tests replace it.
    static int64_t (*msNow)();
    // The random generator's seed at start-up (srand48): the time unless a test build sets its own.
    static long (*msStartSeed)();

    // News: the number of the latest item is asked of the news service at
    // most once a day; the main menu shows how many the player has not seen.
    static void updateNews();
    // 0 to 3: news items the player has not opened yet.
    static int getNewsBadge();
    // Opens the news page; false when it did not open.
    static bool showNews();
    // Where the news service answers ("main.php" is asked below it) and where
    // the news page lives; both end in '/'. Settings of the application.
    static std::string msNewsEndpoint;
    static std::string msNewsPageHost;

    bool isActive() const { return mActive; }
    // The shader preamble the last setupLevelOfDetail chose.
    const std::string& getShaderPreamble() const { return mShaderPreamble; }

    bool mActive = false;
    int32_t mScreenWidth = 960;
    int32_t mScreenHeight = 640;
    int32_t mLevelOfDetail = 0;
    bool mDisableHWShadowCompare = false;
    int32_t mTopMipLevelsToSkip = 0;
    std::string mPipelineFileName;
    uint8_t mEngineFlags = 1;
    bool mConfigLoaded = false;
    int32_t mRewardedVideoCounter = 5;
    Orvo::cEvent<bool> mRewardedVideoFinished;

private:
    std::string mShaderPreamble;
};

// The news request's answer (main thread): the bytes, or (null, 0) when the
// request failed.
void receiveNewsCallback(const void* data, unsigned size);
