package org.orvo.shell;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the application's GL renderer: it declares the library's
 * renderer natives (called on the render thread by whoever plays the GL
 * surface view) and keeps the frame interval the library asks for.
 */
public final class ShellRenderer {
    private static final String C = "ShellRenderer";
    private static volatile double sAnimationInterval = 1.0 / 60.0;

    private ShellRenderer() {}

    /** The library paces the frames through this. */
    public static void setAnimationInterval(double seconds) {
        StandIns.record(C, "setAnimationInterval", seconds);
        sAnimationInterval = seconds;
    }

    /** The interval last asked for (1/60 s until then). */
    public static double animationInterval() {
        return sAnimationInterval;
    }

    public static void resetAnimationInterval() {
        sAnimationInterval = 1.0 / 60.0;
    }

    public static native void nativeInit(int width, int height);

    public static native void nativeRender();

    public static native void nativeOnPause();

    public static native void nativeOnResume();

    public static native void nativeTouchesBegin(int id, float x, float y);

    public static native void nativeTouchesEnd(int id, float x, float y);

    public static native void nativeTouchesMove(int[] ids, float[] xs, float[] ys);

    public static native void nativeTouchesCancel(int[] ids, float[] xs, float[] ys);

    public static native boolean nativeKeyDown(int keyCode);

    public static native boolean nativeKeyUp(int keyCode);

    public static native void nativeInsertText(String text);

    public static native void nativeDeleteBackward();

    public static native String nativeGetContentText();
}
