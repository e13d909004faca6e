// The physics-mesh cache: parses physics descriptions (XML parts, optionally
// with a ".phy" triangle mesh of the same base name) into shapes and keeps them
// by file name (any letter case) and scale until the next flush: every body
// made from one description at one scale shares its shape.
#pragma once

#include <cstdint>

#include "Core/Singleton.h"

#include <LinearMath/btVector3.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Orvo {

class BulletShape;

// One cached description; owns its shape.
class cPhysicsMeshEntry {
public:
    cPhysicsMeshEntry(const char* name, BulletShape* shape, float scale);
    ~cPhysicsMeshEntry();
    cPhysicsMeshEntry(const cPhysicsMeshEntry&) = delete;
    cPhysicsMeshEntry& operator=(const cPhysicsMeshEntry&) = delete;

    std::string mName;    // as it was asked for
    BulletShape* mShape;  // owned
    float mScale;
    bool mWalkable = false;
    float mFriction = 0.5f;
    float mRestitution = 0.1f;
};

// Like every singleton it sets its pointer when made and clears it when it goes.
class cPhysicsMeshManager : public cSingleton<cPhysicsMeshManager> {
public:
    cPhysicsMeshManager() : cSingleton<cPhysicsMeshManager>(this) {}
    ~cPhysicsMeshManager();
    cPhysicsMeshManager(const cPhysicsMeshManager&) = delete;
    cPhysicsMeshManager& operator=(const cPhysicsMeshManager&) = delete;

    // The entry of a description at a scale (parsed at the first request for
    // that name and scale), or null when it gives no shape.
    cPhysicsMeshEntry* loadMesh(const char* name, float scale);
    // Parses one description through the file manager; a new shape or null.
    // The outputs are written only for attributes that are present.
    BulletShape* parseMesh(const char* name, bool& walkable, float scale, float& friction, float& restitution);
    // Reads a ".phy" file into new arrays (free them with freePhyMesh). False,
    // outputs untouched, when the file is missing, empty or damaged.
    bool loadPhyMesh(const char* name, btVector3*& vertices, int*& indices, int& vertexCount, int& indexCount);
    // The first entry named so (any letter case), else a new one at scale 1.
    // The shape of a new entry is the cache's from then on; when an entry
    // existed already, the shape given stays the caller's.
    cPhysicsMeshEntry* addMesh(BulletShape* shape, const char* name, bool walkable);
    // Deletes every entry and its shape: only when no body uses them any more.
    void flush();
    // Counts the flushes of every manager (a manager's end is one): an entry a caller kept from
    // loadMesh stays valid while the count stays.
    static uint32_t getFlushCount() { return msFlushes; }

    const std::vector<cPhysicsMeshEntry*>& getEntries() const { return mEntries; }

    // --- the readers over bytes in memory that the calls above use ---

    // ".phy" bytes into new arrays; `name` only names the file in log lines.
    static bool readPhyMesh(const void* data, size_t size, const char* name, btVector3*& vertices, int*& indices,
                            int& vertexCount, int& indexCount);
    static void freePhyMesh(btVector3* vertices, int* indices);
    // A description's XML, parsed in place (the buffer is modified), with the
    // arrays of its mesh file (null and 0 when it has none).
    static BulletShape* parseDescription(char* xml, size_t size, const char* name, const btVector3* vertices,
                                         int vertexCount, const int* indices, int indexCount, float scale,
                                         bool& walkable, float& friction, float& restitution);
    // "dir/base.xml" -> "dir/base.phy"; "base.xml" -> "base.phy".
    static std::string getPhyMeshName(const char* descriptionName);
    // "wood", "metal", ... in any letter case; 0 for anything else.
    static int getMaterialCode(const char* name);

private:
    std::vector<cPhysicsMeshEntry*> mEntries;  // owned, in the order added
    static uint32_t msFlushes;
};

}  // namespace Orvo
