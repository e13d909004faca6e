// Bound callbacks: an object and one of its member functions (virtual ones
// dispatch through the object's own class), or a plain static function.
// Delegates are small values that compare equal when they call the same
// function on the same object. The member function is kept as a real C++
// member pointer (no assumptions about the compiler's layout of it); the
// memento remembers how to call and compare it.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace fastdelegate {

namespace detail {
class GenericClass;
// Large enough for any member pointer of single, multiple or virtual inheritance.
constexpr std::size_t kMemberStorage = 2 * sizeof(void*) + sizeof(std::ptrdiff_t);

template <class PMF>
struct MemberTraits {
    static_assert(sizeof(PMF) <= kMemberStorage, "member pointer too large for a delegate");
    static const char tag;  // its address identifies the member-pointer type
    static bool equal(const unsigned char* a, const unsigned char* b) {
        PMF x, y;
        std::memcpy(&x, a, sizeof(PMF));
        std::memcpy(&y, b, sizeof(PMF));
        return x == y;
    }
};
template <class PMF>
const char MemberTraits<PMF>::tag = 0;
}  // namespace detail

// What every delegate holds. Words:
//  object   - the bound object (null for a static function or an unbound member)
//  function - the member function (kept with its type, see above) or the static function
//  invoker  - how the owning delegate type calls it
class DelegateMemento {
public:
    DelegateMemento() = default;

    bool empty() const { return !m_object && !m_member_kind && !m_static; }
    bool operator!() const { return empty(); }
    bool IsEqual(const DelegateMemento& x) const {
        if (m_object != x.m_object) return false;
        if (m_static != x.m_static) return false;
        if (m_member_kind != x.m_member_kind) return false;
        if (!m_member_kind) return true;  // two null member functions are equal
        return m_member_equal(m_member, x.m_member);
    }
    bool operator==(const DelegateMemento& x) const { return IsEqual(x); }
    bool operator!=(const DelegateMemento& x) const { return !IsEqual(x); }

    void clear() { *this = DelegateMemento(); }
    // The bound object, for callers that pair a delegate with a weak pointer.
    void* GetObject() const { return m_object; }

protected:
    template <class PMF>
    void setMember(void* object, PMF pmf) {
        clear();
        m_object = object;
        if (pmf == nullptr) return;  // a null member function is no function
        std::memcpy(m_member, &pmf, sizeof(PMF));
        m_member_kind = &detail::MemberTraits<PMF>::tag;
        m_member_equal = &detail::MemberTraits<PMF>::equal;
    }
    template <class PMF>
    PMF member() const {
        PMF pmf;
        std::memcpy(&pmf, m_member, sizeof(PMF));
        return pmf;
    }

    void* m_object = nullptr;
    void (*m_static)() = nullptr;
    const void* m_member_kind = nullptr;
    bool (*m_member_equal)(const unsigned char*, const unsigned char*) = nullptr;
    void (*m_invoker)() = nullptr;
    alignas(void*) unsigned char m_member[detail::kMemberStorage] = {};
};

template <class R, class... Args>
class FastDelegateN : public DelegateMemento {
    using Invoker = R (*)(const DelegateMemento&, Args...);

public:
    using StaticFunction = R (*)(Args...);

    FastDelegateN() = default;
    template <class X, class Y>
    FastDelegateN(Y* object, R (X::*function)(Args...)) { bind(object, function); }
    template <class X, class Y>
    FastDelegateN(const Y* object, R (X::*function)(Args...) const) { bind(object, function); }
    FastDelegateN(StaticFunction function) { bind(function); }

    template <class X, class Y>
    void bind(Y* object, R (X::*function)(Args...)) {
        X* target = object;  // base-class adjustment is the compiler's own conversion
        setMember(static_cast<void*>(target), function);
        m_invoker = reinterpret_cast<void (*)()>(&invokeMember<X, R (X::*)(Args...)>);
    }
    template <class X, class Y>
    void bind(const Y* object, R (X::*function)(Args...) const) {
        const X* target = object;
        setMember(const_cast<void*>(static_cast<const void*>(target)), function);
        m_invoker = reinterpret_cast<void (*)()>(&invokeConstMember<X, R (X::*)(Args...) const>);
    }
    void bind(StaticFunction function) {
        clear();
        if (!function) return;
        m_static = reinterpret_cast<void (*)()>(function);
        m_invoker = reinterpret_cast<void (*)()>(&InvokeStaticFunction);
    }

    // Calling an empty delegate is not allowed: callers test with operator! first.
    R operator()(Args... args) const {
        return reinterpret_cast<Invoker>(m_invoker)(*this, std::forward<Args>(args)...);
    }

    bool operator==(const FastDelegateN& x) const { return IsEqual(x); }
    bool operator!=(const FastDelegateN& x) const { return !IsEqual(x); }
    bool operator==(std::nullptr_t) const { return empty(); }
    bool operator!=(std::nullptr_t) const { return !empty(); }

    const DelegateMemento& GetMemento() const { return *this; }
    void SetMemento(const DelegateMemento& m) { static_cast<DelegateMemento&>(*this) = m; }

private:
    template <class X, class PMF>
    static R invokeMember(const DelegateMemento& m, Args... args) {
        const FastDelegateN& d = static_cast<const FastDelegateN&>(m);
        return (static_cast<X*>(d.m_object)->*(d.template member<PMF>()))(std::forward<Args>(args)...);
    }
    template <class X, class PMF>
    static R invokeConstMember(const DelegateMemento& m, Args... args) {
        const FastDelegateN& d = static_cast<const FastDelegateN&>(m);
        return (static_cast<const X*>(d.m_object)->*(d.template member<PMF>()))(std::forward<Args>(args)...);
    }
    static R InvokeStaticFunction(const DelegateMemento& m, Args... args) {
        const FastDelegateN& d = static_cast<const FastDelegateN&>(m);
        return reinterpret_cast<StaticFunction>(d.m_static)(std::forward<Args>(args)...);
    }
};

template <class R = void>
class FastDelegate0 : public FastDelegateN<R> {
public:
    using FastDelegateN<R>::FastDelegateN;
    FastDelegate0() = default;
    FastDelegate0(const FastDelegateN<R>& d) : FastDelegateN<R>(d) {}
};

template <class A, class R = void>
class FastDelegate1 : public FastDelegateN<R, A> {
public:
    using FastDelegateN<R, A>::FastDelegateN;
    FastDelegate1() = default;
    FastDelegate1(const FastDelegateN<R, A>& d) : FastDelegateN<R, A>(d) {}
};

template <class A, class B, class R = void>
class FastDelegate2 : public FastDelegateN<R, A, B> {
public:
    using FastDelegateN<R, A, B>::FastDelegateN;
    FastDelegate2() = default;
    FastDelegate2(const FastDelegateN<R, A, B>& d) : FastDelegateN<R, A, B>(d) {}
};

// MakeDelegate(object, &Class::member) for 0, 1 and 2 arguments.
template <class X, class Y, class R>
FastDelegate0<R> MakeDelegate(Y* object, R (X::*f)()) { return FastDelegate0<R>(object, f); }
template <class X, class Y, class R>
FastDelegate0<R> MakeDelegate(const Y* object, R (X::*f)() const) { return FastDelegate0<R>(object, f); }
template <class X, class Y, class A, class R>
FastDelegate1<A, R> MakeDelegate(Y* object, R (X::*f)(A)) { return FastDelegate1<A, R>(object, f); }
template <class X, class Y, class A, class R>
FastDelegate1<A, R> MakeDelegate(const Y* object, R (X::*f)(A) const) { return FastDelegate1<A, R>(object, f); }
template <class X, class Y, class A, class B, class R>
FastDelegate2<A, B, R> MakeDelegate(Y* object, R (X::*f)(A, B)) { return FastDelegate2<A, B, R>(object, f); }
template <class X, class Y, class A, class B, class R>
FastDelegate2<A, B, R> MakeDelegate(const Y* object, R (X::*f)(A, B) const) { return FastDelegate2<A, B, R>(object, f); }

}  // namespace fastdelegate
