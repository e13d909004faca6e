#include "Core/SmartPtr.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Orvo;

namespace {

struct Counted : cSmartPtrBase {
    static int deleted;
    weak_ptr<Counted>* observer = nullptr;
    Counted* seenInDestructor = reinterpret_cast<Counted*>(1);
    ~Counted() override {
        if (observer) seenInDestructor = observer->get();
        ++deleted;
        lastSeen = seenInDestructor;
    }
    static Counted* lastSeen;
};
int Counted::deleted = 0;
Counted* Counted::lastSeen = nullptr;

struct Pooled : cSmartPtrBase {
    bool parked = false;
    void deleteThis() override { parked = true; }  // deletion deferred to its owner
};

struct Plain : cWeakPtrBase {};

}  // namespace

TEST(WeakPtr, RecordIsCreatedLazilyAndOutlivesTheObject) {
    weak_ptr<Plain> w;
    {
        Plain p;
        EXPECT_FALSE(p.hasWeakRef());
        w = &p;
        ASSERT_TRUE(p.hasWeakRef());
        EXPECT_EQ(w.get(), &p);
        EXPECT_EQ(w.getRef()->count, 2);  // the object's hold and the weak pointer's
        weak_ptr<Plain> copy(w);
        EXPECT_EQ(w.getRef()->count, 3);
    }
    EXPECT_EQ(w.get(), nullptr);
    EXPECT_EQ(w.getRef()->count, 1);  // only this weak pointer; freed when it goes (ASan checks)
}

TEST(WeakPtr, ToObjectWithCountZeroYieldsIt) {
    Counted* c = new Counted();
    weak_ptr<Counted> w(c);
    EXPECT_EQ(w.get(), c);
    weak_ptr_ref* record = w.getRef();
    delete c;  // count 0: no message
    EXPECT_EQ(record->alive, 0);
    EXPECT_TRUE(w.expired());
}

TEST(WeakPtr, CopyAssignmentTakesTheNewHoldFirst) {
    Plain a;
    weak_ptr<Plain> w1(&a);
    weak_ptr<Plain> w2(&a);
    w1 = w2;
    w1 = w1;
    EXPECT_EQ(w1.get(), &a);
    EXPECT_EQ(w1.getRef()->count, 3);
    w1 = nullptr;
    EXPECT_EQ(w1.get(), nullptr);
    EXPECT_EQ(w2.getRef()->count, 2);
}

TEST(SharedPtr, LastReleaseClearsAliveBeforeDeleteThis) {
    Counted::deleted = 0;
    Counted* c = new Counted();
    weak_ptr<Counted> w(c);
    c->observer = &w;
    {
        shared_ptr<Counted> a(c);
        shared_ptr<Counted> b = a;
        EXPECT_EQ(c->getRefCount(), 2);
    }
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_EQ(Counted::lastSeen, nullptr);  // weak pointer was already null inside the destructor
    EXPECT_EQ(w.get(), nullptr);
}

TEST(SharedPtr, SelfAssignmentKeepsTheObject) {
    Counted::deleted = 0;
    shared_ptr<Counted> a(new Counted());
    shared_ptr<Counted> b = a;
    a = a;
    a = b;
    a = b.get();
    EXPECT_EQ(Counted::deleted, 0);
    EXPECT_EQ(a->getRefCount(), 2);
    a = nullptr;
    b = nullptr;
    EXPECT_EQ(Counted::deleted, 1);
}

TEST(SharedPtr, DeferredDeletionThroughDeleteThis) {
    Pooled p;
    weak_ptr<Pooled> w(&p);
    { shared_ptr<Pooled> s(&p); }
    EXPECT_TRUE(p.parked);
    EXPECT_EQ(w.get(), nullptr);
}

TEST(SharedPtr, DeletingAHeldObjectLogsItsCount) {
    testsupport::LogCapture log;
    Counted* c = new Counted();
    c->addRef();
    delete c;
    EXPECT_EQ(log.count("Deleting refcounted object with refcount==1"), 1u) << log.dump();
}

TEST(SharedPtr, NullDereferenceLogsOncePerCall) {
    testsupport::LogCapture log;
    shared_ptr<Counted> empty;
    EXPECT_EQ(empty.operator->(), nullptr);
    EXPECT_EQ(empty.operator->(), nullptr);
    EXPECT_EQ(empty.get(), nullptr);  // no message
    EXPECT_EQ(log.count("shared_ptr: NULL pointer exception"), 2u);
}

TEST(SharedPtr, ConvertsToBaseAndCompares) {
    Counted::deleted = 0;
    shared_ptr<Counted> c(new Counted());
    shared_ptr<cSmartPtrBase> base = c;
    EXPECT_EQ(c->getRefCount(), 2);
    EXPECT_TRUE(base == c);
    shared_ptr<Counted> moved = std::move(c);
    EXPECT_EQ(c.get(), nullptr);
    EXPECT_EQ(moved->getRefCount(), 2);
}

#if defined(__SANITIZE_ADDRESS__)
#define ORVO_TEST_RECORDS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVO_TEST_RECORDS_ON_HEAP 1
#endif
#endif

// A record freed with its last holder serves the next object observed, and a
// record taken again starts as a new one: counted once, the object alive.
TEST(WeakPtr, AFreedRecordServesTheNextObjectObservedAsNew) {
#ifdef ORVO_TEST_RECORDS_ON_HEAP
    GTEST_SKIP() << "records go to the heap under AddressSanitizer";
#else
    const weak_ptr_ref* first = nullptr;
    {
        Plain p;
        weak_ptr<Plain> w(&p);
        first = w.getRef();
    }
    const size_t kept = weak_ptr_ref::getKeptCount();
    EXPECT_GE(kept, 1u);
    Plain q;
    weak_ptr<Plain> w(&q);
    EXPECT_EQ(w.getRef(), first) << "the record of the object gone";
    EXPECT_EQ(weak_ptr_ref::getKeptCount(), kept - 1);
    EXPECT_EQ(w.getRef()->count, 2);
    EXPECT_EQ(w.getRef()->alive, 1);
    EXPECT_EQ(w.get(), &q);
#endif
}

// Objects observed and dropped on several threads at once (each object on one
// thread, as references are): every weak pointer sees its own object while it
// lives and null after, and the kept records stay within their bound.
TEST(WeakPtr, RecordsTakenAndFreedOnSeveralThreads) {
    const int kThreads = 4, kRounds = 20000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < kRounds; ++i) {
                weak_ptr<Plain> after;
                {
                    Plain p;
                    weak_ptr<Plain> w(&p);
                    after = w;
                    if (w.get() != &p || w.getRef()->count != 3) ++wrong;
                    if ((i + t) % 7 == 0) after = static_cast<Plain*>(nullptr);  // some records go with the object
                }
                if (after.get() != nullptr) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(weak_ptr_ref::getKeptCount(), weak_ptr_ref::kKept);
}
