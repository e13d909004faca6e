package org.orvo.host;

import org.orvo.shell.ShellActivity;

/** What the activity's loading window shows; touched only when the class exists. */
final class LoadingWindow {
    private LoadingWindow() {}

    static String text() {
        return ShellActivity.loadingWindowText();
    }
}
