package com.utils;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the device-services support class: records every call;
 * OpenURL and HasVibrator answer from the script (false when none);
 * GetDeviceID and getClipBoardText answer scripted texts (StandIns.NULL for
 * null; null when none). getInstance answers null while
 * StandIns.setNullInstance("DeviceAndSystem", true).
 */
public final class DeviceAndSystem {
    private static final String C = "DeviceAndSystem";
    private static DeviceAndSystem sInstance;

    private DeviceAndSystem() {}

    public static synchronized DeviceAndSystem getInstance() {
        StandIns.record(C, "getInstance");
        if (StandIns.nullInstance(C)) return null;
        if (sInstance == null) sInstance = new DeviceAndSystem();
        return sInstance;
    }

    public boolean OpenURL(String url) {
        StandIns.record(C, "OpenURL", url);
        return StandIns.nextBoolean(C + ".OpenURL", false);
    }

    public void SetAutoPowerSave(boolean on) {
        StandIns.record(C, "SetAutoPowerSave", on);
    }

    public String GetDeviceID() {
        StandIns.record(C, "GetDeviceID");
        return StandIns.nextString(C + ".GetDeviceID", null);
    }

    public String getClipBoardText() {
        StandIns.record(C, "getClipBoardText");
        return StandIns.nextString(C + ".getClipBoardText", null);
    }

    public boolean HasVibrator() {
        StandIns.record(C, "HasVibrator");
        return StandIns.nextBoolean(C + ".HasVibrator", false);
    }

    public void Vibrate() {
        StandIns.record(C, "Vibrate");
    }
}
