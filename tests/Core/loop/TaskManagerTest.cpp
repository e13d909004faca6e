#include "Core/loop/TaskManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Orvo;
using fastdelegate::FastDelegate0;
using fastdelegate::MakeDelegate;

namespace {

// A body that records its name (under a lock: bodies may run on any thread).
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> order;
    struct Body {
        Recorder* owner;
        std::string name;
        void run() {
            std::lock_guard<std::mutex> lock(owner->mutex);
            owner->order.push_back(name);
        }
    };
    std::vector<std::unique_ptr<Body>> bodies;
    FastDelegate0<void> make(const std::string& name) {
        bodies.push_back(std::make_unique<Body>(Body{this, name}));
        return MakeDelegate(bodies.back().get(), &Body::run);
    }
};

}  // namespace

TEST(TaskManager, WorkerCountIsOnlineProcessorsLessOne) {
    const int expected = std::max(0, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    cTaskManager tm(-1);
    EXPECT_EQ(tm.getWorkerCount(), expected);
    EXPECT_EQ(cTaskManager::getSingleton(), &tm);
    cTaskManager none(0);
    EXPECT_EQ(none.getWorkerCount(), 0);
}

TEST(TaskManager, WithoutWorkersWaitRunsEligibleTasksByPriorityThenSlot) {
    cTaskManager tm(0);
    Recorder r;
    const unsigned g = tm.beginAdd(FastDelegate0<void>(), 0, 0);
    const unsigned a = tm.add(r.make("a"), g, 0);  // priority 0, slot 1
    const unsigned b = tm.add(r.make("b"), g, a);  // after a: priority -1
    tm.add(r.make("c"), g, 0);                     // priority 0, slot 3
    tm.add(r.make("d"), g, b);                     // after b: priority -2
    tm.add(r.make("e"), g, 0);                     // priority 0, slot 5
    EXPECT_TRUE(r.order.empty());                  // nothing runs before somebody waits
    tm.finishAdd(g);
    tm.wait(g);
    // Equal priorities go by slot; once a has closed, b is eligible but c and e
    // (priority 0) still come first.
    EXPECT_EQ(r.order, (std::vector<std::string>{"a", "c", "e", "b", "d"}));
    EXPECT_FALSE(tm.isOpen(g));
}

TEST(TaskManager, GroupsAndPredecessors) {
    cTaskManager tm(0);
    Recorder r;

    // A bodiless group closes once its adding phase and its children have closed.
    const unsigned group = tm.beginAdd(FastDelegate0<void>(), 0, 0);
    const unsigned child = tm.add(r.make("child"), group, 0);
    tm.finishAdd(group);
    EXPECT_TRUE(tm.isOpen(group));
    tm.wait(child);
    EXPECT_FALSE(tm.isOpen(group));
    EXPECT_FALSE(tm.isOpen(tm.add(FastDelegate0<void>(), 0, 0)));  // empty and childless: closed at once

    // A bodiless task after an open one gets a do-nothing body: it and its
    // children wait for the predecessor.
    r.order.clear();
    const unsigned early = tm.beginAdd(r.make("early"), 0, 0);
    const unsigned late = tm.add(FastDelegate0<void>(), 0, early);
    const unsigned lateChild = tm.add(r.make("late child"), late, 0);
    EXPECT_TRUE(tm.isOpen(late));
    EXPECT_TRUE(tm.needToCloseBefore(early, late));  // the awaited task's predecessor
    EXPECT_TRUE(tm.needToCloseBefore(lateChild, late));
    EXPECT_FALSE(tm.needToCloseBefore(late, lateChild));
    EXPECT_TRUE(tm.needToCloseBefore(lateChild, 0));
    tm.finishAdd(early);
    tm.wait(late);  // runs the early task, then the late group's body and child
    EXPECT_EQ(r.order, (std::vector<std::string>{"early", "late child"}));
    EXPECT_FALSE(tm.isOpen(early));
    EXPECT_FALSE(tm.isOpen(late));

    tm.wait(0);  // returns at once
}

// The late group's children start only once the early task has closed, even
// when a thread is free to run them.
TEST(TaskManager, LateChildrenWaitForThePredecessorToClose) {
    cTaskManager tm(1);
    struct Bodies {
        cTaskManager* tm;
        unsigned early = 0;
        std::mutex m;
        std::condition_variable cv;
        bool released = false;
        std::atomic<int> lateRuns{0};
        std::atomic<int> lateRanTooSoon{0};
        void earlyBody() {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [this] { return released; });
        }
        void lateBody() {
            ++lateRuns;
            if (tm->isOpen(early)) ++lateRanTooSoon;
        }
    } b;
    b.tm = &tm;
    b.early = tm.beginAdd(MakeDelegate(&b, &Bodies::earlyBody), 0, 0);
    const unsigned late = tm.add(FastDelegate0<void>(), 0, b.early);
    for (int i = 0; i < 3; ++i) tm.add(MakeDelegate(&b, &Bodies::lateBody), late, 0);
    tm.finishAdd(b.early);
    std::thread releaser([&b] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::lock_guard<std::mutex> lock(b.m);
        b.released = true;
        b.cv.notify_all();
    });
    tm.wait(late);
    releaser.join();
    EXPECT_EQ(b.lateRuns.load(), 3);
    EXPECT_EQ(b.lateRanTooSoon.load(), 0);
}

TEST(TaskManager, StaleHandlesAndMisuseChangeNothing) {
    cTaskManager tm(0);
    testsupport::LogCapture log;

    const unsigned first = tm.add(FastDelegate0<void>(), 0, 0);        // closed, slot freed
    const unsigned second = tm.beginAdd(FastDelegate0<void>(), 0, 0);  // same slot, next generation
    EXPECT_EQ(first & 0xFFFF, second & 0xFFFF);
    EXPECT_NE(first, second);
    EXPECT_FALSE(tm.isOpen(first));
    tm.finishAdd(first);
    EXPECT_EQ(log.count("Already processed??"), 1u);
    EXPECT_TRUE(tm.isOpen(second));

    tm.finishAdd(second);
    tm.finishAdd(second);  // its count is already 0
    EXPECT_EQ(log.count("work_item_count is too small"), 1u);

    tm.finishAdd(0x7FFF1234);  // a slot that never existed
    EXPECT_EQ(log.count("Already processed??"), 2u);

    // A child of a closed parent is added without it instead of closing it twice.
    Recorder r;
    const unsigned orphan = tm.add(r.make("orphan"), second, 0);
    EXPECT_EQ(log.count("Already processed??"), 3u);
    const unsigned other = tm.beginAdd(FastDelegate0<void>(), 0, 0);
    tm.wait(orphan);
    EXPECT_EQ(r.order, std::vector<std::string>{"orphan"});
    EXPECT_TRUE(tm.isOpen(other));
    tm.finishAdd(other);
    EXPECT_FALSE(tm.isOpen(other));
}

TEST(TaskManager, MoreThan65535OpenTasksAreRefused) {
    cTaskManager tm(0);
    std::vector<unsigned> handles;
    handles.reserve(cTaskManager::kMaxSlots);
    for (unsigned i = 0; i < cTaskManager::kMaxSlots; ++i) handles.push_back(tm.beginAdd(FastDelegate0<void>(), 0, 0));
    EXPECT_EQ(std::count(handles.begin(), handles.end(), 0u), 0);
    EXPECT_EQ(handles.back() & 0xFFFF, 0xFFFFu);
    {
        testsupport::LogCapture log;
        Recorder r;
        EXPECT_EQ(tm.add(r.make("refused"), 0, 0), 0u);
        EXPECT_EQ(log.count("tasks are open, no room for another"), 1u);
        EXPECT_EQ(log.count("Already processed??"), 0u);
        tm.wait(0);
        EXPECT_TRUE(r.order.empty());
    }
    for (unsigned h : handles) tm.finishAdd(h);
    EXPECT_NE(tm.add(FastDelegate0<void>(), 0, 0), 0u);  // room again
}

TEST(TaskManager, ThreadNumbers) {
    cTaskManager tm(0);
    EXPECT_EQ(tm.getThreadID(), 0);
    // Both threads live at once: a finished thread's identifier may be given to a new one.
    int a1 = -1, a2 = -1, b = -1;
    std::mutex m;
    std::condition_variable cv;
    bool bAsked = false;
    std::thread ta([&] {
        const int id = tm.getThreadID();
        std::unique_lock<std::mutex> lock(m);
        a1 = id;
        cv.notify_all();
        cv.wait(lock, [&] { return bAsked; });
        a2 = tm.getThreadID();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return a1 != -1; });
    }
    std::thread tb([&] {
        const int id = tm.getThreadID();
        std::lock_guard<std::mutex> lock(m);
        b = id;
        bAsked = true;
        cv.notify_all();
    });
    tb.join();
    ta.join();
    EXPECT_GT(a1, 0);
    EXPECT_EQ(a1, a2);  // a thread keeps its number
    EXPECT_EQ(b, a1 + 1);

    // Another thread becomes the main thread; the former one gets a new number.
    int becameMain = -1;
    std::thread tc([&] {
        tm.setCurrentThreadAsMainThread();
        becameMain = tm.getThreadID();
    });
    tc.join();
    EXPECT_EQ(becameMain, 0);
    EXPECT_EQ(tm.getThreadID(), b + 1);
    tm.setCurrentThreadAsMainThread();
    EXPECT_EQ(tm.getThreadID(), 0);
}

// Idle workers are woken only for work they can take: a task freed by its
// predecessor's close, or added by a body, must still reach them while no
// thread waits in wait().
// The frame's pattern: an early group and a late group after it, closed and awaited in one call.
TEST(TaskManager, FinishAddAndWaitRunsEarlyThenLateWork) {
    for (int workers : {0, 1, 3}) {
        cTaskManager tm(workers);
        struct Bodies {
            cTaskManager* tm = nullptr;
            unsigned early = 0;
            std::atomic<int> earlyRuns{0}, lateRuns{0}, lateRanTooSoon{0};
            void earlyBody() { ++earlyRuns; }
            void lateBody() {
                if (tm->isOpen(early) || earlyRuns.load() != 4) ++lateRanTooSoon;
                ++lateRuns;
            }
        } b;
        b.tm = &tm;
        for (int round = 0; round < 50; ++round) {
            b.earlyRuns = 0;
            b.lateRuns = 0;
            b.early = tm.beginAdd(FastDelegate0<void>(), 0, 0);
            const unsigned late = tm.add(FastDelegate0<void>(), 0, b.early);
            for (int i = 0; i < 4; ++i) tm.add(MakeDelegate(&b, &Bodies::earlyBody), b.early, 0);
            for (int i = 0; i < 1 + round % 3; ++i) tm.add(MakeDelegate(&b, &Bodies::lateBody), late, 0);
            tm.finishAddAndWait(b.early, late);
            EXPECT_FALSE(tm.isOpen(b.early)) << workers;
            EXPECT_FALSE(tm.isOpen(late)) << workers;
            EXPECT_EQ(b.earlyRuns.load(), 4) << workers;
            EXPECT_EQ(b.lateRuns.load(), 1 + round % 3) << workers;
        }
        EXPECT_EQ(b.lateRanTooSoon.load(), 0) << workers;
    }
}

TEST(TaskManager, WorkersTakeTasksThatBecomeRunnableWhileNobodyWaits) {
    struct sCounter {
        std::mutex mutex;
        std::condition_variable changed;
        int runs = 0;
        cTaskManager* tm = nullptr;
        void run() {
            std::lock_guard<std::mutex> lock(mutex);
            ++runs;
            changed.notify_all();
        }
        void addTwo() {  // a body that adds work of its own
            tm->add(MakeDelegate(this, &sCounter::run), 0, 0);
            tm->add(MakeDelegate(this, &sCounter::run), 0, 0);
            run();
        }
        bool reaches(int n) {
            std::unique_lock<std::mutex> lock(mutex);
            return changed.wait_for(lock, std::chrono::seconds(30), [&] { return runs >= n; });
        }
    };
    const struct {
        const char* what;
        int blocked;     // tasks added after an open group, freed when it closes
        int spawning;    // tasks whose body adds two more
        int expected;
    } cases[] = {
        {"one task freed by its predecessor", 1, 0, 1},
        {"more tasks freed at once than workers", 5, 0, 5},
        {"tasks added from inside bodies", 0, 2, 6},
        {"both", 3, 1, 6},
    };
    for (const auto& c : cases) {
        cTaskManager tm(2);
        sCounter counter;
        counter.tm = &tm;
        const unsigned group = tm.beginAdd(FastDelegate0<void>(), 0, 0);
        std::vector<unsigned> handles;
        for (int i = 0; i < c.blocked; ++i) handles.push_back(tm.add(MakeDelegate(&counter, &sCounter::run), 0, group));
        tm.finishAdd(group);
        for (int i = 0; i < c.spawning; ++i) tm.add(MakeDelegate(&counter, &sCounter::addTwo), 0, 0);
        EXPECT_TRUE(counter.reaches(c.expected)) << c.what;
        for (unsigned h : handles) tm.wait(h);
        EXPECT_EQ(counter.runs, c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Stress: random trees with predecessors, some children added from inside
// bodies, submitted in batches from several threads and awaited by them.

namespace {

struct StressNode {
    cTaskManager* tm = nullptr;
    std::atomic<int>* violations = nullptr;
    bool hasBody = true;
    StressNode* parent = nullptr;
    StressNode* after = nullptr;
    std::vector<StressNode*> children;         // added with the tree
    std::vector<StressNode*> dynamicChildren;  // added by this node's body
    std::vector<StressNode*> mustBeDone;       // whose bodies end before this one starts
    std::atomic<unsigned> handle{0};
    std::atomic<int> runs{0};
    std::atomic<bool> done{false};

    void run() {
        runs.fetch_add(1);
        for (StressNode* n : mustBeDone) {
            if (n->hasBody && !n->done.load()) violations->fetch_add(1);
        }
        if (!dynamicChildren.empty()) {
            unsigned self;
            while ((self = handle.load()) == 0) std::this_thread::yield();  // the adder stores it just after beginAdd
            for (StressNode* c : dynamicChildren) {
                c->handle.store(tm->add(MakeDelegate(c, &StressNode::run), self, 0));
            }
        }
        done.store(true);
    }
    void collectSubtree(std::vector<StressNode*>& out) {
        out.push_back(this);
        for (StressNode* c : children) c->collectSubtree(out);
        for (StressNode* c : dynamicChildren) c->collectSubtree(out);
    }
};

struct StressBatch {
    std::vector<std::unique_ptr<StressNode>> nodes;
    std::vector<StressNode*> roots;
};

StressNode* newNode(StressBatch& b, cTaskManager* tm, std::atomic<int>* violations) {
    b.nodes.push_back(std::make_unique<StressNode>());
    StressNode* n = b.nodes.back().get();
    n->tm = tm;
    n->violations = violations;
    return n;
}

// Predecessors point only into earlier trees, so the dependencies form no cycle.
StressBatch makeBatch(std::mt19937& rng, cTaskManager* tm, std::atomic<int>* violations, int trees) {
    StressBatch b;
    std::vector<StressNode*> earlier;  // nodes of the trees made so far
    for (int t = 0; t < trees; ++t) {
        std::vector<StressNode*> tree;
        StressNode* root = newNode(b, tm, violations);
        root->hasBody = rng() % 4 != 0;
        tree.push_back(root);
        const int size = 1 + static_cast<int>(rng() % 10);
        for (int i = 1; i < size; ++i) {
            StressNode* n = newNode(b, tm, violations);
            n->hasBody = rng() % 5 != 0;
            n->parent = tree[rng() % tree.size()];
            n->parent->children.push_back(n);
            tree.push_back(n);
        }
        for (StressNode* n : tree) {
            if (!earlier.empty() && rng() % 3 == 0) n->after = earlier[rng() % earlier.size()];
            if (n->hasBody && rng() % 4 == 0) {
                for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
                    StressNode* c = newNode(b, tm, violations);
                    c->parent = n;
                    n->dynamicChildren.push_back(c);
                }
            }
        }
        earlier.insert(earlier.end(), tree.begin(), tree.end());
        b.roots.push_back(root);
    }
    // What each body must find finished: the subtree of its own predecessor and
    // of every ancestor's predecessor.
    for (auto& up : b.nodes) {
        for (StressNode* a = up.get(); a; a = a->parent) {
            if (a->after) a->after->collectSubtree(up->mustBeDone);
        }
    }
    return b;
}

void addTree(cTaskManager& tm, StressNode* n, unsigned parentHandle, std::vector<StressNode*>& adding) {
    const FastDelegate0<void> body = n->hasBody ? MakeDelegate(n, &StressNode::run) : FastDelegate0<void>();
    n->handle.store(tm.beginAdd(body, parentHandle, n->after ? n->after->handle.load() : 0));
    adding.push_back(n);
    for (StressNode* c : n->children) addTree(tm, c, n->handle.load(), adding);
}

// Builds and runs `batches` batches on the calling thread; returns the number of failures.
int runBatches(cTaskManager& tm, unsigned seed, int batches, int trees) {
    std::mt19937 rng(seed);
    std::atomic<int> violations{0};
    int failures = 0;
    for (int i = 0; i < batches; ++i) {
        StressBatch b = makeBatch(rng, &tm, &violations, trees);
        for (StressNode* root : b.roots) {
            std::vector<StressNode*> adding;
            addTree(tm, root, 0, adding);
            std::shuffle(adding.begin(), adding.end(), rng);
            for (StressNode* n : adding) tm.finishAdd(n->handle.load());
        }
        // In creation order: a tree's predecessors lie in earlier trees.
        for (StressNode* root : b.roots) tm.wait(root->handle.load());
        for (auto& n : b.nodes) {
            if (n->runs.load() != (n->hasBody ? 1 : 0)) ++failures;
        }
        for (StressNode* root : b.roots) {
            if (tm.isOpen(root->handle.load())) ++failures;
        }
    }
    return failures + violations.load();
}

}  // namespace

TEST(TaskManagerStress, RandomTreesOnWorkersFromSeveralThreads) {
    testsupport::LogCapture log;
    cTaskManager tm(-1);
    std::atomic<int> failures{0};
    std::vector<std::thread> submitters;
    for (unsigned s = 1; s <= 2; ++s) {
        submitters.emplace_back([&tm, &failures, s] { failures.fetch_add(runBatches(tm, 1000 + s, 8, 120)); });
    }
    failures.fetch_add(runBatches(tm, 7, 8, 120));
    for (std::thread& t : submitters) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(log.count("Already processed??"), 0u) << log.dump();
    EXPECT_EQ(log.count("work_item_count"), 0u);
}

TEST(TaskManagerStress, RandomTreesWithoutWorkers) {
    testsupport::LogCapture log;
    cTaskManager tm(0);
    EXPECT_EQ(runBatches(tm, 42, 4, 150), 0);
    EXPECT_EQ(log.count("Already processed??"), 0u) << log.dump();
}
