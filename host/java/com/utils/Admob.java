package com.utils;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the AdMob support class: records every call; ShowInterstitial
 * answers from the script (false when none). getInstance answers null while
 * StandIns.setNullInstance("Admob", true).
 */
public final class Admob {
    private static final String C = "Admob";
    private static Admob sInstance;

    private Admob() {}

    public static synchronized Admob getInstance() {
        StandIns.record(C, "getInstance");
        if (StandIns.nullInstance(C)) return null;
        if (sInstance == null) sInstance = new Admob();
        return sInstance;
    }

    public void SetPosition(int position) {
        StandIns.record(C, "SetPosition", position);
    }

    public void SetVisible(boolean visible) {
        StandIns.record(C, "SetVisible", visible);
    }

    public boolean ShowInterstitial() {
        StandIns.record(C, "ShowInterstitial");
        return StandIns.nextBoolean(C + ".ShowInterstitial", false);
    }

    public void CacheInterstitial() {
        StandIns.record(C, "CacheInterstitial");
    }
}
