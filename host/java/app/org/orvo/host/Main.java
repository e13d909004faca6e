package org.orvo.host;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import org.orvo.standins.StandIns;

/**
 * The Java host: plays the Android side of the game's library on Linux. It
 * loads the library with System.loadLibrary, and a render thread makes the GL
 * context, calls nativeInit, renders frames at the interval the library asks
 * for and delivers input between frames, as a phone's GL surface view does.
 *
 * Headless it plays a script (see Script) into PNG frames and a log; with
 * --window a Swing window shows every frame, the mouse gives touches and the
 * keyboard the back key and a game controller.
 *
 *   java -cp <stand-ins jar>:<host jar> -Djava.library.path=<dirs> org.orvo.host.Main
 *        [--lib game] [--out DIR] [--size WxH] [--script FILE] [--frames N] [--every K]
 *        [--no-pace] [--window] [--exit] [--xwd FILE] [--assets DIR] [--data DIR]
 *
 * With --window the host keeps rendering after the script until the window
 * closes; --exit ends it with the script, --xwd FILE too, after a screenshot.
 */
public final class Main {
    static final class Options {
        String lib = "game";
        Path out = Paths.get("out");
        int width = 1280;
        int height = 720;
        Path script;
        int frames = 120;
        int every = 0;
        boolean pace = true;
        boolean window;
        boolean exitAfterScript;
        Path xwd;
        String assets;
        String data;
    }

    private Main() {}

    /** When the phases of the start ended (System.nanoTime), for the "timings" command. */
    static final class Timings {
        static long jvmUptimeAtMain;
        static long mainStart;
        static long loadStart;
        static long loadEnd;
        static long contextStart;
        static long contextEnd;
        static long initStart;
        static long initEnd;
        static long firstFrameEnd;
    }

    public static void main(String[] args) {
        Timings.mainStart = System.nanoTime();
        Timings.jvmUptimeAtMain = java.lang.management.ManagementFactory.getRuntimeMXBean().getUptime();
        Options o;
        try {
            o = parse(args);
        } catch (IllegalArgumentException e) {
            System.err.println("orvo host: " + e.getMessage());
            System.err.println("usage: Main [--lib NAME] [--out DIR] [--size WxH] [--script FILE] [--frames N]"
                    + " [--every K] [--no-pace] [--window] [--exit] [--xwd FILE] [--assets DIR] [--data DIR]");
            System.exit(2);
            return;
        }
        System.exit(run(o));
    }

    static int run(Options o) {
        try {
            Files.createDirectories(o.out);
        } catch (IOException e) {
            System.err.println("orvo host: cannot make " + o.out + ": " + e.getMessage());
            return 2;
        }
        // The stand-ins read these when first used.
        if (o.assets != null) System.setProperty("orvo.assets.root", o.assets);
        System.setProperty("orvo.filehelper.dir", o.data != null ? o.data : o.out.resolve("files").toString());
        System.setProperty("orvo.writable.dir", o.out.toString());

        HostLog log = new HostLog(o.out.resolve("host.log"));
        Script script;
        try {
            script = o.script != null ? Script.load(o.script) : Script.plain(o.frames);
        } catch (IOException | IllegalArgumentException e) {
            log.line("script: " + e.getMessage());
            log.close();
            return 2;
        }
        StandIns.setListener((cls, method, a) -> log.call(cls, method, a));
        log.line("loading library " + o.lib);
        Timings.loadStart = System.nanoTime();
        try {
            System.loadLibrary(o.lib);
            Timings.loadEnd = System.nanoTime();
        } catch (UnsatisfiedLinkError e) {
            log.line("cannot load library " + o.lib + ": " + e.getMessage());
            log.close();
            return 2;
        }
        Window window = null;
        if (o.window) {
            boolean hasActivity = StandIns.hasClass("org.orvo.shell.ShellActivity");
            window = Window.open(o.width, o.height, () -> hasActivity ? LoadingWindow.text() : null);
            if (window == null) {
                log.line("cannot open a window (no display?)");
                log.close();
                return 2;
            }
        }
        Driver driver = new Driver(o, script, log, window);
        int failures = driver.runToEnd();
        log.line(failures == 0 ? "done" : "done: " + failures + " expectation(s) failed");
        log.close();
        return failures == 0 ? 0 : 1;
    }

    static Options parse(String[] args) {
        Options o = new Options();
        for (int i = 0; i < args.length; ++i) {
            String a = args[i];
            switch (a) {
                case "--lib": o.lib = value(args, ++i, a); break;
                case "--out": o.out = Paths.get(value(args, ++i, a)); break;
                case "--size": {
                    String[] wh = value(args, ++i, a).split("x");
                    if (wh.length != 2) throw new IllegalArgumentException("--size wants WxH");
                    o.width = number(wh[0], 16, 8192);
                    o.height = number(wh[1], 16, 8192);
                    break;
                }
                case "--script": o.script = Paths.get(value(args, ++i, a)); break;
                case "--frames": o.frames = number(value(args, ++i, a), 1, 10000000); break;
                case "--every": o.every = number(value(args, ++i, a), 0, 10000000); break;
                case "--no-pace": o.pace = false; break;
                case "--window": o.window = true; break;
                case "--exit": o.exitAfterScript = true; break;
                case "--xwd": o.xwd = Paths.get(value(args, ++i, a)); break;
                case "--assets": o.assets = value(args, ++i, a); break;
                case "--data": o.data = value(args, ++i, a); break;
                default: throw new IllegalArgumentException("unknown argument " + a);
            }
        }
        if ((o.xwd != null || o.exitAfterScript) && !o.window) {
            throw new IllegalArgumentException("--xwd and --exit need --window");
        }
        return o;
    }

    private static String value(String[] args, int i, String name) {
        if (i >= args.length) throw new IllegalArgumentException(name + " wants a value");
        return args[i];
    }

    static int number(String text, int min, int max) {
        int v;
        try {
            v = Integer.parseInt(text.trim());
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException("not a number: " + text);
        }
        if (v < min || v > max) throw new IllegalArgumentException(text + " is outside " + min + ".." + max);
        return v;
    }

    /** The host's own log: its actions and the library's calls into the stand-ins, to stdout and a file. */
    static final class HostLog {
        private final List<String> mLines = new ArrayList<>();
        private final Path mFile;

        HostLog(Path file) {
            mFile = file;
        }

        synchronized void line(String text) {
            mLines.add(text);
            System.out.println("host: " + text);
        }

        void call(String cls, String method, Object[] args) {
            StringBuilder b = new StringBuilder("java ").append(cls).append('.').append(method).append('(');
            for (int i = 0; i < args.length; ++i) {
                if (i > 0) b.append(", ");
                Object v = args[i];
                b.append(v instanceof String ? "\"" + v + "\"" : String.valueOf(v));
            }
            line(b.append(')').toString());
        }

        synchronized void close() {
            try {
                Files.write(mFile, mLines, StandardCharsets.UTF_8);
            } catch (IOException e) {
                System.err.println("orvo host: cannot write " + mFile + ": " + e.getMessage());
            }
            System.out.flush();
        }
    }
}
