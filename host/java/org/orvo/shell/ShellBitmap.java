package org.orvo.shell;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the application's text bitmaps. For now it records the calls
 * and answers the two size queries; it draws no text yet.
 */
public final class ShellBitmap {
    private static final String C = "ShellBitmap";

    private ShellBitmap() {}

    public static void createTextBitmapShadowStroke(String text, String fontName, int fontSize, float red,
            float green, float blue, int alignment, int width, int height, boolean shadow, float shadowX,
            float shadowY, float shadowBlur, boolean stroke, float strokeRed, float strokeGreen, float strokeBlue,
            float strokeSize) {
        StandIns.record(C, "createTextBitmapShadowStroke", text, fontName, fontSize, width, height);
    }

    public static int getFontSizeAccordingHeight(int height) {
        StandIns.record(C, "getFontSizeAccordingHeight", height);
        return StandIns.nextInt(C + ".getFontSizeAccordingHeight", height);
    }

    public static String getStringWithEllipsis(String text, float width, float fontSize) {
        StandIns.record(C, "getStringWithEllipsis", text, width, fontSize);
        return StandIns.nextString(C + ".getStringWithEllipsis", text);
    }

    public static native void nativeInitBitmapDC(int width, int height, byte[] pixels);
}
