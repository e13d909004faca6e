package com.utils;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the application's motion sensor: records starts and stops
 * (the host feeds samples while started or while the helper's accelerometer
 * is on). getInstance answers null while StandIns.setNullInstance("MotionSensor", true).
 */
public final class MotionSensor {
    private static final String C = "MotionSensor";
    private static MotionSensor sInstance;
    private static volatile float sInterval = -1.0f;

    private MotionSensor() {}

    public static synchronized MotionSensor getInstance() {
        StandIns.record(C, "getInstance");
        if (StandIns.nullInstance(C)) return null;
        if (sInstance == null) sInstance = new MotionSensor();
        return sInstance;
    }

    public boolean isAccelerometerAvailable() {
        StandIns.record(C, "isAccelerometerAvailable");
        return StandIns.nextBoolean(C + ".isAccelerometerAvailable", true);
    }

    public void startAccelerometerUpdate(float seconds) {
        StandIns.record(C, "startAccelerometerUpdate", seconds);
        sInterval = seconds;
    }

    public void stopAccelerometerUpdate() {
        StandIns.record(C, "stopAccelerometerUpdate");
        sInterval = -1.0f;
    }

    public float[] getAccelerationData() {
        StandIns.record(C, "getAccelerationData");
        Object o = StandIns.unwrap(StandIns.answer(C + ".getAccelerationData", null));
        return o instanceof float[] ? ((float[]) o).clone() : new float[] {0.0f, 0.0f, 0.0f};
    }

    /** The update interval while started, -1 while stopped. */
    public static float updateInterval() {
        return sInterval;
    }
}
