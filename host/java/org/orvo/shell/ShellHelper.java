package org.orvo.shell;

import java.util.HashMap;
import java.util.Map;
import org.orvo.standins.StandIns;

/**
 * Stand-in for the application's helper: density, language, the
 * accelerometer switch, dialogs, paths and a key-value store (a real map
 * here). Calls are recorded; answers are scriptable (key "ShellHelper.method").
 * Ending the process is only recorded: the host decides what it means.
 */
public final class ShellHelper {
    private static final String C = "ShellHelper";
    private static final Map<String, Object> sValues = new HashMap<>();
    private static volatile boolean sAccelerometerOn;

    private ShellHelper() {}

    public static int getDPI() {
        StandIns.record(C, "getDPI");
        return StandIns.nextInt(C + ".getDPI", 160);
    }

    public static void terminateProcess() {
        StandIns.record(C, "terminateProcess");
    }

    public static String getCurrentLanguage() {
        StandIns.record(C, "getCurrentLanguage");
        return StandIns.nextString(C + ".getCurrentLanguage", "en");
    }

    public static void enableAccelerometer() {
        StandIns.record(C, "enableAccelerometer");
        sAccelerometerOn = true;
    }

    public static void disableAccelerometer() {
        StandIns.record(C, "disableAccelerometer");
        sAccelerometerOn = false;
    }

    /** Whether the library wants accelerometer samples. */
    public static boolean accelerometerOn() {
        return sAccelerometerOn;
    }

    public static void setAccelerometerInterval(float seconds) {
        StandIns.record(C, "setAccelerometerInterval", seconds);
    }

    public static void showDialog(String title, String message) {
        StandIns.record(C, "showDialog", title, message);
    }

    public static void showEditTextDialog(String title, String message, int inputMode, int inputFlag,
            int returnType, int maxLength) {
        StandIns.record(C, "showEditTextDialog", title, message, inputMode, inputFlag, returnType, maxLength);
    }

    public static String getShellPackageName() {
        StandIns.record(C, "getShellPackageName");
        return StandIns.nextString(C + ".getShellPackageName", "org.orvo.game");
    }

    public static String getShellWritablePath() {
        StandIns.record(C, "getShellWritablePath");
        return StandIns.nextString(C + ".getShellWritablePath", System.getProperty("orvo.writable.dir", "."));
    }

    public static boolean getBoolForKey(String key, boolean defaultValue) {
        StandIns.record(C, "getBoolForKey", key, defaultValue);
        Object v = value(key);
        return v instanceof Boolean ? (Boolean) v : defaultValue;
    }

    public static int getIntegerForKey(String key, int defaultValue) {
        StandIns.record(C, "getIntegerForKey", key, defaultValue);
        Object v = value(key);
        return v instanceof Integer ? (Integer) v : defaultValue;
    }

    public static float getFloatForKey(String key, float defaultValue) {
        StandIns.record(C, "getFloatForKey", key, defaultValue);
        Object v = value(key);
        return v instanceof Float ? (Float) v : defaultValue;
    }

    public static double getDoubleForKey(String key, double defaultValue) {
        StandIns.record(C, "getDoubleForKey", key, defaultValue);
        Object v = value(key);
        return v instanceof Double ? (Double) v : defaultValue;
    }

    public static String getStringForKey(String key, String defaultValue) {
        StandIns.record(C, "getStringForKey", key, defaultValue);
        Object v = value(key);
        return v instanceof String ? (String) v : defaultValue;
    }

    public static void setBoolForKey(String key, boolean value) {
        StandIns.record(C, "setBoolForKey", key, value);
        store(key, value);
    }

    public static void setIntegerForKey(String key, int value) {
        StandIns.record(C, "setIntegerForKey", key, value);
        store(key, value);
    }

    public static void setFloatForKey(String key, float value) {
        StandIns.record(C, "setFloatForKey", key, value);
        store(key, value);
    }

    public static void setDoubleForKey(String key, double value) {
        StandIns.record(C, "setDoubleForKey", key, value);
        store(key, value);
    }

    public static void setStringForKey(String key, String value) {
        StandIns.record(C, "setStringForKey", key, value);
        store(key, value);
    }

    /** Forgets the key-value store and the accelerometer switch. */
    public static synchronized void clearValues() {
        sValues.clear();
        sAccelerometerOn = false;
    }

    private static synchronized Object value(String key) {
        return sValues.get(key);
    }

    private static synchronized void store(String key, Object value) {
        sValues.put(key, value);
    }

    public static native void nativeSetApkPath(String path);

    public static native void nativeSetEditTextDialogResult(byte[] text);
}
