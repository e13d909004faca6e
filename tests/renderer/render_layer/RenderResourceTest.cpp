// Render resource handles (references, empty handles, the main-thread report) and
// the two in-memory writers (geometry blobs, model descriptions).
#include "Core/loop/TaskManager.h"
#include "renderer/Modules.h"
#include "renderer/render_layer/RenderLayerFixture.h"
#include "renderer/render_layer/RenderResource.h"
#include "renderer/resources/ResourceManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace Orvo;
using rltest::RenderLayerTest;

namespace {

// Asks the renderer's resource manager directly. A handle that no longer resolves and a live
// resource without references both give 0, so a test that must tell the two apart also checks the
// resource type.
unsigned apiRefs(int handle) {
    Heron3D::Resource* r = Heron3D::Modules::resMan().resolveResHandle(handle);
    return r ? r->getApiRefCount() : 0u;
}

// Copies the four bytes instead of casting the pointer, since a field of the blob need not be
// 4-byte aligned. The value is read in the byte order of the machine.
uint32_t word(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

TEST_F(RenderLayerTest, HandlesCountAsReferences) {
    int handle = 0;
    {
        cRenderResMaterial a("shared.material.xml");
        // The same type and name resolve to the resource made by the line above, so this adds a
        // reference and not a second material.
        cRenderResMaterial b("shared.material.xml");
        handle = a.getHandle();
        ASSERT_NE(handle, 0);
        EXPECT_EQ(b.getHandle(), handle);
        EXPECT_EQ(apiRefs(handle), 2u);
        cRenderResMaterial c(a);
        EXPECT_EQ(apiRefs(handle), 3u);
        c = c;  // self-assignment keeps the count
        EXPECT_EQ(apiRefs(handle), 3u);
        cRenderResMaterial d;
        d = a;
        EXPECT_EQ(apiRefs(handle), 4u);
        // Assigning an empty handle gives up the reference that d held, so 4 becomes 3. If it were
        // kept, the count could not fall to 0 at the end of the block.
        d = cRenderResMaterial();
        EXPECT_EQ(apiRefs(handle), 3u);
        EXPECT_EQ(a.getType(), eRenderResourceType::Material);
        EXPECT_STREQ(a.getName(), "shared.material.xml");
    }
    EXPECT_EQ(apiRefs(handle), 0u);
    EXPECT_EQ(h3dGetResType(handle), eRenderResourceType::Material);  // nothing deleted at once
    // A count of 0 only makes the material eligible for removal. This call removes it, after which
    // the handle no longer has a type.
    root->releaseUnusedResources();
    EXPECT_EQ(h3dGetResType(handle), 0);
    h3dGetError();
}

TEST_F(RenderLayerTest, AnEmptyHandleIsHarmless) {
    testsupport::LogCapture log;
    cRenderResMaterial empty(0);
    EXPECT_EQ(empty.getHandle(), 0);
    EXPECT_EQ(empty.getType(), 0);
    EXPECT_STREQ(empty.getName(), "");
    EXPECT_EQ(empty.clone("copy"), 0);
    empty.loadDefault();
    empty.load("x", 1);
    // The last argument allows a missing uniform to be added, yet without a resource there is
    // nothing to add it to.
    EXPECT_FALSE(empty.setUniform("u", 1, 2, 3, 4, true));
    EXPECT_FALSE(empty.getUniform("u", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(empty.getTexture("albedo"), 0);
    EXPECT_FALSE(empty.setShaderFlag("_F01_x", true));
    EXPECT_FALSE(empty.isLoaded());  // passed on: the renderer reports the handle
    EXPECT_TRUE(h3dGetError());
    empty.loadFromFile();
    empty.unload();
    h3dGetError();
    cRenderResGeometry geometry(0);
    EXPECT_EQ(geometry.getVertexCount(), 0);
    EXPECT_EQ(geometry.mapStream(eRenderResGeometryStream::Positions, true, false), nullptr);
    cRenderResTexture texture(0);
    EXPECT_EQ(texture.getWidth(0), 0);
    EXPECT_EQ(texture.mapImage(0, false, true), nullptr);
    EXPECT_FALSE(texture.getRenderTargetData(nullptr, nullptr, nullptr, nullptr, 0));
    cRenderResModel model(0);
    EXPECT_EQ(model.getGeometry().getHandle(), 0);
    // loadFromFile() on the empty handle must not be taken for a failed file search.
    EXPECT_EQ(log.count("Missing File"), 0u) << log.dump();
}

TEST_F(RenderLayerTest, ACloneCarriesNoReferenceOfItsOwn) {
    cRenderResMaterial material("orig");
    material.load("<Material/>", 12);
    // clone() returns a bare number, not a handle object, so nothing counts the copy yet. Wrapping
    // it below makes the first reference; until then a release of unused resources may free it.
    const int copy = material.clone("copy");
    ASSERT_NE(copy, 0);
    EXPECT_EQ(apiRefs(copy), 0u);
    cRenderResMaterial kept(copy);
    EXPECT_EQ(apiRefs(copy), 1u);
}

TEST_F(RenderLayerTest, MaterialUniformsAndSamplers) {
    cRenderResMaterial material("m");
    const char* text = "<Material><Uniform name=\"tint\" a=\"1\" b=\"2\" c=\"3\" d=\"4\"/></Material>";
    // The size passed to load() includes the closing NUL, as does the 12 given for the 11
    // characters of "<Material/>" in the test above.
    material.load(text, static_cast<unsigned>(std::strlen(text) + 1));
    ASSERT_TRUE(material.isLoaded());
    float a = 0, c = 0, d = 0;
    // A null output is skipped, so a caller can ask for just the components it needs.
    EXPECT_TRUE(material.getUniform("tint", &a, nullptr, &c, &d));
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(c, 3.0f);
    EXPECT_EQ(d, 4.0f);
    EXPECT_FALSE(material.getUniform("Tint", &a, nullptr, nullptr, nullptr));  // letter case counts
    // With false as the last argument only an existing uniform is changed. With true, as in the
    // next line, a missing one is added with the given values.
    EXPECT_FALSE(material.setUniform("new", 1, 1, 1, 1, false));
    EXPECT_TRUE(material.setUniform("new", 5, 6, 7, 8, true));
    EXPECT_TRUE(material.getUniform("new", &a, nullptr, nullptr, nullptr));
    EXPECT_EQ(a, 5.0f);

    cRenderResTexture texture("tex", 4, 4, 0);
    ASSERT_NE(texture.getHandle(), 0);
    EXPECT_EQ(texture.getWidth(0), 4);
    EXPECT_EQ(texture.getHeight(0), 4);
    // This constructor creates a texture and does not share one: a second texture of the same name
    // gets handle 0, while the first stays usable.
    EXPECT_EQ(cRenderResTexture("tex", 4, 4, 0).getHandle(), 0);  // the name is in use
    EXPECT_TRUE(material.setTexture("albedo", texture, 0, true));
    EXPECT_EQ(material.getTexture("albedo"), texture.getHandle());
    EXPECT_EQ(material.getTexture("other"), 0);
    void* pixels = texture.mapImage(0, false, false);  // always mapped for writing
    ASSERT_NE(pixels, nullptr);
    // The image has 4 x 4 pixels of 4 bytes each, so 64 bytes are written, which fills it exactly.
    std::memset(pixels, 0xFF, 4 * 4 * 4);
    texture.unmap();
}

TEST_F(RenderLayerTest, CallsOffTheMainThreadAreReported) {
    cTaskManager tasks(0);
    cRenderResMaterial material("m");
    // The capture starts after the first handle is made, so the counts below cover just the
    // copies.
    testsupport::LogCapture log;
    std::thread other([&] {
        cRenderResMaterial copy(material);  // reported, and made all the same
        copy.loadDefault();
    });
    // The join must come before the counts: by then the other thread has made its calls and
    // destroyed its copy.
    other.join();
    EXPECT_EQ(log.count("cRenderResource(cRenderResource&) can be called only on main thread"), 1u) << log.dump();
    EXPECT_EQ(log.count("cRenderResource::loadDefault() can be called only on main thread"), 1u);
    cRenderResMaterial onMain(material);
    // The total is still 2, so neither the copy made on this thread nor the destruction of the
    // other thread's copy was reported.
    EXPECT_EQ(log.count("can be called only on main thread"), 2u);
}

TEST(GeometryWriter, LayoutOfPositionsAndOneTextureSet) {
    float* positions = nullptr;
    unsigned int* indices = nullptr;
    float* uv = nullptr;
    // A null argument leaves that stream out. Here positions and the first texture set are written
    // for 8 vertices, followed by 24 indices.
    cRenderResGeometryData blob(8, 24, &positions, &indices, nullptr, nullptr, nullptr, &uv, nullptr, nullptr);
    ASSERT_NE(blob.data, nullptr);
    // The size adds up as 28 bytes up to the positions, 96 of positions, 8 of stream header, 64 of
    // texture coordinates, 4 for the index count, 96 of indices and 4 closing bytes.
    EXPECT_EQ(blob.size, 300);
    EXPECT_EQ(std::memcmp(blob.data, "H3DG", 4), 0);
    EXPECT_EQ(word(blob.data + 4), 5u);
    EXPECT_EQ(word(blob.data + 12), 2u);  // stream count
    EXPECT_EQ(word(blob.data + 16), 8u);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(positions), blob.data + 28);
    EXPECT_EQ(word(blob.data + 124), 6u);  // the texture set's id and element size
    EXPECT_EQ(word(blob.data + 128), 8u);
    // The outputs point into the blob itself, so they are valid only as long as its data is.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(uv), blob.data + 132);
    EXPECT_EQ(word(blob.data + 196), 24u);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(indices), blob.data + 200);
}

TEST(GeometryWriter, ACountOfZeroLeavesEveryOutputNull) {
    float dummy = 0;
    // The pointers start out non-null, so the checks below prove that the constructor cleared them
    // and did not just leave them alone.
    float* positions = &dummy;
    unsigned int* indices = reinterpret_cast<unsigned int*>(&dummy);
    short* normals = reinterpret_cast<short*>(&dummy);
    float* uv = &dummy;
    unsigned int* colours = reinterpret_cast<unsigned int*>(&dummy);
    // One zero count is enough: there are no vertices, and the 6 indices are not written either.
    cRenderResGeometryData blob(0, 6, &positions, &indices, &normals, nullptr, nullptr, &uv, nullptr, &colours);
    EXPECT_EQ(blob.data, nullptr);
    EXPECT_EQ(blob.size, 0);
    EXPECT_EQ(positions, nullptr);
    EXPECT_EQ(indices, nullptr);
    EXPECT_EQ(normals, nullptr);
    EXPECT_EQ(uv, nullptr);
    EXPECT_EQ(colours, nullptr);
}

TEST_F(RenderLayerTest, WrittenGeometryLoadsWithEveryStream) {
    // Normals, packed tangents, two texture sets and colours: the geometry reader takes them all.
    testsupport::LogCapture log;
    float* positions = nullptr;
    unsigned int* indices = nullptr;
    // The bitangent pointer starts at a dummy non-null value, to show that the writer sets it to
    // null even though it writes no such stream.
    short *normals = nullptr, *tangents = nullptr, *bitangents = reinterpret_cast<short*>(1);
    float *uv0 = nullptr, *uv1 = nullptr;
    unsigned int* colours = nullptr;
    cRenderResGeometryData blob(3, 3, &positions, &indices, &normals, &tangents, &bitangents, &uv0, &uv1, &colours);
    ASSERT_NE(blob.data, nullptr);
    EXPECT_EQ(bitangents, nullptr);  // the packed tangent carries the handedness
    EXPECT_EQ(blob.size, 28 + 36 + (18 + 8) + (12 + 8) + 2 * (24 + 8) + (12 + 8) + 4 + 12 + 4);
    EXPECT_EQ(word(blob.data + 12), 6u);
    // With an odd number of 6-byte normals the later streams are not 4-byte aligned: copy into them.
    const unsigned int order[3] = {0, 1, 2};
    // The indices start at byte 198, which is not a multiple of 4, because the 18 bytes of normals
    // shift what follows. Writing through the pointer as an unsigned int would be a misaligned
    // access.
    std::memcpy(indices, order, sizeof(order));
    cRenderResGeometry geometry("g");
    geometry.load(blob);
    EXPECT_TRUE(geometry.isLoaded());
    EXPECT_FALSE(h3dGetError());
    EXPECT_EQ(geometry.getVertexCount(), 3);
    EXPECT_EQ(geometry.getIndexCount(), 3);

    // The array form packs tangent and bitangent into that stream.
    float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    unsigned int idx[3] = {0, 1, 2};
    short n[9] = {0, 0, 32767, 0, 0, 32767, 0, 0, 32767};
    short t[9] = {32767, 0, 0, 32767, 0, 0, 32767, 0, 0};
    short b[9] = {0, -32767, 0, 0, -32767, 0, 0, -32767, 0};  // mirrored against n x t
    cRenderResGeometry packed("packed");
    packed.load(3, 3, pos, idx, n, t, b, nullptr, nullptr);
    ASSERT_TRUE(packed.isLoaded());
    EXPECT_FALSE(h3dGetError());
    EXPECT_EQ(packed.getVertexCount(), 3);
    // Passes on the renderer's pending messages before the count, which would otherwise say little
    // about them.
    root->printLog();
    EXPECT_EQ(log.count("Heron3D"), 0u) << log.dump();
}

TEST_F(RenderLayerTest, AModelDescriptionBecomesOneModelNodeWithItsMeshes) {
    float pos[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    unsigned int idx[6] = {0, 1, 2, 2, 3, 0};
    cRenderResGeometry geometry("quad_geom");
    geometry.load(4, 6, pos, idx, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(geometry.isLoaded());
    cRenderResModel model("quad_model");
    sRenderResModelMeshDesc meshes[2] = {
        sRenderResModelMeshDesc("wire_cube", "wire.material", 0, 6, 0, 3, eRenderPrimitiveType::LineList),
        sRenderResModelMeshDesc("second", "", 0, 3, 0, 2, eRenderPrimitiveType::TriangleList)};
    // A count of 1 uses just the first description, which is why the node has no second child
    // below.
    model.load(geometry.getName(), meshes, 1);
    ASSERT_TRUE(model.isLoaded());
    EXPECT_EQ(model.getGeometry().getHandle(), geometry.getHandle());
    const int node = h3dAddModel(H3DRootNode, model.getHandle());
    ASSERT_NE(node, 0);
    const int mesh = h3dGetNodeChild(node, 0);
    ASSERT_NE(mesh, 0);
    EXPECT_EQ(h3dGetNodeChild(node, 1), 0);
    EXPECT_STREQ(h3dGetNodeParamStr(mesh, H3DNodeParams::NameStr), "wire_cube");
    EXPECT_EQ(h3dGetNodeParamI(mesh, H3DMesh::BatchCountI), 6);
    EXPECT_EQ(h3dGetNodeParamI(mesh, H3DMesh::VertREndI), 3);
    h3dRemoveNode(node);
    testsupport::LogCapture log;
    EXPECT_EQ(sRenderResModelMeshDesc::print(nullptr, 0, "", meshes, 2), 0);
    EXPECT_EQ(log.count("Not implemented"), 1u);
}
