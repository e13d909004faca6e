// Thin wrappers over the Java support classes of three advert networks:
// Chartboost (interstitials, rewarded videos, the more-games page), Unity Ads
// (rewarded videos) and AdMob (interstitials and a banner). When and which
// network is used is the application's decision. A missing Java class (or a
// null getInstance) leaves a wrapper inert: its calls do nothing and its
// queries answer false.
//
// Rewarded-video completions arrive from Java; each one's value is bound to
// its own call on the engine's main-thread list, so two completions within one
// frame raise the event twice, each with its own value, at the first queue's
// processing of the next frame. Main thread only, but the completion natives,
// which may arrive on any thread the VM knows.
#pragma once

#include "Core/Event.h"
#include "Core/Singleton.h"

#include <cstdint>
#include <string>

class cChartboost final : public cSingleton<cChartboost> {
public:
    // Neither argument is kept: the Java side holds the account.
    cChartboost(const char* appId, const char* appSignature);
    ~cChartboost();

    void cacheInterstitial(const char* location);
    bool showInterstitial(const char* location);
    // The Java methods take no location.
    void cacheMoreApps(const char* location);
    void showMoreApps(const char* location);
    void setDisplayEnabled(bool enabled);
    bool isDisplayEnabled() const { return mDisplayEnabled; }
    void cacheRewardedVideoAd(const char* location);
    void showRewardedVideoAd(const char* location);
    // The Java answer; when false, also asks Java to cache one for the location.
    bool hasCachedRewardedVideoAd(const char* location);

    bool hasJavaSide() const;
    // Raised on the main thread with the reward of a watched video.
    Orvo::cEvent<int>& getRewardEvent() { return mRewardEvent; }

private:
    bool mDisplayEnabled = true;
    Orvo::cEvent<int> mRewardEvent;
};

class cUnityAds final : public cSingleton<cUnityAds> {
public:
    explicit cUnityAds(const char* gameId);
    ~cUnityAds();

    void showRewardedVideoAd();
    bool hasCachedRewardedVideoAd();

    bool hasJavaSide() const;
    // Raised on the main thread with whether a video was watched to the end.
    Orvo::cEvent<bool>& getFinishEvent() { return mFinishEvent; }

private:
    Orvo::cEvent<bool> mFinishEvent;
};

struct eAdOrientation {
    enum Enum : int32_t { Portrait = 0, Landscape = 1 };
};

class cAdmob final : public cSingleton<cAdmob> {
public:
    explicit cAdmob(eAdOrientation::Enum orientation);
    ~cAdmob();

    bool showInterstitial();
    void cacheInterstitial();
    void setVisible(bool visible);
    void setBannerKey(const char* key) { mBannerKey = key ? key : ""; }
    void setInterstitialKey(const char* key) { mInterstitialKey = key ? key : ""; }
    void setValid(bool) {}
    void update() {}

    bool hasJavaSide() const;
    eAdOrientation::Enum getOrientation() const { return mOrientation; }
    bool isVisible() const { return mVisible; }
    const std::string& getBannerKey() const { return mBannerKey; }
    const std::string& getInterstitialKey() const { return mInterstitialKey; }

private:
    // Two events that nothing raises or subscribes to.
    Orvo::cEvent<void> mWillPresent;
    Orvo::cEvent<void> mDidDismiss;
    eAdOrientation::Enum mOrientation;
    bool mVisible = false;
    bool mValid = false;
    std::string mBannerKey;
    std::string mInterstitialKey;
};
