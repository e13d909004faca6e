/*
 * Owns the resources in an array of slots, where a handle is the slot's index plus one and a freed
 * slot is reused. Beside the array run one name key per slot and an open-addressing hash index of
 * those keys, and setSlot keeps all three in step. Resources enter through the add and clone
 * calls, which look for an existing name first. Dropping references deletes nothing by itself:
 * releaseUnusedResources frees what neither the API nor another resource or node still counts, and
 * clear frees everything regardless of counts.
 */
#include "renderer/resources/ResourceManager.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"

#include <algorithm>
#include <utility>

namespace Heron3D {

namespace {

// Folds just A to Z, whatever the locale. namesEqual and nameKey must both use it, or equal names
// could get different keys and be missed.
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

bool ResourceManager::namesEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// An FNV-1a hash of the folded name with the type mixed into the start value. 0 is reserved for
// "no key" (free slot or unnamed resource), so a hash that comes out as 0 becomes 1.
uint32_t ResourceManager::nameKey(int type, const std::string& name) {
    if (name.empty()) return 0;
    uint32_t h = 2166136261u ^ uint32_t(type);
    for (char c : name) h = (h ^ uint8_t(lowerAscii(c))) * 16777619u;
    return h != 0 ? h : 1;
}

Resource* ResourceManager::findNamed(int type, const std::string& name) const {
    if (name.empty()) return nullptr;
    if (_slotKeys.size() != _resources.size()) {  // slots set behind the keys' back: look at every one
        for (Resource* r : _resources)
            if (r && r->_type == type && namesEqual(r->_name, name)) return r;
        return nullptr;
    }
    if (_index.empty()) return nullptr;
    const uint32_t key = nameKey(type, name);
    // The table size is a power of two (64, doubled as needed), so the mask replaces a modulo.
    const size_t mask = _index.size() - 1;
    Resource* found = nullptr;
    // Linear probing from the key's home position. It ends because indexAdd keeps at least half
    // the table empty.
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        const uint32_t entry = _index[i];
        if (entry == kIndexEmpty) break;
        // A removed entry must not end the search, since names placed after it may lie further
        // along.
        if (entry == kIndexGone) continue;
        const size_t slot = entry - 1;
        if (_slotKeys[slot] != key) continue;
        Resource* r = _resources[slot];
        // Different names can share a key, so type and name are compared too. Probe order is not
        // slot order, so the lowest handle is picked, which is the one the plain walk above would
        // return.
        if (r && r->_type == type && namesEqual(r->_name, name) && (!found || r->_handle < found->_handle)) found = r;
    }
    return found;
}

// Every change of a slot or of a resource's name must pass through here, or the name lookup goes
// stale. The old key is read first because the index entry can be found only by the key it was
// stored under.
void ResourceManager::setSlot(size_t slot, Resource* resource) {
    const uint32_t before = slot < _slotKeys.size() ? _slotKeys[slot] : 0;
    if (slot >= _resources.size()) _resources.resize(slot + 1, nullptr);
    _resources[slot] = resource;
    if (_slotKeys.size() != _resources.size()) _slotKeys.resize(_resources.size(), 0);
    const uint32_t key = resource ? nameKey(resource->_type, resource->_name) : 0;
    if (before != 0) indexRemove(before, slot);
    // Stored before indexAdd, which may rebuild the index from _slotKeys and then adds nothing
    // itself.
    _slotKeys[slot] = key;
    if (key != 0) indexAdd(key, slot);
}

void ResourceManager::indexAdd(uint32_t key, size_t slot) {
    // At most half the table taken (removed entries included), so that probes stay short.
    if ((_indexTaken + 1) * 2 > _index.size()) {
        // Counting live keys alone lets a rebuild clear out removed entries without growing. In a
        // table of 64 with 32 taken, the next add rebuilds: 33 live keys ask for room 132 and give
        // 256, while 10 live keys ask for 40 and stay at 64.
        size_t keyed = 0;
        for (uint32_t k : _slotKeys) keyed += k != 0 ? 1 : 0;  // this slot's key is among them already
        indexRebuild(keyed * 4);
        return;
    }
    const size_t mask = _index.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        // A reused removed entry was already counted in _indexTaken, so only an empty one raises
        // it.
        if (_index[i] == kIndexEmpty) ++_indexTaken;
        if (_index[i] == kIndexEmpty || _index[i] == kIndexGone) {
            _index[i] = uint32_t(slot + 1);
            return;
        }
    }
}

void ResourceManager::indexRemove(uint32_t key, size_t slot) {
    if (_index.empty()) return;
    const size_t mask = _index.size() - 1;
    for (size_t i = key & mask; _index[i] != kIndexEmpty; i = (i + 1) & mask) {
        if (_index[i] == uint32_t(slot + 1)) {
            // Marked as removed instead of empty, so that probes for other keys still pass over
            // it. _indexTaken keeps counting it until the next rebuild.
            _index[i] = kIndexGone;
            return;
        }
    }
}

void ResourceManager::indexRebuild(size_t room) {
    // The table never shrinks. The caller asks for four times the live keys, so it is at most a
    // quarter full afterwards.
    size_t size = std::max<size_t>(_index.size(), 64);
    while (size < room) size *= 2;
    _index.assign(size, kIndexEmpty);
    _indexTaken = 0;
    const size_t mask = size - 1;
    for (size_t slot = 0; slot < _slotKeys.size(); ++slot) {
        const uint32_t key = _slotKeys[slot];
        if (key == 0) continue;
        size_t i = key & mask;
        while (_index[i] != kIndexEmpty) i = (i + 1) & mask;
        _index[i] = uint32_t(slot + 1);
        ++_indexTaken;
    }
}

ResourceManager::ResourceManager() {
    _resources.reserve(100);
    _slotKeys.reserve(100);
}

ResourceManager::~ResourceManager() {
    // Resources go before the release functions run, while whatever their types set up is still in
    // place.
    clear();
    for (auto& entry : _registry)
        if (entry.second.releaseFunc) entry.second.releaseFunc();
}

void ResourceManager::registerResType(int resType, const std::string& typeString, ResTypeInitializationFunc inf,
                                      ResTypeReleaseFunc rf, ResTypeFactoryFunc ff) {
    ResourceRegEntry entry;
    entry.typeString = typeString;
    entry.initializationFunc = inf;
    entry.releaseFunc = rf;
    entry.factoryFunc = ff;
    // Stored before inf runs, so that inf can already add resources of this type.
    _registry[resType] = entry;
    if (inf) inf();
}

// Null for 0, negative numbers, handles past the end and freed slots.
Resource* ResourceManager::resolveResHandle(ResHandle handle) const {
    if (handle <= 0 || size_t(handle) > _resources.size()) return nullptr;
    return _resources[size_t(handle) - 1];
}

Resource* ResourceManager::findResource(int type, const std::string& name) const {
    // Unnamed resources have no key and are not in the index, so they need the walk.
    if (name.empty()) {
        for (Resource* r : _resources)
            if (r && r->_type == type && r->_name.empty()) return r;
        return nullptr;
    }
    return findNamed(type, name);
}

Resource* ResourceManager::getNextResource(int type, ResHandle start) const {
    // A 1-based handle is also the index of the slot after it: start 3 resumes at index 3, which
    // is handle 4. Zero or less starts from the beginning.
    for (size_t i = start > 0 ? size_t(start) : 0; i < _resources.size(); ++i) {
        Resource* r = _resources[i];
        if (r && (type == ResourceTypes::Undefined || r->_type == type)) return r;
    }
    return nullptr;
}

// Compares across all types, unlike findNamed, so a texture's name also blocks a material of that
// name.
bool ResourceManager::nameInUse(const std::string& name) const {
    for (Resource* r : _resources)
        if (r && namesEqual(r->_name, name)) return true;
    return false;
}

// Takes the lowest free slot, so a handle kept after its resource was freed may come to denote
// another one.
ResHandle ResourceManager::addResource(Resource& resource) {
    size_t slot = 0;
    while (slot < _resources.size() && _resources[slot] != nullptr) ++slot;
    setSlot(slot, &resource);
    resource._handle = ResHandle(slot + 1);
    return resource._handle;
}

ResHandle ResourceManager::addResource(int type, const std::string& name, int flags, bool userCall) {
    // An existing resource of this type and name is shared, and the flags passed in are then
    // ignored.
    if (Resource* r = findNamed(type, name)) {
        if (userCall) ++r->_apiRefCount;
        return r->_handle;
    }
    auto entry = _registry.find(type);
    if (entry == _registry.end() || entry->second.factoryFunc == nullptr) return 0;
    Resource* resource = entry->second.factoryFunc(name, flags);
    if (resource == nullptr) return 0;
    if (userCall) resource->_apiRefCount = 1;
    if (name.empty()) resource->_skipQuery = true;
    const ResHandle handle = addResource(*resource);
    ORVO_CHECK_INVARIANTS("ResourceManager", validate);
    return handle;
}

// Returns 0 when the name is taken. The resource was then not added, and the caller still owns it.
ResHandle ResourceManager::addNonExistingResource(Resource& resource, bool userCall) {
    if (!resource._name.empty() && nameInUse(resource._name)) return 0;
    if (userCall) ++resource._apiRefCount;
    const ResHandle handle = addResource(resource);
    ORVO_CHECK_INVARIANTS("ResourceManager", validate);
    return handle;
}

// Lowers the count, stopping at 0, and returns what is left. The object lives on until
// releaseUnusedResources.
int ResourceManager::removeResource(Resource& resource, bool userCall) {
    if (userCall && resource._apiRefCount > 0) --resource._apiRefCount;
    return int(resource._apiRefCount);
}

ResHandle ResourceManager::cloneResource(Resource& sourceRes, const std::string& name) {
    if (!name.empty() && nameInUse(name)) {
        Modules::log().writeDebugInfo("Name '%s' used for h3dCloneResource already exists", name.c_str());
        return 0;
    }
    Resource* copy = sourceRes.clone();
    if (copy == nullptr) return 0;
    // The generated name contains the handle, which is known only after adding, so a placeholder
    // stands in. A clone of "rock" in slot index 6 ends up as "rock|7".
    copy->_name = name.empty() ? "|tmp|" : name;
    // The clone gets its own counts, whatever clone() copied from the source: one reference for
    // the API caller and none from other resources.
    copy->_apiRefCount = 1;
    copy->_internalRefCount = 0;
#if ORVO_VALIDATE
    copy->_unbalancedReleases = 0;
#endif
    const ResHandle handle = addResource(*copy);
    if (name.empty()) {
        copy->_name = sourceRes._name + "|" + std::to_string(handle);
        setSlot(size_t(handle) - 1, copy);  // found by its new name
    }
    ORVO_CHECK_INVARIANTS("ResourceManager", validate);
    return handle;
}

// The index counts waiting resources, not slots. As each one loads or is hidden it drops out, so
// asking for index 0 repeatedly moves through them.
ResHandle ResourceManager::queryUnloadedResource(int index) const {
    int found = 0;
    for (Resource* r : _resources) {
        if (r && !r->_loaded && !r->_skipQuery) {
            if (found == index) return r->_handle;
            ++found;
        }
    }
    return 0;
}

void ResourceManager::releaseUnusedResources(int type) {
    // Before anything is freed: a miscounted resource would be freed under its holders. The names
    // changed only with the registry's last change, checked then.
    ORVO_CHECK_INVARIANTS("ResourceManager", validateSlotsAndCounts);
    std::vector<size_t> killList;
    killList.swap(_spareKillList);  // a call made while releasing finds the spare empty and makes its own
    bool released = false;
    // Repeats until a walk finds nothing. If a material in slot index 5 holds the last reference
    // to a texture in 2, the first pass frees the material and the second the texture; a texture
    // in 8 goes in the first pass.
    do {
        killList.clear();
        // Releasing drops the references a resource holds, so later slots may become free in the same
        // walk and earlier ones in the next.
        for (size_t i = 0; i < _resources.size(); ++i) {
            Resource* r = _resources[i];
            // With a type given, resources of other types stay even when their counts have just
            // reached 0.
            if (r && r->_internalRefCount == 0 && r->_apiRefCount == 0 &&
                (type == ResourceTypes::Undefined || r->_type == type)) {
                killList.push_back(i);
                r->release();
            }
        }
        for (size_t i : killList) {
            Resource* r = _resources[i];
            Modules::log().writeInfo("Removed resource '%s'", r->_name.c_str());
            delete r;
            // setSlot works from the stored key and never looks into the old object, so it may
            // follow the delete.
            setSlot(i, nullptr);
        }
        released = released || !killList.empty();
    } while (!killList.empty());
    // Hands the emptied list back with its capacity, sparing the next call an allocation.
    _spareKillList.swap(killList);
    // A release that freed nothing changed nothing.
    if (released) ORVO_CHECK_INVARIANTS("ResourceManager", validate);
}

#if ORVO_VALIDATE
namespace {

std::string slotText(const Resource& r, size_t slot) {
    return "resource '" + r.getName() + "' in slot " + std::to_string(slot);
}

}  // namespace

bool ResourceManager::validateSlotsAndCounts(std::string* why) const {
    for (size_t i = 0; i < _resources.size(); ++i) {
        const Resource* r = _resources[i];
        if (r == nullptr) continue;
        // A handle must match its slot, because resolveResHandle goes by position alone.
        if (r->_handle != ResHandle(i + 1)) {
            if (why) *why = slotText(*r, i) + " has handle " + std::to_string(r->_handle);
            return false;
        }
        if (r->_unbalancedReleases != 0) {
            if (why)
                *why = slotText(*r, i) + " was released " + std::to_string(r->_unbalancedReleases) +
                       " times more than referenced";
            return false;
        }
    }
    return true;
}

bool ResourceManager::validate(std::string* why) const {
    auto broken = [why](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    if (!validateSlotsAndCounts(why)) return false;
    std::vector<std::pair<int, std::string>> names;  // (type, lower-case name) of the named resources
    for (const Resource* r : _resources) {
        if (r == nullptr || r->_name.empty()) continue;
        std::string lower = r->_name;
        for (char& c : lower) c = lowerAscii(c);
        names.emplace_back(r->_type, lower);
    }
    // Sorting brings equal type and name pairs together, so comparing neighbours finds every
    // duplicate.
    std::sort(names.begin(), names.end());
    for (size_t i = 1; i < names.size(); ++i) {
        if (names[i] == names[i - 1])
            return broken("two resources of type " + std::to_string(names[i].first) + " are named '" +
                          names[i].second + "'");
    }
    // Each resource found by name under the key of its type and name.
    for (size_t i = 0; i < _resources.size() && _slotKeys.size() == _resources.size(); ++i) {
        const Resource* r = _resources[i];
        if (r != nullptr && _slotKeys[i] != nameKey(r->_type, r->_name))
            return broken(slotText(*r, i) + " has a stale name key");
        // Found by its name: itself, or a resource of the same type and name in a lower slot.
        if (r != nullptr && !r->_name.empty()) {
            const Resource* found = findNamed(r->_type, r->_name);
            if (found == nullptr || found->_handle > r->_handle)
                return broken(slotText(*r, i) + " is not found by its name");
        }
    }
    return true;
}
#endif

void ResourceManager::clear() {
    // All are released before any is deleted, because release lowers counts in other resources,
    // which must still exist.
    for (Resource* r : _resources)
        if (r) r->release();
    for (Resource*& r : _resources) {
        delete r;
        r = nullptr;
    }
    // The emptied slots remain, so the keys keep the same length and findNamed goes on using the
    // index.
    _slotKeys.assign(_resources.size(), 0);
    _index.assign(_index.size(), kIndexEmpty);
    _indexTaken = 0;
}

}  // namespace Heron3D
