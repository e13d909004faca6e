package com.google.android.gms;

import android.app.Activity;
import android.content.Intent;
import android.os.Bundle;
import org.orvo.standins.StandIns;

/**
 * Stand-in for the games service's Java bridge: records every call made into
 * it; getInstance answers null while StandIns.setNullInstance("GPServiceNative", true).
 * The host drives the activity's life-cycle through the static helpers; the
 * activity's creation comes from a Java thread of its own (as the UI thread
 * on a phone), the others on the calling thread.
 */
public final class GPServiceNative {
    private static final String C = "GPServiceNative";
    private static GPServiceNative sInstance;
    private static volatile boolean sNativeInit;
    private static final Activity sActivity = new Activity();

    private GPServiceNative() {}

    public static synchronized GPServiceNative getInstance() {
        StandIns.record(C, "getInstance");
        if (StandIns.nullInstance(C)) return null;
        if (sInstance == null) sInstance = new GPServiceNative();
        return sInstance;
    }

    public void setNativeInit() {
        StandIns.record(C, "setNativeInit");
        sNativeInit = true;
    }

    public void showPlayerSelectUI(int minimum, int maximum, boolean automatch) {
        StandIns.record(C, "showPlayerSelectUI", minimum, maximum, automatch);
    }

    public void showTurnedBaseMatchUI() {
        StandIns.record(C, "showTurnedBaseMatchUI");
    }

    public void downloadProfilePic(String url) {
        StandIns.record(C, "downloadProfilePic", url);
    }

    private native void nativeOnActivityCreated(Activity activity, Bundle bundle);
    private native void nativeOnActivityDestroyed(Activity activity);
    private native void nativeOnActivityPaused(Activity activity);
    private native void nativeOnActivityResumed(Activity activity);
    private native void nativeOnActivitySaveInstanceState(Activity activity, Bundle bundle);
    private native void nativeOnActivityStarted(Activity activity);
    private native void nativeOnActivityStopped(Activity activity);
    private native void nativeOnActivityResult(Activity activity, int requestCode, int resultCode, Intent intent);
    private native void nativeShowPlayerSelectUI(int minimum, int maximum, boolean automatch);
    private native void nativeShowTurnedBaseMatchUI();
    private native void onFileDownloadFinished(GPFileItem item, int index);

    /** Whether the library called setNativeInit (the life-cycle may be forwarded only then). */
    public static boolean nativeInitDone() {
        return sNativeInit;
    }

    /** The activity's creation on a Java thread of its own, joined before this returns. */
    public static void createActivityOnUiThread(boolean withBundle) throws InterruptedException {
        Thread t = new Thread(() -> sInstance.nativeOnActivityCreated(sActivity, withBundle ? new Bundle() : null),
                "activity-ui");
        t.start();
        t.join();
    }

    /** Every other life-cycle step, in the order an activity goes through them. */
    public static void runLifeCycle() {
        GPServiceNative s = sInstance;
        s.nativeOnActivityStarted(sActivity);
        s.nativeOnActivityResumed(sActivity);
        s.nativeOnActivityResult(sActivity, 9001, -1, new Intent());
        s.nativeOnActivityResult(sActivity, 9002, 0, null);
        s.nativeOnActivityPaused(sActivity);
        s.nativeOnActivitySaveInstanceState(sActivity, new Bundle());
        s.nativeOnActivityStopped(sActivity);
        s.nativeOnActivityDestroyed(sActivity);
    }

    public static void selectPlayers(int minimum, int maximum, boolean automatch) {
        sInstance.nativeShowPlayerSelectUI(minimum, maximum, automatch);
    }

    public static void openMatchInbox() {
        sInstance.nativeShowTurnedBaseMatchUI();
    }

    public static void fileDownloaded(GPFileItem item, int index) {
        sInstance.onFileDownloadFinished(item, index);
    }
}
