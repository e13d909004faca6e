// Bound callbacks: an object and one of its member functions (virtual ones
// dispatch through the object's own class), or a plain static function.
// Delegates are small values that compare equal when they call the same
// function on the same object. A member function is kept as a member pointer
// converted to one of a stand-in class of the same signature, and is called
// through that: one member-pointer call, with no forwarding function between
// caller and callee. A static function is called the same way, through a
// member function of a stand-in class whose object word is the static
// function itself, so a call never asks which of the two it holds. This needs
// a compiler whose member pointers share one form whatever their class (the
// Itanium C++ ABI of Linux and Android, on every processor): two words, the
// function (or its table slot) and the object adjustment, all zero for none.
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

// Calls the static function whose address it is called on ("this").
template <class R, class... Args>
class StaticInvoker {
public:
    R invoke(Args... args) {
        using Function = R (*)(Args...);
        return reinterpret_cast<Function>(static_cast<void*>(this))(std::forward<Args>(args)...);
    }
};
}  // namespace detail

// What every delegate holds, three words:
//  object   - the bound object, already converted to the member function's
//             class (null for an unbound member); for a static function, the
//             static function's address
//  function - two words: the member function in its stand-in form (see
//             above), for a static function the stand-in invoker; all zero for
//             none
class DelegateMemento {
public:
    DelegateMemento() = default;

    bool empty() const { return !m_object && !hasFunction(); }
    bool operator!() const { return empty(); }
    // Whether there is a function to call (an object alone is not one).
    bool hasFunction() const { return (m_function[0] | m_function[1]) != 0; }
    // Same object word and same member function (two null ones are equal). Two
    // member pointers of one function have one form, so their words compare.
    bool IsEqual(const DelegateMemento& x) const {
        return m_object == x.m_object && m_function[0] == x.m_function[0] && m_function[1] == x.m_function[1];
    }
    bool operator==(const DelegateMemento& x) const { return IsEqual(x); }
    bool operator!=(const DelegateMemento& x) const { return !IsEqual(x); }

    void clear() { *this = DelegateMemento(); }
    // The bound object, for callers that pair a delegate with a weak pointer
    // (a static function's address for a static function).
    void* GetObject() const { return m_object; }

protected:
    // Stores `pmf` in its stand-in form `Generic`.
    template <class Generic, class PMF>
    void setMember(void* object, PMF pmf) {
        static_assert(sizeof(Generic) == sizeof(PMF), "member pointers differ in size between classes");
        static_assert(sizeof(Generic) == detail::kMemberStorage, "member pointer of another form");
        clear();
        m_object = object;
        if (pmf == nullptr) return;  // a null member function is no function
        const Generic generic = reinterpret_cast<Generic>(pmf);
        std::memcpy(m_function, &generic, sizeof(Generic));
    }

    void* m_object = nullptr;
    std::size_t m_function[2] = {0, 0};
};

template <class R, class... Args>
class FastDelegateN : public DelegateMemento {
    using GenericMember = R (detail::GenericClass::*)(Args...);
    using Invoker = detail::StaticInvoker<R, Args...>;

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
    // A null function binds nothing.
    void bind(StaticFunction function) {
        clear();
        if (!function) return;
        setMember<GenericMember>(reinterpret_cast<void*>(function), &Invoker::invoke);
    }

    // Calling an empty delegate is not allowed: callers test with operator! first.
    // The call reads the delegate's words before it is made, so the callee may
    // overwrite or free the delegate it was called through.
    R operator()(Args... args) const {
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
