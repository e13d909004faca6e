// The renderer's resource manager: owns every resource, hands out the 1-based handles of the C API,
// creates resources by type through registered factories, shares them by name (ignoring letter case),
// counts API references, offers the unloaded ones to the loader one at a time and deletes the
// unreferenced ones on request. Loading itself is driven from outside. Main thread only.
#pragma once

#include "renderer/resources/Resource.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Heron3D {

typedef void (*ResTypeInitializationFunc)();
typedef void (*ResTypeReleaseFunc)();
typedef Resource* (*ResTypeFactoryFunc)(const std::string& name, int flags);

struct ResourceRegEntry {
    std::string typeString;                                  // the kind's name ("Texture", ...)
    ResTypeInitializationFunc initializationFunc = nullptr;  // may be null
    ResTypeReleaseFunc releaseFunc = nullptr;                // may be null
    ResTypeFactoryFunc factoryFunc = nullptr;
};

class ResourceManager {
public:
    ResourceManager();
    // clear(), then the release function of every registered type, in ascending type order.
    ~ResourceManager();

    // Stores the entry under the type (replacing an earlier one) and runs its initialization function.
    void registerResType(int resType, const std::string& typeString, ResTypeInitializationFunc inf,
                         ResTypeReleaseFunc rf, ResTypeFactoryFunc ff);

    // The resource of a handle; null for 0, negative handles, handles past the table and freed slots.
    Resource* resolveResHandle(ResHandle handle) const;
    // The resource in the lowest slot with this type and this name ignoring letter case, or null.
    Resource* findResource(int type, const std::string& name) const;
    // The first resource in a slot >= start with this type (0: any type). Passing the previous result's
    // handle as `start` (0 at first) walks all resources in slot order.
    Resource* getNextResource(int type, ResHandle start) const;

    // Puts the resource into the lowest free slot (or a new one) and returns its handle.
    ResHandle addResource(Resource& resource);
    // Shares a resource of this type and name (ignoring case) when there is one, else creates it with the
    // type's factory; 0 for an unregistered type. `userCall` counts one API reference. A nameless resource
    // is never shared and never offered to the loader.
    ResHandle addResource(int type, const std::string& name, int flags, bool userCall);
    // Adds a resource made by the caller; 0 (and the resource stays the caller's) when its name is not
    // empty and any resource of any type has an equal name.
    ResHandle addNonExistingResource(Resource& resource, bool userCall);
    void addResourceRef(Resource& resource) { ++resource._apiRefCount; }
    // With `userCall`, one API reference less (never below 0); returns the API count. Deletes nothing.
    int removeResource(Resource& resource, bool userCall);
    // A copy of the resource under `name` (or, with an empty name, the source's name, '|' and the copy's
    // handle) with one API reference; 0 when the name is taken or the kind cannot be copied.
    ResHandle cloneResource(Resource& sourceRes, const std::string& name);
    // The handle of the index-th resource (slot order) that is neither loaded nor hidden; 0 when none.
    ResHandle queryUnloadedResource(int index) const;
    // Deletes every resource of the type (0: any) that nothing references, repeating while releasing
    // them frees more.
    void releaseUnusedResources(int type);
    // Releases every resource, then deletes them all.
    void clear();

    const std::vector<Resource*>& getResources() const { return _resources; }
    const std::map<int, ResourceRegEntry>& getRegistry() const { return _registry; }

    // Byte-wise comparison ignoring ASCII letter case.
    static bool namesEqual(const std::string& a, const std::string& b);

#if ORVO_VALIDATE
    // Walks the registry (validation builds): every resource sits in the slot of its handle, once; no
    // two resources of one type share a name (ignoring letter case), since sharing by name hands out
    // the first; and no resource was released more often than referenced. False, with the first
    // broken invariant in `why`, when one is broken. Adding, copying and releasing check this before
    // they return.
    bool validate(std::string* why = nullptr) const;
    // The part of validate() a release depends on before it frees anything: every resource in the
    // slot of its handle, and none released more often than referenced.
    bool validateSlotsAndCounts(std::string* why = nullptr) const;
#endif

private:
    bool nameInUse(const std::string& name) const;
    // A resource's key for finding it by type and name: a hash of both (the name's letter case left
    // out), never 0; 0 for a nameless one, which is never found by name.
    static uint32_t nameKey(int type, const std::string& name);
    // The lowest slot of a resource of the type and name, or null: only the slots the index lists
    // under the name's key are looked at.
    Resource* findNamed(int type, const std::string& name) const;
    void setSlot(size_t slot, Resource* resource);
    // The index of the slots by key: open addressing, the probe starting at the key's low bits.
    void indexAdd(uint32_t key, size_t slot);
    void indexRemove(uint32_t key, size_t slot);
    // Lists every keyed slot anew in a table of at least `room` entries (a power of two); the table
    // never shrinks, so that removing and adding again never allocates.
    void indexRebuild(size_t room);
    static constexpr uint32_t kIndexEmpty = 0;
    static constexpr uint32_t kIndexGone = 0xffffffffu;  // a removed entry: probes pass over it

    friend struct ResourceManagerProbe;  // the validation tests' hook

    std::vector<Resource*> _resources;          // slot i holds handle i + 1; null for a free slot
    std::vector<uint32_t> _slotKeys;            // nameKey of each slot's resource (0 for a free slot)
    std::vector<uint32_t> _index;               // slot + 1 of each keyed slot, kIndexEmpty or kIndexGone
    size_t _indexTaken = 0;                     // entries of _index that are not kIndexEmpty
    std::vector<size_t> _spareKillList;         // releaseUnusedResources' list, its room kept between calls
    std::map<int, ResourceRegEntry> _registry;  // registered kinds by type id
};

}  // namespace Heron3D
