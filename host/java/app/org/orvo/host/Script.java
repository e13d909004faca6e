package org.orvo.host;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * A script of the host: one command per line, words separated by blanks,
 * "#" starts a comment line. The render thread plays it in order; input goes
 * to the library at once (between frames), "frames N" renders N frames.
 *
 * Lifecycle:   init | frames N | pause | resume | lose-context
 *              (init comes by itself before the first frame)
 * Input:       touch-down ID X Y | touch-up ID X Y | touch-move ID X Y [ID X Y ...]
 *              | touch-cancel ID X Y [ID X Y ...] | key-down CODE [HANDLED] | key-up CODE [HANDLED]
 *              (HANDLED true or false: a check of what the library answered)
 *              | text TEXT... | delete-backward | accel X Y Z (m/s2)
 *              | pad-connect C TYPE | pad-disconnect C TYPE | pad-down C B | pad-up C B
 *              | pad-axis C AXIS VALUE (a float, or the word as 0x........)
 * Window:      window-press X Y | window-drag X Y | window-release X Y | window-key esc|enter|backspace|left|right|up|down
 *              | window-flush (hands the window's queued input to the library now, without a frame)
 *              | window-paint (the window shows the last frame now, with the loading window over it)
 *              (the real mouse and keyboard through the window, with --window; the input reaches the
 *              library before the next frame)
 * Output:      shot NAME (NAME.png in the output directory) | log TEXT...
 *              | timings (the start's phases so far: library load, nativeInit, first frame, load to now)
 * Stand-ins:   answer-int KEY V | answer-float KEY V | answer-bool KEY V | answer-string KEY [TEXT...]
 *              | null-instance CLASS | clear-calls
 * Test hooks:  test-clock MICROSECONDS | test-scene | test-seed N (the game's random seed)
 *              | test-wall-clock SECONDS (the game's wall clock held at these Unix seconds; 0: the system's)
 *              | track-states (logs every change of the game state on top as FRAME:FROM>TO, also into
 *              states.log) | track-run (every run's state changes into states.log, its sounds into
 *              sounds.log, each line numbered with its frame) | test-progress COINS BEST (the player as a
 *              scripted run starts: coins, the one-way best, touch controls, the tutorial done)
 *              | touch-widget TAG | touch-widget-down ID TAG | touch-widget-up ID TAG (a touch at the
 *              centre of the last visible widget with the tag; a failed check without one)
 *              | touch-widget-if-shown TAG (the same, nothing without one)
 *              | finish-video unity|chartboost true|false (a rewarded video ends through the stand-in)
 *              | test-traffic-ahead METRES (a crawling traffic car in the player's lane that far ahead)
 *              | test-unbudgeted-loading (the loading window's time budget off: loading by frames)
 *              | test-no-ai-hit 0|1 (the user data's switch: traffic touches do nothing while on)
 *              | test-drive 0|1 (the scripted runs' driver on the run's buttons, out of the traffic's way;
 *              with track-run the application state reports what the road showed: roadSeen=1)
 *              (the test build of the library only)
 * Checks:      expect-calls N KEY | expect-call KEY | expect-no-call KEY
 *              | expect-loading hidden | expect-loading TEXT...
 *              | expect-interval SECONDS | expect-pixel X Y RRGGBB TOL | expect-file NAME (a persistent file)
 *              | expect-controllers N (connected, by pad-connect or the window's keys)
 *              | expect-same NAME TOL | expect-differs NAME
 *              | expect-frames-until-loading-hidden MAX (renders until the loading window hides)
 *              | expect-app KEY=VALUE | expect-thread-id N | expect-scene-frames N
 *              | expect-frame-size W H | expect-events TYPE W1 W2 W3 ... (drains the library's queue; a word
 *              as an int, a float with a point, or 0x........)
 *              | expect-saved-progress PRESET CRASHES (the stored config read anew: the coins as the game
 *              holds them and at least PRESET plus those picked, CRASHES crashes, the one-way best the last
 *              run's score)
 *              | expect-frames-until-app KEY=VALUE MIN MAX (renders until the application state has it,
 *              within MIN to MAX frames) | expect-state-log [~TOL] FRAME:FROM>TO ... (the state log so far,
 *              frames within TOL)   (these seven: the test build only)
 * A KEY is "Class.method" (any arguments) or "Class.method:arguments" (exactly).
 * A failed check is logged and makes the host exit with status 1.
 */
final class Script {
    static final class Command {
        final int line;
        final String[] words;
        final String rest; // the text after the first word

        Command(int line, String[] words, String rest) {
            this.line = line;
            this.words = words;
            this.rest = rest;
        }

        String name() {
            return words[0];
        }

        String word(int i) {
            if (i >= words.length) throw new IllegalArgumentException("line " + line + ": " + name() + " wants more words");
            return words[i];
        }

        int integer(int i) {
            try {
                return Integer.parseInt(word(i));
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException("line " + line + ": not a number: " + word(i));
            }
        }

        long longValue(int i) {
            try {
                return Long.parseLong(word(i));
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException("line " + line + ": not a number: " + word(i));
            }
        }

        float real(int i) {
            String w = word(i);
            try {
                if (w.startsWith("0x")) return Float.intBitsToFloat((int) Long.parseLong(w.substring(2), 16));
                return Float.parseFloat(w);
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException("line " + line + ": not a number: " + w);
            }
        }

        /** The text after the first n words. */
        String textAfter(int n) {
            String t = rest;
            for (int k = 1; k < n; ++k) {
                t = t.stripLeading();
                int blank = t.indexOf(' ');
                t = blank < 0 ? "" : t.substring(blank + 1);
            }
            return t.strip();
        }

        @Override
        public String toString() {
            return String.join(" ", words);
        }
    }

    final List<Command> commands = new ArrayList<>();

    static Script load(Path file) throws IOException {
        Script s = new Script();
        List<String> lines = Files.readAllLines(file, StandardCharsets.UTF_8);
        for (int i = 0; i < lines.size(); ++i) s.add(i + 1, lines.get(i));
        return s;
    }

    /** The script without a file: N frames, then a shot "last". */
    static Script plain(int frames) {
        Script s = new Script();
        s.add(1, "frames " + frames);
        s.add(2, "shot last");
        return s;
    }

    void add(int line, String text) {
        String t = text.strip();
        if (t.isEmpty() || t.startsWith("#")) return;
        String[] words = t.split("\\s+");
        int blank = t.indexOf(' ');
        commands.add(new Command(line, words, blank < 0 ? "" : t.substring(blank + 1)));
    }
}
