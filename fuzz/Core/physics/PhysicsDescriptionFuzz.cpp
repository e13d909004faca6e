// Physics descriptions of any content, with a small mesh file beside them:
// the parser must build only valid shapes (or none) and never read outside
// the mesh arrays.
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsMeshManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two quads: vertices 0..3 and 4..7, indices 0..11 numbering each quad's own vertices.
    static const btVector3 kVertices[8] = {btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 1),
                                           btVector3(0, 0, 1), btVector3(0, 1, 0), btVector3(1, 1, 0),
                                           btVector3(1, 1, 1), btVector3(0, 1, 1)};
    static const int kIndices[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
    if (size < 1) return 0;
    // The first byte picks the mesh file (none or the quads) and the scale.
    const bool withMesh = data[0] & 1;
    const float scale = (data[0] & 2) ? 1.0f : 0.5f + static_cast<float>(data[0] >> 2);
    std::vector<char> xml(data + 1, data + size);
    bool walkable = false;
    float friction = 0.5f, restitution = 0.1f;
    Orvo::BulletShape* shape = Orvo::cPhysicsMeshManager::parseDescription(
        xml.data(), xml.size(), "fuzz.xml", withMesh ? kVertices : nullptr, withMesh ? 8 : 0,
        withMesh ? kIndices : nullptr, withMesh ? 12 : 0, scale, walkable, friction, restitution);
    if (shape && !shape->getCollisionShape()) __builtin_trap();  // no shape may lack its Bullet shape
    delete shape;
    return 0;
}
