/*
 * Turns XML physics descriptions into shapes and caches them. A request goes from loadMesh, on a
 * cache miss, to parseMesh, which loads the description and the mesh file beside it and hands both
 * to parseDescription. That builds one shape per usable part and wraps them in a compound when
 * there are several or when placement calls for it. Bad input is refused piece by piece: a damaged
 * mesh file leaves the description without mesh data, and a bad part is skipped while the others
 * go on. Finished shapes belong to their cache entry until flush.
 */
#include "Core/physics/PhysicsMeshManager.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "Core/physics/BulletShape.h"

#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btTransform.h>
#include <strings.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace Orvo {

namespace {

// A part (or its position and angles) further than this from the body's
// origin makes the body a compound.
const float kCompoundThreshold = 0.01f;

// Puts a little-endian value together byte by byte, so p needs no alignment: the bytes 1, 2, 0, 0
// give 1 + 2 * 256 = 513. The copy through memcpy keeps the bits of negative values.
int32_t readInt32(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    int32_t s;
    std::memcpy(&s, &v, sizeof(s));
    return s;
}

// Takes the same four bytes as the bits of a float, not as a number to convert.
float readFloat(const uint8_t* p) {
    int32_t i = readInt32(p);
    float f;
    std::memcpy(&f, &i, sizeof(f));
    return f;
}

// Neither text may be null. pugixml's value() fits, since it gives "" for a missing attribute.
bool sameText(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

float floatAttribute(const pugi::xml_node& node, const char* name) { return node.attribute(name).as_float(0.0f); }
int intAttribute(const pugi::xml_node& node, const char* name) { return node.attribute(name).as_int(0); }

// The float attributes of one part, scaled; remembers the first that is not a
// finite number ("nan", "inf", or a value that overflows), so the part is
// refused instead of turning its body, and every body it touches, into NaN.
struct sPartValues {
    const char* bad = nullptr;
    float read(const pugi::xml_node& node, const char* name, const char* label, float factor = 1.0f) {
        // Tested after scaling, so a value that is finite in the file but overflows through the
        // factor is caught too: 3e38 at scale 2 becomes infinite. A missing attribute reads as 0
        // and passes.
        const float v = floatAttribute(node, name) * factor;
        if (!bad && !std::isfinite(v)) bad = label;
        return v;
    }
};

// A slice [first, first + count) inside an array of `size` elements.
bool sliceInside(int first, int count, int size) {
    // The sum is made in 64 bits because both numbers come from the XML and could overflow an int.
    // With 300 elements, first 290 and count 10 fit, count 11 does not; an empty slice at 300
    // passes.
    return first >= 0 && count >= 0 && static_cast<int64_t>(first) + count <= size;
}

}  // namespace

// --- entries ---

cPhysicsMeshEntry::cPhysicsMeshEntry(const char* name, BulletShape* shape, float scale)
    : mName(name ? name : ""), mShape(shape), mScale(scale) {}

cPhysicsMeshEntry::~cPhysicsMeshEntry() {
    delete mShape;
    mShape = nullptr;
}

// --- the cache ---

cPhysicsMeshManager::~cPhysicsMeshManager() { flush(); }

cPhysicsMeshEntry* cPhysicsMeshManager::loadMesh(const char* name, float scale) {
    if (!name) return nullptr;
    // Kept by name and scale: a description asked for again at a scale it was
    // parsed at is not read from storage again (nor added again).
    for (cPhysicsMeshEntry* entry : mEntries) {
        // Scales are compared exactly, so 1.0 and 1.001 make two entries with a shape each.
        // Entries from addMesh have scale 1 and are found here when that scale is asked for.
        if (entry->mScale == scale && sameText(entry->mName.c_str(), name)) return entry;
    }
    bool walkable = false;
    // These stand when the description leaves the attributes out, because the parser writes only
    // what is present.
    float friction = 0.5f, restitution = 0.1f;
    BulletShape* shape = parseMesh(name, walkable, scale, friction, restitution);
    // A failure is not cached: the next request for this name reads and parses the files again.
    if (!shape) return nullptr;
    cPhysicsMeshEntry* entry = new cPhysicsMeshEntry(name, shape, scale);
    entry->mWalkable = walkable;
    entry->mFriction = friction;
    entry->mRestitution = restitution;
    mEntries.push_back(entry);
    return entry;
}

BulletShape* cPhysicsMeshManager::parseMesh(const char* name, bool& walkable, float scale, float& friction,
                                            float& restitution) {
    cFileManager* files = cFileManager::getSingleton();
    if (!name || !files) return nullptr;
    shared_ptr<cFile> file = files->load(name);
    if (!file->isLoaded() || file->getSize() == 0) return nullptr;

    btVector3* vertices = nullptr;
    int* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    // The result is not needed: on failure the pointers stay null and the counts 0, which
    // parseDescription takes as having no mesh. A description made of boxes and spheres thus works
    // without a mesh file.
    loadPhyMesh(getPhyMeshName(name).c_str(), vertices, indices, vertexCount, indexCount);
    // The XML is parsed inside the file's own buffer, so file has to stay held until this call
    // returns.
    BulletShape* shape = parseDescription(reinterpret_cast<char*>(file->getData()), file->getSize(), name, vertices,
                                          vertexCount, indices, indexCount, scale, walkable, friction, restitution);
    // The arrays belong to this call and end once the shapes are built. Null pointers, left by a
    // failed load, are fine here.
    freePhyMesh(vertices, indices);
    return shape;
}

bool cPhysicsMeshManager::loadPhyMesh(const char* name, btVector3*& vertices, int*& indices, int& vertexCount,
                                      int& indexCount) {
    cFileManager* files = cFileManager::getSingleton();
    if (!name || !files) return false;
    shared_ptr<cFile> file = files->load(name);
    if (!file->isLoaded() || file->getSize() == 0) return false;
    return readPhyMesh(file->getData(), file->getSize(), name, vertices, indices, vertexCount, indexCount);
}

cPhysicsMeshEntry* cPhysicsMeshManager::addMesh(BulletShape* shape, const char* name, bool walkable) {
    if (!name) return nullptr;
    for (cPhysicsMeshEntry* entry : mEntries) {
        // Unlike loadMesh this ignores the scale, so an entry cached at scale 2 also answers for
        // the name.
        if (sameText(entry->mName.c_str(), name)) return entry;
    }
    cPhysicsMeshEntry* entry = new cPhysicsMeshEntry(name, shape, 1.0f);
    // Friction and restitution keep the entry's defaults, 0.5 and 0.1.
    entry->mWalkable = walkable;
    mEntries.push_back(entry);
    return entry;
}

uint32_t cPhysicsMeshManager::msFlushes = 0;

void cPhysicsMeshManager::flush() {
    // Counted even when the cache is empty. Callers that keep entry pointers compare this count to
    // learn that they must ask again.
    ++msFlushes;
    for (cPhysicsMeshEntry* entry : mEntries) delete entry;
    mEntries.clear();
}

// --- readers over bytes ---

std::string cPhysicsMeshManager::getPhyMeshName(const char* descriptionName) {
    std::string path = descriptionName ? descriptionName : "";
    size_t slash = path.rfind('/');
    size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    // The search starts after the last slash, so dots in directory names don't matter, and it
    // stops at the first dot of the file name: "a.b/car.low.xml" gives "a.b/car.phy".
    size_t dot = path.find('.', baseStart);
    std::string base = path.substr(baseStart, dot == std::string::npos ? std::string::npos : dot - baseStart);
    // The directory keeps its "/"; a bare name gets none in front.
    return path.substr(0, baseStart) + base + ".phy";
}

int cPhysicsMeshManager::getMaterialCode(const char* name) {
    if (!name) return ePhysicsMaterial::None;
    static const struct {
        const char* name;
        int code;
    } kMaterials[] = {
        {"wood", ePhysicsMaterial::Wood},         {"metal", ePhysicsMaterial::Metal},
        {"rubber", ePhysicsMaterial::Rubber},     {"stone", ePhysicsMaterial::Stone},
        {"carmetal", ePhysicsMaterial::CarMetal},
    };
    for (const auto& m : kMaterials) {
        if (sameText(name, m.name)) return m.code;
    }
    return ePhysicsMaterial::None;
}

// Each array must go back to the allocator it came from in readPhyMesh: the vertices to Bullet's
// aligned one, the indices to delete[].
void cPhysicsMeshManager::freePhyMesh(btVector3* vertices, int* indices) {
    btAlignedFreeInternal(vertices);
    delete[] indices;
}

bool cPhysicsMeshManager::readPhyMesh(const void* data, size_t size, const char* name, btVector3*& vertices,
                                      int*& indices, int& vertexCount, int& indexCount) {
    if (!data || size == 0) return false;
    if (!name) name = "";
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // 8 bytes not interpreted, N, N indices, V, V vertices of three floats.
    if (size < 16) {
        cLogger::logInternal(eLogSeverity::AssetError, "Physics mesh file %s is damaged: %u bytes", name,
                             static_cast<unsigned>(size));
        return false;
    }
    int32_t n = readInt32(bytes + 8);
    // The 16 bytes are the 8 skipped ones and the two counts, so this also ensures that the vertex
    // count can be read. Six indices need at least 16 + 24 = 40 bytes. The 64-bit sum keeps a huge
    // count from wrapping past the test.
    if (n < 0 || 16 + 4 * static_cast<uint64_t>(n) > size) {
        cLogger::logInternal(eLogSeverity::AssetError, "Physics mesh file %s is damaged: %d indices in %u bytes", name,
                             n, static_cast<unsigned>(size));
        return false;
    }
    // With six indices the vertex count lies at 12 + 24 = 36 and the vertices start at 40.
    size_t vertexOffset = 12 + 4 * static_cast<size_t>(n);
    int32_t v = readInt32(bytes + vertexOffset);
    // Six indices and four vertices need 16 + 24 + 48 = 88 bytes. A longer file is accepted and
    // its tail ignored.
    if (v < 0 || 16 + 4 * static_cast<uint64_t>(n) + 12 * static_cast<uint64_t>(v) > size) {
        cLogger::logInternal(eLogSeverity::AssetError, "Physics mesh file %s is damaged: %d vertices in %u bytes", name,
                             v, static_cast<unsigned>(size));
        return false;
    }
    const uint8_t* vertexBytes = bytes + vertexOffset + 4;
    // Walks the vertices as a flat run of floats, three to a vertex, so float 7 is reported as
    // vertex 2. Done before anything is allocated, so a refusal has nothing to free.
    for (int32_t i = 0; i < 3 * v; ++i) {
        if (!std::isfinite(readFloat(vertexBytes + 4 * static_cast<size_t>(i)))) {
            cLogger::logInternal(eLogSeverity::AssetError, "Physics mesh file %s is damaged: vertex %d is not finite",
                                 name, i / 3);
            return false;
        }
    }

    int* newIndices = nullptr;
    if (n > 0) {
        newIndices = new (std::nothrow) int[static_cast<size_t>(n)];
        if (!newIndices) return false;
        for (int32_t i = 0; i < n; ++i) newIndices[i] = readInt32(bytes + 12 + 4 * static_cast<size_t>(i));
    }
    btVector3* newVertices = nullptr;
    if (v > 0) {
        // btVector3 may be loaded with aligned SIMD instructions, hence the 16-byte alignment;
        // each element takes sizeof(btVector3) here, not the file's 12 bytes.
        newVertices = static_cast<btVector3*>(btAlignedAllocInternal(sizeof(btVector3) * static_cast<size_t>(v), 16));
        if (!newVertices) {
            delete[] newIndices;
            return false;
        }
        for (int32_t i = 0; i < v; ++i) {
            const uint8_t* p = vertexBytes + 12 * static_cast<size_t>(i);
            new (&newVertices[i]) btVector3(readFloat(p), readFloat(p + 4), readFloat(p + 8));
        }
    }
    // The outputs are set only now, when nothing can fail any more; parseMesh relies on finding
    // them untouched after a failure. A count of zero succeeds with a null array.
    vertices = newVertices;
    indices = newIndices;
    vertexCount = v;
    indexCount = n;
    return true;
}

BulletShape* cPhysicsMeshManager::parseDescription(char* xml, size_t size, const char* name, const btVector3* vertices,
                                                   int vertexCount, const int* indices, int indexCount, float scale,
                                                   bool& walkable, float& friction, float& restitution) {
    if (!xml || size == 0) return nullptr;
    if (!name) name = "";
    pugi::xml_document doc;
    // The document's strings point into xml from here on, so the buffer must outlive every use of
    // doc, type and name attributes included.
    pugi::xml_parse_result parsed = doc.load_buffer_inplace(xml, size);
    if (!parsed) {
        cLogger::logInternal(eLogSeverity::AssetError, "Physics description %s: %s at offset %d", name,
                             parsed.description(), static_cast<int>(parsed.offset));
        return nullptr;
    }
    pugi::xml_node body = doc.child("Body");
    if (!body) return nullptr;

    // Only the number 1 switches it on: "true" reads as 0 and gives false. Without the attribute
    // the caller's value stays.
    if (pugi::xml_attribute a = body.attribute("walkable")) walkable = a.as_int(0) == 1;
    // A coefficient that is not a finite number keeps the caller's value.
    auto coefficient = [name](const pugi::xml_attribute& a, float& value) {
        const float v = a.as_float(0.0f);
        if (std::isfinite(v)) {
            value = v;
        } else {
            cLogger::logInternal(eLogSeverity::AssetError, "Physics description %s: %s is not a finite number, ignored",
                                 name, a.name());
        }
    };
    if (pugi::xml_attribute a = body.attribute("friction")) coefficient(a, friction);
    if (pugi::xml_attribute a = body.attribute("restitution")) coefficient(a, restitution);
    int material = getMaterialCode(body.attribute("material").value());

    // The mesh file counts only when it supplied both arrays.
    const bool haveMesh = vertices && indices && vertexCount > 0 && indexCount > 0;
    bool compound = false;
    std::vector<BulletShape*> parts;
    int partNumber = 0;
    for (pugi::xml_node shapeNode = body.child("Shape"); shapeNode; shapeNode = shapeNode.next_sibling("Shape")) {
        // Skipped parts count too, so the number in a log line is the part's place among the Shape
        // elements, starting at 1.
        ++partNumber;
        const char* type = shapeNode.attribute("type").value();
        sPartValues values;
        const float mass = values.read(shapeNode, "mass", "mass", scale);
        // A missing Pos or Ori gives a null node whose attributes all read as 0, which means no
        // offset and no rotation.
        pugi::xml_node pos = shapeNode.child("Pos");
        pugi::xml_node ori = shapeNode.child("Ori");
        btVector3 position(values.read(pos, "x", "Pos x", scale), values.read(pos, "y", "Pos y", scale),
                           values.read(pos, "z", "Pos z", scale));
        // Held in the order y, p, r, so x() is y and z() is r; the setEulerZYX call below depends
        // on this order.
        btVector3 angles(values.read(ori, "y", "Ori y"), values.read(ori, "p", "Ori p"), values.read(ori, "r", "Ori r"));
        const bool isBox = sameText(type, "box"), isSphere = sameText(type, "sphere");
        const bool isCylinder = sameText(type, "cylinder"), isCapsule = sameText(type, "capsule");
        float params[3] = {0, 0, 0};
        // The sizes are read before any shape is made, so a part refused for a bad number can be
        // skipped without freeing anything.
        if (isBox) {
            params[0] = values.read(shapeNode, "a", "a", scale);
            params[1] = values.read(shapeNode, "b", "b", scale);
            params[2] = values.read(shapeNode, "c", "c", scale);
        } else if (isSphere) {
            params[0] = values.read(shapeNode, "radius", "radius", scale);
        } else if (isCylinder || isCapsule) {
            params[0] = values.read(shapeNode, "radius", "radius", scale);
            params[1] = values.read(shapeNode, "height", "height", scale);
        }
        if (values.bad) {
            cLogger::logInternal(eLogSeverity::AssetError,
                                 "Physics description %s: part %d: %s is not a finite number, skipped", name,
                                 partNumber, values.bad);
            continue;
        }
        if (mass < 0.0f) {
            cLogger::logInternal(eLogSeverity::AssetError, "Physics description %s: part %d: mass %g is negative, skipped",
                                 name, partNumber, static_cast<double>(mass));
            continue;
        }
        // The position is already scaled, so the scale can decide: an offset of 0.006 stays under
        // the threshold at scale 1 but gives 0.012 at scale 2 and asks for a compound. The angles
        // are radians, as setEulerZYX takes them.
        if (position.length() > kCompoundThreshold || angles.length() > kCompoundThreshold) compound = true;

        btTransform transform;
        transform.getBasis().setEulerZYX(angles.z(), angles.y(), angles.x());  // r about X, p about Y, y about Z
        transform.setOrigin(position);

        BulletShape* shape = nullptr;
        if (isBox) {
            shape = new BulletShapeBox();
        } else if (isSphere) {
            shape = new BulletShapeSphere();
        } else if (isCylinder) {
            shape = new BulletShapeCylinder();
        } else if (isCapsule) {
            shape = new BulletShapeCapsule();
        } else if (sameText(type, "mesh") || sameText(type, "convex")) {
            const bool isMesh = sameText(type, "mesh");
            int idxStart = intAttribute(shapeNode, "idxStart");
            int idxCount = intAttribute(shapeNode, "idxCount");
            int vertFirst = intAttribute(shapeNode, "vertFirst");
            int vertCount = intAttribute(shapeNode, "vertCount");
            bool built = false;
            // Both slices are checked before the pointers are moved to them, so setData never gets
            // a range outside the loaded arrays. The index values themselves are passed as the
            // file holds them, not shifted by vertFirst.
            if (haveMesh && sliceInside(idxStart, idxCount, indexCount) &&
                sliceInside(vertFirst, vertCount, vertexCount)) {
                // Mesh vertices keep the file's scale.
                if (isMesh) {
                    BulletShapeStaticConcave* mesh = new BulletShapeStaticConcave();
                    built = mesh && mesh->setData(vertices + vertFirst, vertCount, indices + idxStart, idxCount);
                    shape = mesh;
                } else {
                    BulletShapeConvex* hull = new BulletShapeConvex();
                    built = hull && hull->setData(vertices + vertFirst, vertCount, indices + idxStart, idxCount);
                    shape = hull;
                }
            }
            if (!built) {
                cLogger::logInternal(eLogSeverity::AssetError,
                                     "Physics description %s: %s part %d has no usable mesh data, skipped", name,
                                     isMesh ? "mesh" : "convex", partNumber);
                // Null when the slices were refused, otherwise a shape whose setData failed;
                // delete copes with both.
                delete shape;
                continue;
            }
        } else {
            continue;  // no part; its placement still counted above
        }
        if (!shape) continue;  // out of memory
        shape->init(transform, params, mass);
        parts.push_back(shape);
    }
    // With mesh data, placement no longer asks for a compound. A lone part at Pos x 1 is returned
    // as it is here, but inside a compound when there is no mesh file. Several parts are still
    // wrapped either way.
    if (haveMesh) compound = false;

    if (parts.empty()) return nullptr;
    if (parts.size() == 1 && !compound) return parts[0];

    BulletShapeCompound* result = new BulletShapeCompound();
    if (!result) {
        for (BulletShape* part : parts) delete part;
        return nullptr;
    }
    result->setMaterial(material);
    btTransform identity = btTransform::getIdentity();
    // The compound itself gets no offset and no mass; each part was given its own transform and
    // mass by its init above.
    result->init(identity, nullptr, 0.0f);
    for (BulletShape* part : parts) {
        // A part the compound refuses still belongs to this function and would leak if it were not
        // deleted here.
        if (!result->AddShapeToCompound(part)) delete part;
    }
    return result;
}

}  // namespace Orvo
