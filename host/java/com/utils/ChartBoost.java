package com.utils;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the Chartboost support class: records every call; answers
 * showInterstitial and hasCachedRewardedVideoAd from the script (false when
 * none). getInstance answers null while StandIns.setNullInstance("ChartBoost", true).
 * The host finishes a rewarded video with finishVideo (on the calling thread)
 * or finishVideoOnThread (on a Java thread of its own, joined before it returns).
 */
public final class ChartBoost {
    private static final String C = "ChartBoost";
    private static ChartBoost sInstance;

    private ChartBoost() {}

    public static synchronized ChartBoost getInstance() {
        StandIns.record(C, "getInstance");
        if (StandIns.nullInstance(C)) return null;
        if (sInstance == null) sInstance = new ChartBoost();
        return sInstance;
    }

    public boolean showInterstitial(String location) {
        StandIns.record(C, "showInterstitial", location);
        return StandIns.nextBoolean(C + ".showInterstitial", false);
    }

    public void cacheInterstitial(String location) {
        StandIns.record(C, "cacheInterstitial", location);
    }

    public void cacheMoreApps() {
        StandIns.record(C, "cacheMoreApps");
    }

    public void showMoreApps() {
        StandIns.record(C, "showMoreApps");
    }

    public void setDisplayInterstitial(boolean on) {
        StandIns.record(C, "setDisplayInterstitial", on);
    }

    public void cacheRewardedVideoAd(String location) {
        StandIns.record(C, "cacheRewardedVideoAd", location);
    }

    public void showRewardedVideoAd(String location) {
        StandIns.record(C, "showRewardedVideoAd", location);
    }

    public boolean hasCachedRewardedVideoAd(String location) {
        StandIns.record(C, "hasCachedRewardedVideoAd", location);
        return StandIns.nextBoolean(C + ".hasCachedRewardedVideoAd", false);
    }

    private native void onDidShowRewardedVideoAd(String location, int reward);

    public static void finishVideo(String location, int reward) {
        getInstance().onDidShowRewardedVideoAd(location, reward);
    }

    public static void finishVideoOnThread(String location, int reward) throws InterruptedException {
        Thread t = new Thread(() -> finishVideo(location, reward), "chartboost-ui");
        t.start();
        t.join();
    }
}
