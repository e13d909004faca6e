/*
 * Builds geometry files in memory with a writer, feeds their bytes to GeometryResource and
 * compares the decoded arrays, GL buffers and log lines with hand-worked values. Two builders
 * supply the input: a plain quad, and a quad carrying the full set of optional data, and the tests
 * adjust these before turning them into bytes. Loading fills CPU-side arrays and uploads them, so
 * later tests check how mapping, context loss, cloning and unloading keep the two sides in step.
 * Failure cases rely on one contract: a bad file yields an error line and an empty resource that
 * still counts as loaded. Log and error state is shared, so a test clears or reads it before the
 * call it wants to judge.
 */
#include "renderer/fixtures/H3DWriters.h"
#include "renderer/fixtures/SceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Heron3D;
using h3dfix::GeometryWriter;

namespace {

// The fixture supplies loadGeometry, the resource manager, the render device and the log lookup
// used below.
class GeometryTest : public h3dfix::SceneTest {};

// A quad of four vertices and two triangles.
GeometryWriter quad(int version = 5) {
    // Four positions fix the vertex count at 4, so valid indices run from 0 to 3. The failure
    // cases use 4 as the first index out of range.
    GeometryWriter w;
    w.version = version;
    w.positions({Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(0, 1, 0)});
    w.triangles({0, 1, 2, 2, 3, 0});
    return w;
}

// A file with every stream, joints and morph targets: the base of the truncation test.
GeometryWriter fullFile(int version) {
    GeometryWriter w = quad(version);
    w.indexElemSize = 2;
    // These are inverse bind matrices, so the joints sit at the negated translations: (0, -1, 0)
    // means a joint at (0, 1, 0), and (-2, 0, 0) one at (2, 0, 0).
    w.joints = {Matrix4f::TransMat(0, -1, 0), Matrix4f::TransMat(-2, 0, 0)};
    w.normals({Vec3f(0, 0, 1), Vec3f(0, 0, 1), Vec3f(0, 0, 1), Vec3f(0, 0, 1)});
    // The pairs cover the four combinations of the lowest bits of a and b, which choose the sign
    // of the tangent's z and the handedness.
    w.tangents({{1, 0}, {0, 1}, {1, 1}, {0, 0}});
    w.jointIndices({{{0, 1, 0, 0}}, {{1, 0, 0, 0}}, {{0, 0, 0, 0}}, {{1, 1, 0, 0}}});
    w.weights({{{255, 0, 0, 0}}, {{128, 127, 0, 0}}, {{255, 0, 0, 0}}, {{0, 255, 0, 0}}});
    w.texCoords(0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    w.texCoords(1, {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}, true);
    w.colorsRGB({{{10, 20, 30}}, {{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}});
    // "smile" moves vertices 1 and 2 and "frown" vertex 3, so the range over both targets is 1 to
    // 3. "frown" has positions alone, which lets the decoding test see what its absent streams
    // turn into.
    w.morph("smile", {1, 2}, {Vec3f(0, 0, 1), Vec3f(0, 0, 2)}, {Vec3f(0, 1, 0), Vec3f(0, 1, 0)});
    w.morph("frown", {3}, {Vec3f(0, 0, -1)});
    return w;
}

TEST_F(GeometryTest, DecodesEveryVertexStream) {
    GeometryResource* geo = loadGeometry("full", fullFile(5).bytes());
    ASSERT_NE(geo, nullptr);
    // Two triangles give 6 indices and the quad gives 4 vertices. The third value is 1 when
    // indices are held as 16 bits and 0 when they are held as 32.
    EXPECT_EQ(geo->getElemParamI(200, 0, 201), 6);
    EXPECT_EQ(geo->getElemParamI(200, 0, 202), 4);
    EXPECT_EQ(geo->getElemParamI(200, 0, 203), 1);
    EXPECT_EQ(geo->getElemCount(200), 1);

    const Vec3f* pos = geo->getVertPosData();
    EXPECT_EQ(pos[2], Vec3f(1, 1, 0));
    const VertexTanData* tan = geo->getVertTanData();
    EXPECT_NEAR(tan[0].normal.z, 1.0f, 1e-6f);
    // a = 1, b = 0: bit 0 of a set gives +z, b's bit 0 clear gives handedness +1.
    EXPECT_FLOAT_EQ(tan[0].tangent.x, 1.0f / 32767.0f);
    // The packed pair is scaled by 1/32767, so a = 1 gives about 0.00003 and b = 0 gives exactly
    // 0. With x and y that small, the z rebuilt for a unit vector is within 1e-6 of 1.
    EXPECT_FLOAT_EQ(tan[0].tangent.y, 0.0f);
    EXPECT_NEAR(tan[0].tangent.z, 1.0f, 1e-6f);
    EXPECT_EQ(tan[0].handedness, 1.0f);
    // a = 0, b = 1: -z and handedness -1.
    EXPECT_FLOAT_EQ(tan[1].tangent.y, 1.0f / 32767.0f);
    EXPECT_NEAR(tan[1].tangent.z, -1.0f, 1e-6f);
    EXPECT_EQ(tan[1].handedness, -1.0f);

    const VertexStaticData* st = geo->getVertStaticData();
    EXPECT_EQ(st[1].jointVec[0], 1);
    EXPECT_EQ(st[1].weightVec[1], 127);
    EXPECT_EQ(st[2].u0, 1.0f);
    EXPECT_EQ(st[2].v0, 1.0f);
    // The second set was written packed, so 0.5 returns only to within the step of a 16-bit value.
    // The first set is checked for exact equality.
    EXPECT_NEAR(st[2].u1, 0.5f, 1e-4f);  // packed 16-bit
    const uint8_t rgba[4] = {10, 20, 30, 255};
    // The file stores three colour bytes per vertex, so the loader has to supply the alpha of 255
    // itself.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(st[0].color[k], rgba[k]) << k;

    // Skeleton: two inverse bind matrices; bind positions (0, 1, 0) and (2, 0, 0) widen the box
    // around the origin.
    ASSERT_EQ(geo->getJoints().size(), 2u);
    // The box starts as the point at the origin and grows to take in each joint. Joints at (0, 1,
    // 0) and (2, 0, 0) therefore give a minimum of (0, 0, 0) and a maximum of (2, 1, 0).
    EXPECT_EQ(geo->getSkeletonBox().min, Vec3f(0, 0, 0));
    EXPECT_EQ(geo->getSkeletonBox().max, Vec3f(2, 1, 0));

    ASSERT_EQ(geo->getMorphTargets().size(), 2u);
    EXPECT_EQ(geo->getMorphTargets()[0].name, "smile");
    EXPECT_EQ(geo->getMorphTargets()[0].diffs[1].posDiff, Vec3f(0, 0, 2));
    EXPECT_EQ(geo->getMorphTargets()[0].diffs[1].normDiff, Vec3f(0, 1, 0));
    // "frown" came without a tangent stream, so its tangent difference must be zero and not left
    // uninitialised.
    EXPECT_EQ(geo->getMorphTargets()[1].diffs[0].tanDiff, Vec3f(0, 0, 0));
    EXPECT_EQ(geo->getMorphRangeFirst(), 1u);
    EXPECT_EQ(geo->getMorphRangeLast(), 3u);

    // A loaded geometry must own its buffers. The defaults are shared, so writing through them
    // would touch other geometries.
    EXPECT_NE(geo->getIndexBuf(), GeometryResource::getDefaultIndexBuffer());
    EXPECT_NE(geo->getPosVBuf(), GeometryResource::getDefaultVertBuffer());
}

TEST_F(GeometryTest, VerticesWithoutStreamsKeepTheirDefaults) {
    GeometryResource* geo = loadGeometry("plain", quad().bytes());
    ASSERT_NE(geo, nullptr);
    const VertexStaticData& st = geo->getVertStaticData()[3];
    // The default weights put the full 255 on the first joint slot, so an unskinned vertex follows
    // a single joint completely.
    EXPECT_EQ(st.weightVec[0], 255);
    EXPECT_EQ(st.weightVec[1], 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(st.color[k], 0) << "colour is transparent black";
    EXPECT_EQ(geo->getVertTanData()[3].handedness, 0.0f);
    // Without joints the skeleton is one identity joint.
    ASSERT_EQ(geo->getJoints().size(), 1u);
    // In a 4x4 matrix stored as 16 floats the diagonal lies at 0, 5, 10 and 15, the multiples of
    // 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(geo->getJoints()[0].invBindMat.x[i], (i % 5 == 0) ? 1.0f : 0.0f);
    EXPECT_EQ(geo->getMorphRangeFirst(), 0u);
    EXPECT_EQ(geo->getMorphRangeLast(), 0u);
}

TEST_F(GeometryTest, IndexWidthFollowsFileAndVertexCount) {
    struct Case {
        int version, indexElemSize, vertices;
        bool shortIndices, logs32Bit;
    };
    // The loader narrows 32-bit indices when the vertex count lets them fit. With 70000 vertices
    // it cannot, so version 5 keeps 32 bits and logs it, while a version 6 file that declares
    // 2-byte indices stays at 16 bits whatever the count.
    const Case cases[] = {
        {5, 4, 100, true, false},    // 32-bit in the file, few vertices: narrowed
        {6, 2, 70000, true, false},  // the file's 16 bits win
        {6, 4, 100, true, false},
        {5, 4, 70000, false, true},  // stays 32-bit with the error line, and still loads
    };
    for (const Case& c : cases) {
        GeometryWriter w;
        w.version = c.version;
        w.indexElemSize = c.indexElemSize;
        w.positions(std::vector<Vec3f>(size_t(c.vertices), Vec3f(1, 2, 3)));
        // The fourth index is the largest useful one for the case: 65535 % 70000 = 65535, the
        // highest 16-bit value, while 65535 % 100 = 35 stays inside the small mesh.
        w.triangles({0, 99, 7, 65535 % uint32_t(c.vertices), 1, 2});
        const std::string name = "idx" + std::to_string(c.version) + "_" + std::to_string(c.vertices);
        logMessages();
        GeometryResource* geo = loadGeometry(name, w.bytes());
        ASSERT_NE(geo, nullptr) << name;
        const bool logged32 = logged("32bit indices not supported : " + name);
        EXPECT_EQ(geo->getElemParamI(200, 0, 203), c.shortIndices ? 1 : 0) << name;
        EXPECT_EQ(logged32, c.logs32Bit) << name;
        // getIndex hides the stored width, so the same values must come back whether the array was
        // narrowed or not.
        for (size_t i = 0; i < w.indices.size(); ++i) EXPECT_EQ(geo->getIndex(uint32_t(i)), w.indices[i]) << name;
    }
}

TEST_F(GeometryTest, JointCountAboveFifteenWarnsAndLoads) {
    GeometryWriter w = quad();
    // Sixteen is the first count above the limit. It brings a warning but no failure, and all
    // sixteen joints are kept.
    w.joints.assign(16, Matrix4f());
    GeometryResource* geo = loadGeometry("many", w.bytes());
    ASSERT_NE(geo, nullptr);
    EXPECT_TRUE(logged("Geometry resource 'many': Model has more than 15 joints; this may cause defective behavior"));
    EXPECT_EQ(geo->getJoints().size(), 16u);
}

TEST_F(GeometryTest, UnknownStreamsAreSkipped) {
    GeometryWriter w;
    w.numVertices = 2;
    // Both unknown streams have a consistent length: 2 vertices of 12 bytes make 24, and 2 of 1
    // byte make 2. The loader has to step over exactly those bytes, or the positions behind them
    // would be misread.
    w.rawStream(3, 12, std::string(24, 'x'));
    w.rawStream(42, 1, std::string(2, 'y'));
    w.positions({Vec3f(5, 6, 7), Vec3f(8, 9, 10)});
    w.triangles({0, 1, 1});
    GeometryResource* geo = loadGeometry("skip", w.bytes());
    ASSERT_NE(geo, nullptr);
    EXPECT_TRUE(logged("Geometry resource 'skip': Ignoring unsupported vertex base stream"));
    EXPECT_EQ(geo->getVertPosData()[1], Vec3f(8, 9, 10));

    GeometryWriter m = quad();
    m.morph("t", {0}, {Vec3f(1, 1, 1)});
    h3dfix::Stream odd;
    odd.id = 7;
    odd.elemSize = 4;
    odd.bytes = std::string(4, 'z');
    // The odd stream goes in front of the position stream, so the right difference of (1, 1, 1)
    // shows that its 4 bytes, one vertex of 4, were skipped and nothing more.
    m.morphTargets[0].streams.insert(m.morphTargets[0].streams.begin(), odd);
    GeometryResource* morphGeo = loadGeometry("skipmorph", m.bytes());
    ASSERT_NE(morphGeo, nullptr);
    EXPECT_TRUE(logged("Geometry resource 'skipmorph': Ignoring unsupported vertex morph stream"));
    EXPECT_EQ(morphGeo->getMorphTargets()[0].diffs[0].posDiff, Vec3f(1, 1, 1));
}

// A failing load leaves the resource loaded (never retried) with its empty defaults and one error line.
TEST_F(GeometryTest, MalformedFilesFailWithTheirMessage) {
    struct Case {
        std::string name, bytes, message;
    };
    // The cases are collected first and run by one loop at the end, which uses each name for its
    // own resource. Names must therefore be unique.
    std::vector<Case> cases;
    cases.push_back({"short", "H3DG", "Invalid geometry resource"});
    cases.push_back({"magic", "H3DX\x05\0\0\0", "Invalid geometry resource"});
    {
        GeometryWriter w = quad();
        w.version = 4;
        cases.push_back({"version", w.bytes(), "Unsupported version of geometry file"});
    }
    const struct {
        int id, size;
        const char* message;
    } wrongSizes[] = {{0, 8, "Invalid position base stream"}, {1, 12, "Invalid normal base stream"},
                      {2, 6, "Invalid tangent base stream"},  {4, 3, "Invalid joint stream"},
                      {5, 8, "Invalid weight stream"},        {6, 12, "Invalid texCoord1 stream"},
                      {7, 2, "Invalid texCoord2 stream"},     {8, 2, "Invalid color stream"}};
    for (const auto& ws : wrongSizes) {
        GeometryWriter w = quad();
        // The length matches the declared size for four vertices, so the element size is the one
        // thing wrong. For id 0 this is a second position stream after the quad's valid one.
        w.rawStream(ws.id, ws.size, std::string(size_t(4 * ws.size), '\0'));
        cases.push_back({"size" + std::to_string(ws.id), w.bytes(), ws.message});
    }
    const char* morphMessages[3] = {"Invalid position morph stream", "Invalid normal morph stream",
                                    "Invalid tangent morph stream"};
    for (int id = 0; id < 3; ++id) {
        GeometryWriter w = quad();
        w.morph("m", {0}, {});
        h3dfix::Stream s;
        s.id = id;
        s.elemSize = 6;
        s.bytes = std::string(6, '\0');
        w.morphTargets[0].streams.push_back(s);
        cases.push_back({"morph" + std::to_string(id), w.bytes(), morphMessages[id]});
    }
    // Counts and indices that do not fit the file.
    {
        GeometryWriter w = quad();
        // Index 4 is one past the last of the four vertices. The second case repeats the check
        // with 2-byte indices in a version 6 file.
        w.triangles({0, 1, 4});
        cases.push_back({"vertindex", w.bytes(), "Vertex index out of range"});
        GeometryWriter w6 = quad(6);
        w6.indexElemSize = 2;
        w6.triangles({0, 1, 9});
        cases.push_back({"vertindex16", w6.bytes(), "Vertex index out of range"});
    }
    {
        GeometryWriter w = quad();
        w.morph("m", {4}, {Vec3f(1, 0, 0)});
        cases.push_back({"morphindex", w.bytes(), "Morph target vertex index out of range"});
    }
    {
        GeometryWriter w = quad();
        w.joints.assign(2, Matrix4f());
        // With two joints the valid indices are 0 and 1, so the 2 at vertex 1 is refused. The next
        // case has no joints and falls back to one identity joint, which makes 0 valid and the 1
        // in the last slot of vertex 2 an error.
        w.jointIndices({{{0, 1, 0, 0}}, {{2, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}});
        cases.push_back({"jointindex", w.bytes(), "Joint index out of range"});
        GeometryWriter none = quad();
        none.jointIndices({{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 1}}, {{0, 0, 0, 0}}});
        cases.push_back({"jointindex0", none.bytes(), "Joint index out of range"});
    }
    {
        GeometryWriter w = quad();
        w.numJointsOverride = 0x7FFFFFFF;
        cases.push_back({"joints", w.bytes(), "Unexpected end of geometry data"});
        GeometryWriter n = quad();
        n.numJointsOverride = 0;
        n.joints.clear();
        std::string b = n.bytes();
        const int32_t negative = -3;
        // The joint count follows four bytes of magic and four of version, so it starts at byte 8.
        // Patching the finished bytes puts -3 there.
        b.replace(8, 4, reinterpret_cast<const char*>(&negative), 4);
        cases.push_back({"negjoints", b, "Invalid joint count"});
    }
    {
        GeometryWriter w = quad();
        w.numVertices = 0x7FFFFFFF;
        cases.push_back({"vertices", w.bytes(), "Invalid vertex count"});
        GeometryWriter i = quad();
        // Four-byte indices times 0x40000000 is exactly 2^32, which wraps to 0 in 32 bits. The
        // size check must survive that product, or the count would look as if it needed no data.
        i.numIndicesOverride = 0x40000000;
        cases.push_back({"indices", i.bytes(), "Unexpected end of geometry data"});
        GeometryWriter m = quad();
        m.numMorphTargetsOverride = 0x7FFFFFFF;
        cases.push_back({"morphs", m.bytes(), "Unexpected end of geometry data"});
        GeometryWriter u = quad();
        // Four vertices of 0x7FFFFFFF bytes come to 0x1FFFFFFFC, whose low 32 bits read as -4 when
        // signed. Skipping an unknown stream must compare the full product with the bytes left.
        u.rawStream(9, 0x7FFFFFFF, "");
        cases.push_back({"unknownstream", u.bytes(), "Unexpected end of geometry data"});
    }

    for (const Case& c : cases) {
        logMessages();
        const ResHandle h = rm().addResource(ResourceTypes::Geometry, c.name, 0, true);
        GeometryResource* geo = static_cast<GeometryResource*>(rm().resolveResHandle(h));
        // load is called directly here because its return value is part of the check.
        EXPECT_FALSE(geo->load(c.bytes.data(), int(c.bytes.size()))) << c.name;
        EXPECT_TRUE(logged("Geometry resource '" + c.name + "': " + c.message)) << c.name;
        EXPECT_TRUE(geo->isLoaded()) << c.name;
        EXPECT_EQ(geo->getVertCount(), 0u) << c.name;
        EXPECT_EQ(geo->getIndexCount(), 0u) << c.name;
        EXPECT_EQ(geo->getVertPosData(), nullptr) << c.name;
        EXPECT_TRUE(geo->getJoints().empty()) << c.name;
        EXPECT_TRUE(geo->getMorphTargets().empty()) << c.name;
        EXPECT_EQ(geo->getPosVBuf(), GeometryResource::getDefaultVertBuffer()) << c.name;
    }
}

TEST_F(GeometryTest, EveryTruncatedPrefixFailsCleanly) {
    for (int version : {5, 6}) {
        const std::string bytes = fullFile(version).bytes();
        // The whole file must load first, otherwise the failures below would prove nothing about
        // the cut.
        ASSERT_NE(loadGeometry("whole" + std::to_string(version), bytes), nullptr);
        // The loop stops one byte short of the full length, so even a file lacking only its last
        // byte has to fail. The format thus leaves no trailing byte optional.
        for (size_t len = 0; len < bytes.size(); ++len) {
            GeometryResource geo("cut", 0);
            // The bytes live in a buffer of exactly the prefix length, so that a read past it is caught
            // by the sanitizers.
            std::vector<char> prefix(bytes.begin(), bytes.begin() + long(len));
            EXPECT_FALSE(geo.load(prefix.empty() ? nullptr : prefix.data(), int(len))) << len;
            EXPECT_EQ(geo.getVertCount(), 0u) << len;
        }
    }
}

TEST_F(GeometryTest, ReuploadRebuildsBuffersOnlyWhenThereIsData) {
    GeometryResource empty("empty", 0);
    gltest::GLCallCounter calls;
    EXPECT_TRUE(empty.reupload());
    EXPECT_EQ(calls.total(), 0);

    GeometryResource* geo = loadGeometry("quad", quad().bytes());
    ASSERT_NE(geo, nullptr);
    device->handleContextReset();
    // The counter starts again after the context reset, so that only calls made by reupload are
    // counted. Four buffers are expected: the indices and the three vertex arrays for positions,
    // tangent data and static data.
    calls.reset();
    EXPECT_TRUE(geo->reupload());
    EXPECT_EQ(calls.count("glGenBuffers"), 4) << calls.summary();
    EXPECT_EQ(calls.count("glBufferData"), 4) << calls.summary();
}

TEST_F(GeometryTest, MappedStreamsUploadOnlyWhenMappedForWriting) {
    GeometryResource* geo = loadGeometry("quad", quad().bytes());
    GeometryResource* other = loadGeometry("other", quad().bytes());
    ASSERT_NE(geo, nullptr);
    ASSERT_NE(other, nullptr);
    gltest::GLCallCounter calls;

    Vec3f* pos = static_cast<Vec3f*>(geo->mapStream(200, 0, 205, true, true));
    // Mapping returns the resource's own CPU array and no copy, so the write lands there at once.
    // The single glBufferData comes from unmapStream.
    ASSERT_EQ(pos, geo->getVertPosData());
    pos[0] = Vec3f(-1, -1, -1);
    geo->unmapStream();
    EXPECT_EQ(calls.count("glBufferData"), 1) << calls.summary();

    calls.reset();
    EXPECT_NE(geo->mapStream(200, 0, 206, true, false), nullptr);
    geo->unmapStream();
    EXPECT_EQ(calls.total(), 0) << calls.summary();

    // One marker for all geometries: mapping another stream for reading clears it.
    geo->mapStream(200, 0, 204, false, true);
    // The write mapping of the first geometry is forgotten here, so its unmapStream uploads
    // nothing. A caller has to unmap a written stream before mapping another, on whichever
    // geometry.
    other->mapStream(200, 0, 207, true, false);
    geo->unmapStream();
    EXPECT_EQ(calls.total(), 0) << calls.summary();

    Modules::getError();
    // The three refusals are an unknown stream, a mapping for neither reading nor writing, and a
    // wrong element. The error flag is read once after them, so the null results are what tell the
    // calls apart.
    EXPECT_EQ(geo->mapStream(200, 0, 208, true, true), nullptr);
    EXPECT_EQ(geo->mapStream(200, 0, 205, false, false), nullptr);
    EXPECT_EQ(geo->mapStream(201, 0, 205, true, false), nullptr);
    EXPECT_TRUE(Modules::getError());
    EXPECT_EQ(Modules::getErrorText(), "Invalid operation in h3dMapResStream");
}

TEST_F(GeometryTest, CloneIsADeepCopyWithItsOwnBuffers) {
    GeometryResource* geo = loadGeometry("src", fullFile(6).bytes());
    ASSERT_NE(geo, nullptr);
    const ResHandle h = rm().cloneResource(*geo, "");
    GeometryResource* copy = static_cast<GeometryResource*>(rm().resolveResHandle(h));
    ASSERT_NE(copy, nullptr);
    // An empty clone name makes the manager build one from the source name and the new handle,
    // which keeps it unique.
    EXPECT_EQ(copy->getName(), "src|" + std::to_string(h));
    EXPECT_TRUE(copy->isLoaded());
    EXPECT_EQ(copy->getVertCount(), geo->getVertCount());
    EXPECT_EQ(copy->getIndexCount(), geo->getIndexCount());
    EXPECT_NE(copy->getVertPosData(), geo->getVertPosData());
    EXPECT_EQ(copy->getVertPosData()[2], geo->getVertPosData()[2]);
    EXPECT_EQ(copy->getMorphTargets().size(), 2u);
    EXPECT_EQ(copy->getJoints().size(), 2u);
    EXPECT_EQ(copy->getSkeletonBox().max, geo->getSkeletonBox().max);
    EXPECT_EQ(copy->getMorphRangeLast(), 3u);
    EXPECT_NE(copy->getPosVBuf(), geo->getPosVBuf());
    EXPECT_NE(copy->getIndexBuf(), geo->getIndexBuf());
    // Writing into the copy and reading the source back catches shared storage that a comparison
    // of values alone would miss.
    copy->getVertPosData()[2] = Vec3f(9, 9, 9);
    EXPECT_EQ(geo->getVertPosData()[2], Vec3f(1, 1, 0));
}

TEST_F(GeometryTest, ReleaseFreesOwnBuffersAndUnloadRestoresDefaults) {
    GeometryResource* geo = loadGeometry("quad", quad().bytes());
    ASSERT_NE(geo, nullptr);
    // The buffer name is saved before unload, since afterwards the getter returns the shared
    // default.
    const uint32_t posBuf = geo->getPosVBuf();
    EXPECT_NE(device->getBufferMem(), 0u);
    geo->unload();
    // An exact zero holds only while no other counted buffer is alive, so this test keeps to a
    // single geometry.
    EXPECT_EQ(device->getBufferMem(), 0u);
    EXPECT_EQ(geo->getPosVBuf(), GeometryResource::getDefaultVertBuffer());
    EXPECT_NE(posBuf, geo->getPosVBuf());
    EXPECT_FALSE(geo->isLoaded());
    // It loads again after the unload.
    const std::string bytes = quad().bytes();
    EXPECT_TRUE(geo->load(bytes.data(), int(bytes.size())));
    EXPECT_EQ(geo->getVertCount(), 4u);
}

}  // namespace
