package org.orvo.shell;

import org.orvo.standins.StandIns;

/** Stand-in for the application's GL surface view: the soft keyboard. Calls are recorded. */
public final class ShellSurfaceView {
    private static final String C = "ShellSurfaceView";
    private static volatile boolean sKeyboardOpen;

    private ShellSurfaceView() {}

    public static void openIMEKeyboard() {
        StandIns.record(C, "openIMEKeyboard");
        sKeyboardOpen = true;
    }

    public static void closeIMEKeyboard() {
        StandIns.record(C, "closeIMEKeyboard");
        sKeyboardOpen = false;
    }

    public static boolean keyboardOpen() {
        return sKeyboardOpen;
    }
}
