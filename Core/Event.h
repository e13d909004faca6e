// Multicast events: a list of handlers, each a delegate paired with a weak
// pointer to the object that owns it. Raising the event calls every handler
// whose owner still lives, in the order added, and erases the others on the way.
// Handlers without an owner are bound to gDummyEventTarget, which never dies.
#pragma once

#include "Core/FastDelegate.h"
#include "Core/SmartPtr.h"

#include <cstddef>
#include <type_traits>
#include <vector>

namespace Orvo {

// The owner of handlers and scheduled calls that belong to nobody: it lives
// from library load to unload, so they are never dropped as dead.
extern cSmartPtrBase gDummyEventTarget;

namespace detail {

// Counted arguments (pointers to cSmartPtrBase and its subclasses) are held
// for the duration of a raise; everything else is passed by value, not held.
template <class T, class = void>
struct sEventArgHold {
    explicit sEventArgHold(const T&) {}
};
template <class T>
struct sEventArgHold<T*, std::enable_if_t<std::is_base_of<cSmartPtrBase, std::remove_cv_t<T>>::value>> {
    cSmartPtrBase* mObject;
    explicit sEventArgHold(T* p) : mObject(const_cast<std::remove_cv_t<T>*>(p)) {
        if (mObject) mObject->addRef();
    }
    // The last reference deletes the argument object here, at the end of the raise.
    ~sEventArgHold() {
        if (mObject) mObject->release();
    }
    sEventArgHold(const sEventArgHold&) = delete;
    sEventArgHold& operator=(const sEventArgHold&) = delete;
};

// The handler list and its walking rules, shared by cEvent<T> and cEvent<void>.
template <class Delegate>
class cEventHandlers {
public:
    struct sHandler {
        cWeakOwner target;  // the owner; the handler is dead once it is gone
        Delegate handler;
    };

    cEventHandlers() = default;
    // A copy takes the handlers, never the raises running on the original.
    cEventHandlers(const cEventHandlers& o) : mHandlers(o.mHandlers) {}
    cEventHandlers& operator=(const cEventHandlers& o) {
        if (this != &o) {
            clearHandlers();
            mHandlers = o.mHandlers;
            ++mChanges;
        }
        return *this;
    }
    ~cEventHandlers() = default;

    size_t getHandlerCount() const { return mHandlers.size(); }

protected:
    // One running raise: where it stands in the list. Raises nest (a handler
    // may raise the same event), so they form a chain, innermost first.
    struct sRaise {
        size_t index;
        sRaise* outer;
    };

    void append(cWeakPtrBase* target, const Delegate& handler) {
        mHandlers.push_back(sHandler{cWeakOwner(target), handler});
        ++mChanges;
    }

    // Erases record k. Every later record moves up by one; a running raise
    // that stands at or behind k steps back with them, so the record that
    // moves into its place is still visited and none is visited twice.
    void eraseAt(size_t k, const sRaise* self) {
        mHandlers.erase(mHandlers.begin() + static_cast<std::ptrdiff_t>(k));
        ++mChanges;
        for (sRaise* r = mRaises; r; r = r->outer) {
            if (r == self) continue;  // the raise that erases examines the same index again
            if (r->index >= k && r->index != kBeforeFirst) {
                r->index = (r->index == 0) ? kBeforeFirst : r->index - 1;
            }
        }
    }

    // Removes the first record whose delegate equals `d` (the target is not compared).
    void removeFirst(const Delegate& d) {
        for (size_t k = 0; k < mHandlers.size(); ++k) {
            if (mHandlers[k].handler.IsEqual(d)) {
                eraseAt(k, nullptr);
                return;
            }
        }
    }

    void clearHandlers() {
        while (!mHandlers.empty()) eraseAt(mHandlers.size() - 1, nullptr);
    }

    // Walks the list by index, re-reading the size before every step, so a
    // handler appended during the raise is called in the same raise. The list
    // counts its changes: the walk reads the list (and its own place, which
    // erasures in front of it move) again only after a handler changed it.
    // The inner loop is the common case (live handlers, list unchanged) and
    // leaves it for anything else.
    template <class... A>
    void walk(A... args) {
        sRaise raise{0, mRaises};
        mRaises = &raise;
        size_t i = 0;
        for (;;) {
            sHandler* const records = mHandlers.data();
            const size_t size = mHandlers.size();
            const unsigned int seen = mChanges;
            bool changed = false;
            for (; i < size; ++i) {
                sHandler& h = records[i];
                const weak_ptr_ref* owner = h.target.getRef();
                if (__builtin_expect(!owner || !owner->alive, 0)) break;
                raise.index = i;  // where erasures during the call find this raise
                // Called in place: a delegate reads its words before the call
                // is made, so the handler may add or erase records (and move
                // the vector) meanwhile.
                if (__builtin_expect(h.handler.hasFunction(), 1)) h.handler(args...);
                if (__builtin_expect(mChanges != seen, 0)) {
                    i = raise.index + 1;  // kBeforeFirst + 1 wraps to 0
                    changed = true;
                    break;
                }
            }
            if (changed) continue;
            if (i >= size) break;
            eraseAt(i, &raise);  // the dead record; the same index is examined again
        }
        mRaises = raise.outer;
    }

    // Marks a raise whose current record was erased from slot 0: it goes on at 0.
    static constexpr size_t kBeforeFirst = static_cast<size_t>(-1);

    std::vector<sHandler> mHandlers;
    sRaise* mRaises = nullptr;
    unsigned int mChanges = 0;  // bumped by every append and erasure
};

}  // namespace detail

template <class T>
class cEvent : public detail::cEventHandlers<fastdelegate::FastDelegate1<T, void>> {
    using Base = detail::cEventHandlers<fastdelegate::FastDelegate1<T, void>>;

public:
    using Handler = fastdelegate::FastDelegate1<T, void>;
    using sHandler = typename Base::sHandler;

    // A null target gives an empty weak pointer: the handler is erased at the
    // first raise without being called.
    void addHandler(const Handler& handler, cWeakPtrBase* target) { this->append(target, handler); }

    template <class X, class Y>
    void addHandler(Y* object, void (X::*function)(T)) {
        this->append(object, Handler(object, function));
    }

    // Lives until removed or until the event is destroyed.
    void addNonManagedHandler(const Handler& handler) { this->append(&gDummyEventTarget, handler); }

    template <class X, class Y>
    void removeHandler(Y* object, void (X::*function)(T)) {
        this->removeFirst(Handler(object, function));
    }

    void raiseNow(T argument) {
        detail::sEventArgHold<T> hold(argument);
        // Small plain arguments travel in registers; others by reference.
        using Arg = std::conditional_t<std::is_trivially_copyable<T>::value && sizeof(T) <= 2 * sizeof(void*), T,
                                       const T&>;
        this->template walk<Arg>(argument);
    }
};

template <>
class cEvent<void> : public detail::cEventHandlers<fastdelegate::FastDelegate0<void>> {
    using Base = detail::cEventHandlers<fastdelegate::FastDelegate0<void>>;

public:
    using Handler = fastdelegate::FastDelegate0<void>;
    using sHandler = Base::sHandler;

    void addHandler(const Handler& handler, cWeakPtrBase* target) { append(target, handler); }

    template <class X, class Y>
    void addHandler(Y* object, void (X::*function)()) {
        append(object, Handler(object, function));
    }

    // A static function, owned by nobody; a null function adds nothing.
    void addHandler(void (*function)()) {
        if (function) append(&gDummyEventTarget, Handler(function));
    }

    void addNonManagedHandler(const Handler& handler) { append(&gDummyEventTarget, handler); }

    template <class X, class Y>
    void removeHandler(Y* object, void (X::*function)()) {
        removeFirst(Handler(object, function));
    }

    void raiseNow() { walk(); }
};

}  // namespace Orvo
