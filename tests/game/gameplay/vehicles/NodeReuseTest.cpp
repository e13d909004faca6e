// A traffic car's render node, released with the car, is the node the next car
// of that model gets: after everything a car's life does to its node (a shot
// car's grey, a wreck's swapped materials and hidden lamps and shadow, brake
// lamps, indicators, a hidden part, a moved wheel, its own material, hidden
// node flags, an animation stage) the reused node reads exactly as a new one.
#include "game/shell/progress/GameData.h"
#include "renderer/render_layer/RenderResource.h"
#include "VehicleFixture.h"

#include <algorithm>
#include <sstream>

using namespace Orvo;

namespace {

class NodeReuse : public VehicleFixture {
protected:
    // Everything the renderer tells of a model node and its meshes, but handle numbers: meshes by
    // their place in the tree, materials by handle (the model's own material by its uniforms, as
    // each car makes one).
    static std::string stateOf(cActorVehicle* car) {
        cRenderNodeModel* node = car->getRenderNode();
        std::ostringstream out;
        out.precision(9);
        auto matrices = [&out](int handle) {
            const float* rel = nullptr;
            const float* abs = nullptr;
            h3dGetNodeTransMats(handle, &rel, &abs);
            for (int i = 0; i < 16; ++i) out << ' ' << (rel ? rel[i] : -1.0f);
            for (int i = 0; i < 16; ++i) out << ' ' << (abs ? abs[i] : -1.0f);
        };
        auto box = [&out](int handle) {
            float b[6] = {0, 0, 0, 0, 0, 0};
            h3dGetNodeAABB(handle, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
            for (float v : b) out << ' ' << v;
        };
        const int model = node->getHandle();
        out << "model flags " << h3dGetNodeFlags(model) << " class '" << h3dGetNodeParamStr(model, H3DNodeParams::ClassStr)
            << "' geometry " << h3dGetNodeParamI(model, H3DModel::GeoResI) << " skinning "
            << h3dGetNodeParamI(model, H3DModel::SWSkinningI);
        for (int p = H3DModel::LodDist1F; p <= H3DModel::LodDist4F; ++p) out << ' ' << h3dGetNodeParamF(model, p, 0);
        const cRenderResMaterial own(h3dGetNodeParamI(model, H3DModel::MatResI));
        float sun = -1.0f;
        own.getUniform("sunIntensity", &sun, nullptr, nullptr, nullptr);
        out << " own material " << (own.empty() ? "none" : own.getName()) << " uniforms "
            << h3dGetResElemCount(own.getHandle(), H3DMatRes::UniformElem) << " sun " << sun << " samplers "
            << h3dGetResElemCount(own.getHandle(), H3DMatRes::SamplerElem) << "\n";
        matrices(model);
        box(model);
        out << "\n";
        for (int mesh : node->getSubMeshIDs(model, true)) {
            out << node->getMeshName(mesh) << " flags " << h3dGetNodeFlags(mesh) << " class '"
                << h3dGetNodeParamStr(mesh, H3DNodeParams::ClassStr) << "' material " << node->getMeshMaterialID(mesh)
                << " lod " << h3dGetNodeParamI(mesh, H3DMesh::LodLevelI) << " batch "
                << node->getMeshBatchStart(mesh) << '+' << node->getMeshBatchCount(mesh);
            matrices(mesh);
            box(mesh);
            out << "\n";
        }
        h3dGetError();
        return out.str();
    }

    // Drives a car's life on its node: grey, brakes, indicators, a hidden part, a moved wheel, the
    // shade, an animation stage, hidden node flags, then the crash that makes a wreck.
    void liveALife(cActorVehicleAI* car) {
        cRenderNodeModel* node = car->getRenderNode();
        car->setGreyRequested();
        car->setForcedStop(true);
        car->setInShadow(true);
        steps(20);
        ASSERT_TRUE(car->isGreyed());
        ASSERT_TRUE(meshShown(car, "brake_left"));
        car->setIndexVisible(true, 1);
        node->setMeshFlags(meshNamed(car, "index_right"), cActorVehicle::kHidden, true);
        const matrix4 turned(quat(vec3(1, 0, 0), 0.7f), vec3(0.1f, 0.4f, -1.3f), vec3(1, 1, 1));
        node->setMeshTransformMatrix(meshNamed(car, "wheel_fl"), turned.m);
        h3dSetNodeParamStr(meshNamed(car, "wheel_rr"), H3DNodeParams::ClassStr, "spun");
        h3dSetNodeParamF(node->getHandle(), H3DModel::LodDist1F, 0, 12.0f);
        h3dSetNodeParamI(meshNamed(car, "body"), H3DMesh::LodLevelI, 2);
        node->setupAnimStage(3, cRenderResAnimation(), 0, "", false);
        node->setNodeFlags(cActorVehicle::kHidden, false);
        car->setPhysicsMode(true);
        car->Die(true);
        steps(2);
        ASSERT_TRUE(car->isDead());
    }

    void release(cActorVehicleAI* car) {
        for (size_t i = 0; i < world->mTrafficCars.size(); ++i) {
            if (world->mTrafficCars[i] == car) world->mTrafficCars.erase(world->mTrafficCars.begin() + i);
        }
        world->releaseActor(car);
        steps(1);
    }
};

TEST_F(NodeReuse, AReleasedCarsNodeComesBackToTheNextCarAsANewOne) {
    cActorVehicleAI* first = addTraffic(1, 40.0f, 9.0f);
    cRenderNodeModel* node = first->getRenderNode();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->getHandle(), 0);
    const std::string made = stateOf(first);
    steps(1);
    const std::string stepped = stateOf(first);

    liveALife(first);
    const std::string lived = stateOf(first);
    ASSERT_NE(lived, stepped) << "the life changed the node";
    release(first);
    EXPECT_EQ(world->getRenderWorld()->getKeptNodeCount(), 1u);

    cActorVehicleAI* second = addTraffic(1, 40.0f, 9.0f);
    EXPECT_EQ(second->getRenderNode(), node) << "the released node is reused";
    EXPECT_EQ(world->getRenderWorld()->getKeptNodeCount(), 0u);
    EXPECT_EQ(stateOf(second), made);
    steps(1);
    EXPECT_EQ(stateOf(second), stepped);
    // The car's own node in its world's list, its handle back in the table.
    const std::vector<cRenderNode*>& listed = world->getRenderWorld()->getNodes();
    EXPECT_NE(std::find(listed.begin(), listed.end(), node), listed.end());
    EXPECT_EQ(cRenderNode::getNode(node->getHandle()), node);
    // A wreck made of the reused node is made as on a new one.
    second->setPhysicsMode(true);
    second->Die(true);
    steps(1);
    EXPECT_EQ(meshMaterial(second, "body"), meshMaterial(addTraffic(3, 80.0f, 9.0f), "body_"));
}

// Another model's node is never handed out, and a node whose tree a car changed is removed, not kept.
TEST_F(NodeReuse, OnlyANodeOfTheSameModelWhoseTreeIsUnchangedIsReused) {
    cActorVehicleAI* car = addTraffic(1, 40.0f, 9.0f);
    cRenderNodeModel* carNode = car->getRenderNode();
    release(car);
    cActorVehicleAI* plain = addTraffic(2, 40.0f, 9.0f, kPlain, kPlainPhysics);
    EXPECT_NE(plain->getRenderNode(), carNode);
    EXPECT_STREQ(plain->getRenderNode()->getMeshName(meshNamed(plain, "body")), "body");
    EXPECT_EQ(world->getRenderWorld()->getKeptNodeCount(), 1u);

    cActorVehicleAI* changed = addTraffic(1, 40.0f, 9.0f);
    ASSERT_EQ(changed->getRenderNode(), carNode);
    cRenderResMaterial material(changed->getRenderNode()->getMeshMaterialID(meshNamed(changed, "body")));
    ASSERT_NE(changed->getRenderNode()->addMesh("extra", material, eRenderPrimitiveType::TriangleList, 0, 6, 0, 3), 0);
    release(changed);
    EXPECT_EQ(world->getRenderWorld()->getKeptNodeCount(), 0u) << "a node with a mesh added is not kept";
    cActorVehicleAI* next = addTraffic(1, 40.0f, 9.0f);
    EXPECT_EQ(meshNamed(next, "extra"), 0);
    EXPECT_EQ(next->getRenderNode()->getSubMeshIDs(next->getRenderNode()->getHandle(), false).size(), 11u);
}

}  // namespace

// At loading the run world makes the nodes of every traffic model the cars will want (out of the
// scene, each with the material a car gives its node): the first cars of a model make none, and
// read exactly as on a node made for them.
TEST_F(NodeReuse, TheTrafficModelsNodesAreMadeAtLoadingForTheFirstCars) {
    cGameData data;
    const std::string xml = std::string("<Traffic><Car name=\"a\" mesh=\"") + kCar + "\" phy=\"" + kCarPhysics +
                            "\"/><Car name=\"b\" mesh=\"" + kPlain + "\" phy=\"" + kPlainPhysics + "\"/></Traffic>";
    ASSERT_TRUE(data.readTraffic(xml.data(), static_cast<unsigned>(xml.size()), "traffic.xml"));
    cRenderWorld* render = world->getRenderWorld();
    const size_t listed = render->getNodes().size();
    const int topLevel = [] {
        int n = 0;
        while (h3dGetNodeChild(H3DRootNode, n) != 0) ++n;
        return n;
    }();

    world->preFillTrafficNodes();
    const size_t filled = cGameWorldVrenn::kPreFilledCarNodes;
    ASSERT_EQ(render->getKeptNodeCount(), 2 * filled);
    EXPECT_EQ(render->getNodes().size(), listed) << "kept nodes are not the world's";
    EXPECT_EQ(h3dGetNodeChild(H3DRootNode, topLevel), 0) << "nor in the scene";
    world->preFillTrafficNodes();
    EXPECT_EQ(render->getKeptNodeCount(), 2 * filled) << "a second fill finds them there";

    std::vector<cActorVehicleAI*> cars;
    for (size_t i = 0; i < filled; ++i) {
        cars.push_back(addTraffic(1, 40.0f, 9.0f));
        EXPECT_EQ(render->getKeptNodeCount(), 2 * filled - 1 - i) << "car " << i << " takes a kept node";
    }
    cActorVehicleAI* madeNew = addTraffic(1, 40.0f, 9.0f);
    EXPECT_EQ(render->getKeptNodeCount(), filled) << "past the fill a car makes its node";
    for (cActorVehicleAI* car : cars) {
        EXPECT_EQ(stateOf(car), stateOf(madeNew));
        EXPECT_FLOAT_EQ(car->getSunIntensity(), 1.0f);
    }
    std::vector<int> handles;
    for (cActorVehicleAI* car : cars) handles.push_back(car->getRenderNode()->getHandle());
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end()) << "each car its own node";
    cActorVehicleAI* plain = addTraffic(2, 40.0f, 9.0f, kPlain, kPlainPhysics);
    EXPECT_STREQ(plain->getRenderNode()->getMeshName(meshNamed(plain, "body")), "body");
    EXPECT_EQ(render->getKeptNodeCount(), filled - 1);
}
