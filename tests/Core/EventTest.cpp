#include "Core/Event.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

std::vector<std::string> gCalls;

struct Listener : cWeakPtrBase {
    explicit Listener(std::string n) : name(std::move(n)) {}
    std::string name;
    std::function<void()> onCall;  // extra work done once inside the handler
    void onInt(int v) {
        gCalls.push_back(name + ":" + std::to_string(v));
        if (onCall) {
            auto once = std::move(onCall);  // one shot
            onCall = nullptr;
            once();
        }
    }
    void onVoid() {
        gCalls.push_back(name);
        if (onCall) {
            auto once = std::move(onCall);  // one shot
            onCall = nullptr;
            once();
        }
    }
    void onOther() { gCalls.push_back(name + " other"); }
};

struct Widget : cSmartPtrBase {
    static int deleted;
    ~Widget() override { ++deleted; }
};
int Widget::deleted = 0;

struct WidgetWatcher : cWeakPtrBase {
    int seenCount = -1;
    void onWidget(Widget* w) { seenCount = w ? w->getRefCount() : -1; }
};

int gStaticCalls = 0;
void staticHandler() { ++gStaticCalls; }

class EventTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
};

}  // namespace

TEST_F(EventTest, CountedArgumentIsHeldForTheRaiseAndDeletedAtItsEnd) {
    cEvent<Widget*> e;
    Widget::deleted = 0;
    e.raiseNow(new Widget());  // no handlers, count 0: taken and released
    EXPECT_EQ(Widget::deleted, 1);

    WidgetWatcher watcher;
    e.addHandler(&watcher, &WidgetWatcher::onWidget);
    shared_ptr<Widget> held(new Widget());
    e.raiseNow(held.get());
    EXPECT_EQ(watcher.seenCount, 2);  // the raise's own reference
    EXPECT_EQ(held->getRefCount(), 1);
    e.raiseNow(nullptr);
    EXPECT_EQ(watcher.seenCount, -1);
    EXPECT_EQ(Widget::deleted, 1);
}

TEST_F(EventTest, DeadHandlersAreErasedAndTheOthersStillCalledInOrder) {
    cEvent<int> e;
    Listener a("a"), d("d");
    auto b = std::make_unique<Listener>("b");
    auto c = std::make_unique<Listener>("c");
    e.addHandler(&a, &Listener::onInt);
    e.addHandler(b.get(), &Listener::onInt);
    e.addHandler(c.get(), &Listener::onInt);
    e.addHandler(&d, &Listener::onInt);
    e.addHandler(fastdelegate::MakeDelegate(&a, &Listener::onInt), nullptr);  // no target: never called
    b.reset();
    c.reset();  // two dead in a row
    e.raiseNow(1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:1", "d:1"}));
    EXPECT_EQ(e.getHandlerCount(), 2u);
    e.raiseNow(2);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:1", "d:1", "a:2", "d:2"}));
}

TEST_F(EventTest, NonManagedAndStaticHandlersLiveUntilRemoved) {
    cEvent<int> e;
    Listener a("a");
    e.addNonManagedHandler(fastdelegate::MakeDelegate(&a, &Listener::onInt));
    e.raiseNow(1);
    e.raiseNow(2);
    e.removeHandler(&a, &Listener::onInt);
    e.raiseNow(3);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:1", "a:2"}));

    cEvent<void> v;
    gStaticCalls = 0;
    v.addHandler(&staticHandler);
    v.addHandler(static_cast<void (*)()>(nullptr));
    EXPECT_EQ(v.getHandlerCount(), 1u);
    v.raiseNow();
    v.raiseNow();
    EXPECT_EQ(gStaticCalls, 2);
}

TEST_F(EventTest, RemoveHandlerRemovesOnlyTheFirstMatch) {
    cEvent<void> e;
    Listener a("a"), b("b");
    e.addHandler(&a, &Listener::onVoid);
    e.addHandler(&b, &Listener::onVoid);
    e.addHandler(&a, &Listener::onVoid);
    e.removeHandler(&a, &Listener::onVoid);
    e.raiseNow();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b", "a"}));
    e.removeHandler(&b, &Listener::onOther);  // another member function: no match
    EXPECT_EQ(e.getHandlerCount(), 2u);
}

TEST_F(EventTest, HandlerAppendedDuringARaiseIsCalledInThatRaise) {
    cEvent<void> e;
    Listener a("a"), b("b");
    a.onCall = [&] { e.addHandler(&b, &Listener::onVoid); };
    e.addHandler(&a, &Listener::onVoid);
    e.raiseNow();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a", "b"}));
}

// Removing handlers from inside a handler never makes the raise skip a live one.
TEST_F(EventTest, RemovalDuringARaiseSkipsNoLiveHandler) {
    struct Case {
        const char* what;
        int remover;                     // index of the handler that removes
        std::vector<int> removed;        // indexes it removes, in order
        std::vector<std::string> calls;  // expected calls of the first raise
    };
    const std::vector<Case> cases = {
        {"itself", 1, {1}, {"h0", "h1", "h2", "h3"}},
        {"itself at the front", 0, {0}, {"h0", "h1", "h2", "h3"}},
        {"an earlier one", 2, {0}, {"h0", "h1", "h2", "h3"}},
        {"itself and the one before", 2, {2, 1}, {"h0", "h1", "h2", "h3"}},
        {"a later one", 1, {2}, {"h0", "h1", "h3"}},
        {"every other", 3, {0, 1, 2, 3}, {"h0", "h1", "h2", "h3"}},
    };
    for (const Case& c : cases) {
        gCalls.clear();
        cEvent<void> e;
        std::vector<std::unique_ptr<Listener>> hs;
        for (int i = 0; i < 4; ++i) hs.push_back(std::make_unique<Listener>("h" + std::to_string(i)));
        for (auto& h : hs) e.addHandler(h.get(), &Listener::onVoid);
        hs[c.remover]->onCall = [&] {
            for (int k : c.removed) e.removeHandler(hs[k].get(), &Listener::onVoid);
        };
        e.raiseNow();
        EXPECT_EQ(gCalls, c.calls) << c.what;
        EXPECT_EQ(e.getHandlerCount(), 4u - c.removed.size()) << c.what;
    }
}

TEST_F(EventTest, NestedRaiseErasingDeadHandlersKeepsTheOuterRaiseInStep) {
    cEvent<int> e;
    Listener a("a"), c("c"), d("d");
    auto dead = std::make_unique<Listener>("dead");
    e.addHandler(dead.get(), &Listener::onInt);
    e.addHandler(&a, &Listener::onInt);
    e.addHandler(&c, &Listener::onInt);
    e.addHandler(&d, &Listener::onInt);
    dead.reset();
    // The outer raise erases "dead"; then "c" raises again, which changes nothing
    // before it; the outer raise must still reach "d" exactly once.
    c.onCall = [&] { e.raiseNow(2); };
    e.raiseNow(1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:1", "c:1", "a:2", "c:2", "d:2", "d:1"}));

    // A target dies during the outer raise; the inner raise erases it from
    // before the outer raise's position.
    gCalls.clear();
    cEvent<int> f;
    Listener x("x"), z("z");
    auto y = std::make_unique<Listener>("y");
    f.addHandler(&x, &Listener::onInt);
    f.addHandler(y.get(), &Listener::onInt);
    f.addHandler(&z, &Listener::onInt);
    Listener w("w");
    f.addHandler(&w, &Listener::onInt);
    z.onCall = [&] {
        y.reset();
        f.raiseNow(2);
    };
    f.raiseNow(1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"x:1", "y:1", "z:1", "x:2", "z:2", "w:2", "w:1"}));
    EXPECT_EQ(f.getHandlerCount(), 3u);
}

TEST_F(EventTest, CopyingAnEventCopiesItsHandlers) {
    cEvent<int> e;
    Listener a("a");
    e.addHandler(&a, &Listener::onInt);
    cEvent<int> copy = e;
    copy.raiseNow(5);
    e.raiseNow(6);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:5", "a:6"}));
}

// A delegate with an object but no member function has nothing to call: the
// raise passes over it (it stays listed, its owner lives) and calls the rest.
TEST_F(EventTest, HandlerWithoutFunctionIsPassedOver) {
    cEvent<int> e;
    Listener a("a"), b("b");
    e.addHandler(cEvent<int>::Handler(&a, static_cast<void (Listener::*)(int)>(nullptr)), &a);
    e.addHandler(&b, &Listener::onInt);
    e.raiseNow(3);
    e.raiseNow(4);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b:3", "b:4"}));
    EXPECT_EQ(e.getHandlerCount(), 2u);
}
