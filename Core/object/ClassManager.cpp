/*
 * Keeps the process-wide list of class records through which objects are made and properties found
 * by name. addClass appends a record, gives it the properties its parent has so far and links
 * parents, while create looks a name up and runs that record's factory. A parent must be
 * registered, with its properties, before its children for them to inherit these. Nothing here
 * locks the list, so registration must not overlap lookups on other threads.
 */
#include "Core/ClassManager.h"

#include "Core/diagnostics/Logger.h"

#include <cstring>

namespace Orvo {

// Made when the library is loaded and never destroyed, like the records in it.
std::vector<cClassInfo*>& cClassManager::msClassInfos = *new std::vector<cClassInfo*>();
cClassInfo* cObject::mClassInfo = nullptr;

// ---------------------------------------------------------------------------
// cClassInfo

cClassInfo::cClassInfo(const char* name, const char* parentName, tObjectFactory factory)
    : mName(name ? name : ""), mParentName(parentName ? parentName : ""), mFactory(factory) {}

cObject* cClassInfo::create() const { return mFactory ? mFactory() : nullptr; }

cProperty* cClassInfo::getProperty(const char* name) const {
    if (!name) return nullptr;
    // Inherited properties stand before the class's own, so when names are equal the parent's is
    // returned.
    for (cProperty* p : mProperties) {
        if (std::strcmp(p->getName(), name) == 0) return p;
    }
    return nullptr;
}

cProperty* cClassInfo::addProperty(cProperty* property) {
    if (property) mProperties.push_back(property);
    return property;
}

// ---------------------------------------------------------------------------
// cObject

const char* cObject::getClassName() const {
    cClassInfo* info = getClass();
    return info ? info->getName() : "";
}

cProperty* cObject::getProperty(const char* name) const {
    cClassInfo* info = getClass();
    return info ? info->getProperty(name) : nullptr;
}

cObject* cObject::newInstance() { return new cObject(); }

void cObject::registerClass() { mClassInfo = cClassManager::addClass("cObject", "_", &cObject::newInstance); }

// ---------------------------------------------------------------------------
// cClassManager

cClassInfo* cClassManager::addClass(const char* name, const char* parentName, tObjectFactory factory) {
    if (!name) {
        cLogger::logInternal(eLogSeverity::CodeError, "addClass: class without a name");
        return nullptr;
    }
    // A duplicate is only logged: the new record is still added and returned, but lookups by name
    // stop at the older one.
    if (getClassInfo(name)) cLogger::logInternal(eLogSeverity::CodeError, "multiple definition of class:%s", name);
    cClassInfo* info = new cClassInfo(name, parentName, factory);
    // Copies pointers, so parent and child share the property objects; what the parent gains later
    // does not reach this class.
    if (cClassInfo* parent = getClassInfo(parentName)) info->mProperties = parent->mProperties;
    msClassInfos.push_back(info);
    // The new record may be the parent that earlier ones still lack.
    checkParents();
    return info;
}

cClassInfo* cClassManager::getClassInfo(const char* name) {
    if (!name) return nullptr;
    // The name's length once, then the names of that length only (a level's actors are made by
    // class name, among a hundred classes).
    const size_t length = std::strlen(name);
    for (cClassInfo* info : msClassInfos) {
        if (info->mName.size() == length && std::memcmp(info->mName.data(), name, length) == 0) return info;
    }
    return nullptr;
}

cClassInfo* cClassManager::getClassInfo(unsigned int index) {
    return index < msClassInfos.size() ? msClassInfos[index] : nullptr;
}

unsigned int cClassManager::getNumClasses() { return static_cast<unsigned int>(msClassInfos.size()); }

cObject* cClassManager::create(const char* name) {
    cClassInfo* info = getClassInfo(name);
    return info ? info->create() : nullptr;
}

void cClassManager::checkParents() {
    for (cClassInfo* info : msClassInfos) {
        // A name without a record leaves null, and the next addClass tries again.
        if (!info->mParent) info->mParent = getClassInfo(info->mParentName.c_str());
    }
}

namespace detail {

uint64_t allocateCastBit() {
    static std::atomic<unsigned int> next{0};
    const unsigned int n = next.fetch_add(1, std::memory_order_relaxed);
    // The first call gives 1, the 64th the top bit, later ones 0, because shifting 64 bits by 64
    // or more is undefined.
    return n < 64 ? uint64_t(1) << n : 0;
}

bool reportCastMismatch(const cObject* object) {
    cLogger::logInternal(eLogSeverity::CodeError, "object_cast: the class record of %s disagrees with its type",
                         object ? object->getClassName() : "?");
    return true;
}

}  // namespace detail

}  // namespace Orvo
