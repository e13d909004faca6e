package org.orvo.shell;

/**
 * Stand-in for the application's accelerometer listener: the host calls its
 * native on the render thread with samples in m/s2, as Android's sensor gives them.
 */
public final class ShellAccelerometer {
    private ShellAccelerometer() {}

    public static native void onSensorChanged(float x, float y, float z, long timestamp);
}
