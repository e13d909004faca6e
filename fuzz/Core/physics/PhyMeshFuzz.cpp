// ".phy" mesh files of any content: counts and slices are checked against the
// file; what is read becomes a static mesh and a hull.
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsMeshManager.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    btVector3* vertices = nullptr;
    int* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    if (!Orvo::cPhysicsMeshManager::readPhyMesh(data, size, "fuzz.phy", vertices, indices, vertexCount, indexCount))
        return 0;
    // The whole file as one mesh part and one convex part.
    std::string xml = "<Body><Shape type=\"mesh\" idxStart=\"0\" idxCount=\"" + std::to_string(indexCount) +
                      "\" vertFirst=\"0\" vertCount=\"" + std::to_string(vertexCount) +
                      "\"/><Shape type=\"convex\" idxStart=\"0\" idxCount=\"" + std::to_string(indexCount) +
                      "\" vertFirst=\"0\" vertCount=\"" + std::to_string(vertexCount) + "\"/></Body>";
    std::vector<char> buffer(xml.begin(), xml.end());
    bool walkable = false;
    float friction = 0.5f, restitution = 0.1f;
    Orvo::BulletShape* shape =
        Orvo::cPhysicsMeshManager::parseDescription(buffer.data(), buffer.size(), "fuzz.xml", vertices, vertexCount,
                                                    indices, indexCount, 1.0f, walkable, friction, restitution);
    delete shape;
    Orvo::cPhysicsMeshManager::freePhyMesh(vertices, indices);
    return 0;
}
