package com.utils;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the Unity Ads support class: records every call; answers
 * hasCachedRewardedVideoAd from the script (false when none). getInstance
 * answers null while StandIns.setNullInstance("UnityAds", true). The host
 * finishes a video with finishVideo or finishVideoOnThread.
 */
public final class UnityAds {
    private static final String C = "UnityAds";
    private static UnityAds sInstance;

    private UnityAds() {}

    public static synchronized UnityAds getInstance() {
        StandIns.record(C, "getInstance");
        if (StandIns.nullInstance(C)) return null;
        if (sInstance == null) sInstance = new UnityAds();
        return sInstance;
    }

    public void showRewardedVideoAd() {
        StandIns.record(C, "showRewardedVideoAd");
    }

    public boolean hasCachedRewardedVideoAd() {
        StandIns.record(C, "hasCachedRewardedVideoAd");
        return StandIns.nextBoolean(C + ".hasCachedRewardedVideoAd", false);
    }

    private native void onVideoAdFinished(boolean completed);

    public static void finishVideo(boolean completed) {
        getInstance().onVideoAdFinished(completed);
    }

    public static void finishVideoOnThread(boolean completed) throws InterruptedException {
        Thread t = new Thread(() -> finishVideo(completed), "unityads-ui");
        t.start();
        t.join();
    }
}
