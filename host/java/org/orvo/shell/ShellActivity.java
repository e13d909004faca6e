package org.orvo.shell;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the application's activity: the loading window, the version
 * and the display figures. Calls are recorded; answers are scriptable
 * (StandIns, key "ShellActivity.method").
 */
public final class ShellActivity {
    private static final String C = "ShellActivity";
    private static volatile String sLoadingText;

    private ShellActivity() {}

    public static float getDisplayDensity() {
        StandIns.record(C, "getDisplayDensity");
        return StandIns.nextFloat(C + ".getDisplayDensity", 1.0f);
    }

    public static String getApkExpansionFilename() {
        StandIns.record(C, "getApkExpansionFilename");
        return StandIns.nextString(C + ".getApkExpansionFilename", "");
    }

    public static String getAppVersion() {
        StandIns.record(C, "getAppVersion");
        return StandIns.nextString(C + ".getAppVersion", "1.0.0");
    }

    public static void showLoadingWindow(String text) {
        StandIns.record(C, "showLoadingWindow", text);
        sLoadingText = text == null ? "" : text;
    }

    public static void hideLoadingWindow() {
        StandIns.record(C, "hideLoadingWindow");
        sLoadingText = null;
    }

    /** The text of the loading window while it shows, null while hidden. */
    public static String loadingWindowText() {
        return sLoadingText;
    }
}
