package org.orvo.standins;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The shared memory of the Java stand-ins: one ordered record of every call
 * made into them (as "Class.method" or "Class.method:arg1,arg2"), the
 * scripted answers per "Class.method", the null-instance switches and the
 * connected game controllers. Every stand-in class may be missing from a
 * class path; this one never is.
 *
 * Scripted answers queue: each call takes the next one, the last one repeats.
 */
public final class StandIns {
    /** Told about every recorded call (the host uses it to react to the library). */
    public interface Listener {
        void called(String cls, String method, Object[] args);
    }

    private static final List<String> sCalls = new ArrayList<>();
    private static final Map<String, ArrayDeque<Object>> sAnswers = new HashMap<>();
    private static final Map<String, Boolean> sNullInstance = new HashMap<>();
    private static final List<int[]> sControllers = new ArrayList<>();
    private static final boolean sEcho = Boolean.getBoolean("orvo.standins.echo");
    private static volatile Listener sListener;

    private StandIns() {}

    // ---- used by the stand-ins ----

    /** Records the call and tells the listener. */
    public static void record(String cls, String method, Object... args) {
        StringBuilder line = new StringBuilder(cls).append('.').append(method);
        if (args != null && args.length > 0) {
            line.append(':');
            for (int i = 0; i < args.length; ++i) {
                if (i > 0) line.append(',');
                line.append(text(args[i]));
            }
        }
        String entry = line.toString();
        synchronized (StandIns.class) {
            sCalls.add(entry);
        }
        if (sEcho) System.err.println("stand-in: " + entry);
        Listener l = sListener;
        if (l != null) l.called(cls, method, args == null ? new Object[0] : args);
    }

    /** The next scripted answer for "cls.method", or fallback when none is scripted. */
    public static synchronized Object answer(String key, Object fallback) {
        ArrayDeque<Object> queue = sAnswers.get(key);
        if (queue == null || queue.isEmpty()) return fallback;
        return queue.size() > 1 ? queue.poll() : queue.peek();
    }

    public static String nextString(String key, String fallback) {
        Object o = unwrap(answer(key, fallback));
        return o == null ? null : o.toString();
    }

    public static int nextInt(String key, int fallback) {
        Object o = answer(key, fallback);
        return o instanceof Number ? ((Number) o).intValue() : fallback;
    }

    public static float nextFloat(String key, float fallback) {
        Object o = answer(key, fallback);
        return o instanceof Number ? ((Number) o).floatValue() : fallback;
    }

    public static boolean nextBoolean(String key, boolean fallback) {
        Object o = answer(key, fallback);
        return o instanceof Boolean ? (Boolean) o : fallback;
    }

    public static synchronized boolean hasAnswer(String key) {
        ArrayDeque<Object> queue = sAnswers.get(key);
        return queue != null && !queue.isEmpty();
    }

    public static synchronized boolean nullInstance(String cls) {
        return sNullInstance.getOrDefault(cls, false);
    }

    public static synchronized int controllerCount() {
        return sControllers.size();
    }

    /** Field 0 (id) or 1 (type) of the controller at index; -1 when there is none. */
    public static synchronized int controllerField(int index, int field) {
        if (index < 0 || index >= sControllers.size()) return -1;
        return sControllers.get(index)[field];
    }

    // ---- scripting (tests and the host) ----

    /** Forgets every recorded call, scripted answer, null-instance switch and controller. */
    public static synchronized void reset() {
        sCalls.clear();
        sAnswers.clear();
        sNullInstance.clear();
        sControllers.clear();
    }

    /** Forgets the recorded calls only (scripts, switches and controllers stay). */
    public static synchronized void clearCalls() {
        sCalls.clear();
    }

    public static void setListener(Listener listener) {
        sListener = listener;
    }

    /** All calls since the last reset, one per line. */
    public static synchronized String calls() {
        return String.join("\n", sCalls);
    }

    /** The calls of one class (its simple name), one per line. */
    public static synchronized String callsOf(String cls) {
        List<String> out = new ArrayList<>();
        String prefix = cls + ".";
        for (String c : sCalls) {
            if (c.startsWith(prefix)) out.add(c);
        }
        return String.join("\n", out);
    }

    /** How many calls were made to "Class.method" (any arguments). */
    public static synchronized int count(String key) {
        int n = 0;
        for (String c : sCalls) {
            if (c.equals(key) || c.startsWith(key + ":")) ++n;
        }
        return n;
    }

    public static void answerString(String key, String value) {
        queue(key, value == null ? NULL : value);
    }

    public static void answerInt(String key, int value) {
        queue(key, value);
    }

    public static void answerFloat(String key, float value) {
        queue(key, value);
    }

    public static void answerBoolean(String key, boolean value) {
        queue(key, value);
    }

    public static void answerObject(String key, Object value) {
        queue(key, value == null ? NULL : value);
    }

    /** getInstance of that class (simple name) answers null while set. */
    public static synchronized void setNullInstance(String cls, boolean isNull) {
        sNullInstance.put(cls, isNull);
    }

    public static synchronized void addController(int id, int type) {
        sControllers.add(new int[] {id, type});
    }

    public static synchronized void removeController(int id) {
        sControllers.removeIf(c -> c[0] == id);
    }

    public static synchronized void clearControllers() {
        sControllers.clear();
    }

    /** Whether a class can be loaded from the class path (the host asks before touching an optional one). */
    public static boolean hasClass(String name) {
        try {
            Class.forName(name, false, StandIns.class.getClassLoader());
            return true;
        } catch (ClassNotFoundException | LinkageError e) {
            return false;
        }
    }

    /** Marks a scripted null answer (a queue cannot hold null). */
    public static final Object NULL = new Object() {
        @Override
        public String toString() {
            return "null";
        }
    };

    /** Unwraps a scripted answer: the NULL marker is null. */
    public static Object unwrap(Object value) {
        return value == NULL ? null : value;
    }

    private static synchronized void queue(String key, Object value) {
        sAnswers.computeIfAbsent(key, k -> new ArrayDeque<>()).add(value);
    }

    private static String text(Object o) {
        if (o == null) return "null";
        if (o instanceof byte[]) return "bytes[" + ((byte[]) o).length + "]";
        if (o instanceof int[]) return java.util.Arrays.toString((int[]) o);
        if (o instanceof float[]) return java.util.Arrays.toString((float[]) o);
        return o.toString();
    }
}
