package com.utils;

import java.util.ArrayList;
import java.util.List;

/**
 * Stand-in for the application's music player: records every call as
 * "method" or "method:arguments" and plays nothing. Scriptable by tests: a
 * getInstance that answers null, the low-latency answers, and a method that
 * throws when called.
 */
public final class AudioHelper {
    private static AudioHelper sInstance;
    private static boolean sInstanceIsNull;
    private static int sSampleRate = 48000;
    private static int sFramesPerBuffer = 192;
    private static String sThrowingMethod = "";
    private static final List<String> sCalls = new ArrayList<>();

    private AudioHelper() {}

    public static synchronized AudioHelper getInstance() {
        sCalls.add("getInstance");
        if (sInstanceIsNull) return null;
        if (sInstance == null) sInstance = new AudioHelper();
        return sInstance;
    }

    public void MusicSetDataSource(String name, boolean loop) {
        record("MusicSetDataSource", name + "," + loop);
    }

    public void MusicStart() {
        record("MusicStart", null);
    }

    public void MusicVolume(float left, float right) {
        record("MusicVolume", left + "," + right);
    }

    public void MusicStop() {
        record("MusicStop", null);
    }

    public void MusicPause() {
        record("MusicPause", null);
    }

    public void SetMaxVolume() {
        record("SetMaxVolume", null);
    }

    public int getLowLatencySampleRate() {
        record("getLowLatencySampleRate", null);
        return sSampleRate;
    }

    public int getLowLatencyFramesPerBuffer() {
        record("getLowLatencyFramesPerBuffer", null);
        return sFramesPerBuffer;
    }

    // ---- scripting (tests) ----

    /** Forgets the instance, the recorded calls and every scripted behaviour. */
    public static synchronized void configure(int sampleRate, int framesPerBuffer) {
        sInstance = null;
        sInstanceIsNull = false;
        sSampleRate = sampleRate;
        sFramesPerBuffer = framesPerBuffer;
        sThrowingMethod = "";
        sCalls.clear();
    }

    public static synchronized void setInstanceIsNull(boolean isNull) {
        sInstanceIsNull = isNull;
    }

    /** The method of that name throws an IllegalStateException from now on ("" for none). */
    public static synchronized void setThrowingMethod(String method) {
        sThrowingMethod = method == null ? "" : method;
    }

    /** The calls recorded since the last configure, one per line. */
    public static synchronized String calls() {
        return String.join("\n", sCalls);
    }

    private static synchronized void record(String method, String arguments) {
        sCalls.add(arguments == null ? method : method + ":" + arguments);
        if (sThrowingMethod.equals(method)) throw new IllegalStateException("scripted failure in " + method);
    }
}
