// The terrain extension on Mesa: height maps read back from textures, block sizes and the block tree,
// the level of detail seen from near and far cameras, frames before and after a context loss, ray
// casts and geometry export.
#include "ExtTestSupport.h"

#include "renderer/device/GLTestSupport.h"  // tests/renderer/device

#include <cmath>
#include <functional>

namespace {

using namespace exttest;
using Heron3D::Vec3f;
using Heron3DTerrain::TerrainNode;

// Turns a 16-bit sample into a height from 0 to 1: 65535 gives 1 and 0x8000 gives just over 0.5.
const float kSample = 1.0f / 65535.0f;

// Tests build a height texture from a function of x and z, add a terrain over it, and then compare
// the node's samples, block records and counts with values worked out from the same function. Only
// tests that draw or cast rays need a node transformation, because the height map itself spans 0
// to 1 on its axes.
class TerrainTest : public ExtFrameTest {
protected:
    // The shader goes into the store before the material is loaded, because the material refers to
    // it by name.
    void SetUp() override {
        ExtFrameTest::SetUp();
        store.add("terrain.shader", readShipped("terrain.shader"));
        material = load(H3DResTypes::Material, "terrain.material.xml",
                        "<Material>\n  <Shader source=\"terrain.shader\"/>\n</Material>\n");
        pipeline = load(H3DResTypes::Pipeline, "terrain.pipeline.xml", singlePassPipeline("AMBIENT", {0, 0, 1, 1}));
        ASSERT_TRUE(h3dIsResLoaded(material));
    }

    // A texture whose pixel (x, z) holds the height as red (high byte) and green (low byte).
    H3DRes heightTexture(const std::string& name, int w, int h, const std::function<uint16_t(int, int)>& height,
                         int format = H3DFormats::TEX_RGBA8) {
        const H3DRes tex = h3dCreateTexture(name.c_str(), w, h, format, 0);
        // A texture that could not be created is returned as 0, and one in another format is
        // returned unfilled, because the loop below writes four bytes a pixel.
        if (tex == 0 || format != H3DFormats::TEX_RGBA8) return tex;
        auto* px = static_cast<uint8_t*>(
            h3dMapResStream(tex, H3DTexRes::ImageElem, 0, H3DTexRes::ImgPixelStream, false, true));
        // EXPECT with a separate return, because the fatal macro cannot be used in a function that
        // returns a value.
        EXPECT_NE(px, nullptr);
        if (px == nullptr) return tex;
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x) {
                const uint16_t v = height(x, z);
                uint8_t* p = px + (size_t(z) * w + x) * 4;
                // A height of 0x1234 is stored as 0x12 and 0x34. The two other bytes hold fixed
                // values that are no part of the height, so a sample that mixed them in would not
                // match.
                p[0] = uint8_t(v >> 8), p[1] = uint8_t(v & 0xFF), p[2] = 0x5A, p[3] = 0xFF;
            }
        h3dUnmapResStream(tex);
        return tex;
    }
    H3DRes flatTexture(const std::string& name, int side, uint16_t value) {
        return heightTexture(name, side, side, [value](int, int) { return value; });
    }
    // Smooth hills: errors shrink with every level.
    H3DRes hillTexture(const std::string& name, int side) {
        return heightTexture(name, side, side, [](int x, int z) {
            return uint16_t(32768.0 + 20000.0 * std::sin(x * 0.2) * std::cos(z * 0.15));
        });
    }
    H3DNode addTerrain(H3DRes tex) { return h3dextAddTerrainNode(H3DRootNode, "terrain", tex, material); }
    // The cast is not checked, so the handle passed in must be that of a terrain.
    TerrainNode* terrain(H3DNode node) {
        return static_cast<TerrainNode*>(Heron3D::Modules::sceneMan().resolveNodeHandle(node));
    }
    bool allHeightsZero(const TerrainNode& t) {
        // Runs up to and including the size, because the map has one sample more than cells on
        // each side: size 32 means 33 x 33 samples.
        for (uint32_t z = 0; z <= t.getHeightMapSize(); ++z)
            for (uint32_t x = 0; x <= t.getHeightMapSize(); ++x)
                if (t.sample(x, z) != 0) return false;
        return true;
    }
    // Blocks drawn by one frame of the camera at `eye` looking at the origin.
    int blocksSeenFrom(const Vec3f& eye) {
        h3dSetNodeTransMat(camera, framefix::lookAt(eye, Vec3f(0, 0, 0)).x);
        // Reading with true sets the counter back, so the value returned below is that of this one
        // frame. A block is drawn as one batch, which makes the batch count the number of blocks.
        h3dGetStat(H3DStats::BatchCount, true);
        h3dRender(camera);
        return int(h3dGetStat(H3DStats::BatchCount, true));
    }

    H3DRes material = 0;
};

// Neighbouring samples differ in both directions and by different amounts, so swapped axes or a
// shifted row show up. Large sums wrap in 16 bits: (1, 0) gives 258, while (255, 255) gives
// 193,807 and so 62,735.
uint16_t pattern(int x, int z) { return uint16_t((x * 251 + z * 509 + 7) & 0xFFFF); }

TEST_F(TerrainTest, HeightMapIsReadBackFromTheTexture) {
    const H3DRes tex = heightTexture("height.tex", 256, 256, pattern);
    const H3DNode node = addTerrain(tex);
    ASSERT_NE(node, 0);
    const TerrainNode& t = *terrain(node);
    EXPECT_EQ(t.getHeightMapSize(), 256u);
    // Checks both ends and a few places between them, including the first and last column and row
    // of the texture.
    for (int z : {0, 1, 100, 255})
        for (int x : {0, 3, 128, 255}) EXPECT_EQ(t.sample(x, z), pattern(x, z)) << x << ", " << z;
    // The last row and column repeat the texture's last ones.
    for (int i : {0, 17, 255}) {
        EXPECT_EQ(t.sample(256, i), pattern(255, i));
        EXPECT_EQ(t.sample(i, 256), pattern(i, 255));
    }
    EXPECT_EQ(t.sample(256, 256), pattern(255, 255));
    // With blocks of 16 cells, 256 cells make 16 blocks a side, reached after 4 halvings. The tree
    // then holds 1 + 4 + 16 + 64 + 256 = 341 blocks.
    EXPECT_EQ(t.getMaxLevel(), 4u);
    EXPECT_EQ(t.getBlockCount(), 341u);
    // Nearest sample, halves to even.
    EXPECT_FLOAT_EQ(t.getHeight(2.5f / 256, 0), pattern(2, 0) * kSample);
    // 3.5 lies halfway between samples 3 and 4 and goes to the even 4, just as 2.5 went to 2.
    // Plain rounding up would have given 3 there.
    EXPECT_FLOAT_EQ(t.getHeight(3.5f / 256, 0), pattern(4, 0) * kSample);
    // The far corner is sample (256, 256), which repeats the texture's last pixel.
    EXPECT_FLOAT_EQ(t.getHeight(1.0f, 1.0f), pattern(255, 255) * kSample);
    EXPECT_TRUE(errors().empty());
}

// A two-dimensional texture with an unusable size or format replaces the map with a flat one of 32
// cells. This holds on both ways in, but only the parameter reports an error.
TEST_F(TerrainTest, UnusableTexturesGiveTheFlatMap) {
    struct Case {
        const char* what;
        int w, h, format;
    };
    // Each row breaks one condition: equal sides, a power of two, the least size, or the format.
    const Case cases[] = {
        {"not square", 256, 128, H3DFormats::TEX_RGBA8},
        {"not a power of two", 100, 100, H3DFormats::TEX_RGBA8},
        {"too small", 16, 16, H3DFormats::TEX_RGBA8},
        {"not RGBA8", 64, 64, H3DFormats::TEX_RGBA16F},
    };
    int made = 0;
    for (const Case& c : cases) {
        const H3DRes tex = heightTexture(std::string("bad-") + c.what, c.w, c.h, pattern, c.format);
        if (tex == 0) continue;  // a format the GPU lacks
        ++made;
        const H3DNode node = addTerrain(tex);
        ASSERT_NE(node, 0) << c.what;
        EXPECT_EQ(terrain(node)->getHeightMapSize(), 32u) << c.what;
        EXPECT_TRUE(allHeightsZero(*terrain(node))) << c.what;
        EXPECT_EQ(terrain(node)->getMaxLevel(), 1u) << c.what;  // 32 / 16 = 2 blocks a side
        EXPECT_FALSE(h3dGetError()) << c.what;                  // silently at construction

        // Through the parameter: the flat map is installed and the error reported.
        const H3DNode other = addTerrain(heightTexture(std::string("good-") + c.what, 64, 64, pattern));
        ASSERT_EQ(terrain(other)->getHeightMapSize(), 64u);
        // The node has a good map of 64 cells at this point, so finding 32 afterwards shows that
        // the old map was replaced and not kept.
        h3dSetNodeParamI(other, H3DEXTTerrain::HeightTexResI, tex);
        EXPECT_TRUE(h3dGetError()) << c.what;
        EXPECT_EQ(terrain(other)->getHeightMapSize(), 32u) << c.what;
        EXPECT_TRUE(allHeightsZero(*terrain(other))) << c.what;
    }
    // The three RGBA8 rows must have run. Only the last row may be skipped, where the GPU lacks
    // its format.
    EXPECT_GE(made, 3);
}

// Here the handle itself is of the wrong kind. Unlike an unusable two-dimensional texture, it
// leaves the node's map untouched.
TEST_F(TerrainTest, HandlesThatAreNoTwoDimensionalTextureChangeNothing) {
    const H3DRes tex = heightTexture("height.tex", 64, 64, pattern);
    const H3DRes cube = h3dCreateTexture("cube.tex", 64, 64, H3DFormats::TEX_RGBA8, H3DResFlags::TexCubemap);
    ASSERT_NE(cube, 0);
    // A cube map and a material in place of the height map, a texture and no resource in place of
    // the material, and further down a terrain as parent are refused with 0, without setting the
    // error flag.
    EXPECT_EQ(h3dextAddTerrainNode(H3DRootNode, "t", cube, material), 0);
    EXPECT_EQ(h3dextAddTerrainNode(H3DRootNode, "t", material, material), 0);
    EXPECT_EQ(h3dextAddTerrainNode(H3DRootNode, "t", tex, tex), 0);
    EXPECT_EQ(h3dextAddTerrainNode(H3DRootNode, "t", tex, 0), 0);
    const H3DNode node = addTerrain(tex);
    ASSERT_NE(node, 0);
    EXPECT_EQ(h3dextAddTerrainNode(node, "t", tex, material), 0);
    EXPECT_FALSE(h3dGetError());

    for (H3DRes bad : {cube, material, H3DRes(0), H3DRes(4711)}) {
        h3dSetNodeParamI(node, H3DEXTTerrain::HeightTexResI, bad);
        EXPECT_TRUE(h3dGetError());
        // Both the size and a sample are compared, since a new map of the same size would pass the
        // first check alone.
        EXPECT_EQ(terrain(node)->getHeightMapSize(), 64u);
        EXPECT_EQ(terrain(node)->sample(5, 6), pattern(5, 6));
    }
    // Material parameter.
    EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTTerrain::MatResI), material);
    for (H3DRes bad : {tex, H3DRes(0)}) {
        h3dSetNodeParamI(node, H3DEXTTerrain::MatResI, bad);
        EXPECT_TRUE(h3dGetError());
        EXPECT_EQ(Heron3D::Modules::getErrorText(),
                  std::string("Invalid handle in h3dSetNodeParamI for H3DEXTTerrain::MatResI"));
        EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTTerrain::MatResI), material);
    }
    // Set-only and float parameters.
    h3dGetNodeParamI(node, H3DEXTTerrain::HeightTexResI);
    EXPECT_TRUE(h3dGetError());
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(node, H3DEXTTerrain::DetailF, 0), 50.0f);
    // The component index has no effect on this parameter: 3 reads the same default as 0 would.
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(node, H3DEXTTerrain::SkirtDepthF, 3), 0.1f);
    h3dSetNodeParamF(node, H3DEXTTerrain::SkirtDepthF, 0, 0.25f);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(node, H3DEXTTerrain::SkirtDepthF, 0), 0.25f);
}

TEST_F(TerrainTest, BlockSizesMustBeTwoToTheXPlusOneWithinTheMapAndSixteenBitIndices) {
    const H3DNode node = addTerrain(flatTexture("flat256.tex", 256, 0x4000));
    TerrainNode& t = *terrain(node);
    const std::string refused = "Invalid value in h3dSetNodeParamI for H3DEXTTerrain::BlockSizeI (must be 2^x + 1)";
    // The size less one must be a power of two no larger than the map. 24 and 258 leave 23 and
    // 257, which are none, and 513 leaves 512, more than the 256 cells here. A refused value
    // leaves the default 17.
    for (int bad : {24, 513, 1, 0, -5, 258}) {
        h3dSetNodeParamI(node, H3DEXTTerrain::BlockSizeI, bad);
        EXPECT_TRUE(h3dGetError()) << bad;
        EXPECT_EQ(Heron3D::Modules::getErrorText(), refused) << bad;
        EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTTerrain::BlockSizeI), 17) << bad;
    }
    {
        // The current size rebuilds nothing.
        gltest::GLCallCounter calls;
        h3dSetNodeParamI(node, H3DEXTTerrain::BlockSizeI, 17);
        // Setting the size it already has must neither create a buffer nor fill one.
        EXPECT_EQ(calls.count("glBufferData") + calls.count("glGenBuffers"), 0);
    }
    h3dSetNodeParamI(node, H3DEXTTerrain::BlockSizeI, 33);
    EXPECT_FALSE(h3dGetError());
    // Blocks of 32 cells make 8 a side, so level 3 is the deepest and there are 1 + 4 + 16 + 64 =
    // 85 blocks. The repeated ring adds two vertices a side, giving 35 x 35, and the strip has 34
    // rows of 2 x 35 + 1 indices.
    EXPECT_EQ(t.getBlockSize(), 33u);
    EXPECT_EQ(t.getMaxLevel(), 3u);
    EXPECT_EQ(t.getBlockCount(), 85u);
    EXPECT_EQ(t.getVertexCount(), 35u * 35u);
    EXPECT_EQ(t.getIndexCount(), 34u * 71u);
    h3dSetNodeParamI(node, H3DEXTTerrain::BlockSizeI, 257);  // 257 > S... refused above
    EXPECT_TRUE(h3dGetError());

    // With S = 512, 257 divides the map but needs 259^2 vertices: more than 16-bit indices reach.
    const H3DNode big = addTerrain(flatTexture("flat512.tex", 512, 0x4000));
    h3dSetNodeParamI(big, H3DEXTTerrain::BlockSizeI, 257);
    EXPECT_TRUE(h3dGetError());
    EXPECT_EQ(Heron3D::Modules::getErrorText(), refused);
    EXPECT_EQ(h3dGetNodeParamI(big, H3DEXTTerrain::BlockSizeI), 17);
    // 129 needs 131 x 131 = 17,161 vertices, well within 16 bits, and leaves 4 blocks a side, so
    // the deepest level is 2.
    h3dSetNodeParamI(big, H3DEXTTerrain::BlockSizeI, 129);
    EXPECT_FALSE(h3dGetError());
    EXPECT_EQ(terrain(big)->getMaxLevel(), 2u);
}

TEST_F(TerrainTest, BlockMeshIsAStripWithARepeatedRing) {
    const H3DNode node = addTerrain(flatTexture("flat.tex", 64, 0));
    const TerrainNode& t = *terrain(node);
    // A block of 17 samples with its ring has 19 x 19 = 361 vertices. The strip has 18 rows of 39
    // indices: 19 pairs and one repeat.
    EXPECT_EQ(t.getVertexCount(), 361u);
    EXPECT_EQ(t.getIndexCount(), 702u);
    const std::vector<float> v = t.createVertices();
    ASSERT_EQ(v.size(), 361u * 3);
    // Row 0 and column 0 repeat the block's edge; the last ones repeat the far edge.
    EXPECT_EQ(v[0], 0.0f);
    // The second vertex still has x = 0, as it repeats the edge. The first step into the block
    // comes with the third vertex, at 1/16.
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_FLOAT_EQ(v[6], 1.0f / 16);
    EXPECT_EQ(v[17 * 3], 1.0f);
    EXPECT_EQ(v[18 * 3], 1.0f);
    EXPECT_EQ(v[360 * 3 + 2], 1.0f);
    const std::vector<uint16_t> idx = t.createIndices();
    ASSERT_EQ(idx.size(), 702u);
    EXPECT_EQ(idx[0], 0);
    // The strip goes in pairs of a vertex and the one below it, and a row of vertices is 19 long,
    // so 0 is followed by 19.
    EXPECT_EQ(idx[1], 19);
    EXPECT_EQ(idx[36], 18);  // end of row 0 ...
    EXPECT_EQ(idx[37], 37);
    EXPECT_EQ(idx[38], 37);  // ... repeated, and row 1 runs back
    EXPECT_EQ(idx[39], 37);
    EXPECT_EQ(idx[40], 56);
    // An index of 361 or more would point past the last vertex.
    for (uint16_t i : idx) EXPECT_LT(i, 361);
}

TEST_F(TerrainTest, BlockRecordsAreResetWhenRebuilt) {
    const H3DNode node = addTerrain(flatTexture("high.tex", 64, 0xE000));
    const TerrainNode& t = *terrain(node);
    // On a flat map the least and greatest height of a block are the same, and a plane fits it
    // without error.
    EXPECT_FLOAT_EQ(t.getBlock(0, 0, 0).minHeight, 0xE000 * kSample);
    EXPECT_FLOAT_EQ(t.getBlock(0, 0, 0).maxHeight, 0xE000 * kSample);
    EXPECT_NEAR(t.getBlock(0, 0, 0).geoError, 0.0f, 1e-6f);

    // The new map lies below the old one. Records that were only widened would keep the greatest
    // height of 0xE000, so finding 0x2000 in both shows that they start afresh.
    h3dSetNodeParamI(node, H3DEXTTerrain::HeightTexResI, flatTexture("low.tex", 64, 0x2000));
    EXPECT_FALSE(h3dGetError());
    for (uint32_t level = 0; level <= t.getMaxLevel(); ++level) {
        EXPECT_FLOAT_EQ(t.getBlock(level, 0, 0).minHeight, 0x2000 * kSample) << level;
        EXPECT_FLOAT_EQ(t.getBlock(level, 0, 0).maxHeight, 0x2000 * kSample) << level;
    }

    // Errors: a plane fits a ramp (within the one height step by which the repeated last column bends
    // it), hills leave an error that shrinks with depth.
    h3dSetNodeParamI(node, H3DEXTTerrain::HeightTexResI,
                     heightTexture("ramp.tex", 64, 64, [](int x, int) { return uint16_t(x * 1000); }));
    // The ramp rises by 1000 a sample, but sample 64 repeats sample 63, so the last step is flat
    // and the plane of the whole map may miss by up to that one step.
    EXPECT_LT(t.getBlock(0, 0, 0).geoError, 1000 * kSample);
    EXPECT_LT(t.getBlock(1, 0, 0).geoError, 1e-4f);  // away from the last column
    // The highest sample is 63 x 1000, still below the 16-bit limit of 65,535.
    EXPECT_FLOAT_EQ(t.getBlock(0, 0, 0).maxHeight, 63000 * kSample);
    h3dSetNodeParamI(node, H3DEXTTerrain::HeightTexResI, hillTexture("hills.tex", 64));
    EXPECT_GT(t.getBlock(0, 0, 0).geoError, t.getBlock(1, 0, 0).geoError);
    EXPECT_GT(t.getBlock(1, 0, 0).geoError, 0.0f);
}

// Adds a camera and a hilly terrain centred on the origin, so that looking at the origin from any
// side looks at the middle of the terrain.
class TerrainSceneTest : public TerrainTest {
protected:
    // The base runs first, since the camera needs the pipeline and the terrain needs the material
    // that it loads.
    void SetUp() override {
        TerrainTest::SetUp();
        camera = addCamera(pipeline, Vec3f(0, 4, 14));
        // The far plane at 1000 leaves room for the distant camera at (0, 60, 200), about 209
        // units from the origin.
        h3dSetupCameraView(camera, 45.0f, float(W) / float(H), 0.5f, 1000.0f);
        node = addTerrain(hillTexture("hills.tex", 256));
        ASSERT_NE(node, 0);
        // x and z from -10 to 10, heights from -1 to 1.
        h3dSetNodeTransform(node, -10, -1, -10, 0, 0, 0, 20, 2, 20);
    }
    H3DNode node = 0;
};

// The same terrain is drawn with more or fewer blocks depending on the camera's distance and on
// the detail parameter.
TEST_F(TerrainSceneTest, NearCamerasSeeMoreBlocksThanFarOnes) {
    const int nearBlocks = blocksSeenFrom(Vec3f(0, 2, 9));
    const int farBlocks = blocksSeenFrom(Vec3f(0, 60, 200));
    EXPECT_GT(nearBlocks, farBlocks);
    EXPECT_GE(farBlocks, 1);
    // Level 2 covers the whole terrain with 16 blocks, so more than that means that the near view
    // goes down to level 3 or deeper.
    EXPECT_GT(nearBlocks, 16);
    // Each block is one strip of 2 (n + 1)^2 triangles.
    h3dGetStat(H3DStats::TriCount, true);
    const int again = blocksSeenFrom(Vec3f(0, 2, 9));
    EXPECT_EQ(again, nearBlocks);
    // A block of 17 samples has 18 rows of 18 cells with its ring, and two triangles a cell make
    // 648. The counter was set back just before, so it covers this single frame.
    EXPECT_EQ(h3dGetStat(H3DStats::TriCount, true), float(648 * nearBlocks));

    // Detail 0: the threshold is infinite, every terrain is its single level-0 block.
    h3dSetNodeParamF(node, H3DEXTTerrain::DetailF, 0, 0.0f);
    // The zero reads back as it was set, although the threshold derived from it is infinite.
    EXPECT_EQ(h3dGetNodeParamF(node, H3DEXTTerrain::DetailF, 0), 0.0f);
    EXPECT_TRUE(std::isinf(terrain(node)->getLodThreshold()));
    EXPECT_EQ(blocksSeenFrom(Vec3f(0, 2, 9)), 1);
    EXPECT_EQ(blocksSeenFrom(Vec3f(0, 0.5f, 0.5f)), 1);  // even from inside the box
    // More detail: more blocks.
    h3dSetNodeParamF(node, H3DEXTTerrain::DetailF, 0, 50.0f);
    const int normal = blocksSeenFrom(Vec3f(0, 60, 200));
    // Ten times the detail from the same place has to split blocks that were drawn whole before.
    h3dSetNodeParamF(node, H3DEXTTerrain::DetailF, 0, 500.0f);
    EXPECT_GT(blocksSeenFrom(Vec3f(0, 60, 200)), normal);
}

TEST_F(TerrainSceneTest, BlocksOutsideTheViewAreCulled) {
    // Looks down from above. The small z offset keeps the line of sight from being exactly
    // vertical.
    const int all = blocksSeenFrom(Vec3f(0, 30, 0.01f));
    // Looking away from the terrain: nothing is drawn.
    h3dSetNodeTransMat(camera, framefix::lookAt(Vec3f(0, 30, 0), Vec3f(0, 60, 1)).x);
    h3dGetStat(H3DStats::BatchCount, true);
    h3dRender(camera);
    EXPECT_EQ(h3dGetStat(H3DStats::BatchCount, true), 0.0f);
    // The view of the terrain did draw blocks, so the 0 above comes from the direction of the
    // camera and not from an empty scene.
    EXPECT_GT(all, 0);
}

// Takes one normal and one debug frame, loses the context, and draws both again. The camera stays
// where blocksSeenFrom put it.
TEST_F(TerrainSceneTest, TerrainDrawsAlsoAfterAContextLoss) {
    blocksSeenFrom(Vec3f(0, 8, 14));
    // The centre pixel must belong to the terrain. Otherwise the comparison after the loss could
    // match two empty frames.
    const uint32_t centre = pixel(W / 2, H / 2);
    EXPECT_LT(int(channel(centre, 2)), 230) << describe(centre);  // terrain, not the blue clear colour
    EXPECT_GT(int(channel(centre, 1)), 40) << describe(centre);
    const std::vector<uint8_t> before = harness->readWindow();
    h3dSetOption(H3DOptions::DebugViewMode, 1);
    h3dRender(camera);
    const std::vector<uint8_t> debugBefore = harness->readWindow();
    EXPECT_TRUE(frametest::near(pixel(W / 2, H / 2), {0.5f, 0.75f, 1.0f, 1.0f}, 3)) << describe(pixel(W / 2, H / 2));
    // Back to the normal view, because the first frame after the loss is compared with the normal
    // one.
    h3dSetOption(H3DOptions::DebugViewMode, 0);
    EXPECT_TRUE(errors().empty());

    ASSERT_TRUE(harness->loseContext());
    store.reuploadAll();
    // The debug shader is a static member of the terrain node and no resource in the store, so the
    // reupload above does not list it. Its handle must be valid again all the same.
    EXPECT_NE(TerrainNode::debugViewShader.deviceShader, 0u);
    // Red covers the old picture, so a terrain that failed to draw cannot match by leaving the
    // earlier pixels in place.
    fillWindow({1, 0, 0, 1});
    h3dRender(camera);
    EXPECT_EQ(framefix::compareImages(before, harness->readWindow(), 2).differing, 0);
    h3dSetOption(H3DOptions::DebugViewMode, 1);
    h3dRender(camera);
    EXPECT_EQ(framefix::compareImages(debugBefore, harness->readWindow(), 2).differing, 0);
    h3dSetOption(H3DOptions::DebugViewMode, 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(TerrainTest, RaysHitAndMissTheHeightMap) {
    // A flat terrain at height 0.5, scaled to 10 x 2 x 10: the surface lies at y = 1.
    const H3DNode node = addTerrain(flatTexture("flat.tex", 256, 0x8000));
    h3dSetNodeTransform(node, 0, 0, 0, 0, 0, 0, 10, 2, 10);
    // The stored 0x8000 is slightly more than half of 65,535, so the surface is computed and not
    // written as 1.
    const float surface = 2.0f * 0x8000 * kSample;
    struct Case {
        const char* what;
        Vec3f origin, dir;
        bool hit;
        Vec3f at;
    };
    // The direction also carries the length: a ray is the segment from origin to origin + dir.
    // From (1, 3, 5) along (8, -4, 0) it falls from 3 to -1 and crosses height 1 halfway, at x =
    // 5. From (5, 5, 5) along (0, -3, 0) it ends at height 2 and misses. A slanted segment that
    // stays within one cell gives no hit, even though it passes the surface.
    const Case cases[] = {
        {"straight down", {5, 5, 5}, {0, -10, 0}, true, {5, surface, 5}},
        {"straight down, ending above", {5, 5, 5}, {0, -3, 0}, false, {}},
        {"straight up from below", {5, -1, 5}, {0, 5, 0}, true, {5, surface, 5}},
        {"straight down beside the terrain", {12, 5, 5}, {0, -10, 0}, false, {}},
        {"down along x only", {1, 3, 5}, {8, -4, 0}, true, {5, surface, 5}},
        {"down along z only", {5, 3, 1}, {0, -4, 8}, true, {5, surface, 5}},
        {"down diagonally", {1, 3, 1}, {8, -4, 8}, true, {5, surface, 5}},
        {"down, backwards", {9, 3, 9}, {-8, -4, -8}, true, {5, surface, 5}},
        {"level above the surface", {1, 1.5f, 1}, {8, 0, 8}, false, {}},
        {"level below the surface", {1, 0.5f, 5}, {8, 0, 0}, false, {}},
        {"too short to reach", {1, 3, 5}, {2, -1, 0}, false, {}},
        {"inside one cell, not vertical", {5, 1.2f, 5}, {0.001f, -0.4f, 0}, false, {}},
        {"from outside the box", {-5, 3, 5}, {20, -4, 0}, true, {5, surface, 5}},
    };
    for (const Case& c : cases) {
        const int hits = h3dCastRay(c.origin.x, c.origin.y, c.origin.z, c.dir.x, c.dir.y, c.dir.z, 0);
        EXPECT_EQ(hits, c.hit ? 1 : 0) << c.what;
        // A miss has no result to read, and a wrong count has already been reported above.
        if (!c.hit || hits != 1) continue;
        H3DNode hitNode = 0;
        float distance = 0, p[3] = {};
        ASSERT_TRUE(h3dGetCastRayResult(0, &hitNode, &distance, p)) << c.what;
        EXPECT_EQ(hitNode, node) << c.what;
        // A cell is 10 / 256, about 0.04 units wide. Two cells are allowed, since a slanted ray is
        // matched to the grid and not to the exact crossing.
        const float cell = 10.0f / 256;
        EXPECT_NEAR(p[0], c.at.x, 2 * cell) << c.what;
        EXPECT_NEAR(p[1], c.at.y, 2 * cell) << c.what;
        EXPECT_NEAR(p[2], c.at.z, 2 * cell) << c.what;
    }
    // The node's flag keeps it out of ray casts.
    h3dSetNodeFlags(node, H3DNodeFlags::NoRayQuery, false);
    // The same ray as in the first case, which did hit before the flag was set.
    EXPECT_EQ(h3dCastRay(5, 5, 5, 0, -10, 0, 0), 0);
}

TEST_F(TerrainTest, HillsAreHitWhereTheSegmentMeetsThem) {
    const H3DNode node = addTerrain(hillTexture("hills.tex", 128));
    h3dSetNodeTransform(node, 0, 0, 0, 0, 0, 0, 1, 1, 1);
    const TerrainNode& t = *terrain(node);
    for (float x : {0.1f, 0.37f, 0.5f, 0.81f}) {
        const float z = 0.6f;
        // Heights lie between 0 and 1, so a segment from 2 down to -1 passes the surface at any of
        // these places. The assertion guards the result read next.
        ASSERT_EQ(h3dCastRay(x, 2, z, 0, -3, 0, 1), 1) << x;
        float p[3] = {};
        h3dGetCastRayResult(0, nullptr, nullptr, p);
        // A vertical ray takes the sample of the cell it falls into, with the fraction cut off: x
        // = 0.1 gives 12.8 and so sample 12. No heights are blended between samples.
        EXPECT_FLOAT_EQ(p[1], t.sample(int64_t(x * 128), int64_t(z * 128)) * kSample) << x;
    }
}

TEST_F(TerrainTest, ExportIsAGeometryResource) {
    const H3DNode node = addTerrain(flatTexture("flat.tex", 256, 0x8000));
    // A skirt depth other than the default 0.1, so that the ring checked below shows that the
    // parameter was used.
    h3dSetNodeParamF(node, H3DEXTTerrain::SkirtDepthF, 0, 0.125f);

    // A tolerance above every error: one block.
    const H3DRes coarse = h3dextCreateTerrainGeoRes(node, "terrain.geo", 1e-6f);
    ASSERT_NE(coarse, 0);
    EXPECT_TRUE(h3dIsResLoaded(coarse));
    EXPECT_EQ(h3dGetResType(coarse), int(H3DResTypes::Geometry));
    // One block with its ring has 19 x 19 vertices. The export is a triangle list and not a strip:
    // 18 x 18 cells with 6 indices each make 1944.
    EXPECT_EQ(h3dGetResParamI(coarse, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoVertexCountI), 361);
    EXPECT_EQ(h3dGetResParamI(coarse, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoIndexCountI), 1944);
    const auto* pos = static_cast<const float*>(
        h3dMapResStream(coarse, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoVertPosStream, true, false));
    ASSERT_NE(pos, nullptr);
    const float h = 0x8000 * kSample;
    // Vertex 0 belongs to the repeated ring and is lowered by the skirt depth, while vertex 20 is
    // the first one inside and keeps the true height.
    EXPECT_FLOAT_EQ(pos[1], h - 0.125f);               // the skirt ring
    EXPECT_FLOAT_EQ(pos[(19 + 1) * 3 + 1], h);         // row 1, column 1
    // The ring shifts the grid by one, so row 9 and column 9 are step 8 of 16, the middle of the
    // block.
    EXPECT_FLOAT_EQ(pos[(19 * 9 + 9) * 3 + 0], 0.5f);  // the centre
    EXPECT_FLOAT_EQ(pos[(19 * 9 + 9) * 3 + 2], 0.5f);
    h3dUnmapResStream(coarse);
    EXPECT_TRUE(errors().empty());

    // Names: used or empty; handles that are no terrain.
    EXPECT_EQ(h3dextCreateTerrainGeoRes(node, "terrain.geo", 1e-6f), 0);
    EXPECT_EQ(h3dextCreateTerrainGeoRes(node, "", 1e-6f), 0);
    EXPECT_EQ(h3dextCreateTerrainGeoRes(node, nullptr, 1e-6f), 0);
    // The camera is a valid node of another type, and an unknown handle takes its place if there
    // is no camera.
    EXPECT_EQ(h3dextCreateTerrainGeoRes(camera == 0 ? 4711 : camera, "other.geo", 1e-6f), 0);
    EXPECT_EQ(h3dextCreateTerrainGeoRes(0, "other.geo", 1e-6f), 0);
    // Quality 0: every block whole.
    const H3DRes zero = h3dextCreateTerrainGeoRes(node, "zero.geo", 0.0f);
    EXPECT_EQ(h3dGetResParamI(zero, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoVertexCountI), 361);

    // The hills at full quality: every block of the deepest level (4^4 of them).
    h3dSetNodeParamI(node, H3DEXTTerrain::HeightTexResI, hillTexture("hills.tex", 256));
    const H3DRes fine = h3dextCreateTerrainGeoRes(node, "fine.geo", 1e9f);
    // 256 blocks of 361 vertices are 92,416. Vertices are not shared between blocks.
    EXPECT_EQ(h3dGetResParamI(fine, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoVertexCountI), 256 * 361);
    EXPECT_EQ(h3dGetResParamI(fine, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoIndexCountI), 256 * 1944);
    const int medium = h3dGetResParamI(h3dextCreateTerrainGeoRes(node, "medium.geo", 20.0f), H3DGeoRes::GeometryElem, 0,
                                       H3DGeoRes::GeoVertexCountI);
    EXPECT_GT(medium, 361);
    EXPECT_LT(medium, 256 * 361);
    // Between the two extremes the count must still be a multiple of 361, because blocks are
    // exported whole.
    EXPECT_EQ(medium % 361, 0);

    // Above the size limit: refused with an error line, nothing added.
    const uint64_t limit = TerrainNode::maxExportBytes;
    // The limit is lowered to 1,048,576 bytes, below what the full-quality export needs. It is a
    // static member shared by all terrains, so the old value is put back right after the call.
    TerrainNode::maxExportBytes = 1u << 20;
    EXPECT_EQ(h3dextCreateTerrainGeoRes(node, "huge.geo", 1e9f), 0);
    TerrainNode::maxExportBytes = limit;
    // The refused name must not be taken by a resource, not even by an empty one.
    EXPECT_EQ(h3dFindResource(H3DResTypes::Geometry, "huge.geo"), 0);
    // (The full-quality export above has more than 65,535 vertices: the geometry resource reports its
    // 32-bit indices, which is its own business.)
    int refused = 0;
    // Other error lines may be present, so only the refusal is counted. Its size can be checked:
    // 92,416 positions of 12 bytes and 497,664 indices of 4 bytes make 3,099,648, and 36 bytes
    // come on top.
    for (const std::string& e : errors())
        refused += e.find("Terrain export 'huge.geo' of 3099684 bytes refused") != std::string::npos ? 1 : 0;
    EXPECT_EQ(refused, 1);
}

}  // namespace
