package com.utils;

import org.orvo.standins.StandIns;

/** Stand-in for the keypad state of one phone family: scripted answers, false by default. */
public final class InputDeviceState {
    private static final String C = "InputDeviceState";

    private InputDeviceState() {}

    public static boolean xperiaIsKeypadOpen() {
        StandIns.record(C, "xperiaIsKeypadOpen");
        return StandIns.nextBoolean(C + ".xperiaIsKeypadOpen", false);
    }

    public static boolean xperiaIsXOkeysSwapped() {
        StandIns.record(C, "xperiaIsXOkeysSwapped");
        return StandIns.nextBoolean(C + ".xperiaIsXOkeysSwapped", false);
    }
}
