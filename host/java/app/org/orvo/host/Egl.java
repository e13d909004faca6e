package org.orvo.host;

/**
 * The render thread's GL context (libhostegljni over host/egl): made, ended
 * and read back on the calling thread, as a phone's GL surface view does.
 */
final class Egl {
    static {
        System.loadLibrary("hostegljni");
    }

    private Egl() {}

    /** A context current on this thread; 0 on failure (see error()). */
    static native long create(int width, int height);

    /** Ends a context made on this thread. */
    static native void destroy(long context);

    /** ARGB pixels, top row first; false on failure. */
    static native boolean readPixels(long context, int[] argb);

    static native int width(long context);

    static native int height(long context);

    static native String error();
}
