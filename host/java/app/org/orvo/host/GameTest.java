package org.orvo.host;

/**
 * The test natives of the library's test build (libgametest.so): a stepped
 * clock, the state that draws the test scene, and reads of the shell's
 * state for tests. The shipped library has none; the host calls them only
 * when a script asks, in-process tests call them through JNI.
 */
public final class GameTest {
    private GameTest() {}

    /** Loads a library for a caller in native code (so its natives bind in this class loader). */
    public static void loadLibrary(String name) {
        System.loadLibrary(name);
    }

    /** Every frame's clock read first adds this many microseconds (0: the real clock again). */
    public static native void useSteppedClock(long microseconds);

    /** Sets the stepped clock's value now (turns the stepped clock on, the step unchanged). */
    public static native void setClock(long microseconds);

    /** Registers and enters the state that draws the textured test scene (after the first nativeInit). */
    public static native void useTestScene();

    /** Frames in which the test state drew its scene. */
    public static native int sceneFramesDrawn();

    /** Resets the process-wide frame-time smoothing, device-reset countdown, touch slots and queue. */
    public static native void resetStatics();

    /** Drains the director's input queue: four ints per event (type, word 1, word 2, word 3). */
    public static native int[] takeEvents();

    /** The director's delta time of the last frame. */
    public static native float deltaTime();

    /** Width and height of the shared GL view. */
    public static native float[] frameSize();

    /** The task manager's number of the calling thread (-1 without a task manager). */
    public static native int threadId();

    /** One line of key=value pairs of the application's state. */
    public static native String appState();

    /** Sets the level of detail and the shadow-compare flag and sets the level up: "pipeline|preamble|opt14|opt15|opt7". */
    public static native String setupLevelOfDetail(int level, boolean disableShadowCompare);

    /** The motion manager's acceleration sample (x, y, z). */
    public static native double[] accelerationData();

    public static native boolean hasControllerDispatcher();

    /** The app version as the shell's wrapper answers it. */
    public static native String appVersion();

    /** The dots per inch as the shell's device query answers it. */
    public static native int dpi();

    /** Opens the Java text dialog through the shell's wrapper, with a recording callback. */
    public static native void showEditTextDialog();

    /** The texts the dialog's callback received so far, each followed by a newline. */
    public static native String editTextResults();

    /** Puts a widget into the GUI's tree (under its root, or as the root) that records every event it is asked. */
    public static native void recordGuiEvents();

    /** The recorded GUI events as "kind:word1" separated by spaces, then forgotten. */
    public static native String takeGuiEvents();

    /** The name of the game state on top ("" without an engine). */
    public static native String stateName();

    /** Holds the game's wall clock (progress dates, the rewarded-video timer, news) at these Unix seconds; 0: the system clock. */
    public static native void useWallClock(long seconds);

    /** Seeds the game's random generator (in place of the start-up's time seed). */
    public static native void seedRandom(int seed);

    /** Turns the loading window's per-frame time budget off (loading goes by frames, not by the wall clock). */
    public static native void unbudgetedLoading();

    /** Logs the state changes and sounds of every run world from now on (see takeRunLog). */
    public static native void trackRun();

    /** The run's log since the last call: lines "state FROM>TO" and "sound SLOT [FILE]". */
    public static native String takeRunLog();

    /** The user data's no-AI-hit switch (traffic touches do nothing while it is on). */
    public static native void setNoAIHit(boolean on);

    /** A crawling traffic car in the player's lane, that far ahead (the crash of a scripted run); false without a run. */
    public static native boolean trafficAhead(float metres);

    // The scripted drive (the scripted runs' driver policy: the throttle, the arrows, out of the traffic's way) on or off.
    public static native void drive(boolean on);

    // Before each frame while tracking the run: the drive's inputs and what the road showed (appState's roadSeen).
    public static native void driveStep();

    /** The screen point (pixels, y down) of the centre of the last visible widget with the tag, or null. */
    public static native float[] widgetCentre(int tag);

    /** The player as a scripted run starts: coins, the one-way best, touch controls, the tutorial done. */
    public static native void presetProgress(int coins, int best);

    /** Reads the stored config anew and the progress from it: live and saved values as key=value pairs. */
    public static native String reloadProgress();
}
