// Input through the real natives of libgametest.so, without a GL surface: each
// row of the table is a sequence of native calls and the events it queues.
// One process per ctest entry; the "class missing" and "null instance"
// entries run the cases below under other class paths or scripts.
#include "GameLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace gamelib;
using testsupport::Jvm;
using testsupport::LogCapture;

namespace {

// One queued event as four 32-bit words. Coordinates are held as float bit patterns, not floats,
// so the comparison is exact and a NaN word equals itself, which a float comparison would deny.
struct Ev {
    int type;
    // Signed, so a text word with its top bit set, such as 0x989FF061, needs a cast in the table:
    // brace initialisation rejects the narrowing.
    int w1;
    uint32_t w2;
    uint32_t w3;
    bool operator==(const Ev& o) const { return type == o.type && w1 == o.w1 && w2 == o.w2 && w3 == o.w3; }
};

std::ostream& operator<<(std::ostream& out, const Ev& e) {
    return out << "{" << e.type << ", " << e.w1 << ", 0x" << std::hex << e.w2 << ", 0x" << e.w3 << std::dec << "}";
}

// Copies the float's representation without converting its value: bits(1.5f) is 0x3FC00000, not 1.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The table uses type 19 for a down, 20 for an up, 21 for a cancel and 22 for a move. The second
// word is the slot the library gave the pointer, not the pointer id that Java passed.
Ev touch(int type, int slot, float x, float y) { return Ev{type, slot, bits(x), bits(y)}; }

std::vector<Ev> events() {
    const std::vector<int> w = takeEvents();
    std::vector<Ev> out;
    // Walks the flat list four words at a time. The i + 3 bound drops an incomplete last group
    // instead of reading past the end.
    for (size_t i = 0; i + 3 < w.size(); i += 4) {
        out.push_back(Ev{w[i], w[i + 1], static_cast<uint32_t>(w[i + 2]), static_cast<uint32_t>(w[i + 3])});
    }
    return out;
}

void down(int id, float x, float y) { Jvm::callStaticVoid(kRenderer, "nativeTouchesBegin", "(IFF)V", id, x, y); }
void up(int id, float x, float y) { Jvm::callStaticVoid(kRenderer, "nativeTouchesEnd", "(IFF)V", id, x, y); }

// An empty vector gives a real Java array of length zero, not null, so the table can test the two
// cases apart.
jintArray ints(const std::vector<int>& v) {
    JNIEnv* env = Jvm::env();
    jintArray a = env->NewIntArray(static_cast<jsize>(v.size()));
    std::vector<jint> j(v.begin(), v.end());
    if (!v.empty()) env->SetIntArrayRegion(a, 0, static_cast<jsize>(j.size()), j.data());
    return a;
}
jfloatArray floats(const std::vector<float>& v) {
    JNIEnv* env = Jvm::env();
    jfloatArray a = env->NewFloatArray(static_cast<jsize>(v.size()));
    if (!v.empty()) env->SetFloatArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
    return a;
}
void moves(jintArray ids, jfloatArray xs, jfloatArray ys) {
    Jvm::callStaticVoid(kRenderer, "nativeTouchesMove", "([I[F[F)V", ids, xs, ys);
}
void cancels(jintArray ids, jfloatArray xs, jfloatArray ys) {
    Jvm::callStaticVoid(kRenderer, "nativeTouchesCancel", "([I[F[F)V", ids, xs, ys);
}
// Counts UTF-16 units, not characters: "a" followed by U+1F600 has length 3. NewString takes that
// length and the units as they are, whereas NewStringUTF would expect JNI's modified UTF-8.
void text(const char16_t* utf16) {
    JNIEnv* env = Jvm::env();
    size_t n = 0;
    while (utf16[n]) ++n;
    jstring s = env->NewString(reinterpret_cast<const jchar*>(utf16), static_cast<jsize>(n));
    Jvm::callStaticVoid(kRenderer, "nativeInsertText", "(Ljava/lang/String;)V", s);
    env->DeleteLocalRef(s);
}
bool keyDown(int key) { return Jvm::callStaticBoolean(kRenderer, "nativeKeyDown", "(I)Z", key) == JNI_TRUE; }
bool keyUp(int key) { return Jvm::callStaticBoolean(kRenderer, "nativeKeyUp", "(I)Z", key) == JNI_TRUE; }
void pad(const char* name, int a, int b) { Jvm::callStaticVoid(kControllers, name, "(II)V", a, b); }
// Takes the axis value as a bit pattern, so a row can choose the exact NaN. The copy into a float
// keeps those bits, where a numeric conversion would not.
void axis(int controller, int ax, uint32_t word) {
    float f;
    std::memcpy(&f, &word, 4);
    Jvm::callStaticVoid(kControllers, "nativeGamepadAxisValueChanged", "(IIF)V", controller, ax,
                        static_cast<double>(f));
}
// Returns its argument as it is; in the table it marks a raw word, as opposed to one made from a
// float by bits().
uint32_t word(uint32_t w) { return w; }

// The calls are stored, not run, while the table is built. The loop runs them after resetting the
// statics, and the name tells which row failed.
struct Case {
    const char* name;
    std::function<void()> calls;
    std::vector<Ev> expected;
};

class ShellInput : public testsupport::JvmTest {
protected:
    void SetUp() override {
        testsupport::JvmTest::SetUp();
        load();
        Jvm::callStaticVoid(kGameTest, "resetStatics", "()V");
    }
};

TEST_F(ShellInput, NativesQueueTheEventsOfEachSequence) {
    // Text events pack up to eight bytes, lowest byte first, into two words, and the last word is
    // the byte count. "abcdefghij" gives 0x64636261, 0x68676665, 8 and then 0x6a69, 0, 2. "a" with
    // U+1F600 is the bytes 61 F0 9F 98 80, hence 0x989FF061, 0x80, 5.
    const std::vector<Case> cases = {
        {"slots are reused lowest first",
         [] {
             // Pointer 7 takes slot 0 and pointer 3 slot 1. The up of 7 still reports slot 0 and
             // then frees it, so pointer 9 gets 0 while 3 keeps 1.
             down(7, 1, 2);
             down(3, 3, 4);
             up(7, 5, 6);
             down(9, 7, 8);
         },
         {touch(19, 0, 1, 2), touch(19, 1, 3, 4), touch(20, 0, 5, 6), touch(19, 0, 7, 8)}},
        {"a sixth finger is silent, and so are its move and up",
         [] {
             // Ids 10 to 14 fill slots 0 to 4. Id 15 finds none free and is not remembered, so the
             // three calls after the loop treat it as an unknown id.
             for (int id = 10; id < 16; ++id) down(id, static_cast<float>(id), 0);
             moves(ints({15}), floats({1}), floats({1}));
             up(15, 0, 0);
             cancels(ints({15}), floats({0}), floats({0}));
         },
         {touch(19, 0, 10, 0), touch(19, 1, 11, 0), touch(19, 2, 12, 0), touch(19, 3, 13, 0), touch(19, 4, 14, 0)}},
        {"a second down of a pointer that is down queues nothing",
         [] {
             down(1, 0, 0);
             // The new coordinates are ignored too: no move is queued, and the pointer does not
             // take a second slot.
             down(1, 9, 9);
         },
         {touch(19, 0, 0, 0)}},
        {"moves and cancels count the shortest array; unknown ids are skipped",
         [] {
             down(1, 0, 0);
             down(2, 0, 0);
             down(3, 0, 0);
             // The lengths are 3, 2 and 3, so two entries are read and pointer 3 gets no event
             // although it is down. The next call has lengths 1, 3 and 2 and reads one.
             moves(ints({1, 2, 3}), floats({10, 20}), floats({11, 21, 31}));
             moves(ints({2}), floats({5, 6, 7}), floats({8, 9}));
             // Id 4 was never down, but its index still counts: id 2 reads index 1, giving (1, 3),
             // and id 1 reads index 2, giving (2, 4). Events follow the order of the array, not of
             // the slots.
             cancels(ints({4, 2, 1}), floats({0, 1, 2}), floats({0, 3, 4}));
         },
         {touch(19, 0, 0, 0), touch(19, 1, 0, 0), touch(19, 2, 0, 0), touch(22, 0, 10, 11), touch(22, 1, 20, 21), touch(22, 1, 5, 8),
          touch(21, 1, 1, 3), touch(21, 0, 2, 4)}},
        {"null and empty arrays queue nothing",
         [] {
             // Makes pointer 1 known, so the silence of the moves below comes from the null arrays
             // and not from an unknown id.
             down(1, 0, 0);
             moves(nullptr, floats({1}), floats({1}));
             moves(ints({1}), nullptr, floats({1}));
             moves(ints({1}), floats({1}), nullptr);
             cancels(ints({}), floats({}), floats({}));
             cancels(nullptr, nullptr, nullptr);
         },
         {touch(19, 0, 0, 0)}},
        {"text in pieces of eight bytes",
         [] { text(u"abcdefghij"); },
         {Ev{25, 0x64636261, 0x68676665, 8}, Ev{25, 0x6a69, 0, 2}}},
        {"text is standard UTF-8: a supplementary character is one 4-byte sequence",
         [] { text(u"a\U0001F600"); },
         {Ev{25, static_cast<int>(0x989FF061u), 0x80, 5}}},
        {"empty and null text queue nothing",
         [] {
             text(u"");
             // Calls the native directly because text() reads through its pointer to find the
             // length and cannot take null.
             Jvm::callStaticVoid(kRenderer, "nativeInsertText", "(Ljava/lang/String;)V", nullptr);
         },
         {}},
        {"back key: one key-down 279 per press, none on release; menu handled, other keys not",
         [] {
             // Being handled and queueing an event are separate: 82 returns true on its press but
             // queues nothing, so of the three handled presses just the two of key 4 appear in the
             // expected list.
             EXPECT_TRUE(keyDown(4));
             EXPECT_FALSE(keyUp(4));
             EXPECT_TRUE(keyDown(82));
             EXPECT_FALSE(keyUp(82));
             EXPECT_FALSE(keyDown(30));
             EXPECT_TRUE(keyDown(4));
         },
         {Ev{5, 279, 0, 0}, Ev{5, 279, 0, 0}}},
        {"delete backward",
         [] { Jvm::callStaticVoid(kRenderer, "nativeDeleteBackward", "()V"); },
         {Ev{26, 0, 0, 0}}},
        {"controller words arrive unchanged, a NaN axis word too",
         [] {
             pad("nativeGamepadButtonDown", 3, 96);
             pad("nativeGamepadButtonUp", 3, 96);
             axis(1, 2, bits(1.5f));
             // This NaN already has its quiet bit set, so its payload can survive the widening to
             // double in axis() and the narrowing back to float.
             axis(1, 0, word(0x7FC01234u));
             axis(-1, 7, bits(-0.25f));
             pad("nativeGamepadConnected", 5, 6);
             pad("nativeGamepadDisconnected", 5, 6);
         },
         {Ev{13, 3, 96, 0}, Ev{14, 3, 96, 0}, Ev{15, 1, 2, bits(1.5f)}, Ev{15, 1, 0, 0x7FC01234u},
          Ev{15, -1, 7, bits(-0.25f)}, Ev{16, 5, 6, 0}, Ev{17, 5, 6, 0}}},
    };
    for (const Case& c : cases) {
        // Without this, pointers left down by one row would keep their slots. The first row ends
        // with 9 in slot 0 and 3 in slot 1, which would leave the sixth-finger row three free
        // slots instead of five.
        Jvm::callStaticVoid(kGameTest, "resetStatics", "()V");
        c.calls();
        EXPECT_EQ(events(), c.expected) << c.name;
    }
}

TEST_F(ShellInput, PauseAndResumeBeforeTheFirstSurfaceDoNothing) {
    Jvm::callStaticVoid(kStandIns, "clearCalls", "()V");
    nativeOnPause();
    nativeOnResume();
    // Ending on a pause gives the check its force: after a resume, "0" would also be the result of
    // natives that did act.
    nativeOnPause();
    EXPECT_EQ(appValue("paused"), "0");
    EXPECT_EQ(standInCalls(), "");
}

TEST_F(ShellInput, ContentTextIsEmpty) {
    const std::string s = Jvm::callStaticString(kRenderer, "nativeGetContentText", "()Ljava/lang/String;");
    EXPECT_EQ(s, "");
}

// Run in a process whose class path lacks the controller class, or whose
// controller class answers getInstance with null: no shared dispatcher, and
// the controller natives of the table above are not needed for that.
TEST_F(ShellInput, NoControllerDispatcherWithoutAJavaInstance) {
    EXPECT_FALSE(Jvm::callStaticBoolean(kGameTest, "hasControllerDispatcher", "()Z"));
    // Touch input does not depend on the dispatcher: the down still reaches the queue.
    down(1, 2, 3);
    EXPECT_EQ(events(), std::vector<Ev>({touch(19, 0, 2, 3)}));
}

// Expects the opposite of the test above, so the two need processes with different class paths or
// scripts.
TEST_F(ShellInput, ControllerDispatcherWithTheJavaClass) {
    EXPECT_TRUE(Jvm::callStaticBoolean(kGameTest, "hasControllerDispatcher", "()Z"));
}

// Run without the motion sensor class: the manager stays inert and hands out
// the director's last sample, zeros before any.
TEST_F(ShellInput, WithoutMotionSensorTheSampleIsTheDirectors) {
    // Created before the call, so the message about the missing class is captured when the lookup
    // fails.
    LogCapture log;
    jdoubleArray a = static_cast<jdoubleArray>(Jvm::callStaticObject(kGameTest, "accelerationData", "()[D"));
    ASSERT_NE(a, nullptr);
    // Starts at ones, so the zeros checked below must have been copied from the Java array.
    double xyz[3] = {1, 1, 1};
    env->GetDoubleArrayRegion(a, 0, 3, xyz);
    EXPECT_EQ(xyz[0], 0.0);
    EXPECT_EQ(xyz[1], 0.0);
    EXPECT_EQ(xyz[2], 0.0);
    EXPECT_TRUE(log.contains("com/utils/MotionSensor not found")) << log.dump();
}

}  // namespace

// The null-instance entry scripts the stand-in before the library's first use.
class NullInstanceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* mode = std::getenv("ORVO_NULL_INSTANCE");
        if (!mode || !*mode) return;
        JNIEnv* env = Jvm::env();
        jstring cls = Jvm::newString(mode);
        Jvm::callStaticVoid(kStandIns, "setNullInstance", "(Ljava/lang/String;Z)V", cls, JNI_TRUE);
        env->DeleteLocalRef(cls);
    }
};
// Registered during static initialisation, before the tests are run. GoogleTest takes ownership
// and deletes the object, so nothing here may delete it.
static ::testing::Environment* const gNullInstance = ::testing::AddGlobalTestEnvironment(new NullInstanceEnvironment);
