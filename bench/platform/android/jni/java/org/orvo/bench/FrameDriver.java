package org.orvo.bench;

import com.utils.GameControllerInput;
import org.orvo.shell.ShellRenderer;

/** Plays frames as the Java side does: ten input events through the natives, then the frame. */
public final class FrameDriver {
    private FrameDriver() {}

    public static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            ShellRenderer.nativeTouchesBegin(1, 10.0f, 20.0f);
            ShellRenderer.nativeTouchesBegin(2, 30.0f, 40.0f);
            ShellRenderer.nativeKeyDown(4);
            ShellRenderer.nativeKeyDown(4);
            GameControllerInput.nativeGamepadButtonDown(0, 96);
            GameControllerInput.nativeGamepadButtonUp(0, 96);
            GameControllerInput.nativeGamepadAxisValueChanged(0, 1, 0.5f);
            GameControllerInput.nativeGamepadAxisValueChanged(0, 2, -0.5f);
            ShellRenderer.nativeTouchesEnd(1, 10.0f, 20.0f);
            ShellRenderer.nativeTouchesEnd(2, 30.0f, 40.0f);
            ShellRenderer.nativeRender();
        }
    }
}
