// The JVM harness's judge of -Xcheck:jni output: warnings of our natives and
// of our C++ code count, those of the JDK's own natives do not.
#include "support/Jvm.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Judges one whole output with a fresh counter. Settling at the end is what counts a warning that
// nothing follows.
int judge(const std::string& output) {
    testsupport::JniWarningCounter counter;
    counter.feed(output.data(), output.size());
    counter.settle();
    return counter.count();
}

TEST(JniWarningCounter, CountsOnlyWarningsUnderOurNatives) {
    const std::string warn = "WARNING in native method: JNI call made without checking exceptions when required to\n";
    struct Case {
        const char* what;
        std::string output;
        int ours;
    };
    // In the first case only the top frame decides, so our frame below the font scaler's does not
    // count. In "two in a row" the second warning closes the first as ours (1) and the font frame
    // then clears the second (0), giving 1. The "other output" line lacks the warning phrase, so
    // no case is open when our frame arrives.
    const Case cases[] = {
        {"the JDK's font scaler", warn + "\tat sun.font.FreetypeFontScaler.getGlyphImageNative(Native Method)\n"
                                         "\tat org.orvo.shell.ShellBitmap.draw(ShellBitmap.java:10)\n", 0},
        {"our native", warn + "\tat org.orvo.shell.ShellBitmap.nativeInitBitmapDC(Native Method)\n", 1},
        {"a service's native", warn + "\tat com.utils.GameControllerInput.nativeGamepadConnected(Native Method)\n", 1},
        {"the games service", warn + "\tat com.google.android.gms.GPServiceNative.x(Native Method)\n", 1},
        {"no Java frame: our C++ code", warn + "some other line\n", 1},
        {"no Java frame at the end of the output", warn, 1},
        {"blank lines before the frame", warn + "\n  \n\tat java.lang.Thread.run(Thread.java:1)\n", 0},
        {"two in a row, the first without a frame",
         warn + warn + "\tat sun.font.FreetypeFontScaler.initNativeScaler(Native Method)\n", 1},
        {"other output", "WARNING: JNI local refs: 40, exceeds capacity: 32\n\tat org.orvo.X.y(Native Method)\n", 0},
        {"many of the JDK's", warn + "\tat sun.font.A.b(Native Method)\n" + warn + "\tat sun.font.A.c(Native Method)\n",
         0},
    };
    for (const Case& c : cases) EXPECT_EQ(judge(c.output), c.ours) << c.what;
}

TEST(JniWarningCounter, LinesMayArriveInPieces) {
    testsupport::JniWarningCounter counter;
    // The cuts fall inside the warning phrase and inside the frame's "at". The frame is judged
    // only when the final line break arrives, so that last piece returns the 1.
    const std::string pieces[] = {"WARNING in nat", "ive method: x\n\ta", "t org.orvo.shell.ShellBitmap.n(Native Method)",
                                  "\n"};
    int found = 0;
    for (const std::string& p : pieces) found += counter.feed(p.data(), p.size());
    EXPECT_EQ(found, 1);
    // Nothing is left open, so settling must not count the same warning twice.
    EXPECT_EQ(counter.settle(), 0);
    EXPECT_EQ(counter.count(), 1);
}

}  // namespace
