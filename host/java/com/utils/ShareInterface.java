package com.utils;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the share-sheet support class: records every call with its
 * three texts. getInstance answers null while
 * StandIns.setNullInstance("ShareInterface", true).
 */
public final class ShareInterface {
    private static final String C = "ShareInterface";
    private static ShareInterface sInstance;

    private ShareInterface() {}

    public static synchronized ShareInterface getInstance() {
        StandIns.record(C, "getInstance");
        if (StandIns.nullInstance(C)) return null;
        if (sInstance == null) sInstance = new ShareInterface();
        return sInstance;
    }

    public void SendNotification(String message, String imageName, String extra) {
        StandIns.record(C, "SendNotification", message, imageName, extra);
    }
}
