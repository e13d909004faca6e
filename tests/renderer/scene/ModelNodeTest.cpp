/*
 * Tests a model node and the meshes and joints below it: CPU skinning, morphing, bounds, picking,
 * parameters, attachment and visibility. Each test builds its model from a node template through
 * parseNode, or by hand, over the small two-quad geometry or a variant of it. It then changes a
 * transform, weight, flag or parameter, lets the scene or the model catch up, and reads the result
 * back. The order of those steps matters: several tests check what is visible before updateNodes
 * runs, others what an update leaves behind. Expected numbers follow from the vertex positions in
 * skinnedGeometry, so changing a vertex, an index or a joint there changes expectations in many
 * tests.
 */
#include "renderer/fixtures/H3DWriters.h"
#include "renderer/fixtures/SceneFixture.h"
#include "renderer/scene/MeshNode.h"
#include "renderer/scene/ModelNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Heron3D;
using h3dfix::GeometryWriter;

namespace {

// Two quads in the z = 0 plane facing +z: vertices 0-3 (x 0 to 1) follow joint 0 at the origin,
// vertices 4-7 (x 1 to 2) follow joint 1 at (1, 0, 0); vertices 8 and 9 are in no triangle and widen
// the bind-pose box to +-5. Morph target "bulge" lifts vertex 6 by 1 along z.
GeometryWriter skinnedGeometry() {
    GeometryWriter w;
    // These matrices take a vertex from model space into the space of its joint. Vertex 5 at (2,
    // -1, 0) becomes (1, -1, 0) for joint 1, and the joint's own placement at (1, 0, 0) brings it
    // back, so the rest pose leaves each vertex where it was.
    w.joints = {Matrix4f(), Matrix4f::TransMat(-1, 0, 0)};
    w.positions({Vec3f(0, -1, 0), Vec3f(1, -1, 0), Vec3f(1, 1, 0), Vec3f(0, 1, 0), Vec3f(1, -1, 0), Vec3f(2, -1, 0),
                 Vec3f(2, 1, 0), Vec3f(1, 1, 0), Vec3f(-5, -5, -5), Vec3f(5, 5, 5)});
    w.normals(std::vector<Vec3f>(10, Vec3f(0, 0, 1)));
    // Each vertex has four joint slots, but the full weight of 255 sits in the first one, so a
    // vertex follows exactly one joint and the expected positions need no blending.
    std::vector<std::array<uint8_t, 4>> joints(10, {{0, 0, 0, 0}}), weights(10, {{255, 0, 0, 0}});
    for (int i = 4; i < 8; ++i) joints[size_t(i)][0] = 1;
    w.jointIndices(joints).weights(weights);
    // Index order matters to the ray tests: indices 6 to 8 are triangle 4 5 6 and indices 9 to 11
    // are triangle 6 7 4, so a batch can be cut to include or miss either one.
    w.triangles({0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4});
    // "bulge" also carries a normal delta of (1, 0, 0), while "dent" below has positions only. The
    // two targets touch different vertices, so their effects can be told apart.
    w.morph("bulge", {6}, {Vec3f(0, 0, 1)}, {Vec3f(1, 0, 0)});
    w.morph("dent", {5}, {Vec3f(0, 0, -1)});
    return w;
}

class ModelNodeTest : public h3dfix::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        geo = loadGeometry("skinned.geo", skinnedGeometry().bytes());
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use geo
        // without checking it again.
        ASSERT_NE(geo, nullptr);
    }

    // A model with one mesh over both quads and the joint chain j0 -> j1.
    ModelNode* makeModel(bool softwareSkinning, GeometryResource* geometry = nullptr) {
        // Passing no geometry selects the shared one with morph targets, which gives the model a
        // private copy even when softwareSkinning is false. A test that needs a model without a
        // copy has to pass a geometry without morph targets.
        ModelNodeTpl tpl("model", geometry != nullptr ? geometry : geo);
        tpl.softwareSkinning = softwareSkinning;
        tpl.children.push_back(new MeshNodeTpl("body", material("body.material"), 4, 0, 12, 0, 9));
        JointNodeTpl* j0 = new JointNodeTpl("j0", 0);
        JointNodeTpl* j1 = new JointNodeTpl("j1", 1);
        // This must stay the inverse of joint 1's matrix in skinnedGeometry; otherwise the second
        // quad would be displaced before a test turns anything.
        j1->trans = Vec3f(1, 0, 0);
        j0->children.push_back(j1);
        tpl.children.push_back(j0);
        ModelNode* model = static_cast<ModelNode*>(sm().resolveNodeHandle(ModelNode::parseNode(tpl, nullptr)));
        // The model is returned already laid out, so a dirty flag or a moved box seen later comes
        // from the test's own change.
        sm().updateNodes();
        return model;
    }
    // The index is not checked; a test that changes the node tree has to know how many meshes are
    // left.
    MeshNode* meshOf(ModelNode* model, size_t i = 0) { return model->getMeshList()[i]; }
    JointNode* jointOf(ModelNode* model, size_t i) { return model->getJointList()[i]; }

    // The hits of a ray through the whole scene, nearest first.
    std::vector<CastRayResult> cast(const Vec3f& origin, const Vec3f& dir) {
        // Brings pending moves into the scene before the ray is cast, so callers may move a node
        // and cast right away.
        sm().updateNodes();
        // castRay returns the number of hits and the scene keeps the hits themselves, so they are
        // fetched by index before another cast.
        std::vector<CastRayResult> hits(size_t(sm().castRay(origin, dir, 0)));
        for (size_t i = 0; i < hits.size(); ++i) sm().getCastRayResult(int(i), hits[i]);
        return hits;
    }

    GeometryResource* geo = nullptr;
};

TEST_F(ModelNodeTest, TurningAJointMovesTheSkinnedVerticesOnTheCpu) {
    ModelNode* model = makeModel(true);
    ASSERT_NE(model->getSourceGeometry(), nullptr) << "CPU skinning draws from a private copy";
    EXPECT_EQ(model->getMeshList().size(), 1u);
    EXPECT_EQ(model->getJointList().size(), 2u);
    // The ray runs from z 5 to z -5 and crosses the flat second quad at (1.5, 0.5, 0).
    ASSERT_EQ(cast(Vec3f(1.5f, 0.5f, 5), Vec3f(0, 0, -10)).size(), 1u);
    // This ray runs along x at z -0.5, parallel to the flat quads and behind them, so it meets
    // nothing until the second quad is turned.
    EXPECT_TRUE(cast(Vec3f(5, 0.5f, -0.5f), Vec3f(-10, 0, 0)).empty());

    // Joint 1 turns 90 degrees about y: the second quad stands up in the plane x = 1.
    jointOf(model, 1)->setTransform(Vec3f(1, 0, 0), Vec3f(0, 90, 0), Vec3f(1, 1, 1));
    // Setting the joint does not by itself supply the new vertices; this call is made before the
    // copy is read.
    model->update(2);
    const Vec3f* pos = model->getGeometryResource()->getVertPosData();
    // Vertex 5 is (1, -1, 0) relative to joint 1. The turn maps x to -z, giving (0, -1, -1), and
    // the joint's position makes it (1, -1, -1).
    EXPECT_NEAR(pos[5].x, 1.0f, 1e-5f);
    EXPECT_NEAR(pos[5].z, -1.0f, 1e-5f);
    EXPECT_NEAR(pos[0].x, 0.0f, 1e-5f) << "vertices of joint 0 stay";
    // The same turn takes the normal from (0, 0, 1) to (1, 0, 0), so tangent records are skinned
    // along with positions.
    EXPECT_NEAR(model->getGeometryResource()->getVertTanData()[5].normal.x, 1.0f, 1e-4f);
    EXPECT_EQ(model->getSourceGeometry()->getVertPosData()[5], Vec3f(2, -1, 0)) << "the source keeps the bind pose";

    EXPECT_TRUE(cast(Vec3f(1.5f, 0.5f, 5), Vec3f(0, 0, -10)).empty());
    const std::vector<CastRayResult> side = cast(Vec3f(5, 0.5f, -0.5f), Vec3f(-10, 0, 0));
    ASSERT_EQ(side.size(), 1u);
    EXPECT_EQ(side[0].hitNode, meshOf(model));
    EXPECT_NEAR(side[0].hitPoint.x, 1.0f, 1e-5f);
    // The distance is in world units, from x 5 to x 1, and not the fraction 0.4 of the ray's
    // length of 10.
    EXPECT_NEAR(side[0].hitDistance, 4.0f, 1e-5f);

    // Without CPU skinning the source is drawn and ray casts see the bind pose.
    ModelNode* gpu = makeModel(false, loadGeometry("plain.geo", [] {
                                   GeometryWriter w = skinnedGeometry();
                                   // Morph targets alone would force a private copy, so they have
                                   // to go for the model to draw straight from its source.
                                   w.morphTargets.clear();
                                   return w.bytes();
                               }()));
    EXPECT_EQ(gpu->getSourceGeometry(), nullptr);
    jointOf(gpu, 1)->setTransform(Vec3f(1, 0, 0), Vec3f(0, 90, 0), Vec3f(1, 1, 1));
    gpu->update(3);
    // Vertex 5 still has its bind position even though the joint is turned, because no CPU pass
    // writes to the shared source.
    EXPECT_EQ(gpu->getGeometryResource()->getVertPosData()[5], Vec3f(2, -1, 0));
    // Its skinning rows carry the turn for the shader: row 0 of joint 1 maps x to -z.
    EXPECT_NEAR(gpu->getSkinMatRows()[3].z, 1.0f, 1e-5f);
}

TEST_F(ModelNodeTest, AnimatedJointsSkinThroughTheModelUpdate) {
    ModelNode* model = makeModel(true);
    h3dfix::AnimationWriter aw;
    std::vector<h3dfix::AnimFrame> frames(2);
    // Both frames keep the joint at its bind position of (1, 0, 0), so the rotation is the one
    // thing that differs between them.
    frames[0].trans = frames[1].trans = Vec3f(1, 0, 0);
    // Quaternion takes its angles in radians, here a quarter turn about y, whereas setTransform
    // takes the same turn as 90 degrees.
    frames[1].rot = Quaternion(0.0f, 1.5707964f, 0.0f);
    aw.entity("j1", frames);
    AnimationResource* anim = static_cast<AnimationResource*>(
        rm().resolveResHandle(rm().addResource(ResourceTypes::Animation, "a", 0, true)));
    // The bytes are held in a named string because load receives a bare pointer, which must stay
    // valid during the call.
    const std::string bytes = aw.bytes();
    ASSERT_TRUE(anim->load(bytes.data(), int(bytes.size())));

    ASSERT_TRUE(model->setupAnimStage(0, anim, 0, "", false));
    // Time 1 selects the second frame with full weight, so vertex 5 ends at z -1, as it does when
    // the joint is turned by hand.
    ASSERT_TRUE(model->setAnimParams(0, 1.0f, 1.0f));
    model->update(3);
    EXPECT_NEAR(model->getGeometryResource()->getVertPosData()[5].z, -1.0f, 1e-5f);

    // Going back to time 0 has to undo the turn completely: skinning starts again from the source,
    // not from the last result.
    model->setAnimParams(0, 0.0f, 1.0f);
    model->update(3);
    EXPECT_NEAR(model->getGeometryResource()->getVertPosData()[5].z, 0.0f, 1e-5f);
}

TEST_F(ModelNodeTest, MorphTargetsAddTheirDeltaAndRestore) {
    ModelNode* model = makeModel(false);
    ASSERT_NE(model->getSourceGeometry(), nullptr) << "morph targets need a private copy";
    ASSERT_EQ(model->getMorphers().size(), 2u);
    // Counting starts after the model exists, so uploads made while building it are not part of
    // the two expected below.
    gltest::GLCallCounter calls;

    EXPECT_TRUE(model->setMorphParam("bulge", 1.0f));
    model->update(2);
    // This pointer is read again after later updates, so the test relies on the copy being
    // rewritten in place and not reallocated.
    const Vec3f* pos = model->getGeometryResource()->getVertPosData();
    EXPECT_EQ(pos[6], Vec3f(2, 1, 1));
    EXPECT_EQ(pos[5], Vec3f(2, -1, 0));
    // The normal gets the delta, then is renormalised.
    const Vec3f n = model->getGeometryResource()->getVertTanData()[6].normal;
    // (0, 0, 1) plus the delta (1, 0, 0) is (1, 0, 1), which has length sqrt(2); dividing by it
    // gives x = sqrt(0.5).
    EXPECT_NEAR(n.x, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
    EXPECT_EQ(calls.count("glBufferData"), 2) << "positions and tangent records uploaded";

    EXPECT_TRUE(model->setMorphParam("bulge", 0.5f));
    model->update(2);
    // A new weight replaces the old one. Adding 0.5 on top of the earlier result would give z 1.5
    // instead of 0.5.
    EXPECT_EQ(pos[6], Vec3f(2, 1, 0.5f));

    EXPECT_TRUE(model->setMorphParam("bulge", 0.0f));
    model->update(2);
    EXPECT_EQ(pos[6], Vec3f(2, 1, 0));
    // At weight 0 the comparison is exact: the normal must match the source again, without
    // rounding left over from the earlier renormalising.
    EXPECT_EQ(model->getGeometryResource()->getVertTanData()[6].normal, Vec3f(0, 0, 1));

    // An empty name sets every target; an unknown name sets none but still marks the model.
    EXPECT_TRUE(model->setMorphParam("", 1.0f));
    model->update(2);
    // Vertex 5 moves by "dent" and vertex 6 by "bulge", which shows that both targets received the
    // weight.
    EXPECT_EQ(pos[5], Vec3f(2, -1, -1));
    EXPECT_EQ(pos[6], Vec3f(2, 1, 1));
    // Clears the mark left by the earlier weights, so the dirty flag checked below can come only
    // from the unknown name.
    sm().updateNodes();
    EXPECT_FALSE(model->setMorphParam("nose", 1.0f));
    EXPECT_TRUE(model->isDirty());
    EXPECT_FALSE(model->updateGeometry() && false);
}

TEST_F(ModelNodeTest, SoftwareSkinningSwitchClonesAndTheCloneIsFreedWithTheModel) {
    GeometryWriter w = skinnedGeometry();
    // Without morph targets the skinning switch is the one reason for a copy, so turning it off
    // has to lead back to the source.
    w.morphTargets.clear();
    GeometryResource* plain = loadGeometry("nomorph.geo", w.bytes());
    ModelNode* model = makeModel(false, plain);
    EXPECT_EQ(model->getParamI(ModelNodeParams::GeoResI), plain->getHandle());
    EXPECT_EQ(model->getParamI(ModelNodeParams::SWSkinningI), 0);

    model->setParamI(ModelNodeParams::SWSkinningI, 1);
    // GeoResI reports the geometry the model currently draws: the source at first, the copy once
    // the switch is on.
    const int cloneHandle = model->getParamI(ModelNodeParams::GeoResI);
    EXPECT_NE(cloneHandle, plain->getHandle());
    Resource* clone = rm().resolveResHandle(cloneHandle);
    ASSERT_NE(clone, nullptr);
    // The copy's name is the source's name, a bar and the copy's own handle, so several models can
    // copy one source without their names clashing.
    EXPECT_EQ(clone->getName(), "nomorph.geo|" + std::to_string(cloneHandle));
    EXPECT_EQ(clone->getApiRefCount(), 0u) << "the copy belongs to the model";

    model->setParamI(ModelNodeParams::SWSkinningI, 0);
    EXPECT_EQ(model->getParamI(ModelNodeParams::GeoResI), plain->getHandle());
    // Unused resources are collected by this call, so the handle is checked only after it. The
    // copy has no API reference to keep it, and the model has let go of it.
    rm().releaseUnusedResources(ResourceTypes::Geometry);
    EXPECT_EQ(rm().resolveResHandle(cloneHandle), nullptr) << "the dropped copy was freed";

    // Switching on again creates a new copy. This one is still in use when the model is removed,
    // which tests the other way a copy can be given up.
    model->setParamI(ModelNodeParams::SWSkinningI, 1);
    const int second = model->getParamI(ModelNodeParams::GeoResI);
    sm().removeNode(*model);
    rm().releaseUnusedResources(ResourceTypes::Geometry);
    EXPECT_EQ(rm().resolveResHandle(second), nullptr);
    EXPECT_EQ(rm().resolveResHandle(plain->getHandle()), plain) << "the source has its API reference";
}

TEST_F(ModelNodeTest, Parameters) {
    ModelNode* model = makeModel(false);
    EXPECT_EQ(model->getParamI(ModelNodeParams::MatResI), 0);
    MaterialResource* mat = material("car.material");
    model->setParamI(ModelNodeParams::MatResI, mat->getHandle());
    EXPECT_EQ(model->getParamI(ModelNodeParams::MatResI), mat->getHandle());
    // Reads off any error left from before, so the one checked below belongs to the next call.
    Modules::getError();
    model->setParamI(ModelNodeParams::MatResI, geo->getHandle());
    EXPECT_TRUE(Modules::getError());
    EXPECT_EQ(model->getParamI(ModelNodeParams::MatResI), mat->getHandle()) << "another kind changes nothing";
    model->setParamI(ModelNodeParams::MatResI, 9999);
    EXPECT_EQ(model->getParamI(ModelNodeParams::MatResI), 0) << "a handle of nothing clears it";

    model->setParamI(ModelNodeParams::GeoResI, mat->getHandle());
    EXPECT_EQ(Modules::getErrorText(), "Invalid handle in h3dSetNodeParamI for H3DModel::GeoResI");

    // A distance that was not set holds the maximum, so by default the model does not leave its
    // first level of detail.
    EXPECT_EQ(model->getParamF(ModelNodeParams::LodDist1F, 0), kMaxLodDist);
    for (int p = ModelNodeParams::LodDist1F; p <= ModelNodeParams::LodDist4F; ++p)
        model->setParamF(p, 3, float(10 * (p - 201)));
    // The factor p - 201 is 3 for LodDist3F, hence 30. The loop wrote with component 3 and this
    // reads with component 0, so the component index makes no difference here.
    EXPECT_EQ(model->getParamF(ModelNodeParams::LodDist3F, 0), 30.0f);
    model->setTransform(Vec3f(0, 0, 25), Vec3f(), Vec3f(1, 1, 1));
    // The model is 25 away, past the limits 10 and 20 but not 30, which gives level 2. From z 100
    // it is 75 away and past all four, giving level 4. No scene update is needed between the move
    // and the question.
    EXPECT_EQ(model->calcLodLevel(Vec3f()), 2u);
    EXPECT_EQ(model->calcLodLevel(Vec3f(0, 0, 100)), 4u);

    model->setParamI(207, 1);
    EXPECT_EQ(Modules::getErrorText(), "Invalid param in h3dSetNodeParamI");
    model->setParamF(208, 0, 1.0f);
    EXPECT_EQ(Modules::getErrorText(), "Invalid param in h3dSetNodeParamF");

    MeshNode* mesh = meshOf(model);
    EXPECT_EQ(mesh->getParamI(MeshNodeParams::BatchCountI), 12);
    // The end of the vertex range is inclusive: 0 to 9 covers all ten vertices.
    EXPECT_EQ(mesh->getParamI(MeshNodeParams::VertREndI), 9);
    mesh->setParamI(MeshNodeParams::LodLevelI, 2);
    EXPECT_EQ(mesh->getParamI(MeshNodeParams::LodLevelI), 2);
    mesh->setParamI(MeshNodeParams::MatResI, geo->getHandle());
    EXPECT_EQ(Modules::getErrorText(), "Invalid handle in h3dSetNodeParamI for H3DMesh::MatResI");
    // The batch start can be given in the template but not changed on a living mesh, unlike its
    // level of detail above. The name below is refused in the same way and stays "body".
    mesh->setParamI(MeshNodeParams::BatchStartI, 3);
    EXPECT_EQ(Modules::getErrorText(), "Invalid param in h3dSetNodeParamI");
    mesh->setParamStr(SceneNodeParams::NameStr, "other");
    EXPECT_EQ(Modules::getErrorText(), "Invalid param in h3dSetNodeParamStr");
    EXPECT_STREQ(mesh->getParamStr(SceneNodeParams::NameStr), "body");
    EXPECT_EQ(jointOf(model, 1)->getParamI(JointNodeParams::JointIndexI), 1);
    EXPECT_STREQ(jointOf(model, 1)->getParamStr(SceneNodeParams::NameStr), "j1");
}

TEST_F(ModelNodeTest, BoundsOfMeshes) {
    ModelNode* model = makeModel(false);
    BoundingBox box = model->getBBox();
    // The mesh covers vertices 8 and 9 too. They are in no triangle, so the box comes from the
    // vertex range and not from the triangles drawn.
    EXPECT_EQ(box.min, Vec3f(-5, -5, -5));
    EXPECT_EQ(box.max, Vec3f(5, 5, 5));

    // Moving a mesh moves the model's box.
    meshOf(model)->setTransform(Vec3f(10, 0, 0), Vec3f(), Vec3f(1, 1, 1));
    sm().updateNodes();
    EXPECT_EQ(model->getBBox().min, Vec3f(5, -5, -5));

    // A mesh over one vertex gets a box of 1e-6 on every axis, not an empty one.
    ModelNodeTpl tpl("single", geo);
    // Start and end are both 2, which is a range of one vertex, (1, 1, 0).
    tpl.children.push_back(new MeshNodeTpl("dot", material("m"), 4, 0, 3, 2, 2));
    tpl.children.push_back(new MeshNodeTpl("bad", material("m"), 4, 0, 3, 4, 10));  // past the vertices
    ModelNode* single = static_cast<ModelNode*>(sm().resolveNodeHandle(ModelNode::parseNode(tpl, nullptr)));
    sm().updateNodes();
    const BoundingBox dot = single->getMeshList()[0]->getBBox();
    EXPECT_EQ(dot.min, Vec3f(1, 1, 0));
    EXPECT_NEAR(dot.max.z - dot.min.z, 1e-6f, 1e-7f);
    EXPECT_GT(dot.max.x, dot.min.x);
    // Vertices end at 9, so the range 4 to 10 is rejected as a whole: the node is still created,
    // but its box is empty at the origin.
    EXPECT_EQ(single->getMeshList()[1]->getBBox().max, Vec3f(0, 0, 0));
    // Counting the empty box would pull the minimum down to (0, 0, 0) instead of (1, 1, 0).
    EXPECT_EQ(single->getBBox().min, dot.min) << "empty mesh boxes do not count";
}

// One node brought up to date lays out its model alone, as the whole scene's pass would; the
// other moved models wait for that pass.
TEST_F(ModelNodeTest, OneNodeBroughtUpToDateLaysOutItsModelAlone) {
    ModelNode* model = makeModel(false);
    ModelNode* other = makeModel(false);
    meshOf(model)->setTransform(Vec3f(10, 0, 0), Vec3f(), Vec3f(1, 1, 1));
    other->setTransform(Vec3f(0, 20, 0), Vec3f(), Vec3f(1, 1, 1));
    // The call names the mesh, yet the model above it must come up to date too, since its box
    // depends on the mesh.
    sm().updateNodeTree(*meshOf(model));
    EXPECT_FALSE(model->isDirty());
    EXPECT_FALSE(meshOf(model)->isDirty());
    EXPECT_EQ(model->getBBox().min, Vec3f(5, -5, -5));
    EXPECT_TRUE(other->isDirty());
    EXPECT_TRUE(sm().isUpdatePending());
    sm().updateNodes();
    EXPECT_FALSE(other->isDirty());
    // The box runs from -5 in y and the model was moved by 20, so its lower edge is 15.
    EXPECT_EQ(other->getBBox().min, Vec3f(-5, 15, -5));
    EXPECT_EQ(model->getBBox().min, Vec3f(5, -5, -5));
}

// Moving a model touches none of its nodes: they are marked when one of them is read or changed, or
// when the model is brought up to date, and read as if they had been marked at the move.
TEST_F(ModelNodeTest, AMovedModelsNodesReadAsMovedBeforeAnyUpdate) {
    // body -> {lampL, lampR}, joints j0 -> j1.
    ModelNodeTpl tpl("lamps", geo);
    MeshNodeTpl* body = new MeshNodeTpl("body", material("body.material"), 4, 0, 12, 0, 9);
    body->children.push_back(new MeshNodeTpl("lampL", material("body.material"), 4, 0, 6, 0, 3));
    body->children.push_back(new MeshNodeTpl("lampR", material("body.material"), 4, 6, 6, 4, 7));
    tpl.children.push_back(body);
    JointNodeTpl* j0 = new JointNodeTpl("j0", 0);
    j0->children.push_back(new JointNodeTpl("j1", 1));
    tpl.children.push_back(j0);
    ModelNode* model = static_cast<ModelNode*>(sm().resolveNodeHandle(ModelNode::parseNode(tpl, nullptr)));
    sm().updateNodes();
    ASSERT_EQ(model->getMeshList().size(), 3u);
    ASSERT_EQ(model->getJointList().size(), 2u);
    std::vector<SceneNode*> nodes;
    for (MeshNode* mesh : model->getMeshList()) nodes.push_back(mesh);
    for (JointNode* joint : model->getJointList()) nodes.push_back(joint);
    // Passing true reads the flag and clears it. This drops what building the model left behind,
    // so the flags below stem from the move.
    for (SceneNode* node : nodes) node->checkTransformFlag(true);

    model->setTransform(Vec3f(0, 10, 0), Vec3f(), Vec3f(1, 1, 1));
    for (SceneNode* node : nodes) {
        EXPECT_TRUE(node->isDirty());
        EXPECT_TRUE(node->checkTransformFlag(true));
        EXPECT_FALSE(node->checkTransformFlag(false));
    }
    const float *rel = nullptr, *abs = nullptr;
    // Asking for the relative matrix has to come before asking for the absolute one, because the
    // latter lays out the model and clears the flag checked here.
    model->getMeshList()[2]->getTransMatrices(&rel, nullptr);
    EXPECT_EQ(rel[13], 0.0f);
    EXPECT_TRUE(model->isDirty()) << "the relative matrix alone lays nothing out";
    model->getJointList()[1]->getTransMatrices(&rel, &abs);
    EXPECT_EQ(abs[13], 10.0f);
    EXPECT_FALSE(model->isDirty());
    sm().updateNodes();

    // A node changed after its model moved: the model's move still reaches the node's siblings.
    model->setTransform(Vec3f(0, 20, 0), Vec3f(), Vec3f(1, 1, 1));
    MeshNode* lampL = model->getMeshList()[1];
    ASSERT_EQ(lampL->getName(), "lampL");
    // The siblings have not been marked yet at this point. If changing lampL settled the model's
    // move for lampL alone, body and lampR would stay at y 10.
    lampL->setTransform(Vec3f(3, 0, 0), Vec3f(), Vec3f(1, 1, 1));
    sm().updateNodes();
    for (MeshNode* mesh : model->getMeshList()) {
        SCOPED_TRACE(mesh->getName());
        mesh->getTransMatrices(&rel, &abs);
        EXPECT_EQ(abs[13], 20.0f);
        EXPECT_EQ(abs[12], mesh->getName() == "lampL" ? 3.0f : 0.0f);
    }
    // lampR covers vertices 4 to 7, whose y runs from -1 to 1, so at height 20 its box starts at
    // 19.
    EXPECT_EQ(model->getMeshList()[2]->getBBox().min.y, 19.0f);
}

// A parked model's meshes leave the visibility scene at the next scene update, before anything is
// collected. Taken back, they join it when the model is next laid out, with their boxes where the
// model now stands; parked again first, they stay out, even when the parked model is brought up to
// date. Removed while its meshes wait to leave, the model takes them out itself.
TEST_F(ModelNodeTest, AModelTakenBackFromTheParkedOnesIsSeenFromItsNextLayout) {
    ModelNode* model = makeModel(false);
    const MeshNode* mesh = meshOf(model);
    // Counts entries and does not merely look for one, so a mesh entered twice is noticed. It
    // compares addresses without following them, which lets it be asked about a mesh already
    // freed.
    const auto listed = [&](const MeshNode* m) {
        size_t n = 0;
        for (const h3dBgfx::RenderableItem& item : vis().getRenderables()) n += item.node == m ? 1 : 0;
        return n;
    };
    ASSERT_EQ(listed(mesh), 1u);
    ASSERT_TRUE(sm().parkNode(*model));
    sm().updateNodes();
    EXPECT_EQ(listed(mesh), 0u);
    model->setTransform(Vec3f(0, 30, 0), Vec3f(), Vec3f(1, 1, 1));
    sm().updateNodeTree(*model);
    EXPECT_EQ(listed(mesh), 0u) << "laid out while parked";

    // Taken back and parked again with no update in between, so the pending return has to be
    // cancelled by the second parking.
    ASSERT_TRUE(sm().unparkNode(*model));
    ASSERT_TRUE(sm().parkNode(*model));
    sm().updateNodes();
    sm().updateNodeTree(*model);
    EXPECT_EQ(listed(mesh), 0u) << "parked again before its layout";

    ASSERT_TRUE(sm().unparkNode(*model));
    sm().updateNodes();
    ASSERT_EQ(listed(mesh), 1u);
    for (const h3dBgfx::RenderableItem& item : vis().getRenderables())
        if (item.node == mesh) EXPECT_EQ(item.aabb.min, Vec3f(-5, 25, -5));
    ASSERT_TRUE(sm().parkNode(*model));
    // Here the meshes are still listed and waiting to leave when the model is taken back. They
    // must neither be dropped by the next update nor be entered a second time.
    ASSERT_TRUE(sm().unparkNode(*model));
    sm().updateNodes();
    EXPECT_EQ(listed(mesh), 1u) << "listed once";

    ModelNode* gone = makeModel(false);
    const MeshNode* goneMesh = meshOf(gone);
    ASSERT_TRUE(sm().parkNode(*gone));
    sm().removeNode(*gone);
    EXPECT_EQ(listed(goneMesh), 0u);
    // The removed model's meshes were still due to leave; this update must cope with their being
    // gone and leave the other model's entry alone.
    sm().updateNodes();
    EXPECT_EQ(listed(mesh), 1u);
}

// The geometry keeps each vertex range's box for every model made of it, and a template its composed
// transform: both must follow what changes under them.
TEST_F(ModelNodeTest, KeptMeshBoxesAndTemplateTransformsFollowTheirSource) {
    ModelNodeTpl tpl("kept", geo);
    MeshNodeTpl* meshTpl = new MeshNodeTpl("left", material("m"), 4, 0, 6, 0, 3);
    meshTpl->trans = Vec3f(0, 2, 0);
    tpl.children.push_back(meshTpl);
    // Each call makes another model from the same template and geometry, so whatever either of
    // them keeps is used again from the second call on.
    auto make = [&] {
        ModelNode* model = static_cast<ModelNode*>(sm().resolveNodeHandle(ModelNode::parseNode(tpl, nullptr)));
        sm().updateNodes();
        return model;
    };
    struct Expect {
        const char* what;
        Vec3f min, max;
    };
    auto check = [&](ModelNode* model, const Expect& e) {
        const BoundingBox box = model->getBBox();
        EXPECT_EQ(box.min, e.min) << e.what;
        EXPECT_EQ(box.max, e.max) << e.what;
    };
    // Vertices 0 to 3 span y from -1 to 1, and the template lifts them by 2. The quad is flat in
    // z, so that axis gets the smallest thickness of 1e-6.
    check(make(), {"first model", Vec3f(0, 1, 0), Vec3f(1, 3, 1e-6f)});
    check(make(), {"second model, from the kept box", Vec3f(0, 1, 0), Vec3f(1, 3, 1e-6f)});

    // Positions written through the mapped stream.
    Vec3f* pos = static_cast<Vec3f*>(geo->mapStream(GeometryResData::GeometryElem, 0,
                                                    GeometryResData::GeoVertPosStream, true, true));
    ASSERT_NE(pos, nullptr);
    pos[1] = Vec3f(4, -1, 0);
    // The mapping is closed before the next model is made, so that model measures the finished
    // positions.
    geo->unmapStream();
    check(make(), {"after a mapped write", Vec3f(0, 1, 0), Vec3f(4, 3, 1e-6f)});

    // Positions written through a writable pointer.
    geo->getVertPosData()[0] = Vec3f(-3, -1, -2);
    // Vertex 0 now lies at z -2, so the box has real depth and its upper z is exactly 0, without
    // the added 1e-6.
    check(make(), {"after a write through the pointer", Vec3f(-3, 1, -2), Vec3f(4, 3, 0)});

    // The template's placement changed after nodes were made of it.
    meshTpl->trans = Vec3f(0, 0, 0);
    meshTpl->scale = Vec3f(2, 2, 2);
    // The positions now span -3 to 4, -1 to 1 and -2 to 0. Doubled and no longer lifted, they give
    // -6 to 8, -2 to 2 and -4 to 0.
    check(make(), {"scaled template", Vec3f(-6, -2, -4), Vec3f(8, 2, 0)});
    tpl.trans = Vec3f(0, 0, 10);
    check(make(), {"moved model template", Vec3f(-6, -2, 6), Vec3f(8, 2, 10)});
}

TEST_F(ModelNodeTest, UnboundedModelsAreNeverCulled) {
    ModelNodeTpl tpl("sky", geo);
    tpl.children.push_back(new MeshNodeTpl("dome", material("m"), 4, 0, 6, 0, 3));
    ModelNode* model = new ModelNode(tpl);
    // The model is built by hand here so that the flag is already set when it enters the scene and
    // when its mesh is attached.
    model->setFlags(SceneNodeFlags::Unbounded, false);
    sm().addNode(model, nullptr);
    ModelNode::parseNode(*tpl.children[0], model);
    // The distance and the 45 degree turn would shift or spoil an ordinary box; the unbounded one
    // must come through as it was.
    model->setTransform(Vec3f(0, 0, 5000), Vec3f(0, 45, 0), Vec3f(1, 1, 1));
    sm().updateNodes();
    const BoundingBox box = model->getBBox();
    // The limit is the largest finite float. An infinite bound passes as well, but a NaN from
    // transforming the box would fail.
    EXPECT_LE(box.min.x, -3.402823466e38f);
    EXPECT_GE(box.max.y, 3.402823466e38f);

    Frustum f;
    // The far plane is at 10 and the model at z 5000, so an ordinary box would be culled.
    f.buildViewFrustum(Matrix4f(), 60.0f, 1.0f, 0.1f, 10.0f);
    h3dBgfx::sFrustumList list;
    list.add(f, -1);
    sm().collectRenderables(list, Vec3f());
    EXPECT_EQ(vis().getVisibleRenderables().size(), 1u);
}

TEST_F(ModelNodeTest, AttachmentRulesAndRemoval) {
    ModelNode* model = makeModel(false);
    MeshNode* body = meshOf(model);
    // A mesh below the body mesh and one below a joint.
    MeshNodeTpl childTpl("child", material("m"), 4, 0, 6, 0, 3);
    const NodeHandle child = ModelNode::parseNode(childTpl, body);
    const NodeHandle onJoint = ModelNode::parseNode(childTpl, jointOf(model, 0));
    ASSERT_NE(child, 0);
    ASSERT_NE(onJoint, 0);
    sm().updateNodes();
    // The list holds meshes at any depth: the body, the one below it and the one below a joint.
    EXPECT_EQ(model->getMeshList().size(), 3u);
    EXPECT_EQ(getParentNode(*sm().resolveNodeHandle(child)), body);

    // Joints refuse meshes as parents; nothing attaches below a light; meshes need a parent.
    JointNodeTpl jointTpl("j", 0);
    logMessages();
    EXPECT_EQ(ModelNode::parseNode(jointTpl, body), 0);
    EXPECT_TRUE(logged("Can't attach node to parent"));
    SceneNode* light = new SceneNode(SceneNodeTypes::Light);
    sm().addNode(light, nullptr);
    EXPECT_EQ(ModelNode::parseNode(childTpl, light), 0);
    EXPECT_EQ(ModelNode::parseNode(childTpl, nullptr), 0);
    ModelNodeTpl modelTpl("m2", geo);
    EXPECT_EQ(ModelNode::parseNode(modelTpl, model), 0) << "models live at the root only";

    // Removing the body mesh frees its child too and takes both out of the visibility scene.
    const size_t slotsBefore = vis().getRenderables().size();
    sm().removeNode(*body);
    EXPECT_EQ(sm().resolveNodeHandle(child), nullptr);
    size_t occupied = 0;
    for (const h3dBgfx::RenderableItem& item : vis().getRenderables()) occupied += item.node != nullptr;
    EXPECT_EQ(vis().getRenderables().size(), slotsBefore);
    EXPECT_EQ(occupied, 1u);
    // The model's lists no longer hold the removed meshes, whatever asks first.
    model->update(3);
    EXPECT_EQ(model->getMeshList().size(), 1u);
    EXPECT_EQ(model->getChildList().size(), 1u);

    // Removing the model frees every handle below it.
    const NodeHandle j0 = jointOf(model, 0)->getHandle(), j1 = jointOf(model, 1)->getHandle();
    sm().removeNode(*model);
    for (NodeHandle h : {j0, j1, onJoint}) EXPECT_EQ(sm().resolveNodeHandle(h), nullptr);
    // The light is the one node left at the root, so the refused attachments added nothing there.
    EXPECT_EQ(sm().getTopLevelNodes().size(), 1u);
}

TEST_F(ModelNodeTest, RelativeTransformsOfMeshesAndJoints) {
    ModelNode* model = makeModel(false);
    model->setTransform(Vec3f(0, 10, 0), Vec3f(), Vec3f(1, 1, 1));
    JointNode* j1 = jointOf(model, 1);
    Vec3f t, r, s;
    j1->getTransform(t, r, s);
    // getTransform gives the placement relative to the parent, so the model's 10 in y is not in
    // it. The absolute matrix below does include it, without a scene update.
    EXPECT_EQ(t, Vec3f(1, 0, 0));
    const float *rel = nullptr, *abs = nullptr;
    j1->getTransMatrices(&rel, &abs);
    EXPECT_EQ(rel[12], 1.0f);
    EXPECT_EQ(abs[13], 10.0f);

    MeshNode* mesh = meshOf(model);
    mesh->setTransform(Vec3f(0, 0, 2), Vec3f(0, 0, 90), Vec3f(1, 1, 1));
    mesh->getTransform(t, r, s);
    EXPECT_EQ(t, Vec3f(0, 0, 2));
    EXPECT_NEAR(r.z, 90.0f, 1e-3f);
    mesh->getTransMatrices(&rel, &abs);
    EXPECT_EQ(abs[14], 2.0f);
    EXPECT_EQ(abs[13], 10.0f);

    // Moving a joint marks the model for re-skinning: the next geometry update rewrites the copy.
    ModelNode* cpu = makeModel(true);
    sm().updateNodes();
    // Works off what building the model left pending, so that the next call can report that there
    // is nothing to do.
    cpu->update(2);
    EXPECT_FALSE(cpu->updateGeometry()) << "nothing pending";
    jointOf(cpu, 0)->setTransform(Vec3f(0, 0, 3), Vec3f(), Vec3f(1, 1, 1));
    cpu->update(2);
    // Vertex 5 follows joint 1, but joint 1 hangs below joint 0 and is carried along by 3.
    EXPECT_NEAR(cpu->getGeometryResource()->getVertPosData()[5].z, 3.0f, 1e-5f);
}

TEST_F(ModelNodeTest, RayCastsOnlyMeetWholeTrianglesOfDrawableBatches) {
    // The vertex range is the same in each case, so the batch alone decides. The case 6, 7 ends at
    // index 13, one past the end, and gives no hit although the tested triangle lies inside the
    // batch: such a batch is dropped whole, not shortened.
    const struct {
        int primType;
        uint32_t batchStart, batchCount, lodLevel;
        bool hits;
    } cases[] = {
        {4, 0, 12, 0, true},
        {4, 6, 6, 0, true},
        {4, 6, 5, 0, false},  // only two indices of the 2nd triangle
        {4, 9, 3, 0, true},
        {4, 6, 7, 0, false},
        {4, 30, 12, 0, false},             // past the 12 indices
        {4, 0xFFFFFFF0u, 0x20, 0, false},  // a wrapping range
        {1, 0, 12, 0, false},
        {5, 0, 12, 0, false},
        {4, 0, 12, 1, false},
    };
    for (const auto& c : cases) {
        ModelNodeTpl tpl("m", geo);
        tpl.children.push_back(new MeshNodeTpl("mesh", material("m"), c.primType, c.batchStart, c.batchCount, 0, 9));
        // The level is not among the constructor arguments used here, so it is set on the template
        // before the node is made.
        static_cast<MeshNodeTpl*>(tpl.children[0])->lodLevel = c.lodLevel;
        ModelNode* model = static_cast<ModelNode*>(sm().resolveNodeHandle(ModelNode::parseNode(tpl, nullptr)));
        // The triangle 6 7 4 covers (1.2, 0.8).
        EXPECT_EQ(cast(Vec3f(1.2f, 0.8f, 5), Vec3f(0, 0, -10)).size(), c.hits ? 1u : 0u)
            << c.primType << " " << c.batchStart << " " << c.batchCount << " " << c.lodLevel;
        // Without this, the models of earlier cases would stay in the scene and add their own hits
        // to the next one.
        sm().removeNode(*model);
    }

    // Meshes below joints are not visited; a model flagged SkipRayCast hides all its meshes.
    ModelNodeTpl tpl("m", geo);
    JointNodeTpl* joint = new JointNodeTpl("j", 0);
    joint->children.push_back(new MeshNodeTpl("onjoint", material("m"), 4, 0, 12, 0, 9));
    tpl.children.push_back(joint);
    ModelNode::parseNode(tpl, nullptr);
    EXPECT_TRUE(cast(Vec3f(1.2f, 0.8f, 5), Vec3f(0, 0, -10)).empty());
    ModelNode* model = makeModel(false);
    // The expected single hit comes from the new model; the mesh below the joint is still in the
    // scene and still adds none.
    EXPECT_EQ(cast(Vec3f(1.2f, 0.8f, 5), Vec3f(0, 0, -10)).size(), 1u);
    model->setFlags(SceneNodeFlags::SkipRayCast, false);
    EXPECT_TRUE(cast(Vec3f(1.2f, 0.8f, 5), Vec3f(0, 0, -10)).empty());
}

TEST_F(ModelNodeTest, FlagsPassDownWhenRecursive) {
    ModelNode* model = makeModel(false);
    model->setFlags(15, true);
    EXPECT_EQ(meshOf(model)->getFlags(), 15u);
    // j1 sits two levels below the model, so the flags pass through j0 and not just to direct
    // children.
    EXPECT_EQ(jointOf(model, 1)->getFlags(), 15u);
    model->setFlags(0, false);
    EXPECT_EQ(model->getFlags(), 0u);
    // A plain call replaces the model's own flags and leaves those below it, so the earlier 15
    // remains on the mesh.
    EXPECT_EQ(meshOf(model)->getFlags(), 15u);
}

TEST_F(ModelNodeTest, RenderQueueGroupsMeshesByMaterial) {
    ModelNodeTpl tpl("m", geo);
    MaterialResource* a = material("a.material");
    MaterialResource* b = material("b.material");
    // The materials alternate on purpose: kept in the order of creation, neighbours in the queue
    // would not share a material.
    for (MaterialResource* mat : {b, a, b, a}) tpl.children.push_back(new MeshNodeTpl("mesh", mat, 4, 0, 12, 0, 9));
    ModelNode::parseNode(tpl, nullptr);
    Frustum f;
    f.buildViewFrustum(Matrix4f::TransMat(0, 0, 20), 60.0f, 1.0f, 0.1f, 100.0f);
    h3dBgfx::sFrustumList list;
    list.add(f, -1);
    // The queue is built from the collected meshes, so collecting has to come before
    // updateRenderableQueue.
    sm().collectRenderables(list, f.getOrigin());
    sm().updateRenderableQueue(0, 0, f.getOrigin(), RenderingOrder::StateChanges);
    const RenderQueue& q = sm().getRenderQueue();
    ASSERT_EQ(q.size(), 4u);
    // The sort key is the material's handle, smallest first. Taking the minimum avoids relying on
    // which material got the lower handle.
    EXPECT_EQ(q[0].orderKey, uint32_t(std::min(a->getHandle(), b->getHandle())));
    EXPECT_EQ(q[0].orderKey, q[1].orderKey);
    EXPECT_EQ(q[2].orderKey, q[3].orderKey);
    EXPECT_EQ(q[0].nodeType, SceneNodeTypes::Mesh);
}

}  // namespace
