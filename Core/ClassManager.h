// The class registry: every registered class has a record with its name, its
// parent's name, a factory and a list of typed properties (the parent's first,
// then its own), so level files and node templates can create objects by class
// name and set their fields by property name from text. Registration and
// lookups are main-thread operations.
#pragma once

#include "Core/SmartPtr.h"
#include "Core/object/Property.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace Orvo {

class cObject;
typedef cObject* (*tObjectFactory)();

// A registered class; made by cClassManager::addClass and never freed.
class cClassInfo {
public:
    cClassInfo(const char* name, const char* parentName, tObjectFactory factory);

    // A new object made by the factory (null without one).
    cObject* create() const;
    const char* getName() const { return mName.c_str(); }
    const char* getParentName() const { return mParentName.c_str(); }
    // The first property of that name in the list (inherited ones come first).
    cProperty* getProperty(const char* name) const;
    // Appends one of the class's own properties; returns it.
    cProperty* addProperty(cProperty* property);

    std::string mName;
    std::string mParentName;        // "_" for cObject
    cClassInfo* mParent = nullptr;  // null while the parent is not registered
    tObjectFactory mFactory;
    std::vector<cProperty*> mProperties;  // the parent's when the class was added, then its own

    // What object_cast has learnt of this class: one bit per target class
    // (see object_cast), set in mCastKnown once the answer is in mCastIsA.
    std::atomic<uint64_t> mCastKnown{0};
    std::atomic<uint64_t> mCastIsA{0};
};

// Base of objects whose run-time class is registered by name.
class cObject : public cSmartPtrBase {
public:
    cObject() = default;
    ~cObject() override = default;

    // The record of the object's class; every registered class returns its own mClassInfo.
    virtual cClassInfo* getClass() const { return mClassInfo; }

    // The class's name ("" when the class is not registered).
    const char* getClassName() const;
    // The first property of the class with that name (byte-wise), or null.
    cProperty* getProperty(const char* name) const;

    static cObject* newInstance();
    // Adds "cObject" with parent "_".
    static void registerClass();

    static cClassInfo* mClassInfo;
};

namespace detail {
// The bit of a target class of object_cast, handed out on first use; 0 once
// all 64 are taken (those targets are always answered by dynamic_cast).
uint64_t allocateCastBit();
bool reportCastMismatch(const cObject* object);
}  // namespace detail

// dynamic_cast<T*>(object) for a class T that declares its own getClass(),
// answered from the object's class record: which class an object's getClass()
// reports decides whether it is a T (a T's own getClass or one of its
// subclasses' answers, never a class above T), so after the first object of
// each class one bit of that record holds the answer. Objects of unregistered
// classes go to dynamic_cast. Safe from any thread.
template <class T>
T* object_cast(cObject* object) {
    static_assert(std::is_same<decltype(&T::getClass), cClassInfo* (T::*)() const>::value,
                  "object_cast needs a class that declares its own getClass()");
    if (!object) return nullptr;
    static const uint64_t bit = detail::allocateCastBit();
    cClassInfo* info = object->getClass();
    if (!bit || !info) return dynamic_cast<T*>(object);
    T* result;
    if (info->mCastKnown.load(std::memory_order_acquire) & bit) {
        result = (info->mCastIsA.load(std::memory_order_relaxed) & bit) ? static_cast<T*>(object) : nullptr;
    } else {
        result = dynamic_cast<T*>(object);
        if (result) info->mCastIsA.fetch_or(bit, std::memory_order_relaxed);
        info->mCastKnown.fetch_or(bit, std::memory_order_release);
    }
#if ORVO_VALIDATE
    if (result != dynamic_cast<T*>(object) && detail::reportCastMismatch(object)) return dynamic_cast<T*>(object);
#endif
    return result;
}
template <class T>
const T* object_cast(const cObject* object) {
    return object_cast<T>(const_cast<cObject*>(object));
}

class cClassManager {
public:
    // Registers a class and copies the parent's property list when the parent is
    // registered already; the caller keeps the record in its mClassInfo and
    // appends its own properties. A name registered before is logged and added
    // all the same (lookups keep finding the first).
    static cClassInfo* addClass(const char* name, const char* parentName, tObjectFactory factory);
    // The first class with that name, or null.
    static cClassInfo* getClassInfo(const char* name);
    // The class at that position in registration order, or null past the end.
    static cClassInfo* getClassInfo(unsigned int index);
    static unsigned int getNumClasses();
    // A new object of the first class with that name, or null.
    static cObject* create(const char* name);
    // Resolves every unresolved parent by name.
    static void checkParents();

    // Every class in registration order; lives as long as the process.
    static std::vector<cClassInfo*>& msClassInfos;
};

}  // namespace Orvo
