// Bound callbacks: an object and one of its member functions (virtual ones
// dispatch through the object's own class), or a plain static function.
// Delegates are small values that compare equal when they call the same
// function on the same object. A member function is kept as a member pointer
// converted to one of a stand-in class of the same signature, and is called
// through that: one member-pointer call, with no forwarding function between
// caller and callee. This needs a compiler whose member pointers share one
// form whatever their class (the Itanium C++ ABI of Linux and Android, on
// every processor); equality compares the member pointers as their own type.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace fastdelegate {

namespace detail {
// The stand-in class every bound member function is called through.
class GenericClass {};
// A member pointer of that ABI: a function word and an adjustment word,
// whatever the inheritance.
constexpr std::size_t kMemberStorage = 2 * sizeof(void*);

// What a delegate knows of the function it holds: how to compare two of them.
// Its address tells the kinds apart.
struct sFunctionKind {
    bool (*equal)(const unsigned char* a, const unsigned char* b);
};

// A member function of type PMF, stored in its stand-in form Generic and
// compared as its own type.
template <class PMF, class Generic>
bool memberEqual(const unsigned char* a, const unsigned char* b) {
    Generic x, y;
    std::memcpy(&x, a, sizeof(Generic));
    std::memcpy(&y, b, sizeof(Generic));
    return reinterpret_cast<PMF>(x) == reinterpret_cast<PMF>(y);
}
template <class PMF, class Generic>
struct MemberKind {
    static const sFunctionKind kind;
};
template <class PMF, class Generic>
const sFunctionKind MemberKind<PMF, Generic>::kind = {&memberEqual<PMF, Generic>};

// A static function, stored as a plain function pointer.
inline bool staticEqual(const unsigned char* a, const unsigned char* b) {
    void (*x)();
    void (*y)();
    std::memcpy(&x, a, sizeof(x));
    std::memcpy(&y, b, sizeof(y));
    return x == y;
}
inline const sFunctionKind kStaticKind = {&staticEqual};
}  // namespace detail

// What every delegate holds, three words:
//  object   - the bound object, already converted to the member function's
//             class (null for a static function or an unbound member)
//  kind     - what the function is (null for none: an empty delegate, or an
//             object without a member function)
//  function - two words: the member function in its stand-in form (see
//             above), or the static function
class DelegateMemento {
public:
    DelegateMemento() = default;

    bool empty() const { return !m_object && !m_kind; }
    bool operator!() const { return empty(); }
    // Whether there is a function to call (an object alone is not one).
    bool hasFunction() const { return m_kind != nullptr; }
    bool IsEqual(const DelegateMemento& x) const {
        if (m_object != x.m_object) return false;
        if (m_kind != x.m_kind) return false;
        if (!m_kind) return true;  // two null member functions are equal
        return m_kind->equal(m_function, x.m_function);
    }
    bool operator==(const DelegateMemento& x) const { return IsEqual(x); }
    bool operator!=(const DelegateMemento& x) const { return !IsEqual(x); }

    void clear() { *this = DelegateMemento(); }
    // The bound object, for callers that pair a delegate with a weak pointer.
    void* GetObject() const { return m_object; }

protected:
    // Stores `pmf` in its stand-in form `Generic`.
    template <class Generic, class PMF>
    void setMember(void* object, PMF pmf) {
        static_assert(sizeof(Generic) == sizeof(PMF), "member pointers differ in size between classes");
        static_assert(sizeof(Generic) <= detail::kMemberStorage, "member pointer too large for a delegate");
        clear();
        m_object = object;
        if (pmf == nullptr) return;  // a null member function is no function
        const Generic generic = reinterpret_cast<Generic>(pmf);
        std::memcpy(m_function, &generic, sizeof(Generic));
        m_kind = &detail::MemberKind<PMF, Generic>::kind;
    }
    void setStatic(void (*function)()) {
        clear();
        if (!function) return;
        std::memcpy(m_function, &function, sizeof(function));
        m_kind = &detail::kStaticKind;
    }
    bool isStatic() const { return m_kind == &detail::kStaticKind; }
    template <class F>
    F staticFunction() const {
        void (*function)();
        std::memcpy(&function, m_function, sizeof(function));
        return reinterpret_cast<F>(function);
    }

    void* m_object = nullptr;
    const detail::sFunctionKind* m_kind = nullptr;
    alignas(void*) unsigned char m_function[detail::kMemberStorage] = {};
};

template <class R, class... Args>
class FastDelegateN : public DelegateMemento {
    using GenericMember = R (detail::GenericClass::*)(Args...);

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
        setMember<GenericMember>(static_cast<void*>(target), function);
    }
    template <class X, class Y>
    void bind(const Y* object, R (X::*function)(Args...) const) {
        const X* target = object;
        setMember<GenericMember>(const_cast<void*>(static_cast<const void*>(target)), function);
    }
    void bind(StaticFunction function) { setStatic(reinterpret_cast<void (*)()>(function)); }

    // Calling an empty delegate is not allowed: callers test with operator! first.
    // The call reads the delegate's words before it is made, so the callee may
    // overwrite or free the delegate it was called through.
    R operator()(Args... args) const {
        if (__builtin_expect(isStatic(), 0)) return InvokeStaticFunction(*this, std::forward<Args>(args)...);
        GenericMember function;
        std::memcpy(&function, m_function, sizeof(GenericMember));
        return (static_cast<detail::GenericClass*>(m_object)->*function)(std::forward<Args>(args)...);
    }

    bool operator==(const FastDelegateN& x) const { return IsEqual(x); }
    bool operator!=(const FastDelegateN& x) const { return !IsEqual(x); }
    bool operator==(std::nullptr_t) const { return empty(); }
    bool operator!=(std::nullptr_t) const { return !empty(); }

    const DelegateMemento& GetMemento() const { return *this; }
    void SetMemento(const DelegateMemento& m) { static_cast<DelegateMemento&>(*this) = m; }

private:
    static R InvokeStaticFunction(const DelegateMemento& m, Args... args) {
        const FastDelegateN& d = static_cast<const FastDelegateN&>(m);
        return d.template staticFunction<StaticFunction>()(std::forward<Args>(args)...);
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
