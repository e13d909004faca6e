/*
 * Checks the fastdelegate types: when a delegate counts as empty, which function a call reaches,
 * when two delegates are equal, and whether a memento restores a binding. The helper classes and
 * functions give different results for the same argument, so a wrong target or a badly adjusted
 * object pointer shows in the returned number.
 */
#include "Core/FastDelegate.h"

#include <gtest/gtest.h>

using namespace fastdelegate;

namespace {

struct Base {
    int base = 1;
    virtual ~Base() = default;
    virtual int value(int x) { return x + 1; }
    int plain(int x) { return x * base; }
};
struct Other {
    int other = 7;
    virtual ~Other() = default;
    int get() const { return other; }
};
struct Derived : Other, Base {  // Base at a non-zero offset: the object pointer needs adjusting
    int value(int x) override { return x + 100; }
};

int twice(int x) { return 2 * x; }
int thrice(int x) { return 3 * x; }
void touch(int& x, int by) { x += by; }

}  // namespace

TEST(Delegate, EmptyUntilBound) {
    FastDelegate1<int, int> d;
    EXPECT_TRUE(!d);
    EXPECT_TRUE(d.empty());
    Base b;
    d.bind(static_cast<Base*>(nullptr), &Base::plain);  // a member function without an object
    // The delegate is not called here, as plain would read base through the null object.
    EXPECT_FALSE(!d);
    d.clear();
    EXPECT_TRUE(!d);
}

TEST(Delegate, CallsMemberVirtualAndStaticTargets) {
    Derived obj;
    obj.base = 3;
    FastDelegate1<int, int> virt(static_cast<Base*>(&obj), &Base::value);
    EXPECT_EQ(virt(1), 101);  // dispatch through the object's own class
    FastDelegate1<int, int> member = MakeDelegate(&obj, &Base::plain);
    // Base lies behind Other in Derived, so an unadjusted pointer would not find base; with it the
    // result is 5 * 3 = 15.
    EXPECT_EQ(member(5), 15);  // object pointer adjusted to the Base sub-object
    FastDelegate0<int> constMember = MakeDelegate(static_cast<const Derived*>(&obj), &Other::get);
    EXPECT_EQ(constMember(), 7);
    FastDelegate1<int, int> stat(&twice);
    EXPECT_EQ(stat(21), 42);
    FastDelegate2<int&, int> ref(&touch);
    int v = 1;
    ref(v, 4);
    EXPECT_EQ(v, 5);
}

TEST(Delegate, EqualityIsObjectAndFunction) {
    Base a, b;
    FastDelegate1<int, int> a1(&a, &Base::plain), a2(&a, &Base::plain), b1(&b, &Base::plain);
    FastDelegate1<int, int> av(&a, &Base::value);
    EXPECT_TRUE(a1 == a2);
    EXPECT_TRUE(a1.GetMemento().IsEqual(a2.GetMemento()));
    EXPECT_FALSE(a1 == b1);  // same function, other object
    // Both are member functions of a with the same signature, so the function alone makes the
    // difference.
    EXPECT_FALSE(a1 == av);  // same object, other function
    FastDelegate1<int, int> s1(&twice), s2(&twice), s3(&thrice);
    EXPECT_TRUE(s1 == s2);
    EXPECT_FALSE(s1 == s3);
    EXPECT_FALSE(s1 == a1);
    FastDelegate1<int, int> e1, e2;
    EXPECT_TRUE(e1 == e2);
}

TEST(Delegate, MementoRoundTrip) {
    Base a;
    FastDelegate1<int, int> d(&a, &Base::value);
    // The memento's type names no signature, so it goes back into a delegate of the same type;
    // there value(2) gives 2 + 1 = 3.
    DelegateMemento m = d.GetMemento();
    FastDelegate1<int, int> back;
    back.SetMemento(m);
    EXPECT_EQ(back(2), 3);
    EXPECT_TRUE(back == d);
}
