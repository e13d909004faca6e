// Object lifetime, intrusive: cWeakPtrBase objects can be observed by
// weak_ptr (which yields null once the object is gone); cSmartPtrBase objects
// are also shared by counted shared_ptr references and delete themselves
// when the last one lets go. Counts are plain integers: references to one
// object are taken and dropped on one thread at a time.
#pragma once

#include "Core/diagnostics/Logger.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Orvo {

// The record shared by an object and the weak pointers to it. Records are
// kept for reuse when freed (up to kKept of them, process-wide, any thread):
// objects made and dropped as a run goes, each observed once, take the records
// of the ones gone instead of the heap. In AddressSanitizer builds every record
// goes to the heap and back, so that a stale one is still seen.
struct weak_ptr_ref {
    static constexpr size_t kKept = 4096;

    int32_t count = 0;  // holders: the living object counts one, each weak pointer one more
    uint8_t alive = 1;  // 1 until the object dies

    void addRef() { ++count; }
    void release() {
        if (--count == 0) delete this;
    }

    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;
    // The freed records waiting for reuse.
    static size_t getKeptCount();
};

class cWeakPtrBase {
public:
    cWeakPtrBase() = default;
    // A copy is a new object: it gets a record of its own when first observed.
    cWeakPtrBase(const cWeakPtrBase&) : mWeakRef(nullptr) {}
    cWeakPtrBase& operator=(const cWeakPtrBase&) { return *this; }
    virtual ~cWeakPtrBase() { killWeakRef(); }

    // The object's record, created on first use (the object takes its own hold).
    weak_ptr_ref* getWeakRef() {
        if (!mWeakRef) {
            mWeakRef = new weak_ptr_ref();
            mWeakRef->addRef();
        }
        return mWeakRef;
    }
    bool hasWeakRef() const { return mWeakRef != nullptr; }

protected:
    // Marks the object dead for every weak pointer and drops the object's hold.
    void killWeakRef() {
        if (mWeakRef) {
            mWeakRef->alive = 0;
            weak_ptr_ref* r = mWeakRef;
            mWeakRef = nullptr;
            r->release();
        }
    }

private:
    weak_ptr_ref* mWeakRef = nullptr;
};

class cSmartPtrBase : public cWeakPtrBase {
public:
    cSmartPtrBase() = default;
    cSmartPtrBase(const cSmartPtrBase& o) : cWeakPtrBase(o), mRefCount(0) {}
    cSmartPtrBase& operator=(const cSmartPtrBase&) { return *this; }
    ~cSmartPtrBase() override {
        if (mRefCount != 0) {
            cLogger::logInternal(eLogSeverity::CodeError, "Deleting refcounted object with refcount==%d", mRefCount);
        }
    }

    // Deletes the object; a class may defer or pool its deletion instead.
    virtual void deleteThis() { delete this; }

    void addRef() { ++mRefCount; }
    void release() {
        if (--mRefCount == 0) {
            // Weak pointers already yield null while the object is being deleted.
            killWeakRef();
            deleteThis();
        }
    }
    int32_t getRefCount() const { return mRefCount; }

private:
    int32_t mRefCount = 0;
};

template <class T>
class shared_ptr {
public:
    shared_ptr() = default;
    shared_ptr(std::nullptr_t) {}
    shared_ptr(T* p) : mPtr(p) { acquire(mPtr); }
    shared_ptr(const shared_ptr& o) : mPtr(o.mPtr) { acquire(mPtr); }
    shared_ptr(shared_ptr&& o) noexcept : mPtr(o.mPtr) { o.mPtr = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    shared_ptr(const shared_ptr<U>& o) : mPtr(o.get()) { acquire(mPtr); }
    ~shared_ptr() { releaseRef(mPtr); }

    // The new reference is taken before the old one is released, so assigning
    // the object a pointer already holds never deletes it.
    shared_ptr& operator=(T* p) {
        acquire(p);
        T* old = mPtr;
        mPtr = p;
        releaseRef(old);
        return *this;
    }
    shared_ptr& operator=(const shared_ptr& o) { return *this = o.mPtr; }
    shared_ptr& operator=(shared_ptr&& o) noexcept {
        if (this != &o) {
            T* old = mPtr;
            mPtr = o.mPtr;
            o.mPtr = nullptr;
            releaseRef(old);
        }
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    shared_ptr& operator=(const shared_ptr<U>& o) { return *this = static_cast<T*>(o.get()); }

    T* operator->() const {
        if (!mPtr) cLogger::logInternal(eLogSeverity::CodeError, "shared_ptr: NULL pointer exception");
        return mPtr;
    }
    T& operator*() const {
        if (!mPtr) cLogger::logInternal(eLogSeverity::CodeError, "shared_ptr: NULL pointer exception");
        return *mPtr;
    }
    T* get() const { return mPtr; }
    void reset() { *this = nullptr; }
    explicit operator bool() const { return mPtr != nullptr; }

    template <class U>
    bool operator==(const shared_ptr<U>& o) const { return mPtr == o.get(); }
    template <class U>
    bool operator!=(const shared_ptr<U>& o) const { return mPtr != o.get(); }
    bool operator==(const T* p) const { return mPtr == p; }
    bool operator!=(const T* p) const { return mPtr != p; }
    bool operator==(std::nullptr_t) const { return mPtr == nullptr; }
    bool operator!=(std::nullptr_t) const { return mPtr != nullptr; }
    bool operator<(const shared_ptr& o) const { return mPtr < o.mPtr; }

private:
    static void acquire(T* p) {
        if (p) static_cast<cSmartPtrBase*>(p)->addRef();
    }
    static void releaseRef(T* p) {
        if (p) static_cast<cSmartPtrBase*>(p)->release();
    }

    T* mPtr = nullptr;
};

template <class T>
class weak_ptr {
public:
    weak_ptr() = default;
    weak_ptr(std::nullptr_t) {}
    weak_ptr(T* p) { assign(p); }
    weak_ptr(const shared_ptr<T>& p) { assign(p.get()); }
    weak_ptr(const weak_ptr& o) : mPtr(o.mPtr), mRef(o.mRef) {
        if (mRef) mRef->addRef();
    }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    weak_ptr(const weak_ptr<U>& o) { assign(o.get()); }
    ~weak_ptr() {
        if (mRef) mRef->release();
    }

    weak_ptr& operator=(T* p) {
        assign(p);
        return *this;
    }
    weak_ptr& operator=(const shared_ptr<T>& p) {
        assign(p.get());
        return *this;
    }
    // The hold on the new record is taken before the old one is released.
    weak_ptr& operator=(const weak_ptr& o) {
        if (o.mRef) o.mRef->addRef();
        weak_ptr_ref* old = mRef;
        mPtr = o.mPtr;
        mRef = o.mRef;
        if (old) old->release();
        return *this;
    }

    T* get() const { return (mRef && mRef->alive) ? mPtr : nullptr; }
    T* operator->() const { return get(); }
    bool expired() const { return get() == nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    // The record, for callers that compare targets.
    weak_ptr_ref* getRef() const { return mRef; }

private:
    void assign(T* p) {
        if (mRef) mRef->release();
        mRef = nullptr;
        mPtr = nullptr;
        if (p) {
            mRef = static_cast<cWeakPtrBase*>(p)->getWeakRef();
            mRef->addRef();
            mPtr = p;
        }
    }

    T* mPtr = nullptr;
    weak_ptr_ref* mRef = nullptr;
};

// A weak hold on an object's record alone, for lists that only ask whether
// their owner still lives (half a weak_ptr, so a list walked every frame
// touches less memory).
class cWeakOwner {
public:
    cWeakOwner() = default;
    explicit cWeakOwner(cWeakPtrBase* object) : mRef(object ? object->getWeakRef() : nullptr) {
        if (mRef) mRef->addRef();
    }
    cWeakOwner(const cWeakOwner& o) : mRef(o.mRef) {
        if (mRef) mRef->addRef();
    }
    cWeakOwner(cWeakOwner&& o) noexcept : mRef(o.mRef) { o.mRef = nullptr; }
    // The hold on the new record is taken before the old one is released.
    cWeakOwner& operator=(const cWeakOwner& o) {
        if (o.mRef) o.mRef->addRef();
        weak_ptr_ref* old = mRef;
        mRef = o.mRef;
        if (old) old->release();
        return *this;
    }
    cWeakOwner& operator=(cWeakOwner&& o) noexcept {
        if (this != &o) {
            weak_ptr_ref* old = mRef;
            mRef = o.mRef;
            o.mRef = nullptr;
            if (old) old->release();
        }
        return *this;
    }
    ~cWeakOwner() {
        if (mRef) mRef->release();
    }

    void reset() {
        weak_ptr_ref* old = mRef;
        mRef = nullptr;
        if (old) old->release();
    }
    bool alive() const { return mRef && mRef->alive; }
    weak_ptr_ref* getRef() const { return mRef; }

private:
    weak_ptr_ref* mRef = nullptr;
};

}  // namespace Orvo
