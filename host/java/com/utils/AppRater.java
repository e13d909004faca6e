package com.utils;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the app-rating support class: records every call; rateNow
 * answers from the script (false when none). getInstance answers null while
 * StandIns.setNullInstance("AppRater", true).
 */
public final class AppRater {
    private static final String C = "AppRater";
    private static AppRater sInstance;

    private AppRater() {}

    public static synchronized AppRater getInstance() {
        StandIns.record(C, "getInstance");
        if (StandIns.nullInstance(C)) return null;
        if (sInstance == null) sInstance = new AppRater();
        return sInstance;
    }

    public boolean rateNow() {
        StandIns.record(C, "rateNow");
        return StandIns.nextBoolean(C + ".rateNow", false);
    }

    public void eventRaise() {
        StandIns.record(C, "eventRaise");
    }

    public void appLaunched(String storeLink) {
        StandIns.record(C, "appLaunched", storeLink);
    }
}
