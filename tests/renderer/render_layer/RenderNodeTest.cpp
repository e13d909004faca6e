// Node wrappers, the handle table, render worlds, picking and lights.
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderLayerFixture.h"
#include "renderer/render_layer/RenderNode.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvo;
using rltest::RenderLayerTest;

namespace {

// Gives its tests one loaded box model reaching 0.5 each way from its centre. The numbers in the
// tests below follow from that: a box placed at z = 5 has its near face at z = 5.5.
class RenderNodes : public RenderLayerTest {
protected:
    void SetUp() override {
        // The base comes first: it makes the scratch directory that write() puts files in and
        // starts the renderer that loads them.
        RenderLayerTest::SetUp();
        write("models/box.h3d", orvocontent::modelXml("models/box.geo", 36, 24, {1.0f, 0.5f, 0.0f}));
        write("models/box.geo", orvocontent::boxGeometry(0.5f, 0.5f, 0.5f));
        box = cRenderResModel("models/box.h3d");
        box.loadWithGeometry();
        ASSERT_TRUE(box.isLoaded());
    }
    void TearDown() override {
        // Lets go of the model while the renderer still runs. The base TearDown calls
        // h3dRelease(), and the member itself would only be destroyed after that.
        box = cRenderResModel();
        RenderLayerTest::TearDown();
    }
    // Asks the renderer itself, not the wrapper table, so it also answers for nodes without a
    // wrapper. Asking for a handle of no node may raise the renderer's error flag; reading the
    // flag clears it, so a later h3dGetError() check sees only its own call.
    bool nodeExists(int handle) {
        const bool exists = h3dGetNodeType(handle) != 0;
        h3dGetError();
        return exists;
    }

    cRenderResModel box;
};

}  // namespace

// Needs no renderer: the table is static and only stores pointers, so a made-up address will do as
// long as nothing follows it.
TEST(RenderNodeTable, GrowsOnRegistrationAndAnswersNullOutsideIt) {
    testsupport::LogCapture log;
    // The table is shared by the whole process, so entries of earlier tests would spoil the size
    // checked below.
    cRenderNode::mNodeMapping.clear();
    cRenderNode* fake = reinterpret_cast<cRenderNode*>(0x10);
    cRenderNode::registerNode(7, fake);
    // Handle 7 makes seven entries, not eight: handles count from 1 and 0 means no node, so handle
    // h stands in entry h - 1.
    EXPECT_EQ(cRenderNode::mNodeMapping.size(), 7u);
    EXPECT_EQ(cRenderNode::getNode(7), fake);
    // Handle 6 lies inside the table but was not registered: the entries that growth adds are
    // null.
    EXPECT_EQ(cRenderNode::getNode(6), nullptr);
    EXPECT_EQ(cRenderNode::getNode(0), nullptr);
    EXPECT_EQ(cRenderNode::getNode(8), nullptr);
    EXPECT_EQ(cRenderNode::getOrCreate(0), nullptr);
    // A handle of 0 has no entry to go to; it is refused with one log line.
    cRenderNode::registerNode(0, fake);
    EXPECT_EQ(log.count("Invalid h3dNode id: 0"), 1u);
    cRenderNode::unregisterNode(7);
    cRenderNode::unregisterNode(100);  // beyond the table: nothing
    EXPECT_EQ(cRenderNode::getNode(7), nullptr);
    // Leaves no made-up pointer behind for the tests that follow in the same process.
    cRenderNode::mNodeMapping.clear();
}

TEST_F(RenderNodes, AWorldDeletesTheWrappersStillListed) {
    // This pointer type accepts a raw pointer by plain assignment, which std::shared_ptr does not,
    // and takes over the world. The node wrappers below stay raw because the world deletes those
    // still listed.
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    cRenderNodeModel* a = new cRenderNodeModel(world.get(), box);
    cRenderNodeModel* b = new cRenderNodeModel(world.get(), box);
    cRenderNodeLight* light = new cRenderNodeLight(world.get(), cRenderResMaterial());
    // Handles are noted now, since the wrappers cannot be asked once they are deleted.
    const int handles[3] = {a->getHandle(), b->getHandle(), light->getHandle()};
    EXPECT_EQ(world->getNodes().size(), 3u);
    delete b;  // leaves the list, keeping the order of the rest
    EXPECT_EQ(world->getNodes(), (std::vector<cRenderNode*>{a, light}));
    EXPECT_FALSE(nodeExists(handles[1]));
    // Drops the only reference, so the world goes and takes a and light with it. Deleting them
    // here as well would free them twice.
    world = nullptr;
    for (int h : handles) {
        EXPECT_EQ(cRenderNode::getNode(h), nullptr);
        EXPECT_FALSE(nodeExists(h));
    }
}

TEST_F(RenderNodes, WrappersMadeFromAHandleOwnNothing) {
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    cRenderNodeModel* owner = new cRenderNodeModel(world.get(), box);
    const int handle = owner->getHandle();
    EXPECT_TRUE(owner->ownsNode());
    {
        // A second wrapper for a handle that already has one: it neither owns the node nor takes
        // over the table entry, so its end at the closing brace must disturb neither.
        cRenderNodeModel view(handle);
        EXPECT_FALSE(view.ownsNode());
        EXPECT_EQ(cRenderNode::getNode(handle), owner);  // the table keeps the owner
        const int mesh = h3dGetNodeChild(handle, 0);
        // The mesh has no wrapper yet, so getOrCreate makes one and enters it in the table. The
        // world does not delete it, hence the unique_ptr.
        std::unique_ptr<cRenderNode> meshWrapper(cRenderNode::getOrCreate(mesh));
        ASSERT_NE(meshWrapper, nullptr);
        EXPECT_EQ(cRenderNode::getNode(mesh), meshWrapper.get());
        // For a handle that has a wrapper, getOrCreate hands out that same one. It still belongs
        // to its owner and must not be deleted by the caller.
        EXPECT_EQ(cRenderNode::getOrCreate(handle), owner);
    }
    EXPECT_TRUE(nodeExists(handle));  // the views went, the node stays
    EXPECT_TRUE(nodeExists(h3dGetNodeChild(handle, 0)));
    EXPECT_EQ(cRenderNode::getNode(handle), owner);
    delete owner;
    EXPECT_FALSE(nodeExists(handle));
}

TEST_F(RenderNodes, AModelThatIsNotLoadedGivesNoNode) {
    testsupport::LogCapture log;
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    cRenderResModel notLoaded("models/none.h3d");
    // Lives on the stack and is declared after the world, so it is destroyed before the world is.
    cRenderNodeModel node(world.get(), notLoaded);
    EXPECT_EQ(node.getHandle(), 0);
    EXPECT_EQ(log.count("Invalid Model resource"), 1u);
}

TEST_F(RenderNodes, PicksTheNearestModelOfItsOwnWorld) {
    shared_ptr<cRenderWorld> mine = new cRenderWorld();
    shared_ptr<cRenderWorld> other = new cRenderWorld();
    cRenderNodeModel* far = new cRenderNodeModel(mine.get(), box);
    cRenderNodeModel* near = new cRenderNodeModel(other.get(), box);
    far->setTransform(0, 0, 0, 0, 0, 0, 1, 1, 1);
    near->setTransform(0, 0, 5, 0, 0, 0, 1, 1, 1);
    // Hung straight from the renderer's root, so no world or wrapper knows it. It stands in front
    // of both boxes to show that picking passes over hits that are not its own.
    const int bare = h3dAddModel(H3DRootNode, box.getHandle());  // a model without a wrapper, nearest of all
    h3dSetNodeTransform(bare, 0, 0, 8, 0, 0, 0, 1, 1, 1);

    float distance = -1, x = -1, y = -1, z = -1;
    // The direction's length is also the ray's reach: from z = 10 by -20 ends at z = -10. On the
    // way it meets the bare box at 8.5, near at 5.5 and far at 0.5, yet this world must answer
    // with far.
    EXPECT_EQ(mine->pickNode(0, 0, 10, 0, 0, -20, &distance, &x, &y, &z), far);
    // From z = 10 to the far box's front face at z = 0.5 is 9.5.
    EXPECT_NEAR(distance, 9.5f, 1e-3f);
    EXPECT_NEAR(z, 0.5f, 1e-3f);
    EXPECT_EQ(other->pickNode(0, 0, 10, 0, 0, -20, &distance, nullptr, nullptr, &z), near);
    EXPECT_NEAR(z, 5.5f, 1e-3f);
    // A miss clears the outputs.
    EXPECT_EQ(mine->pickNode(50, 50, 10, 0, 0, -20, &distance, &x, &y, &z), nullptr);
    // The outputs still held the earlier hit, so zeros here show that a miss writes them.
    EXPECT_EQ(distance, 0.0f);
    EXPECT_EQ(z, 0.0f);
    // Only the bare model is hit: nothing of this world.
    EXPECT_EQ(mine->pickNode(0, 0, 10, 0, 0, -1.8f, &distance, nullptr, nullptr, nullptr), nullptr);
    // Nothing else owns this node, so the test removes it.
    h3dRemoveNode(bare);
}

TEST_F(RenderNodes, AddChildMovesAWrapperBetweenWorlds) {
    shared_ptr<cRenderWorld> a = new cRenderWorld();
    shared_ptr<cRenderWorld> b = new cRenderWorld();
    cRenderNodeModel* node = new cRenderNodeModel(a.get(), box);
    b->addChild(node);
    // Adding a node to the world it is already in must not list it twice; a double entry would
    // also be a double deletion when the world goes.
    b->addChild(node);
    EXPECT_TRUE(a->getNodes().empty());
    EXPECT_EQ(b->getNodes(), std::vector<cRenderNode*>{node});
    EXPECT_EQ(node->getWorld(), b.get());
    EXPECT_EQ(b->pickNode(0, 0, 10, 0, 0, -20, nullptr, nullptr, nullptr, nullptr), node);
    // Both worlds share one renderer scene, so the ray still meets the box. What changed is the
    // world that the wrapper counts as its own.
    EXPECT_EQ(a->pickNode(0, 0, 10, 0, 0, -20, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(RenderNodes, Transforms) {
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    cRenderNodeModel* node = new cRenderNodeModel(world.get(), box);
    // Nine values: rotations in radians.
    node->setTransform(1, 2, 3, 0.5f, 0, 0, 2, 2, 2);
    float rx = 0, sx = 0, tz = 0;
    // Outputs that are not wanted may be null.
    node->getTransform(nullptr, nullptr, &tz, &rx, nullptr, nullptr, &sx, nullptr, nullptr);
    EXPECT_NEAR(rx, 0.5f, 1e-4f);
    EXPECT_EQ(tz, 3.0f);
    EXPECT_EQ(sx, 2.0f);
    float deg = 0;
    // The renderer keeps degrees where the wrapper takes radians: 0.5 * 180 / pi = 28.6479.
    h3dGetNodeTransform(node->getHandle(), nullptr, nullptr, nullptr, &deg, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
    EXPECT_NEAR(deg, 28.6479f, 1e-3f);
    // Ten values: a quaternion, normalised before use.
    const float s = std::sqrt(0.5f);
    // The quaternion (0, 2s, 0, 2s) has length 2, as s * s = 0.5. Normalised it is (0, s, 0, s), a
    // quarter turn about y. Scale is 3 along y only.
    node->setTransform(4, 5, 6, 0, 2 * s, 0, 2 * s, 1, 3, 1);
    float t[3], q[4], sc[3];
    node->getTransform(&t[0], &t[1], &t[2], &q[0], &q[1], &q[2], &q[3], &sc[0], &sc[1], &sc[2]);
    EXPECT_NEAR(t[0], 4, 1e-5f);
    EXPECT_NEAR(t[2], 6, 1e-5f);
    // A quaternion and its negative are the same rotation, so the sign is left open.
    EXPECT_NEAR(std::fabs(q[1]), s, 1e-4f);
    EXPECT_NEAR(std::fabs(q[3]), s, 1e-4f);
    EXPECT_NEAR(sc[1], 3, 1e-4f);
    // The local box ignores the node's own transform, which is left as it was.
    float minX, minY, minZ, maxX, maxY, maxZ;
    // With the node's scale of 3 taken in, maxY would be 1.5 instead of 0.5.
    node->getLocalAABB(&minX, &minY, &minZ, &maxX, &maxY, &maxZ);
    EXPECT_NEAR(minX, -0.5f, 1e-4f);
    EXPECT_NEAR(maxY, 0.5f, 1e-4f);
    node->getWorldAABB(&minX, &minY, &minZ, &maxX, &maxY, &maxZ);
    // The half height 0.5 times the scale 3 is 1.5, on top of y = 5; a turn about y does not
    // change the height.
    EXPECT_NEAR(maxY, 5 + 1.5f, 1e-3f);
    // Reads the place again after both box queries, to see that neither moved the node.
    node->getTransform(&t[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(t[0], 4, 1e-5f);
}

// A model's meshes: its children in order, or, through the whole tree, each
// child followed by what lies below it.
TEST_F(RenderNodes, SubMeshesListEachChildThenWhatLiesBelowIt) {
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    cRenderNodeModel* node = new cRenderNodeModel(world.get(), box);
    const int model = node->getHandle();
    // The second argument chooses between direct children (false) and the whole tree below the
    // node (true). The node asked about is not in its own list.
    const std::vector<int> body = node->getSubMeshIDs(model, false);
    ASSERT_EQ(body.size(), 1u);
    cRenderResMaterial extra("extra");
    // Twelve is the 11 characters of the text and its closing null.
    extra.load("<Material/>", 12);
    const int beside = node->addMesh("beside", extra, eRenderPrimitiveType::TriangleList, 0, 6, 0, 3);
    // Made through the renderer because addMesh hangs its mesh from the model itself, and this one
    // has to lie below another mesh.
    const int below =
        h3dAddMeshNode(body[0], "below", extra.getHandle(), eRenderPrimitiveType::TriangleList, 0, 6, 0, 3);
    const int deeper =
        h3dAddMeshNode(below, "deeper", extra.getHandle(), eRenderPrimitiveType::TriangleList, 0, 6, 0, 3);
    ASSERT_NE(below, 0);
    ASSERT_NE(deeper, 0);
    EXPECT_EQ(node->getSubMeshIDs(model, false), (std::vector<int>{body[0], beside}));
    // beside was made before below and deeper but comes last: the order is that of the tree, not
    // of creation.
    EXPECT_EQ(node->getSubMeshIDs(model, true), (std::vector<int>{body[0], below, deeper, beside}));
    EXPECT_EQ(node->getSubMeshIDs(body[0], true), (std::vector<int>{below, deeper}));
    EXPECT_TRUE(node->getSubMeshIDs(deeper, true).empty());

    // A list that has room, too little or more than enough, is filled anew all the same; a handle
    // of no node gives none.
    std::vector<int> kept(1, -1);
    // The vector starts with one stale -1 and has to grow to four entries.
    node->getSubMeshIDs(model, true, kept);
    EXPECT_EQ(kept, (std::vector<int>{body[0], below, deeper, beside}));
    // Now the same vector shrinks from four entries to two; leftovers of the longer list would
    // show here.
    node->getSubMeshIDs(body[0], true, kept);
    EXPECT_EQ(kept, (std::vector<int>{below, deeper}));
    node->getSubMeshIDs(0x7ffffff, true, kept);
    EXPECT_TRUE(kept.empty());
}

TEST_F(RenderNodes, ModelMeshesAndMaterials) {
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    cRenderNodeModel* node = new cRenderNodeModel(world.get(), box);
    const std::vector<int> meshes = node->getSubMeshIDs(node->getHandle(), true);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_STREQ(node->getMeshName(meshes[0]), "body");
    EXPECT_EQ(node->getMeshBatchCount(meshes[0]), 36);
    // The vertex range includes its end: 24 vertices run from 0 to 23.
    EXPECT_EQ(node->getMeshVertREnd(meshes[0]), 23);
    cRenderResMaterial extra("extra");
    extra.load("<Material/>", 12);
    const int added = node->addMesh("added", extra, eRenderPrimitiveType::TriangleList, 0, 6, 0, 3);
    ASSERT_NE(added, 0);
    EXPECT_EQ(node->getMeshMaterialID(added), extra.getHandle());
    EXPECT_EQ(node->getSubMeshIDs(node->getHandle(), false).size(), 2u);
    node->removeMesh(added);
    EXPECT_EQ(node->getSubMeshIDs(node->getHandle(), false).size(), 1u);
    // Comes after the removal, so the box's own mesh is the only one left to take the material.
    node->setMaterial(extra);
    EXPECT_EQ(node->getMaterial().getHandle(), extra.getHandle());
    EXPECT_EQ(node->getGeometry().getHandle(), box.getGeometry().getHandle());
    EXPECT_EQ(node->getGeometry().getIndexCount(), 36);
    // Not model-node parameters: reported by the renderer, nothing changes.
    h3dGetError();
    node->setDynamicBatching(true);
    // The flag was cleared just before the call, so this error can only come from
    // setDynamicBatching.
    EXPECT_TRUE(h3dGetError());
}

TEST_F(RenderNodes, LightAttenuation) {
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    cRenderResMaterial material("light");
    // The uniform has to exist for the light to fill it in; it starts at zero so that written
    // values stand out.
    const char* text = "<Material><Uniform name=\"attenuation\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/></Material>";
    material.load(text, static_cast<unsigned>(std::strlen(text) + 1));
    cRenderNodeLight* light = new cRenderNodeLight(world.get(), material);
    EXPECT_EQ(h3dGetNodeParamF(light->getHandle(), H3DLight::RadiusF, 0), 10.0f);
    EXPECT_EQ(light->getFov(), 360.0f);
    EXPECT_STREQ(h3dGetNodeParamStr(light->getHandle(), H3DLight::LightingContextStr), "LIGHTING");
    EXPECT_STREQ(h3dGetNodeParamStr(light->getHandle(), H3DLight::ShadowContextStr), "SHADOWMAP");
    float start = 0, end = 0;
    // With nothing set yet the range is 1 to 10, its end being the default radius read above.
    light->getAttenuation(start, end);
    EXPECT_EQ(start, 1.0f);
    EXPECT_EQ(end, 10.0f);

    light->setAttenuation(0.0f, 1e20f);
    EXPECT_EQ(h3dGetNodeParamF(light->getHandle(), H3DLight::RadiusF, 0), 1e20f);
    float a = 0, b = 0;
    EXPECT_TRUE(material.getUniform("attenuation", &a, &b, nullptr, nullptr));
    // The two values fit a line a * distance + b that is 1 at the start and 0 at the end: with 0
    // and 1e20, a is -1 / 1e20 and b is 1.
    EXPECT_FLOAT_EQ(a, -1e-20f);
    EXPECT_FLOAT_EQ(b, 1.0f);
    // An empty range would divide by zero: the uniform keeps its values.
    light->setAttenuation(5.0f, 5.0f);
    EXPECT_TRUE(material.getUniform("attenuation", &a, &b, nullptr, nullptr));
    EXPECT_FLOAT_EQ(a, -1e-20f);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b));
    // The radius follows the end of the range even when the uniform is left alone.
    EXPECT_EQ(h3dGetNodeParamF(light->getHandle(), H3DLight::RadiusF, 0), 5.0f);
    // The light holds one reference on its material until it goes.
    EXPECT_EQ(h3dRemoveResource(material.getHandle()), 1);
    h3dAddResourceRef(material.getHandle());
    delete light;
    // Without the light only the test's wrapper held a reference, so the count falls to 0. The
    // reference must be given back before the wrapper lets go of it.
    EXPECT_EQ(h3dRemoveResource(material.getHandle()), 0);
    h3dAddResourceRef(material.getHandle());

    // A light may be made with an empty material.
    cRenderNodeLight* sun = new cRenderNodeLight(world.get(), cRenderResMaterial());
    sun->setColor(0.5f, 0.25f, 1.0f);
    float r, g, bl;
    sun->getColor(r, g, bl);
    EXPECT_EQ(g, 0.25f);
    sun->setShadowParams(2, 0.5f, 0.01f, true);
    EXPECT_EQ(h3dGetNodeParamI(sun->getHandle(), H3DLight::ShadowMapCountI), 2);
    EXPECT_EQ(h3dGetNodeParamI(sun->getHandle(), H3DLight::FixedShadowBoxI), 1);
    sun->setDecalMode(true);
    EXPECT_TRUE(sun->getDecalMode());
    sun->setDecalRadius(vec3(1, 2, 3));
    EXPECT_EQ(sun->getDecalRadius().y, 2.0f);
}

// ---------------------------------------------------------------------------
// Model nodes kept by their world for reuse
// ---------------------------------------------------------------------------

namespace {

// Appends the number's four bytes in the byte order of the machine running the test.
void putU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
void putF32(std::string& out, float v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// Adds to the box a car with children of its own, an animation and a spare material, for the tests
// of nodes that a world keeps or parks. Its tree has five nodes, and the helpers rely on their
// places in it: model 0, body 1, wheel 2, lamp 3, bone 4.
class KeptModelNodes : public RenderNodes {
protected:
    void SetUp() override {
        // The base writes the box files that the car refers to. The car has no geometry of its
        // own: its meshes draw parts of the box's 36 indices, the wheel the first 12 and the lamp
        // the six from 12 on.
        RenderNodes::SetUp();
        // A car of the box: a body with a wheel below it, a lamp, and a bone.
        write("models/car.h3d",
              "<Model name=\"car\" geometry=\"models/box.geo\" lodDist1=\"40\">\n"
              "  <Mesh name=\"body\" material=\"models/box.h3d#paint\" batchStart=\"0\" batchCount=\"36\" "
              "vertRStart=\"0\" vertREnd=\"23\" ty=\"0.5\">\n"
              "    <Mesh name=\"wheel\" material=\"models/box.h3d#paint\" batchStart=\"0\" batchCount=\"12\" "
              "vertRStart=\"0\" vertREnd=\"7\" tx=\"0.4\" ry=\"20\" sx=\"0.5\"/>\n"
              "  </Mesh>\n"
              "  <Mesh name=\"lamp\" material=\"models/box.h3d#paint\" batchStart=\"12\" batchCount=\"6\" "
              "vertRStart=\"8\" vertREnd=\"11\" tz=\"-1\" lodLevel=\"1\"/>\n"
              "  <Joint name=\"bone\" jointIndex=\"0\" ty=\"1\"/>\n"
              "</Model>\n");
        // Two frames of the wheel turned about y.
        std::string anim = "H3DA";
        putU32(anim, 3);
        // This 1 and the 2 after it agree with what follows: one named node with two frames.
        putU32(anim, 1);
        putU32(anim, 2);
        // The name fills a fixed field of 256 bytes, padded with zeros. It has to match the car's
        // mesh name for the animation to find the wheel.
        char name[256] = {0};
        std::strcpy(name, "wheel");
        anim.append(name, sizeof(name));
        anim.push_back(0);
        for (int f = 0; f < 2; ++f) {
            // Frame 0 is no turn. Frame 1 is (0, sin 30, 0, cos 30) in degrees, a turn of 60
            // degrees about y.
            const float q[4] = {0.0f, f * 0.5f, 0.0f, f ? 0.8660254f : 1.0f};
            for (float v : q) putF32(anim, v);
            // Frame 1 also moves the wheel by 0.25 along each axis, and the scale after it stays
            // 1.
            for (int i = 0; i < 3; ++i) putF32(anim, 0.25f * f);
            for (int i = 0; i < 3; ++i) putF32(anim, 1.0f);
        }
        write("models/turn.anim", anim);
        car = cRenderResModel("models/car.h3d");
        car.loadWithGeometry();
        ASSERT_TRUE(car.isLoaded());
        turn = cRenderResAnimation("models/turn.anim");
        // Loads through a temporary copy. The check below on turn itself passes because both stand
        // for the same renderer resource.
        cRenderResAnimation(turn).loadFromFile();
        ASSERT_TRUE(turn.isLoaded());
        extra = cRenderResMaterial("extra");
        extra.load("<Material/>", 12);
    }
    void TearDown() override {
        // These wrappers, too, have to go before the base ends the renderer.
        car = cRenderResModel();
        turn = cRenderResAnimation();
        extra = cRenderResMaterial();
        RenderNodes::TearDown();
    }

    // The node's subtree, depth first.
    static std::vector<int> tree(int node) {
        // The node comes first, then the subtree of each child in turn, so a parent always stands
        // before what lies below it.
        std::vector<int> out{node};
        for (int i = 0;; ++i) {
            const int child = h3dGetNodeChild(node, i);
            // Children are asked for by index until the renderer answers 0, one past the last
            // child.
            if (child == 0) break;
            const std::vector<int> below = tree(child);
            out.insert(out.end(), below.begin(), below.end());
        }
        return out;
    }

    // What the renderer tells of every node of the tree (nodes by their place in it).
    static std::string stateOf(int model) {
        std::ostringstream out;
        // Nine significant digits tell any two different floats apart, so equal text means equal
        // values.
        out.precision(9);
        const std::vector<int> nodes = tree(model);
        // Nodes are written by their place in the tree, so trees with different handles can give
        // the same text. A handle outside the tree, such as the parent of the model itself, gives
        // the tree's size. Resource numbers are written as they are, so states can only be
        // compared within one run.
        auto place = [&nodes](int handle) { return std::find(nodes.begin(), nodes.end(), handle) - nodes.begin(); };
        for (int node : nodes) {
            const int type = h3dGetNodeType(node);
            out << place(node) << " type " << type << " parent " << place(h3dGetNodeParent(node)) << " flags "
                << h3dGetNodeFlags(node) << " class '" << h3dGetNodeParamStr(node, H3DNodeParams::ClassStr) << "'";
            if (type == H3DNodeTypes::Model) {
                out << " geometry " << h3dGetNodeParamI(node, H3DModel::GeoResI) << " material "
                    << h3dGetNodeParamI(node, H3DModel::MatResI) << " skinning "
                    << h3dGetNodeParamI(node, H3DModel::SWSkinningI);
                // Relies on the four LOD distance parameters having consecutive numbers.
                for (int p = H3DModel::LodDist1F; p <= H3DModel::LodDist4F; ++p)
                    out << ' ' << h3dGetNodeParamF(node, p, 0);
            } else if (type == H3DNodeTypes::Mesh) {
                out << " name " << h3dGetNodeParamStr(node, H3DNodeParams::NameStr) << " material "
                    << h3dGetNodeParamI(node, H3DMesh::MatResI) << " lod " << h3dGetNodeParamI(node, H3DMesh::LodLevelI);
            } else {
                out << " name " << h3dGetNodeParamStr(node, H3DNodeParams::NameStr);
            }
            const float* rel = nullptr;
            const float* abs = nullptr;
            h3dGetNodeTransMats(node, &rel, &abs);
            // A matrix that the renderer does not give is written as -1, so it still shows in a
            // comparison.
            for (int i = 0; i < 16; ++i) out << ' ' << (rel ? rel[i] : -1.0f) << '/' << (abs ? abs[i] : -1.0f);
            float b[6] = {0, 0, 0, 0, 0, 0};
            h3dGetNodeAABB(node, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
            out << " box";
            for (float v : b) out << ' ' << v;
            out << "\n";
        }
        // Some of these queries may raise the error flag; clearing it keeps them out of later
        // checks.
        h3dGetError();
        return out.str();
    }

    // What a car's life does to its node.
    void liveALife(cRenderNodeModel* node) {
        // Changes things on each level that stateOf reports: materials, flags, transforms, LOD
        // values and a class name, with an animation stage on top. Whatever a reset forgets then
        // shows up as a difference in the text.
        const std::vector<int> nodes = tree(node->getHandle());
        const int body = nodes[1], wheel = nodes[2], lamp = nodes[3];
        node->setMaterial(extra);
        node->setMeshMaterial(body, extra);
        node->setMeshFlags(lamp, 15, true);
        const matrix4 turned(quat(vec3(0, 1, 0), 0.9f), vec3(0.7f, -0.2f, 0.1f), vec3(1, 2, 1));
        node->setMeshTransformMatrix(wheel, turned.m);
        node->setupAnimStage(2, turn, 0, "", false);
        node->setAnimParams(2, 1.0f, 1.0f);
        node->update(1);
        node->setNodeFlags(16, false);  // unbounded: the meshes' boxes cover all of space
        node->setGeometry(node->getGeometry());
        h3dSetNodeParamF(node->getHandle(), H3DModel::LodDist2F, 0, 60.0f);
        // The car's file gives the lamp level 1, so a reset has to bring that back.
        h3dSetNodeParamI(lamp, H3DMesh::LodLevelI, 3);
        h3dSetNodeParamStr(wheel, H3DNodeParams::ClassStr, "turned");
        // Puts the car at (3, 0, -20), the place at which the tests below aim their rays.
        node->setTransform(3, 0, -20, 0, 0.3f, 0, 1, 1, 1);
    }

    cRenderResModel car;
    cRenderResAnimation turn;
    cRenderResMaterial extra;
};

}  // namespace

// A kept node comes back as the node a new one would be at that moment: the handles a new node
// takes after the old one's removal, the template's transforms, flags, classes, materials and
// boxes, no animation left.
TEST_F(KeptModelNodes, AReusedNodeIsTheNewNodeOfThatMoment) {
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    // What a new node is after one like it was removed: which of the old handles each node takes.
    cRenderNodeModel* first = world->takeModelNode(car);
    const std::vector<int> firstTree = tree(first->getHandle());
    ASSERT_EQ(firstTree.size(), 5u);
    // Deleted, not released, so the world keeps nothing and the next take has to build a node.
    delete first;
    cRenderNodeModel* fresh = world->takeModelNode(car);
    const std::vector<int> freshTree = tree(fresh->getHandle());
    std::vector<size_t> takes;
    for (int handle : freshTree) {
        // Notes where in the old tree each new node's handle came from. A 4 at place 0 would mean
        // that the new model node took the handle the bone had.
        takes.push_back(std::find(firstTree.begin(), firstTree.end(), handle) - firstTree.begin());
        // A handle not found in the old tree would give its size as the index, and
        // oldTree[takes[i]] below would read past the end.
        ASSERT_LT(takes.back(), firstTree.size());
    }
    const std::string freshState = stateOf(fresh->getHandle());
    // A second reference, taken after an update of a node without animation stages, to compare
    // with the reused node after the same update.
    fresh->update(1);
    const std::string freshAnimated = stateOf(fresh->getHandle());
    delete fresh;

    cRenderNodeModel* node = world->takeModelNode(car);
    liveALife(node);
    const std::string lived = stateOf(node->getHandle());
    // If the life had changed nothing, finding the fresh state later would prove nothing.
    ASSERT_NE(lived, freshState);
    // Noted before the release, after which these handles no longer name nodes.
    const std::vector<int> oldTree = tree(node->getHandle());
    const int oldHandle = node->getHandle();
    world->releaseModelNode(node);
    EXPECT_EQ(world->getKeptNodeCount(), 1u);
    EXPECT_FALSE(nodeExists(oldHandle)) << "out of the scene as a removed node";
    EXPECT_EQ(cRenderNode::getNode(oldHandle), nullptr);
    EXPECT_EQ(std::find(world->getNodes().begin(), world->getNodes().end(), node), world->getNodes().end());
    // The ray runs from z = -30 to -10 through the place where the car stood at z = -20.
    EXPECT_EQ(h3dCastRay(3, 0, -30, 0, 0, 20, 0), 0) << "never hit while kept";

    cRenderNodeModel* reused = world->takeModelNode(car);
    EXPECT_EQ(reused, node);
    EXPECT_EQ(world->getKeptNodeCount(), 0u);
    const std::vector<int> reusedTree = tree(reused->getHandle());
    ASSERT_EQ(reusedTree.size(), oldTree.size());
    // The new node at place i must have the handle that stood at place takes[i] in the tree just
    // released, exactly as with the deleted and rebuilt node above.
    for (size_t i = 0; i < reusedTree.size(); ++i) EXPECT_EQ(reusedTree[i], oldTree[takes[i]]) << "node " << i;
    EXPECT_EQ(stateOf(reused->getHandle()), freshState);
    reused->update(1);
    // Had the stage outlived the release, this update would pose the wheel by the turn animation
    // again.
    EXPECT_EQ(stateOf(reused->getHandle()), freshAnimated) << "no animation stage left";
    EXPECT_EQ(cRenderNode::getNode(reused->getHandle()), reused);
    EXPECT_EQ(world->getNodes().back(), reused);
    // Drawn and hit again.
    reused->setTransform(0, 0, -5, 0, 0, 0, 1, 1, 1);
    // The body sits 0.5 above the model's origin, so at z = -5 it spans y from 0 to 1 and the ray
    // at y = 0.5 meets it.
    EXPECT_EQ(world->pickNode(0, 0.5f, 0, 0, 0, -20, nullptr, nullptr, nullptr, nullptr), reused);
}

// A parked node leaves the scene as it is (not hit, no wrapper under its handle, still its
// owner's and listed) and comes back with the same handles and everything its life gave it; no
// node is made or registered for it. Released while parked, it is kept as any other node.
TEST_F(KeptModelNodes, AParkedNodeComesBackAsItLeft) {
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    shared_ptr<cRenderWorld> other = new cRenderWorld();
    cRenderNodeModel* node = world->takeModelNode(car);
    liveALife(node);
    const std::string lived = stateOf(node->getHandle());
    const std::vector<int> handles = tree(node->getHandle());
    const int handle = node->getHandle();
    // Shows that this ray hits the car before parking, so that the misses below can be put down to
    // parking.
    ASSERT_NE(world->pickNode(3, 0.5f, -10, 0, 0, -20, nullptr, nullptr, nullptr, nullptr), nullptr);

    EXPECT_FALSE(other->parkModelNode(node)) << "another world's node";
    ASSERT_TRUE(world->parkModelNode(node));
    EXPECT_TRUE(cRenderWorld::isParked(node));
    EXPECT_FALSE(world->parkModelNode(node)) << "parked already";
    EXPECT_EQ(cRenderNode::getNode(handle), nullptr);
    EXPECT_NE(std::find(world->getNodes().begin(), world->getNodes().end(), node), world->getNodes().end());
    EXPECT_EQ(world->pickNode(3, 0.5f, -10, 0, 0, -20, nullptr, nullptr, nullptr, nullptr), nullptr);
    // pickNode answers only for wrappers of its own world, so a raw ray is cast as well to show
    // that the renderer's nodes are out of reach.
    EXPECT_EQ(h3dCastRay(3, 0.5f, -10, 0, 0, -20, 0), 0) << "never hit while parked";
    EXPECT_EQ(world->getKeptNodeCount(), 0u);
    // A node made meanwhile takes no handle of the parked one.
    cRenderNodeModel* meanwhile = world->takeModelNode(car);
    // The parked node's handles stay taken; if a new node could get one, the parked node could not
    // come back under it.
    for (int h : tree(meanwhile->getHandle())) {
        EXPECT_EQ(std::find(handles.begin(), handles.end(), h), handles.end());
    }

    // Read only now, because making the node above counts as a registration too.
    const unsigned long long registrations = cRenderNode::msRegistrations;
    EXPECT_FALSE(other->unparkModelNode(node));
    ASSERT_TRUE(world->unparkModelNode(node));
    EXPECT_FALSE(world->unparkModelNode(node)) << "not parked";
    // The table entry is put back, as checked below, without counting as a registration.
    EXPECT_EQ(cRenderNode::msRegistrations, registrations);
    EXPECT_EQ(tree(node->getHandle()), handles);
    EXPECT_EQ(stateOf(node->getHandle()), lived);
    EXPECT_EQ(cRenderNode::getNode(handle), node);
    EXPECT_EQ(world->pickNode(3, 0.5f, -10, 0, 0, -20, nullptr, nullptr, nullptr, nullptr), node);

    // Parked, then released: reset and kept for the next taker.
    ASSERT_TRUE(world->parkModelNode(node));
    world->releaseModelNode(node);
    EXPECT_EQ(world->getKeptNodeCount(), 1u);
    // Parking held on to this handle; releasing gives it up.
    EXPECT_FALSE(nodeExists(handle));
    cRenderNodeModel* reused = world->takeModelNode(car);
    EXPECT_EQ(reused, node);
    EXPECT_FALSE(cRenderWorld::isParked(reused));
    // The life that parking preserved is wiped by the release.
    EXPECT_NE(stateOf(reused->getHandle()), lived);
    // One parked when its world goes is deleted with it.
    ASSERT_TRUE(world->parkModelNode(reused));
    // Leaves the world with one kept and one parked node and none in use, so its end has to clear
    // away both kinds.
    world->releaseModelNode(meanwhile);
    world = nullptr;
}

// A model's local box is the one a node of it has as made, wherever the node stands: the world
// keeps it from the first node asked, for every node of that model it hands out; each model has
// its own, and a node of no world answers for itself.
TEST_F(KeptModelNodes, AModelsLocalBoxIsTheBoxOfANodeAsMade) {
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    struct sBox {
        float v[6];
        // Compares exactly: a box the world has kept must have the very values of one worked out
        // anew.
        bool operator==(const sBox& o) const { return std::equal(v, v + 6, o.v); }
    };
    auto modelBox = [](cRenderNodeModel* node) {
        // No box here has such values, so an output left unwritten would show as -9.
        sBox b = {{-9, -9, -9, -9, -9, -9}};
        node->getModelLocalAABB(&b.v[0], &b.v[1], &b.v[2], &b.v[3], &b.v[4], &b.v[5]);
        return b;
    };
    auto ownBox = [](cRenderNodeModel* node) {
        sBox b = {{-9, -9, -9, -9, -9, -9}};
        node->getLocalAABB(&b.v[0], &b.v[1], &b.v[2], &b.v[3], &b.v[4], &b.v[5]);
        return b;
    };
    // Without a world there is nobody to delete the node, so the test does it below.
    cRenderNodeModel* alone = new cRenderNodeModel(nullptr, car);
    const sBox made = ownBox(alone);
    // Makes sure the reference is a real box and not an empty one, since the later comparisons
    // rest on it.
    EXPECT_LT(made.v[0], made.v[3]);
    EXPECT_EQ(modelBox(alone), made) << "a node of no world";
    delete alone;

    cRenderNodeModel* first = world->takeModelNode(car);
    // Moved, turned and doubled in size before its box is first asked for. If the kept box took in
    // this transform, it would be wrong for each later node of the model.
    first->setTransform(3, 1, -20, 0, 0.3f, 0, 1, 2, 2, 2);
    EXPECT_EQ(modelBox(first), made);
    cRenderNodeModel* second = world->takeModelNode(car);
    second->setTransform(-7, 0, 40, 0.2f, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(modelBox(second), made) << "a second node, elsewhere";
    float t[3] = {0, 0, 0};
    // Asking for the model's box must not leave the node moved back to where it was made.
    second->getTransform(&t[0], &t[1], &t[2], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(t[0], -7.0f) << "its own place kept";
    EXPECT_EQ(t[2], 40.0f);
    world->releaseModelNode(first);
    cRenderNodeModel* reused = world->takeModelNode(car);
    EXPECT_EQ(modelBox(reused), made) << "a reused node";
    float maxY = 0;
    // Only maxY is asked for; it is entry 4 of the six, after the three minima and maxX.
    reused->getModelLocalAABB(nullptr, nullptr, nullptr, nullptr, &maxY, nullptr);
    EXPECT_EQ(maxY, made.v[4]) << "null outputs skipped";

    cRenderNodeModel* cube = world->takeModelNode(box);
    const sBox cubeBox = modelBox(cube);
    EXPECT_FALSE(cubeBox == made) << "another model, another box";
    // The cube was not moved, so its own local box has to agree with the model's.
    EXPECT_EQ(cubeBox, ownBox(cube));
    world->releaseModelNode(cube);
    world->releaseModelNode(second);
    world->releaseModelNode(reused);
}

// What cannot be put back is removed as before; a world keeps at most its share per model and
// destroys what it keeps with itself; another model's node is never handed out.
TEST_F(KeptModelNodes, WhatCannotBeResetIsRemovedAndTheWorldDestroysWhatItKeeps) {
    shared_ptr<cRenderWorld> world = new cRenderWorld();
    struct {
        const char* what;
        // A plain function pointer: the lambdas capture nothing, so the material they need is
        // handed in.
        void (*change)(cRenderNodeModel* node, cRenderResMaterial& extra);
    } const unkept[] = {
        {"a mesh added",
         [](cRenderNodeModel* node, cRenderResMaterial& extra) {
             node->addMesh("added", extra, eRenderPrimitiveType::TriangleList, 0, 6, 0, 3);
         }},
        {"a mesh removed", [](cRenderNodeModel* node, cRenderResMaterial&) { node->removeMesh(h3dGetNodeChild(node->getHandle(), 1)); }},
        {"a mesh added below a mesh",
         [](cRenderNodeModel* node, cRenderResMaterial& extra) {
             // Goes round the wrapper's addMesh, so the change has to be found in the node tree
             // itself.
             h3dAddMeshNode(h3dGetNodeChild(node->getHandle(), 1), "low", extra.getHandle(), 4, 0, 6, 0, 3);
         }},
        {"software skinning (a private geometry)",
         [](cRenderNodeModel* node, cRenderResMaterial&) { node->setSoftwareSkinning(true); }},
    };
    for (const auto& c : unkept) {
        // The case before kept nothing, so each case starts with a newly built car.
        cRenderNodeModel* node = world->takeModelNode(car);
        c.change(node, extra);
        const int handle = node->getHandle();
        world->releaseModelNode(node);
        EXPECT_EQ(world->getKeptNodeCount(), 0u) << c.what;
        EXPECT_FALSE(nodeExists(handle)) << c.what;
    }
    // Nodes not made from a model, or from a handle, are deleted.
    world->releaseModelNode(new cRenderNodeModel(world.get(), box.getGeometry()));
    cRenderNodeModel* owner = world->takeModelNode(box);
    // Releases a mere view of the owner's node: the view is deleted, the node stays and nothing is
    // kept.
    world->releaseModelNode(new cRenderNodeModel(owner->getHandle()));
    EXPECT_EQ(world->getKeptNodeCount(), 0u);
    EXPECT_TRUE(nodeExists(owner->getHandle()));
    world->releaseModelNode(owner);
    EXPECT_EQ(world->getKeptNodeCount(), 1u);
    // The kept box must not be handed out for a car. It stays kept and counts in the total below.
    EXPECT_NE(world->takeModelNode(car), owner) << "a box node is no car";

    std::vector<cRenderNodeModel*> many;
    // Three more than the share of one model, all in use at once, so that releasing them goes over
    // the limit.
    for (size_t i = 0; i < cRenderWorld::kKeptPerModel + 3; ++i) many.push_back(world->takeModelNode(car));
    for (cRenderNodeModel* node : many) world->releaseModelNode(node);
    // The limit holds for each model by itself: a full share of cars and the one box.
    EXPECT_EQ(world->getKeptNodeCount(), cRenderWorld::kKeptPerModel + 1);
    world = nullptr;  // destroys the kept nodes (ASan tells of any left)
}
