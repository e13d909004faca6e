// Physics descriptions and ".phy" meshes read from bytes: the compound rules,
// scale, materials, refused mesh data and damaged files.
#include "Core/files/FileManager.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// Builds a ".phy" image in memory: eight zero bytes, the index count, the indices, the vertex
// count, then three floats a vertex, with each number copied as its four bytes in the host's
// order. The two quads below give 8 + 4 + 48 + 4 + 96 = 160 bytes, with the index count at byte 8
// and the vertex count at byte 60. The damage tests patch bytes by these offsets, so a change of
// layout here must be carried over to them.
std::vector<uint8_t> phyBytes(const std::vector<int32_t>& indices, const std::vector<float>& xyz) {
    std::vector<uint8_t> out(8, 0);
    auto put = [&out](const void* p) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + 4);
    };
    int32_t n = static_cast<int32_t>(indices.size());
    put(&n);
    for (int32_t i : indices) put(&i);
    // The count comes from the floats, three to a vertex: 24 floats give 8. A list whose length is
    // no multiple of three would write floats that the count does not cover.
    int32_t v = static_cast<int32_t>(xyz.size() / 3);
    put(&v);
    for (float f : xyz) put(&f);
    return out;
}

// Two quads: vertices 0..3 at y = 0, vertices 4..7 at y = 1; indices per quad
// number that quad's own vertices from 0.
const std::vector<int32_t> kIndices = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
// Eight vertices of three floats. Vertex 4 is (0, 1, 0) and vertex 5 is (1, 1, 0); the slice test
// expects exactly these values, so the order matters.
const std::vector<float> kVertices = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1};

// Holds the arrays that readPhyMesh hands out and gives them back through freePhyMesh when the
// test ends, also after a failed ASSERT. It must not be copied, as both copies would hand the same
// arrays to freePhyMesh.
struct Mesh {
    btVector3* vertices = nullptr;
    int* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    ~Mesh() { cPhysicsMeshManager::freePhyMesh(vertices, indices); }
};

// What one parse produced. The starting friction, restitution and walkable flag stand for the
// caller's own values: tests compare against 0.5, 0.1 and false to see that the parser left them
// alone.
struct Parsed {
    std::unique_ptr<BulletShape> shape;
    bool walkable = false;
    float friction = 0.5f, restitution = 0.1f;
};

// Runs parseDescription on a writable copy of the text, whose length is passed along because the
// copy has no terminating zero. Without a mesh the parser gets null arrays and zero counts, as for
// a description with no mesh file beside it. The returned shape is owned by the result, and the
// name "test.xml" is what the log checks look for.
Parsed parse(const std::string& xml, float scale = 1.0f, const Mesh* mesh = nullptr) {
    std::vector<char> buffer(xml.begin(), xml.end());
    Parsed p;
    p.shape.reset(cPhysicsMeshManager::parseDescription(
        buffer.data(), buffer.size(), "test.xml", mesh ? mesh->vertices : nullptr, mesh ? mesh->vertexCount : 0,
        mesh ? mesh->indices : nullptr, mesh ? mesh->indexCount : 0, scale, p.walkable, p.friction, p.restitution));
    return p;
}

}  // namespace

// Each row is a description and the shape type it must give. Together the rows show when a part is
// returned as itself and when it is wrapped in a compound: more than one part built, a turn, or an
// offset above a small tolerance, which the rows place between 0.005 and 0.02.
TEST(PhysicsDescription, CompoundRulesTable) {
    struct Case {
        const char* what;
        const char* xml;
        int type;  // -1: no shape
        // Compared only when the expected type is Compound; the other rows leave it at 0.
        int children;
    };
    const Case cases[] = {
        {"one box at the origin is the box itself", R"(<Body><Shape type="box" mass="1" a="1" b="2" c="3"/></Body>)",
         eBulletShapeType::Box, 0},
        {"a box 0.005 off stays the box",
         R"(<Body><Shape type="box" a="1" b="1" c="1"><Pos x="0" y="0" z="0.005"/></Shape></Body>)",
         eBulletShapeType::Box, 0},
        {"a box 0.02 off is a compound of one",
         R"(<Body><Shape type="box" a="1" b="1" c="1"><Pos x="0" y="0" z="0.02"/></Shape></Body>)",
         eBulletShapeType::Compound, 1},
        {"a turned box is a compound of one",
         R"(<Body><Shape type="box" a="1" b="1" c="1"><Ori y="0.5" p="0" r="0"/></Shape></Body>)",
         eBulletShapeType::Compound, 1},
        {"two spheres are a compound",
         R"(<Body><Shape type="sphere" radius="1" mass="2"/><Shape type="sphere" radius="1" mass="3"/></Body>)",
         eBulletShapeType::Compound, 2},
        {"type names in any case", R"(<Body><Shape type="CyLinder" radius="1" height="2"/></Body>)",
         eBulletShapeType::Cylinder, 0},
        {"capsule", R"(<Body><Shape type="capsule" radius="1" height="2"/></Body>)", eBulletShapeType::Capsule, 0},
        {"a cone makes no part", R"(<Body><Shape type="cone" radius="1" height="2"/></Body>)", -1, 0},
        {"an unknown part still counts for the compound flag",
         R"(<Body><Shape type="cone"><Pos x="5"/></Shape><Shape type="sphere" radius="1"/></Body>)",
         eBulletShapeType::Compound, 1},
        {"no Body", R"(<Root><Shape type="box" a="1" b="1" c="1"/></Root>)", -1, 0},
        {"no Shape", R"(<Body friction="0.2"/>)", -1, 0},
        {"element names are case-sensitive", R"(<body><Shape type="box" a="1" b="1" c="1"/></body>)", -1, 0},
        {"a mesh part without a mesh file is skipped",
         R"(<Body><Shape type="mesh" idxStart="0" idxCount="6" vertFirst="0" vertCount="4"/></Body>)", -1, 0},
        {"not XML", "<Body><Shape type=\"box\"", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        Parsed p = parse(c.xml);
        if (c.type < 0) {
            // A null shape ends the row here, since the checks below go through the pointer.
            EXPECT_EQ(p.shape, nullptr);
            continue;
        }
        ASSERT_NE(p.shape, nullptr);
        EXPECT_EQ(p.shape->getType(), c.type);
        ASSERT_NE(p.shape->getCollisionShape(), nullptr);
        if (c.type == eBulletShapeType::Compound) {
            // The downcast is valid only because the type was found to be Compound just before.
            EXPECT_EQ(static_cast<BulletShapeCompound*>(p.shape.get())->getChildren().size(),
                      static_cast<size_t>(c.children));
        }
    }
}

// The table uses two spheres because the material is carried by the compound: the same attribute
// on a body with one part gives 0, as the end of the test shows. The friction, restitution and
// walkable values differ from the defaults in Parsed, so a parser that ignored them would fail.
TEST(PhysicsDescription, BodyAttributesAndMaterials) {
    struct Case {
        const char* material;
        int code;
    };
    // Names match in any case, so "METAL" and "mEtAl" both give 2. A name outside the known ones
    // and an empty one give 0.
    const Case cases[] = {{"wood", 1},  {"METAL", 2},    {"mEtAl", 2}, {"rubber", 3},
                          {"Stone", 4}, {"carmetal", 5}, {"glass", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        std::string xml = std::string(R"(<Body walkable="1" friction="0.9" restitution="0.3" material=")") +
                          c.material +
                          R"("><Shape type="sphere" radius="1" mass="1"/><Shape type="sphere" radius="1"/></Body>)";
        Parsed p = parse(xml);
        ASSERT_NE(p.shape, nullptr);
        EXPECT_EQ(p.shape->getMaterial(), c.code);
        EXPECT_TRUE(p.walkable);
        EXPECT_FLOAT_EQ(p.friction, 0.9f);
        EXPECT_FLOAT_EQ(p.restitution, 0.3f);
    }
    // Absent attributes leave the outputs alone; a single part has material 0.
    Parsed single = parse(R"(<Body walkable="2" material="wood"><Shape type="sphere" radius="1"/></Body>)");
    ASSERT_NE(single.shape, nullptr);
    EXPECT_EQ(single.shape->getMaterial(), 0);
    // Only the walkable value differs in kind here: the attribute is present, but "2" does not
    // count as set, while "1" did above.
    EXPECT_FALSE(single.walkable);
    EXPECT_FLOAT_EQ(single.friction, 0.5f);
    EXPECT_FLOAT_EQ(single.restitution, 0.1f);
}

// A value that is not a finite number (or a negative mass) refuses its part with
// a log line; the good part beside it is still built, and nothing is NaN.
TEST(PhysicsDescription, NonFiniteOrNegativeValuesRefuseTheirPart) {
    // The scale is a column because a mass can be finite as written and not once scaled: 3e38 fits
    // a float, but times 2 it is 6e38, past the largest float of about 3.4e38. 1e39 is already too
    // large at scale 1. The logged text is the message after the file name.
    const struct {
        const char* part;
        float scale;
        const char* logged;
    } cases[] = {
        {R"(<Shape type="box" mass="nan" a="1" b="1" c="1"/>)", 1, "part 2: mass is not a finite number"},
        {R"(<Shape type="box" mass="inf" a="1" b="1" c="1"/>)", 1, "part 2: mass is not a finite number"},
        {R"(<Shape type="box" mass="1e39" a="1" b="1" c="1"/>)", 1, "part 2: mass is not a finite number"},
        {R"(<Shape type="box" mass="3e38" a="1" b="1" c="1"/>)", 2, "part 2: mass is not a finite number"},
        {R"(<Shape type="box" mass="-1" a="1" b="1" c="1"/>)", 1, "part 2: mass -1 is negative"},
        {R"(<Shape type="box" mass="1" a="nan" b="1" c="1"/>)", 1, "part 2: a is not a finite number"},
        {R"(<Shape type="box" mass="1" a="1" b="1" c="-inf"/>)", 1, "part 2: c is not a finite number"},
        {R"(<Shape type="sphere" mass="1" radius="NaN"/>)", 1, "part 2: radius is not a finite number"},
        {R"(<Shape type="cylinder" mass="1" radius="1" height="inf"/>)", 1, "part 2: height is not a finite number"},
        {R"(<Shape type="capsule" mass="1" radius="nan" height="1"/>)", 1, "part 2: radius is not a finite number"},
        {R"(<Shape type="sphere" mass="1" radius="1"><Pos x="nan" y="0" z="0"/></Shape>)", 1,
         "part 2: Pos x is not a finite number"},
        {R"(<Shape type="sphere" mass="1" radius="1"><Pos x="0" y="0" z="inf"/></Shape>)", 1,
         "part 2: Pos z is not a finite number"},
        {R"(<Shape type="sphere" mass="1" radius="1"><Ori y="0" p="nan" r="0"/></Shape>)", 1,
         "part 2: Ori p is not a finite number"},
        {R"(<Shape type="mesh" mass="nan"/>)", 1, "part 2: mass is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        testsupport::LogCapture log;
        // The good sphere comes first, so the refused part is number 2 in the messages, which
        // count from 1.
        const std::string xml =
            std::string(R"(<Body><Shape type="sphere" mass="1" radius="0.5"/>)") + c.part + "</Body>";
        Parsed p = parse(xml, c.scale);
        EXPECT_TRUE(log.contains(std::string("Physics description test.xml: ") + c.logged)) << log.dump();
        // Only the good sphere is left, at the body's origin: the result is that part itself.
        ASSERT_NE(p.shape, nullptr);
        // The refused part leaves no trace in the result, unlike the cone at x = 5 in the rules
        // table, which still turned its neighbour into a compound.
        ASSERT_EQ(p.shape->getType(), eBulletShapeType::Sphere);
        // The sphere's mass is 1, so its scaled mass equals the scale itself: 2 in the 3e38 row
        // and 1 in the others.
        EXPECT_FLOAT_EQ(p.shape->getMass(), c.scale);
        EXPECT_FLOAT_EQ(static_cast<BulletShapeSphere*>(p.shape.get())->mRadius, 0.5f * c.scale);
    }
    // A body whose only part is refused is no shape at all.
    testsupport::LogCapture log;
    EXPECT_EQ(parse(R"(<Body><Shape type="sphere" mass="nan" radius="1"/></Body>)").shape, nullptr);
    EXPECT_TRUE(log.contains("part 1: mass is not a finite number, skipped")) << log.dump();
    // Zero mass (static) and no mass at all stay as they were.
    EXPECT_NE(parse(R"(<Body><Shape type="sphere" mass="0" radius="1"/></Body>)").shape, nullptr);
    // Negative zero compares equal to zero, so it is a static mass and not a negative one.
    EXPECT_NE(parse(R"(<Body><Shape type="sphere" mass="-0" radius="1"/></Body>)").shape, nullptr);
}

// A bad coefficient on the body is milder than a bad value in a part: it is logged and ignored,
// the shape is still built, and the caller's 0.5 and 0.1 stay. The messages name no part, since
// the attributes belong to the body.
TEST(PhysicsDescription, NonFiniteCoefficientsKeepTheCallersValues) {
    testsupport::LogCapture log;
    Parsed p = parse(R"(<Body friction="nan" restitution="inf"><Shape type="sphere" radius="1"/></Body>)");
    ASSERT_NE(p.shape, nullptr);
    EXPECT_FLOAT_EQ(p.friction, 0.5f);
    EXPECT_FLOAT_EQ(p.restitution, 0.1f);
    EXPECT_TRUE(log.contains("Physics description test.xml: friction is not a finite number, ignored")) << log.dump();
    EXPECT_TRUE(log.contains("Physics description test.xml: restitution is not a finite number, ignored"))
        << log.dump();
}

// Scale 2 must reach sizes, positions and each part's mass, but not the turn. The three parts have
// different types, so each type's own size handling is checked.
TEST(PhysicsDescription, ScaleDoublesLengthsAndMassButNotAngles) {
    const char* xml = R"(<Body material="stone">
        <Shape type="box" mass="1.5" a="1" b="2" c="3"><Pos x="1" y="2" z="3"/><Ori y="0" p="0" r="0.5"/></Shape>
        <Shape type="sphere" mass="2" radius="0.5"/>
        <Shape type="cylinder" mass="1" radius="0.25" height="1"/>
    </Body>)";
    Parsed p = parse(xml, 2.0f);
    ASSERT_NE(p.shape, nullptr);
    ASSERT_EQ(p.shape->getType(), eBulletShapeType::Compound);
    EXPECT_EQ(p.shape->getMaterial(), ePhysicsMaterial::Stone);
    EXPECT_FLOAT_EQ(p.shape->getMass(), 9.0f);  // (1.5 + 2 + 1) * 2
    const auto& children = static_cast<BulletShapeCompound*>(p.shape.get())->getChildren();
    ASSERT_EQ(children.size(), 3u);

    // Children keep the order of the description: box, sphere, cylinder. The casts below rely on
    // it.
    BulletShapeBox* box = static_cast<BulletShapeBox*>(children[0]);
    // Sizes are kept as written times the scale, not as half extents: a = 1 gives 2 and c = 3
    // gives 6.
    EXPECT_FLOAT_EQ(box->mSize[0], 2.0f);
    EXPECT_FLOAT_EQ(box->mSize[2], 6.0f);
    // The position is scaled with the sizes, so the parts keep their places relative to each
    // other: (1, 2, 3) becomes (2, 4, 6).
    EXPECT_EQ(box->getLocalTransform().getOrigin(), btVector3(2, 4, 6));
    btScalar yaw, pitch, roll;
    box->getLocalTransform().getBasis().getEulerZYX(yaw, pitch, roll);
    EXPECT_NEAR(roll, 0.5f, 1e-5f);  // "r" turns about X, unscaled
    EXPECT_NEAR(yaw, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(static_cast<BulletShapeSphere*>(children[1])->mRadius, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<BulletShapeCylinder*>(children[2])->mHeight, 2.0f);
    btCompoundShape* bt = static_cast<btCompoundShape*>(p.shape->getCollisionShape());
    // Bullet's own compound holds its own transform for each child. It must agree with the
    // wrapper's local transform checked above, or the collision shape would sit somewhere else
    // than the wrapper reports.
    EXPECT_EQ(bt->getChildTransform(0).getOrigin(), btVector3(2, 4, 6));
}

// A mesh part names a range of indices and a range of vertices in the shared arrays, and its
// indices count from the part's first vertex. With idxStart 6 and vertFirst 4, index 0 therefore
// means vertex 4 of the file, the first corner of the second quad.
TEST(PhysicsDescription, MeshPartsTakeTheirSlicesOfTheMeshFile) {
    std::vector<uint8_t> bytes = phyBytes(kIndices, kVertices);
    // Declared before the parsed shapes, so that its arrays are freed only after those shapes are
    // gone.
    Mesh mesh;
    ASSERT_TRUE(cPhysicsMeshManager::readPhyMesh(bytes.data(), bytes.size(), "m.phy", mesh.vertices, mesh.indices,
                                                 mesh.vertexCount, mesh.indexCount));
    EXPECT_EQ(mesh.vertexCount, 8);
    EXPECT_EQ(mesh.indexCount, 12);
    EXPECT_EQ(mesh.vertices[5], btVector3(1, 1, 0));

    // A single mesh part far from the origin is the mesh itself, vertices unscaled.
    Parsed one = parse(R"(<Body><Shape type="mesh" idxStart="6" idxCount="6" vertFirst="4" vertCount="4">
        <Pos x="50" y="0" z="0"/></Shape></Body>)",
                       2.0f, &mesh);
    ASSERT_NE(one.shape, nullptr);
    ASSERT_EQ(one.shape->getType(), eBulletShapeType::StaticConcave);
    int count = 0;
    btVector3* v = static_cast<BulletShapeStaticConcave*>(one.shape.get())->getVertexData(count);
    EXPECT_EQ(count, 4);
    // Vertex 4 of the file as it was written: at scale 2 a scaled one would be (0, 2, 0).
    EXPECT_EQ(v[0], btVector3(0, 1, 0));
    EXPECT_EQ(one.shape->getMass(), 0.0f);

    // So is a single box, moved, when the mesh file supplied both arrays.
    Parsed box = parse(R"(<Body><Shape type="box" a="1" b="1" c="1"><Pos x="9"/></Shape></Body>)", 1.0f, &mesh);
    ASSERT_NE(box.shape, nullptr);
    // Without mesh arrays an offset of 0.02 was already enough for a compound; with them even 9 is
    // not, and the box comes back on its own.
    EXPECT_EQ(box.shape->getType(), eBulletShapeType::Box);

    // A convex part and a mesh part: a compound of both.
    Parsed two = parse(R"(<Body><Shape type="convex" idxStart="0" idxCount="6" vertFirst="0" vertCount="4"/>
        <Shape type="Mesh" idxStart="6" idxCount="6" vertFirst="4" vertCount="4"/></Body>)",
                       1.0f, &mesh);
    ASSERT_NE(two.shape, nullptr);
    ASSERT_EQ(two.shape->getType(), eBulletShapeType::Compound);
    const auto& children = static_cast<BulletShapeCompound*>(two.shape.get())->getChildren();
    ASSERT_EQ(children.size(), 2u);
    // Both parts use the same kind of slice, but the type name decides what is built: "convex" a
    // convex shape, "Mesh" a static concave one.
    EXPECT_EQ(children[0]->getType(), eBulletShapeType::Convex);
    EXPECT_EQ(children[1]->getType(), eBulletShapeType::StaticConcave);
}

// Every row breaks one bound of a file with 12 indices and 8 vertices. The mesh part must be
// dropped with a log line while the sphere after it is still built.
TEST(PhysicsDescription, PartsOutsideTheirMeshFileAreSkipped) {
    std::vector<uint8_t> bytes = phyBytes(kIndices, kVertices);
    Mesh mesh;
    ASSERT_TRUE(cPhysicsMeshManager::readPhyMesh(bytes.data(), bytes.size(), "m.phy", mesh.vertices, mesh.indices,
                                                 mesh.vertexCount, mesh.indexCount));
    // The ranges are judged by their ends: 10 + 6 = 16 is past 12 indices, and 6 + 4 = 10 is past
    // 8 vertices. In the last row 2147483647 + 2 does not fit an int, so a wrapped sum would be
    // negative and pass a simple comparison with the vertex count.
    const char* bad[] = {
        R"(idxStart="10" idxCount="6" vertFirst="0" vertCount="4")",          // indices past the file's
        R"(idxStart="-3" idxCount="6" vertFirst="0" vertCount="4")",          // negative start
        R"(idxStart="0" idxCount="6" vertFirst="6" vertCount="4")",           // vertices past the file's
        R"(idxStart="0" idxCount="6" vertFirst="0" vertCount="2")",           // index 2, 3 outside the part
        R"(idxStart="0" idxCount="2" vertFirst="0" vertCount="4")",           // not one triangle
        R"(idxStart="0" idxCount="6" vertFirst="2147483647" vertCount="2")",  // would wrap
    };
    for (const char* attrs : bad) {
        SCOPED_TRACE(attrs);
        testsupport::LogCapture log;
        Parsed p = parse(std::string("<Body><Shape type=\"mesh\" ") + attrs +
                             "/><Shape type=\"sphere\" radius=\"1\" mass=\"1\"/></Body>",
                         1.0f, &mesh);
        // The sphere is left, on its own.
        ASSERT_NE(p.shape, nullptr);
        // A skipped mesh part does not make the body a compound.
        EXPECT_EQ(p.shape->getType(), eBulletShapeType::Sphere);
        EXPECT_TRUE(log.contains("mesh part 1 has no usable mesh data")) << log.dump();
    }
}

// Each case damages a good image in one place, and the reader must refuse it without touching its
// outputs. An empty file is refused too, but with no log line.
TEST(PhysicsDescription, DamagedMeshFilesAreRefused) {
    std::vector<uint8_t> good = phyBytes(kIndices, kVertices);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool logs;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, false});
    // Ten bytes hold the eight leading ones and only half of the index count.
    cases.push_back({"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 10), true});
    // One byte short, 159 of 160: the counts are intact, but the last float is incomplete.
    cases.push_back({"cut in the vertices", std::vector<uint8_t>(good.begin(), good.end() - 1), true});
    std::vector<uint8_t> negative = good;
    // Bytes 8 to 11 are the index count; all bits set read as -1.
    negative[8] = 0xFF, negative[9] = 0xFF, negative[10] = 0xFF, negative[11] = 0xFF;
    cases.push_back({"negative index count", negative, true});
    std::vector<uint8_t> huge = good;
    // Byte 11 is the highest byte of the index count on a little-endian machine. At four bytes an
    // index, 2^30 + 12 indices need 2^32 + 48 bytes, which in 32 bits wraps to 48, the size of the
    // twelve real indices. A size check done in 32 bits would therefore accept this file.
    huge[11] = 0x40;  // 2^30 + 12 indices
    cases.push_back({"index count past the file", huge, true});
    std::vector<uint8_t> manyVertices = good;
    // The vertex count starts after the 12 bytes in front and the 12 indices, at byte 60; adding 3
    // reaches its highest byte, so the count becomes 0x7F000008.
    manyVertices[12 + 4 * 12 + 3] = 0x7F;
    cases.push_back({"vertex count past the file", manyVertices, true});
    // The counts and the length agree here, so only a look at the coordinates finds the infinite y
    // of the third vertex.
    std::vector<uint8_t> notFinite =
        phyBytes({0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, std::numeric_limits<float>::infinity(), 0});
    cases.push_back({"a vertex that is not finite", notFinite, true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        // Marker values that are never dereferenced. They tell an output left alone from one set
        // to null. Plain pointers are used and not a Mesh, whose destructor would pass the markers
        // to freePhyMesh.
        btVector3* vertices = reinterpret_cast<btVector3*>(1);
        int* indices = reinterpret_cast<int*>(1);
        int vertexCount = -7, indexCount = -7;
        EXPECT_FALSE(cPhysicsMeshManager::readPhyMesh(c.bytes.data(), c.bytes.size(), "bad.phy", vertices, indices,
                                                      vertexCount, indexCount));
        EXPECT_EQ(vertices, reinterpret_cast<btVector3*>(1));  // outputs untouched
        EXPECT_EQ(indexCount, -7);
        // Compared with the expected flag and not just tested for true, so the empty file also
        // fails the test if it is reported as damaged.
        EXPECT_EQ(log.contains("Physics mesh file bad.phy is damaged"), c.logs) << log.dump();
    }

    // Counts of zero are a valid, empty mesh.
    std::vector<uint8_t> empty = phyBytes({}, {});
    Mesh mesh;
    EXPECT_TRUE(cPhysicsMeshManager::readPhyMesh(empty.data(), empty.size(), "e.phy", mesh.vertices, mesh.indices,
                                                 mesh.vertexCount, mesh.indexCount));
    EXPECT_EQ(mesh.vertexCount, 0);
}

// The name is cut at the first dot after the last slash, so "c.v2.xml" becomes "c.phy" and not
// "c.v2.phy". Dots in a directory name do not count, and a name without an extension gets one
// added.
TEST(PhysicsDescription, MeshFileName) {
    EXPECT_EQ(cPhysicsMeshManager::getPhyMeshName("models/editor/checkpoint.xml"), "models/editor/checkpoint.phy");
    EXPECT_EQ(cPhysicsMeshManager::getPhyMeshName("checkpoint.xml"), "checkpoint.phy");
    EXPECT_EQ(cPhysicsMeshManager::getPhyMeshName("a.b/c.v2.xml"), "a.b/c.phy");
    EXPECT_EQ(cPhysicsMeshManager::getPhyMeshName("dir/noext"), "dir/noext.phy");
    EXPECT_EQ(cPhysicsMeshManager::getPhyMeshName("/abs/x.xml"), "/abs/x.phy");
}

// --- the cache, over files read through the file manager ---

namespace {

// Gives each test an empty directory of its own, a file manager and a mesh manager with nothing
// cached, so entries and files of one test cannot answer for another.
class PhysicsMeshCache : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/orvo-phys-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        files.reset(new cFileManager());
    }
    void TearDown() override {
        // The cached entries go first, while the file manager still exists; the directory is
        // removed last, once nothing reads from it.
        manager.flush();
        files.reset();
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Writes the bytes unchanged and returns the full path to load. Binary mode and the explicit
    // length matter for ".phy" data, which contains zero bytes.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    // Declared first, so it is there before SetUp makes the file manager and is destroyed after
    // the other members.
    testsupport::LogCapture log;  // the file manager reports its missing Java side
    std::string dir;
    std::unique_ptr<cFileManager> files;
    // Constructed before SetUp runs, so at that moment no file manager has been made by this
    // fixture yet.
    cPhysicsMeshManager manager;
};

// The masses add up to 3, so the tests expect 3, 6 and 1.5 at scales 1, 2 and 0.5. The body's
// values all differ from the defaults of 0.5, 0.1 and not walkable.
const char* kTwoSpheres =
    R"(<Body walkable="1" friction="0.8" restitution="0.4" material="Wood">)"
    R"(<Shape type="sphere" radius="1" mass="1"><Pos x="1"/></Shape><Shape type="sphere" radius="1" mass="2"/></Body>)";

}  // namespace

TEST_F(PhysicsMeshCache, ScaleOneIsSharedByNameInAnyCase) {
    std::string path = write("Spheres.xml", kTwoSpheres);
    cPhysicsMeshEntry* first = manager.loadMesh(path.c_str(), 1.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->mWalkable);
    EXPECT_FLOAT_EQ(first->mFriction, 0.8f);
    EXPECT_FLOAT_EQ(first->mRestitution, 0.4f);
    EXPECT_EQ(first->mShape->getMaterial(), ePhysicsMaterial::Wood);
    EXPECT_FLOAT_EQ(first->mShape->getMass(), 3.0f);

    std::string upper = dir + "/SPHERES.XML";  // no such file: only the cache can answer
    // The same pointer shows that the entry itself is shared, not an equal copy.
    EXPECT_EQ(manager.loadMesh(upper.c_str(), 1.0f), first);
    EXPECT_EQ(manager.getEntries().size(), 1u);
}

// Every scale is kept apart and shared like scale 1: a second request at a
// scale already parsed reads nothing (the file is gone by then).
TEST_F(PhysicsMeshCache, EachScaleIsParsedOnceAndKeptApart) {
    std::string path = write("spheres.xml", kTwoSpheres);
    cPhysicsMeshEntry* a = manager.loadMesh(path.c_str(), 2.0f);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->mShape->getMass(), 6.0f);
    EXPECT_FLOAT_EQ(a->mScale, 2.0f);
    cPhysicsMeshEntry* half = manager.loadMesh(path.c_str(), 0.5f);
    ASSERT_NE(half, nullptr);
    EXPECT_NE(half, a);
    EXPECT_FLOAT_EQ(half->mShape->getMass(), 1.5f);
    // A later load at scale 1 reuses neither.
    cPhysicsMeshEntry* c = manager.loadMesh(path.c_str(), 1.0f);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    EXPECT_NE(c, half);
    EXPECT_FLOAT_EQ(c->mShape->getMass(), 3.0f);
    EXPECT_EQ(manager.getEntries().size(), 3u);

    // From here on a load can succeed only from the cache.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    const std::string upper = dir + "/SPHERES.XML";
    EXPECT_EQ(manager.loadMesh(path.c_str(), 2.0f), a);
    EXPECT_EQ(manager.loadMesh(upper.c_str(), 0.5f), half);
    EXPECT_EQ(manager.loadMesh(path.c_str(), 1.0f), c);
    EXPECT_EQ(manager.loadMesh(path.c_str(), 3.0f), nullptr);  // a new scale must parse, and the file is gone
    // The failed load at scale 3 must leave no entry behind.
    EXPECT_EQ(manager.getEntries().size(), 3u);

    // TearDown flushes once more, so flush must also accept an empty cache.
    manager.flush();
    EXPECT_TRUE(manager.getEntries().empty());
}

// Only the description's path is passed to loadMesh; "ramp.phy" is found by exchanging the
// extension. The part takes the whole file, all 12 indices and 8 vertices.
TEST_F(PhysicsMeshCache, TheMeshFileSitsBesideTheDescription) {
    std::vector<uint8_t> phy = phyBytes(kIndices, kVertices);
    write("ramp.phy", std::string(phy.begin(), phy.end()));
    std::string path = write(
        "ramp.xml", R"(<Body><Shape type="mesh" idxStart="0" idxCount="12" vertFirst="0" vertCount="8"/></Body>)");
    cPhysicsMeshEntry* entry = manager.loadMesh(path.c_str(), 1.0f);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->mShape->getType(), eBulletShapeType::StaticConcave);
    EXPECT_FALSE(entry->mWalkable);
    // The description has no attributes, so these are the manager's own defaults; in the parse
    // tests the same numbers came from Parsed.
    EXPECT_FLOAT_EQ(entry->mFriction, 0.5f);
    EXPECT_FLOAT_EQ(entry->mRestitution, 0.1f);

    btVector3* vertices = nullptr;
    int* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    std::string missing = dir + "/none.phy";
    EXPECT_FALSE(manager.loadPhyMesh(missing.c_str(), vertices, indices, vertexCount, indexCount));
    // A missing file leaves the output pointers as they were, so there is nothing to free.
    EXPECT_EQ(vertices, nullptr);
}

// Four ways to get no shape: an empty file, a document without a Body, a missing file and a null
// path. Each returns null and adds no entry.
TEST_F(PhysicsMeshCache, DescriptionsWithoutAShapeAreNotCached) {
    std::string empty = write("empty.xml", "");
    std::string noBody = write("nobody.xml", "<Shapes/>");
    std::string missing = dir + "/missing.xml";
    EXPECT_EQ(manager.loadMesh(empty.c_str(), 1.0f), nullptr);
    EXPECT_EQ(manager.loadMesh(noBody.c_str(), 1.0f), nullptr);
    EXPECT_EQ(manager.loadMesh(missing.c_str(), 1.0f), nullptr);
    EXPECT_EQ(manager.loadMesh(nullptr, 1.0f), nullptr);
    EXPECT_TRUE(manager.getEntries().empty());
}

TEST_F(PhysicsMeshCache, AddMeshKeepsTheFirstEntryOfAName) {
    // Allocated with new because the manager takes it over; the test does not delete it.
    BulletShapeSphere* sphere = new BulletShapeSphere();
    float radius = 1.0f;
    btTransform identity = btTransform::getIdentity();
    sphere->init(identity, &radius, 1.0f);
    cPhysicsMeshEntry* entry = manager.addMesh(sphere, "made/by/code", true);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mShape, sphere);
    EXPECT_TRUE(entry->mWalkable);
    // Shapes made by code are filed under scale 1, which is why the loadMesh call at the end finds
    // this one although no such file exists.
    EXPECT_EQ(entry->mScale, 1.0f);
    // On the stack on purpose: the name is already taken in another case, so addMesh returns the
    // first entry and this shape stays with the caller.
    BulletShapeSphere other;
    EXPECT_EQ(manager.addMesh(&other, "MADE/BY/CODE", false), entry);
    EXPECT_EQ(manager.loadMesh("made/by/code", 1.0f), entry);
}
