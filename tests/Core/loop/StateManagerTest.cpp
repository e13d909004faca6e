/*
 * Tests StateManager by queueing change, push and pop commands and comparing the notifications
 * that the states receive. Commands take effect only inside update, which advances the time, runs
 * the commands that are due in queue order and then updates the stacked states from the top down.
 * RecState writes each notification to the shared gLog, and take empties it between steps. The
 * first registered state is on the stack at once but is entered only in the first update, so many
 * tests run one update and discard its lines before they begin.
 */
#include "Core/loop/StateManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

std::vector<std::string> gLog;

// Each line holds the state's name, the notification and its arguments: "b.enter(a,x)" means that
// b was entered after a with the parameter x.
struct RecState : IBaseState {
    explicit RecState(std::string n) : name(std::move(n)) {}
    std::string name;
    std::function<void()> onEnterHook;  // run once, inside onEnter
    void onEnter(const char* previous, const char* parameter) override {
        gLog.push_back(name + ".enter(" + previous + "," + parameter + ")");
        if (onEnterHook) {
            auto once = std::move(onEnterHook);
            onEnterHook = nullptr;
            once();
        }
    }
    void update(float) override { gLog.push_back(name + ".update"); }
    void onExit(const char* next) override { gLog.push_back(name + ".exit(" + next + ")"); }
    void onOverride(const char* pushed) override { gLog.push_back(name + ".override(" + pushed + ")"); }
    void onResume(const char* n) override { gLog.push_back(name + ".resume(" + n + ")"); }
};

class StateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        // Must come before the registrations, which are refused until init has been called.
        sm.init();
        // The order matters: a is registered first and so becomes the starting state of each
        // fixture test.
        for (RecState* s : {&a, &b, &c}) ASSERT_TRUE(sm.registerState(s->name.c_str(), s));
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(gLog);
        return out;
    }
    // Declared before sm and therefore destroyed after it. The manager keeps plain pointers and
    // still calls onExit on the stacked states when it ends.
    RecState a{"a"}, b{"b"}, c{"c"};
    StateManager sm;
};

using Log = std::vector<std::string>;

}  // namespace

TEST(StateManagerSetup, RegistrationNeedsInitAndUniqueNames) {
    RecState s("s");  // outlives the manager, which ends it
    StateManager sm;
    EXPECT_FALSE(sm.registerState("s", &s));
    sm.update(0.1f);  // nothing registered: nothing happens
    sm.init();
    EXPECT_TRUE(sm.registerState("s", &s));
    EXPECT_FALSE(sm.registerState("s", &s));
    // Only the name has to be unique. The same object may be registered under a second name.
    EXPECT_TRUE(sm.registerState("B", &s));
    EXPECT_EQ(sm.getNumberOfRegisteredStates(), 2);
    EXPECT_EQ(sm.getRegisteredStateName(0), "B");  // byte order: upper case first
    EXPECT_EQ(sm.getRegisteredStateName(1), "s");
    // An index past the last registered name gives an empty string.
    EXPECT_EQ(sm.getRegisteredStateName(2), "");
    EXPECT_STREQ(sm.getState(), "s");  // the first registered is on the stack at once
    EXPECT_EQ(sm.getStateClass("B"), &s);
    EXPECT_EQ(sm.getStateClass("none"), nullptr);
}

TEST_F(StateManagerTest, FirstStateIsEnteredBeforeTheCommandsOfTheFirstUpdate) {
    sm.changeState("b", "p", 0.0f, false);
    sm.update(0.1f);
    // The change was queued before the first update, yet a is still entered first. Its exit is
    // thus always paired with an entry.
    EXPECT_EQ(take(), (Log{"a.enter(invalid state,)", "a.exit(b)", "b.enter(a,p)", "b.update"}));
    sm.update(0.1f);
    EXPECT_EQ(take(), Log{"b.update"});
}

TEST_F(StateManagerTest, PushPopAndTheirNotifications) {
    sm.update(0.0f);
    take();
    sm.pushState("b", "x", 0.0f, false);
    sm.pushState("c", "", 0.0f, false);
    sm.update(0.1f);
    // Both pushes run in one update, each completing its override and enter before the next
    // begins. Afterwards all three states are updated, not just the top one.
    EXPECT_EQ(take(), (Log{"a.override(b)", "b.enter(a,x)", "b.override(c)", "c.enter(b,)", "c.update", "b.update",
                           "a.update"}));
    EXPECT_EQ(sm.getStateStackSize(), 3);
    EXPECT_EQ(sm.getCurrentStateClass(), &c);

    sm.pushState("c", "", 0.0f, false);  // the top already: dropped without notifications
    sm.changeState("c", "", 0.0f, false);
    sm.update(0.1f);
    EXPECT_EQ(take(), (Log{"c.update", "b.update", "a.update"}));

    sm.popAllStates(0.0f, false);
    sm.update(0.1f);
    // Three states take two pops, because the bottom state stays. Each pop tells the leaving state
    // which one comes next, and the resumed state which one has left.
    EXPECT_EQ(take(), (Log{"c.exit(b)", "b.resume(c)", "b.exit(a)", "a.resume(b)", "a.update"}));
    EXPECT_STREQ(sm.getState(), "a");
}

TEST_F(StateManagerTest, SeveralPopsOnTwoStatesPopOnce) {
    sm.pushState("b", "", 0.0f, false);
    sm.update(0.0f);
    take();
    // Asks for 3 pops, but with two states on the stack only b can go. The delay of 0.5 is not
    // reached after the first 0.25.
    sm.popState(3, 0.5f, false);
    sm.update(0.25f);
    EXPECT_EQ(take(), (Log{"b.update", "a.update"}));
    EXPECT_TRUE(sm.isStateChangePending());
    sm.update(0.25f);
    // The time is now exactly 0.25 + 0.25 = 0.5. A command is due when its time is reached, not
    // only once it has been passed.
    EXPECT_EQ(take(), (Log{"b.exit(a)", "a.resume(b)", "a.update"}));
    EXPECT_FALSE(sm.isStateChangePending());
    EXPECT_EQ(sm.getStateStackSize(), 1);
}

TEST_F(StateManagerTest, CommandsRunInQueueOrderAndClearQueueDropsThem) {
    sm.update(0.0f);
    take();
    sm.changeState("b", "", 2.0f, false);
    sm.pushState("c", "", 0.0f, false);  // due, but behind the change
    sm.update(1.0f);
    EXPECT_EQ(take(), Log{"a.update"});
    sm.update(1.0f);
    // At 2.0 the change becomes due, and the push behind it runs in the same update, so c is put
    // on top of b and not on a.
    EXPECT_EQ(take(), (Log{"a.exit(b)", "b.enter(a,)", "b.override(c)", "c.enter(b,)", "c.update", "b.update"}));

    sm.changeState("a", "", 5.0f, false);
    sm.popState(1, 0.0f, true);  // drops the change that was not yet due
    sm.update(0.1f);
    EXPECT_EQ(take(), (Log{"c.exit(b)", "b.resume(c)", "b.update"}));
    // Goes well past the 5.0 delay of the dropped change to show that it is really gone and not
    // just late.
    sm.update(10.0f);
    EXPECT_EQ(take(), Log{"b.update"});
}

TEST_F(StateManagerTest, CommandsQueuedByNotificationsRunInTheSameUpdate) {
    sm.update(0.0f);
    take();
    // b's entry queues a change with a cleared queue: that change must survive
    // the removal of the command that is running.
    b.onEnterHook = [this] { sm.changeState("c", "from b", 0.0f, true); };
    sm.pushState("b", "", 0.0f, false);
    sm.popState(1, 0.0f, false);  // dropped by the clear
    sm.update(0.1f);
    // The change replaces only the top state: b gives way to c, while a stays below and is neither
    // resumed nor exited.
    EXPECT_EQ(take(), (Log{"a.override(b)", "b.enter(a,)", "b.exit(c)", "c.enter(b,from b)", "c.update", "a.update"}));
}

TEST_F(StateManagerTest, OutOfRangeTimeIsReportedAndUsed) {
    testsupport::LogCapture log;
    sm.update(1.0f);
    // Reported, but still added to the time: 1.0 - 1.0 = 0. The update before it, with 1.0, was
    // within the range and gave no report.
    sm.update(-1.0f);  // time back to 0
    EXPECT_EQ(log.count("Invalid delta time. Possibly uninitialized variable"), 1u);
    sm.update(100.0f);
    EXPECT_EQ(log.count("Invalid delta time. Possibly uninitialized variable"), 2u);
    sm.update(-100.0f);  // time back to 0 again
    take();
    // After the jumps in time the delay still counts from the current time: nothing happens at
    // 0.25, and the change runs at 0.5.
    sm.changeState("b", "", 0.5f, false);
    sm.update(0.25f);
    EXPECT_EQ(take(), Log{"a.update"});
    sm.update(0.25f);
    EXPECT_EQ(take(), (Log{"a.exit(b)", "b.enter(a,)", "b.update"}));
}

TEST_F(StateManagerTest, UnregisteredNamesStayOnTheStackAndAreNeverCalled) {
    testsupport::LogCapture log;
    sm.update(0.0f);
    take();
    sm.changeState("ghost", "", 0.0f, false);
    sm.update(0.1f);
    EXPECT_EQ(log.count("Invalid state name : ghost"), 1u);
    // The change goes ahead although the name is unknown: a is exited, and "ghost" takes its place
    // on the stack with no object behind it.
    EXPECT_EQ(take(), Log{"a.exit(ghost)"});
    EXPECT_STREQ(sm.getState(), "ghost");
    EXPECT_EQ(sm.getCurrentStateClass(), nullptr);

    sm.pushState("b", "", 0.0f, false);  // no override on the missing state
    sm.update(0.1f);
    EXPECT_EQ(take(), (Log{"b.enter(ghost,)", "b.update"}));
    sm.pushState("phantom", "", 0.0f, false);
    sm.update(0.1f);
    EXPECT_EQ(log.count("Invalid state name : phantom"), 1u);
    EXPECT_EQ(take(), (Log{"b.override(phantom)", "b.update"}));
    sm.popState(2, 0.0f, false);  // phantom exits unseen; b resumes, exits; ghost resumes unseen
    sm.update(0.1f);
    EXPECT_EQ(take(), (Log{"b.resume(phantom)", "b.exit(ghost)"}));
    EXPECT_EQ(sm.getStateStackSize(), 1);
    sm.changeState("c", "", 0.0f, false);
    sm.update(0.1f);
    // The name of a missing state is still passed on as the previous one, so c learns that it
    // follows "ghost".
    EXPECT_EQ(take(), (Log{"c.enter(ghost,)", "c.update"}));
}

TEST_F(StateManagerTest, LongNamesAreCutTo63Characters) {
    const std::string longName(80, 'x');
    const std::string cutName(63, 'x');
    // A local of the test body is destroyed before the fixture's sm, unlike a, b and c. The test
    // therefore has to call term itself before x goes away.
    RecState x(cutName);
    ASSERT_TRUE(sm.registerState(cutName.c_str(), &x));
    sm.update(0.0f);
    take();
    // The name of 80 characters is cut to 63 and then matches the registered one. The parameter of
    // 70 characters is cut to the same length.
    sm.changeState(longName.c_str(), std::string(70, 'p').c_str(), 0.0f, false);
    sm.update(0.1f);
    EXPECT_EQ(take(), (Log{"a.exit(" + cutName + ")", cutName + ".enter(a," + std::string(63, 'p') + ")",
                           cutName + ".update"}));
    sm.term();  // while x still lives
}

TEST_F(StateManagerTest, TermEndsEveryStackedStateTopFirst) {
    // Queued before the first update, which enters a and then carries out both pushes. The stack
    // is a, b, c when term is called.
    sm.pushState("b", "", 0.0f, false);
    sm.pushState("c", "", 0.0f, false);
    sm.update(0.0f);
    take();
    sm.term();
    EXPECT_EQ(take(), (Log{"c.exit(invalid state)", "b.exit(invalid state)", "a.exit(invalid state)"}));
    // After term the current name is a null pointer, not an empty string, so callers must check it
    // before using it as text.
    EXPECT_EQ(sm.getState(), nullptr);
    EXPECT_EQ(sm.getNumberOfRegisteredStates(), 0);
    EXPECT_FALSE(sm.registerState("a", &a));  // init again first
    sm.term();                                // not initialised: nothing
    EXPECT_TRUE(gLog.empty());
}
