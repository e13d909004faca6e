// The motion sensor: starts and stops the Java sensor (com/utils/MotionSensor)
// and hands out the latest accelerometer sample of the director. Without the
// Java class (or with a null instance) its calls do nothing.
#pragma once

struct sMotionSample {
    double x = 0.0, y = 0.0, z = 0.0;
};

class MotionManager {
public:
    static MotionManager* sharedMotionManager();

    bool isAccelerometerAvailable();
    void startAccelerometerUpdate(float seconds);
    void stopAccelerometerUpdate();
    // The director's last sample (zeros until one arrives).
    sMotionSample getAccelerationData();

    bool isGyroAvailable() { return false; }
    void startGyroUpdate(float) {}
    void stopGyroUpdate() {}
    sMotionSample getGyroData() { return sMotionSample(); }

    // Whether the Java side was found.
    static bool hasJavaSide();

private:
    MotionManager();
};
