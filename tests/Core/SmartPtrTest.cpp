#include "Core/SmartPtr.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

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
