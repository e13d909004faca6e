package com.utils;

import org.orvo.standins.StandIns;

/**
 * Stand-in for the application's game-controller support: answers the
 * library's queries from the controllers scripted in StandIns
 * (addController/removeController) and declares the five input natives,
 * which the host calls on the render thread. getInstance answers null while
 * StandIns.setNullInstance("GameControllerInput", true).
 */
public final class GameControllerInput {
    private static final String C = "GameControllerInput";
    private static GameControllerInput sInstance;

    private GameControllerInput() {}

    public static synchronized GameControllerInput getInstance() {
        StandIns.record(C, "getInstance");
        if (StandIns.nullInstance(C)) return null;
        if (sInstance == null) sInstance = new GameControllerInput();
        return sInstance;
    }

    public int getControllerCountJ() {
        StandIns.record(C, "getControllerCountJ");
        return StandIns.nextInt(C + ".getControllerCountJ", StandIns.controllerCount());
    }

    public int getControllerID(int index) {
        StandIns.record(C, "getControllerID", index);
        return StandIns.nextInt(C + ".getControllerID", StandIns.controllerField(index, 0));
    }

    public int getControllerType(int index) {
        StandIns.record(C, "getControllerType", index);
        return StandIns.nextInt(C + ".getControllerType", StandIns.controllerField(index, 1));
    }

    public static native void nativeGamepadButtonDown(int controller, int button);

    public static native void nativeGamepadButtonUp(int controller, int button);

    /** value: the axis position; the library keeps its 32-bit word as it arrives. */
    public static native void nativeGamepadAxisValueChanged(int controller, int axis, float value);

    public static native void nativeGamepadConnected(int controller, int type);

    public static native void nativeGamepadDisconnected(int controller, int type);
}
