package org.orvo.host;

import com.utils.ChartBoost;
import com.utils.GameControllerInput;
import com.utils.UnityAds;
import com.utils.MotionSensor;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.StandardOpenOption;
import java.nio.file.Path;
import java.util.HashMap;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.locks.LockSupport;
import javax.imageio.ImageIO;
import org.orvo.shell.ShellAccelerometer;
import org.orvo.shell.ShellActivity;
import org.orvo.shell.ShellHelper;
import org.orvo.shell.ShellRenderer;
import org.orvo.standins.StandIns;

/**
 * The render side of the host: the thread that owns the GL context and is
 * the library's main thread. It plays the script's commands in order, renders
 * frames at the library's interval and hands input from the window to the
 * library between frames. A context loss ends the context on its thread and
 * carries on, with a new context, on a new thread.
 *
 * Optional stand-in classes (a "class missing" class path) are touched only
 * after asking whether they exist.
 */
final class Driver {
    private final Main.Options mOptions;
    private final Script mScript;
    private final Main.HostLog mLog;
    private final Window mWindow;
    private final boolean mHasControllers = StandIns.hasClass("com.utils.GameControllerInput");
    private final boolean mHasMotion = StandIns.hasClass("com.utils.MotionSensor");
    private final boolean mHasHelper = StandIns.hasClass("org.orvo.shell.ShellHelper");
    private final boolean mHasActivity = StandIns.hasClass("org.orvo.shell.ShellActivity");
    private final Map<String, int[]> mShots = new HashMap<>();

    // Touched only by the render thread of the moment (one at a time; each starts the next).
    private int mNext; // index of the next command
    private long mContext;
    private int mThreadNumber;
    private boolean mInitialised;
    private long mFrames;
    // The game states seen after each frame, with "track-states" (the test build only).
    private boolean mTrackStates;
    private String mLastState = "";
    private final java.util.List<String> mStateLog = new java.util.ArrayList<>();
    // The run's state changes and sounds after each frame, with "track-run" (the test build only), into
    // states.log and sounds.log of the output directory.
    private boolean mTrackRun;
    private long mDeadline;
    private int[] mPixels;
    private boolean mPixelsValid;
    private int mFailures;
    private boolean mPadConnected;
    private boolean mReinit;
    private Thread mSuccessor; // guarded by this

    Driver(Main.Options options, Script script, Main.HostLog log, Window window) {
        mOptions = options;
        mScript = script;
        mLog = log;
        mWindow = window;
    }

    /** Plays the whole script (then, with a window, runs until it closes); the number of failed checks. */
    int runToEnd() {
        Thread t = startRenderThread();
        // Each render thread starts the next before it ends: follow the chain.
        while (t != null) {
            try {
                t.join();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                break;
            }
            synchronized (this) {
                t = mSuccessor;
                mSuccessor = null;
            }
        }
        return mFailures;
    }

    private Thread startRenderThread() {
        ++mThreadNumber;
        Thread t = new Thread(this::renderThread, "GLThread " + mThreadNumber);
        t.start();
        return t;
    }

    private void renderThread() {
        try {
            // After a context loss the new GL thread makes its surface at once, as a phone's does.
            if (mReinit) ensureInit();
            while (mNext < mScript.commands.size()) {
                Script.Command c = mScript.commands.get(mNext++);
                if (c.name().equals("lose-context")) {
                    loseContext(c);
                    return; // the new thread goes on
                }
                execute(c);
            }
            if (mWindow != null) interactive();
        } catch (IllegalArgumentException e) {
            mLog.line("script: " + e.getMessage());
            ++mFailures;
        } catch (Throwable e) {
            mLog.line("render thread: " + e);
            ++mFailures;
        }
        endContext();
    }

    private void loseContext(Script.Command c) {
        mLog.line("line " + c.line + ": lose-context: the context ends on " + Thread.currentThread().getName());
        endContext();
        mPixelsValid = false;
        // The new thread makes a new context and calls nativeInit again as it starts.
        mInitialised = false;
        mReinit = true;
        Thread next = startRenderThread();
        synchronized (this) {
            mSuccessor = next;
        }
    }

    private void endContext() {
        if (mContext != 0) {
            Egl.destroy(mContext);
            mContext = 0;
        }
    }

    // ---- lifecycle ----

    private void ensureInit() {
        if (mInitialised) return;
        long contextStart = System.nanoTime();
        mContext = Egl.create(mOptions.width, mOptions.height);
        if (Main.Timings.contextStart == 0) {
            Main.Timings.contextStart = contextStart;
            Main.Timings.contextEnd = System.nanoTime();
        }
        if (mContext == 0) throw new IllegalStateException("no GL context: " + Egl.error());
        mLog.line((mReinit ? "new context, nativeInit again" : "nativeInit") + " " + mOptions.width + "x"
                + mOptions.height + " on " + Thread.currentThread().getName());
        long start = System.nanoTime();
        ShellRenderer.nativeInit(mOptions.width, mOptions.height);
        if (Main.Timings.initStart == 0) {
            Main.Timings.initStart = start;
            Main.Timings.initEnd = System.nanoTime();
        }
        mInitialised = true;
        mDeadline = System.nanoTime();
    }

    private void frame() {
        ensureInit();
        drainWindowInput();
        if (mTrackRun) GameTest.driveStep();
        ShellRenderer.nativeRender();
        ++mFrames;
        if (mTrackStates) trackState();
        if (mTrackRun) trackRun();
        if (Main.Timings.firstFrameEnd == 0) Main.Timings.firstFrameEnd = System.nanoTime();
        mPixelsValid = false;
        if (mWindow != null) mWindow.show(pixels());
        if (mOptions.every > 0 && mFrames % mOptions.every == 0) {
            writePng(String.format(Locale.ROOT, "frame_%06d", mFrames), pixels());
        }
        pace();
    }

    // A change of the game state on top since the last frame goes into the state log as FRAME:FROM>TO.
    private void trackState() {
        String state = GameTest.stateName();
        if (state.equals(mLastState)) return;
        String entry = mFrames + ":" + (mLastState.isEmpty() ? "none" : mLastState) + ">" + state;
        mStateLog.add(entry);
        mLog.line("state " + entry);
        appendOut("states.log", mFrames + " game " + (mLastState.isEmpty() ? "none" : mLastState) + ">" + state + "\n");
        mLastState = state;
    }

    // The run log's new lines, each numbered with this frame.
    private void trackRun() {
        String lines = GameTest.takeRunLog();
        if (lines == null || lines.isEmpty()) return;
        StringBuilder states = new StringBuilder(), sounds = new StringBuilder();
        for (String line : lines.split("\n")) {
            if (line.startsWith("state ")) {
                states.append(mFrames).append(" run ").append(line.substring(6)).append('\n');
                mLog.line("run " + mFrames + ":" + line.substring(6));
            } else if (line.startsWith("sound ")) {
                sounds.append(mFrames).append(' ').append(line.substring(6)).append('\n');
            }
        }
        appendOut("states.log", states.toString());
        appendOut("sounds.log", sounds.toString());
    }

    private void appendOut(String name, String text) {
        if (text.isEmpty()) return;
        try {
            Files.write(mOptions.out.resolve(name), text.getBytes(StandardCharsets.UTF_8), StandardOpenOption.CREATE,
                    StandardOpenOption.APPEND);
        } catch (IOException e) {
            mLog.line("cannot write " + name + ": " + e.getMessage());
            ++mFailures;
        }
    }

    // A touch at the centre of the widget with the tag (down, up or both); false when there is none.
    private boolean touchWidget(Script.Command c, int id, int tag, boolean down, boolean up) {
        float[] p = GameTest.widgetCentre(tag);
        if (p == null || p.length < 2) {
            mLog.line("line " + c.line + ": EXPECTATION FAILED: " + c + ": no visible widget " + tag);
            ++mFailures;
            return false;
        }
        mLog.line("touch " + tag + " at " + p[0] + "," + p[1]);
        if (down) ShellRenderer.nativeTouchesBegin(id, p[0], p[1]);
        if (up) ShellRenderer.nativeTouchesEnd(id, p[0], p[1]);
        return true;
    }

    private boolean appStateHas(String pair) {
        for (String p : GameTest.appState().split("\\s+")) {
            if (p.equals(pair)) return true;
        }
        return false;
    }

    private void pace() {
        if (!mOptions.pace) return;
        long interval = (long) (ShellRenderer.animationInterval() * 1e9);
        if (interval <= 0) interval = 16_666_667L;
        long now = System.nanoTime();
        mDeadline += interval;
        if (mDeadline < now - interval) mDeadline = now; // fell behind: do not race to catch up
        while (true) {
            long wait = mDeadline - System.nanoTime();
            if (wait <= 0) break;
            LockSupport.parkNanos(wait);
        }
    }

    private void interactive() {
        if (mOptions.xwd != null) {
            mWindow.showNow(pixels());
            mLog.line("screenshot " + mOptions.xwd);
            if (!Xwd.capture(mOptions.xwd)) {
                mLog.line("xwd failed");
                ++mFailures;
            }
            mWindow.close();
            return;
        }
        if (mOptions.exitAfterScript) {
            mWindow.close();
            return;
        }
        mLog.line("window: mouse = touches, Esc = back key, arrows/Enter/Backspace = game controller");
        while (!mWindow.closed()) frame();
    }

    private void drainWindowInput() {
        if (mWindow == null) return;
        Window.Input in;
        while ((in = mWindow.poll()) != null) deliver(in);
    }

    private void deliver(Window.Input in) {
        switch (in.kind) {
            case TOUCH_DOWN: ShellRenderer.nativeTouchesBegin(in.a, in.x, in.y); break;
            case TOUCH_MOVE:
                ShellRenderer.nativeTouchesMove(new int[] {in.a}, new float[] {in.x}, new float[] {in.y});
                break;
            case TOUCH_UP: ShellRenderer.nativeTouchesEnd(in.a, in.x, in.y); break;
            case KEY_DOWN: ShellRenderer.nativeKeyDown(in.a); break;
            case KEY_UP: ShellRenderer.nativeKeyUp(in.a); break;
            case PAD_DOWN: padButton(0, in.a, true); break;
            case PAD_UP: padButton(0, in.a, false); break;
            case PAD_AXIS: padAxis(0, in.a, in.x); break;
            case PAUSE: ShellRenderer.nativeOnPause(); break;
            case RESUME: ShellRenderer.nativeOnResume(); break;
        }
    }

    // ---- controllers and sensors (optional classes) ----

    private boolean padClass() {
        if (!mHasControllers) mLog.line("no com.utils.GameControllerInput: controller input dropped");
        return mHasControllers;
    }

    private void padConnect(int controller, int type) {
        if (!padClass()) return;
        StandIns.addController(controller, type);
        GameControllerInput.nativeGamepadConnected(controller, type);
        mPadConnected = true;
    }

    private void padButton(int controller, int button, boolean down) {
        if (!padClass()) return;
        if (!mPadConnected) padConnect(controller, 1);
        if (down) {
            GameControllerInput.nativeGamepadButtonDown(controller, button);
        } else {
            GameControllerInput.nativeGamepadButtonUp(controller, button);
        }
    }

    private void padAxis(int controller, int axis, float value) {
        if (!padClass()) return;
        if (!mPadConnected) padConnect(controller, 1);
        GameControllerInput.nativeGamepadAxisValueChanged(controller, axis, value);
    }

    private boolean accelerometerWanted() {
        boolean helperOn = mHasHelper && ShellHelper.accelerometerOn();
        boolean motionOn = mHasMotion && MotionSensor.updateInterval() > 0;
        return helperOn || motionOn;
    }

    // ---- commands ----

    private void execute(Script.Command c) {
        switch (c.name()) {
            case "init": ensureInit(); break;
            case "frames": {
                int n = c.integer(1);
                for (int i = 0; i < n; ++i) frame();
                break;
            }
            case "pause": ShellRenderer.nativeOnPause(); break;
            case "resume": ShellRenderer.nativeOnResume(); break;
            case "touch-down": ShellRenderer.nativeTouchesBegin(c.integer(1), c.real(2), c.real(3)); break;
            case "touch-up": ShellRenderer.nativeTouchesEnd(c.integer(1), c.real(2), c.real(3)); break;
            case "touch-move":
            case "touch-cancel": {
                int n = (c.words.length - 1) / 3;
                if (n < 1 || (c.words.length - 1) % 3 != 0) {
                    throw new IllegalArgumentException("line " + c.line + ": " + c.name() + " wants ID X Y triples");
                }
                int[] ids = new int[n];
                float[] xs = new float[n];
                float[] ys = new float[n];
                for (int i = 0; i < n; ++i) {
                    ids[i] = c.integer(1 + 3 * i);
                    xs[i] = c.real(2 + 3 * i);
                    ys[i] = c.real(3 + 3 * i);
                }
                if (c.name().equals("touch-move")) {
                    ShellRenderer.nativeTouchesMove(ids, xs, ys);
                } else {
                    ShellRenderer.nativeTouchesCancel(ids, xs, ys);
                }
                break;
            }
            case "key-down":
            case "key-up": {
                boolean down = c.name().equals("key-down");
                boolean handled = down ? ShellRenderer.nativeKeyDown(c.integer(1)) : ShellRenderer.nativeKeyUp(c.integer(1));
                mLog.line(c.name() + " " + c.integer(1) + ": handled " + handled);
                if (c.words.length > 2 && handled != Boolean.parseBoolean(c.word(2))) {
                    mLog.line("line " + c.line + ": EXPECTATION FAILED: " + c + ": handled " + handled);
                    ++mFailures;
                }
                break;
            }
            case "text": ShellRenderer.nativeInsertText(c.textAfter(1)); break;
            case "delete-backward": ShellRenderer.nativeDeleteBackward(); break;
            case "accel":
                if (accelerometerWanted()) {
                    ShellAccelerometer.onSensorChanged(c.real(1), c.real(2), c.real(3), System.nanoTime());
                } else {
                    mLog.line("line " + c.line + ": the accelerometer is off: sample dropped");
                }
                break;
            case "pad-connect": padConnect(c.integer(1), c.integer(2)); break;
            case "pad-disconnect":
                if (padClass()) {
                    StandIns.removeController(c.integer(1));
                    GameControllerInput.nativeGamepadDisconnected(c.integer(1), c.integer(2));
                }
                break;
            case "pad-down": padButton(c.integer(1), c.integer(2), true); break;
            case "pad-up": padButton(c.integer(1), c.integer(2), false); break;
            case "pad-axis": padAxis(c.integer(1), c.integer(2), c.real(3)); break;
            case "shot": {
                int[] p = pixels().clone();
                mShots.put(c.word(1), p);
                writePng(c.word(1), p);
                break;
            }
            case "log": mLog.line(c.textAfter(1)); break;
            case "window-flush": drainWindowInput(); break;
            case "window-paint":
                if (mWindow == null) throw new IllegalArgumentException("line " + c.line + ": window-paint needs --window");
                mWindow.showNow(pixels());
                break;
            case "window-press":
            case "window-drag":
            case "window-release":
            case "window-key": {
                if (mWindow == null) throw new IllegalArgumentException("line " + c.line + ": " + c.name() + " needs --window");
                if (c.name().equals("window-key")) {
                    mWindow.robotKey(c.word(1));
                } else {
                    mWindow.robotMouse(c.name().substring("window-".length()), c.integer(1), c.integer(2));
                }
                break;
            }
            case "timings": {
                long now = System.nanoTime();
                mLog.line(String.format(Locale.ROOT,
                        "timings: jvm %d ms, load %.1f ms, GL context %.1f ms, start-up %.1f ms, first frame %.1f ms,"
                                + " load to now %.1f ms",
                        Main.Timings.jvmUptimeAtMain, ms(Main.Timings.loadEnd - Main.Timings.loadStart),
                        ms(Main.Timings.contextEnd - Main.Timings.contextStart),
                        ms(Main.Timings.initEnd - Main.Timings.initStart),
                        ms(Main.Timings.firstFrameEnd - Main.Timings.initEnd), ms(now - Main.Timings.loadStart)));
                break;
            }
            case "answer-int": StandIns.answerInt(c.word(1), c.integer(2)); break;
            case "answer-float": StandIns.answerFloat(c.word(1), c.real(2)); break;
            case "answer-bool": StandIns.answerBoolean(c.word(1), Boolean.parseBoolean(c.word(2))); break;
            case "answer-string": StandIns.answerString(c.word(1), c.textAfter(2)); break;
            case "null-instance": StandIns.setNullInstance(c.word(1), true); break;
            case "clear-calls": StandIns.clearCalls(); break;
            case "test-clock": GameTest.useSteppedClock(c.longValue(1)); break;
            case "test-scene": GameTest.useTestScene(); break;
            case "test-seed": GameTest.seedRandom(c.integer(1)); break;
            case "test-wall-clock": GameTest.useWallClock(c.longValue(1)); break;
            case "track-states":
                mTrackStates = true;
                mLastState = GameTest.stateName();
                if (!mLastState.isEmpty()) appendOut("states.log", mFrames + " game none>" + mLastState + "\n");
                break;
            case "track-run":
                GameTest.trackRun();
                mTrackRun = true;
                break;
            case "test-unbudgeted-loading": GameTest.unbudgetedLoading(); break;
            case "test-no-ai-hit": GameTest.setNoAIHit(c.integer(1) != 0); break;
            case "test-drive": GameTest.drive(c.integer(1) != 0); break;
            case "test-traffic-ahead":
                if (!GameTest.trafficAhead(c.real(1))) {
                    mLog.line("line " + c.line + ": EXPECTATION FAILED: " + c + ": no run to place a car in");
                    ++mFailures;
                }
                break;
            case "test-progress": GameTest.presetProgress(c.integer(1), c.integer(2)); break;
            case "touch-widget": touchWidget(c, 9, c.integer(1), true, true); break;
            case "touch-widget-if-shown":
                if (GameTest.widgetCentre(c.integer(1)) != null) {
                    touchWidget(c, 9, c.integer(1), true, true);
                } else {
                    mLog.line("no widget " + c.integer(1) + " to touch");
                }
                break;
            case "touch-widget-down": touchWidget(c, c.integer(1), c.integer(2), true, false); break;
            case "touch-widget-up": touchWidget(c, c.integer(1), c.integer(2), false, true); break;
            case "finish-video":
                // The rewarded video of a network ends (true: watched to the end); the report reaches the
                // library through the stand-in's native, as from the SDK's own thread.
                if (c.word(1).equals("unity")) {
                    UnityAds.finishVideo(Boolean.parseBoolean(c.word(2)));
                } else {
                    ChartBoost.finishVideo("Default", Boolean.parseBoolean(c.word(2)) ? 1 : 0);
                }
                break;
            default:
                if (c.name().startsWith("expect")) {
                    check(c);
                } else {
                    throw new IllegalArgumentException("line " + c.line + ": unknown command " + c.name());
                }
        }
    }

    private void check(Script.Command c) {
        String failure = null;
        switch (c.name()) {
            case "expect-calls": {
                String key = c.textAfter(2);
                int n = StandIns.count(key);
                if (n != c.integer(1)) failure = key + " was called " + n + " times";
                break;
            }
            case "expect-call":
                if (StandIns.count(c.textAfter(1)) == 0) failure = c.textAfter(1) + " was not called";
                break;
            case "expect-no-call": {
                int n = StandIns.count(c.textAfter(1));
                if (n != 0) failure = c.textAfter(1) + " was called " + n + " times";
                break;
            }
            case "expect-loading": {
                String want = c.textAfter(1);
                String shown = mHasActivity ? ShellActivity.loadingWindowText() : null;
                boolean ok = want.equals("hidden") ? shown == null : want.equals(shown);
                if (!ok) failure = "the loading window is " + (shown == null ? "hidden" : "showing \"" + shown + "\"");
                break;
            }
            case "expect-frames-until-loading-hidden": {
                int max = c.integer(1);
                int n = 0;
                while (n < max && mHasActivity && ShellActivity.loadingWindowText() != null) {
                    frame();
                    ++n;
                }
                boolean hidden = !mHasActivity || ShellActivity.loadingWindowText() == null;
                mLog.line("line " + c.line + ": the loading window hid after " + n + " frames");
                if (!hidden) failure = "the loading window still shows after " + max + " frames";
                break;
            }
            case "expect-interval": {
                double want = Double.parseDouble(c.word(1));
                double got = ShellRenderer.animationInterval();
                if (Math.abs(want - got) > 1e-6) failure = "the frame interval is " + got;
                break;
            }
            case "expect-pixel": {
                int x = c.integer(1), y = c.integer(2);
                int want = (int) Long.parseLong(c.word(3), 16);
                int tol = c.integer(4);
                if (x < 0 || y < 0 || x >= mOptions.width || y >= mOptions.height) {
                    failure = "pixel (" + x + ", " + y + ") is outside the surface";
                    break;
                }
                int got = pixels()[y * mOptions.width + x];
                if (channelDifference(got, want) > tol) {
                    failure = String.format(Locale.ROOT, "pixel (%d, %d) is %06x", x, y, got & 0xFFFFFF);
                }
                break;
            }
            case "expect-same":
            case "expect-differs": {
                int[] shot = mShots.get(c.word(1));
                if (shot == null) {
                    failure = "no shot " + c.word(1);
                    break;
                }
                int[] now = pixels();
                int worst = 0;
                for (int i = 0; i < now.length; ++i) worst = Math.max(worst, channelDifference(now[i], shot[i]));
                if (c.name().equals("expect-same")) {
                    if (worst > c.integer(2)) failure = "the frame differs from " + c.word(1) + " by up to " + worst;
                } else if (worst == 0) {
                    failure = "the frame equals " + c.word(1);
                }
                break;
            }
            case "expect-events": {
                // Drains the library's input queue (test build): type and three words per event,
                // a word as an int, a float (with a point) or 0x........ bits.
                int[] got = GameTest.takeEvents();
                int[] want = new int[c.words.length - 1];
                for (int i = 0; i < want.length; ++i) want[i] = word(c, i + 1);
                if (!java.util.Arrays.equals(got, want)) failure = "the queue held " + events(got);
                break;
            }
            case "expect-controllers": {
                int n = StandIns.controllerCount();
                if (n != c.integer(1)) failure = n + " game controllers are connected";
                break;
            }
            case "expect-file": {
                Path file = java.nio.file.Paths.get(System.getProperty("orvo.filehelper.dir", ".")).resolve(c.word(1));
                try {
                    if (!java.nio.file.Files.isRegularFile(file) || java.nio.file.Files.size(file) == 0) {
                        failure = "no persistent file " + file;
                    }
                } catch (IOException e) {
                    failure = e.getMessage();
                }
                break;
            }
            case "expect-frames-until-app": {
                // Renders until the application state has KEY=VALUE; the frames needed within [MIN, MAX].
                String want = c.word(1);
                int min = c.integer(2), max = c.integer(3);
                long start = mFrames;
                while (!appStateHas(want) && mFrames - start < max) frame();
                long n = mFrames - start;
                if (!appStateHas(want)) {
                    failure = "not after " + n + " frames: " + GameTest.appState();
                } else if (n < min) {
                    failure = "already after " + n + " frames";
                } else {
                    mLog.line(want + " after " + n + " frames");
                }
                break;
            }
            case "expect-state-log": {
                // The state changes so far, in order, each FRAME:FROM>TO, with ~N allowing N frames either way.
                int tolerance = 0;
                java.util.List<String> want = new java.util.ArrayList<>();
                for (int i = 1; i < c.words.length; ++i) {
                    if (c.words[i].startsWith("~")) {
                        tolerance = Integer.parseInt(c.words[i].substring(1));
                    } else {
                        want.add(c.words[i]);
                    }
                }
                if (want.size() != mStateLog.size()) {
                    failure = "the state log is " + mStateLog;
                    break;
                }
                for (int i = 0; i < want.size() && failure == null; ++i) {
                    String[] w = want.get(i).split(":", 2), got = mStateLog.get(i).split(":", 2);
                    long wf = Long.parseLong(w[0]), gf = Long.parseLong(got[0]);
                    if (!w[1].equals(got[1]) || Math.abs(wf - gf) > tolerance) failure = "the state log is " + mStateLog;
                }
                break;
            }
            case "expect-app": {
                // One key=value of the test build's application state.
                String want = c.word(1);
                String state = GameTest.appState();
                boolean found = false;
                for (String pair : state.split("\\s+")) found |= pair.equals(want);
                if (!found) failure = "the application state is " + state;
                break;
            }
            case "expect-saved-progress": {
                // The stored config read anew: coins (at least the preset plus those picked), crashes and the
                // one-way best as the game held them, the best being the last run's score.
                int preset = c.integer(1), crashes = c.integer(2);
                Map<String, Long> v = new HashMap<>();
                String line = GameTest.reloadProgress();
                mLog.line("progress " + line);
                for (String pair : line.split("\\s+")) {
                    String[] kv = pair.split("=", 2);
                    if (kv.length == 2) v.put(kv[0], Long.parseLong(kv[1]));
                }
                long saved = v.getOrDefault("savedCoins", -1L), picked = v.getOrDefault("picked", -1L);
                if (!v.getOrDefault("savedCoins", -2L).equals(v.getOrDefault("liveCoins", -3L))) {
                    failure = "the saved coins differ from the game's: " + line;
                } else if (picked < 0 || saved < preset + picked) {
                    failure = "the coins are not the preset plus those picked plus rewards: " + line;
                } else if (v.getOrDefault("savedCrashes", -1L) != crashes || v.getOrDefault("liveCrashes", -1L) != crashes) {
                    failure = "not " + crashes + " crashes: " + line;
                } else if (!v.getOrDefault("savedBest", -2L).equals(v.getOrDefault("lastScore", -3L))
                        || v.getOrDefault("lastScore", 0L) <= 0) {
                    failure = "the saved best is not the run's score: " + line;
                } else {
                    mLog.line("coins " + saved + " = " + preset + " preset + " + picked + " picked + "
                            + (saved - preset - picked) + " rewards");
                }
                break;
            }
            case "expect-thread-id": {
                int id = GameTest.threadId();
                if (id != c.integer(1)) failure = "this thread is number " + id;
                break;
            }
            case "expect-scene-frames": {
                int n = GameTest.sceneFramesDrawn();
                if (n != c.integer(1)) failure = "the test scene was drawn in " + n + " frames";
                break;
            }
            case "expect-frame-size": {
                float[] size = GameTest.frameSize();
                if (size == null || size.length < 2 || size[0] != c.real(1) || size[1] != c.real(2)) {
                    failure = "the frame size is " + java.util.Arrays.toString(size);
                }
                break;
            }
            default: throw new IllegalArgumentException("line " + c.line + ": unknown check " + c.name());
        }
        if (failure == null) {
            mLog.line("line " + c.line + ": ok: " + c);
        } else {
            mLog.line("line " + c.line + ": EXPECTATION FAILED: " + c + ": " + failure);
            ++mFailures;
        }
    }

    private static int word(Script.Command c, int i) {
        String w = c.word(i);
        if (w.startsWith("0x")) return (int) Long.parseLong(w.substring(2), 16);
        if (w.contains(".")) return Float.floatToRawIntBits(c.real(i));
        return c.integer(i);
    }

    private static String events(int[] words) {
        if (words == null) return "null";
        StringBuilder b = new StringBuilder();
        for (int i = 0; i + 3 < words.length; i += 4) {
            b.append(String.format(Locale.ROOT, "[%d %d 0x%08x 0x%08x] ", words[i], words[i + 1], words[i + 2],
                    words[i + 3]));
        }
        return b.toString().trim();
    }

    private static double ms(long nanoseconds) {
        return nanoseconds / 1e6;
    }

    static int channelDifference(int a, int b) {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            worst = Math.max(worst, Math.abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
        }
        return worst;
    }

    // ---- pixels ----

    private int[] pixels() {
        if (mPixels == null) mPixels = new int[mOptions.width * mOptions.height];
        if (!mPixelsValid) {
            if (mContext == 0 || !Egl.readPixels(mContext, mPixels)) java.util.Arrays.fill(mPixels, 0xFF000000);
            mPixelsValid = true;
        }
        return mPixels;
    }

    private void writePng(String name, int[] argb) {
        Path file = mOptions.out.resolve(name + ".png");
        BufferedImage image = new BufferedImage(mOptions.width, mOptions.height, BufferedImage.TYPE_INT_RGB);
        image.setRGB(0, 0, mOptions.width, mOptions.height, argb, 0, mOptions.width);
        try {
            ImageIO.write(image, "png", file.toFile());
            mLog.line("wrote " + file);
        } catch (IOException e) {
            mLog.line("cannot write " + file + ": " + e.getMessage());
            ++mFailures;
        }
    }
}
