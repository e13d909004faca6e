// Worlds of mesh actors with render models and bodies, in an engine on a real
// GLES2 context: bodies start asleep, boxes fall onto the ground under fixed physics
// steps run as a late frame task, a camera renders them, released actors are purged,
// picks answer with the actor's model, the physics-mesh cache outlives a world
// while another uses it, and a lost GL context is rebuilt to the same pixels.
#include "Core/GameEngine.h"
#include "Core/engine/EngineStartup.h"
#include "Core/files/FileManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/Actor.h"
#include "Core/world/ActorParticle.h"
#include "Core/world/DebugBox.h"
#include "Core/world/GameWorld.h"
#include "host/egl/EglContext.h"
#include "renderer/Modules.h"
#include "renderer/api/Heron3D.h"
#include "renderer/extensions/pyro/ExtPyro.h"
#include "renderer/extensions/pyro/Heron3DPyro.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderNodePyro.h"
#include "renderer/render_layer/RenderRoot.h"
#include "renderer/scene/SceneManager.h"
#include "support/LogCapture.h"
#include "tests/kits/pyro/PyroWriter.h"
#include "tools/content/SceneContent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

const int kWidth = 160, kHeight = 120;

// A state that owns a world and updates it, as the game's states do.
class cWorldState : public IBaseState {
public:
    void onEnter(const char*, const char*) override {}
    void update(float dt) override {
        if (world) world->update(dt);
    }
    void onExit(const char*) override {}
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    cGameWorld* world = nullptr;
};

// Stands where the GUI's 3D viewport will: renders the camera in the GUI draw.
class cViewport : public IEngineGui {
public:
    void update(float) override {}
    void draw() override {
        if (camera) camera->render();
    }
    cRenderNodeCamera* camera = nullptr;
};

class WorldScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.create(kWidth, kHeight)) << context.error();
        // The scene's files live in a scratch directory below the working
        // directory (which the test never changes); the render root searches
        // it for every type, and below it for each directory of the engine.
        char dir[] = "tmp-world-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch = dir;
        std::string error;
        ASSERT_TRUE(orvocontent::writeScene(scratch, files, error)) << error;
        engine = createGameEngine(threaded() ? static_cast<int>(eGameEngineFlags::Threaded) : 0);
        ASSERT_TRUE(h3dInit(nullptr));
        cRenderRoot* root = cRenderRoot::getSingleton();
        for (int t = 0; t < cRenderRoot::kResourceTypeCount; ++t) {
            const auto type = static_cast<eRenderResourceType::Enum>(t);
            const std::vector<std::string> dirs = root->getResourcePaths(type);
            for (const std::string& d : dirs) root->addResourcePath(type, scratch + "/" + d);
            root->addResourcePath(type, scratch + "/");
        }
        engine->setWindowSize(kWidth, kHeight);
        h3dSetOption(H3DOptions::NoShadowCompare, 1.0f);
        h3dSetOption(H3DOptions::ShadowMapSize, 512);
        cRenderRoot::getSingleton()->loadingBudget = -1.0f;
    }
    void TearDown() override {
        engine.reset();
        h3dRelease();
        context.destroy();
        if (!scratch.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + scratch + "'").c_str()), 0);
        }
    }
    virtual bool threaded() const { return true; }

    cActorMesh* addMesh(cGameWorld& world, const std::string& model, const std::string& physics, const vec3& at) {
        cActorMesh* actor = new cActorMesh();
        // Named by their paths, so the path macros of a model expand to the names of its own materials.
        actor->setRenderModelFilename((scratch + "/" + model).c_str());
        // Physics descriptions are read by their names: the path below the scratch directory.
        actor->setPhysicsFilename(physics.empty() ? "" : (scratch + "/" + physics).c_str());
        actor->setPosition(at);
        EXPECT_TRUE(world.addActor(actor));
        return actor;
    }
    // The ground, a sun with a shadow, and a camera looking down at the origin.
    void buildStage(cGameWorld& world) {
        ground = addMesh(world, files.groundModel, files.groundPhysics, vec3(0, -0.5f, 0));
        sun = new cRenderNodeLight(world.getRenderWorld(), cRenderResMaterial());
        matrix4 m;
        matrix4SetLookAtTransform(m, -6, 20, -12, 0, 0, 0, 0, 0, -1);
        sun->setTransformMatrix(m.m);
        sun->setFov(0.0f);
        sun->setColor(1, 1, 1);
        sun->setAttenuation(0, 100);
        sun->setShadowParams(1, 30.0f, 0.002f, false);
        cRenderResPipeline pipeline(files.pipeline.c_str());
        pipeline.loadFromFile();
        ASSERT_TRUE(pipeline.isLoaded());
        camera = new cRenderNodeCamera(world.getRenderWorld(), pipeline, 14);
        camera->setProjection(45, 1, 0.5f, 100, 0, 0);
        matrix4SetLookAtTransform(m, 0, 6, 12, 0, 1.5f, 0, 0, 1, 0);
        camera->setViewTransform(m);
        viewport.camera = camera;
        engine->setGui(&viewport);
    }
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) {
            engine->beginFrame();
            engine->updateAndRender(dt);
        }
    }
    // The window pixel where the camera sees a world point.
    bool pixelOf(const vec3& p, int& x, int& y) {
        float sx = 0, sy = 0;
        camera->project(p.x, p.y, p.z, &sx, &sy);
        x = static_cast<int>(sx * kWidth);
        y = static_cast<int>(sy * kHeight);
        return x >= 0 && y >= 0 && x < kWidth && y < kHeight;
    }
    vec3 bodyPosition(cActorMesh* actor) {
        const btVector3 o = actor->getBone()->getMatrix().getOrigin();
        return vec3(o.x(), o.y(), o.z());
    }

    hostegl::EglContext context;
    std::string scratch;  // relative to the working directory
    orvocontent::SceneFiles files;
    std::unique_ptr<cGameEngine> engine;
    cViewport viewport;
    cActorMesh* ground = nullptr;
    cRenderNodeLight* sun = nullptr;
    cRenderNodeCamera* camera = nullptr;
};

class WorldSceneInline : public WorldScene {
protected:
    bool threaded() const override { return false; }
};

}  // namespace

TEST_F(WorldScene, BoxesFallOntoTheGroundAndTheCameraSeesThemMove) {
    cWorldState state;
    auto world = std::make_unique<cGameWorld>();
    state.world = world.get();
    ASSERT_TRUE(engine->getStateManager().registerState("play", &state));
    buildStage(*world);
    std::vector<cActorMesh*> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(addMesh(*world, files.boxModels[i], files.boxPhysics, vec3(-2.0f + 2.0f * i, 3.0f + i, 0)));
    }
    for (cActorMesh* box : boxes) {
        ASSERT_NE(box->getBone(), nullptr);
        ASSERT_NE(box->getRenderNode(), nullptr);
        ASSERT_NE(box->getRenderNode()->getHandle(), 0);
        EXPECT_TRUE(box->boneSleeping());  // created asleep
        EXPECT_EQ(box->getTriangleCount(), 12);
    }
    EXPECT_FALSE(ground->getBone()->getBody()->getInvMass() != 0);  // the ground is static

    frames(2);
    std::vector<uint8_t> before = context.readPixels(0, 0, kWidth, kHeight);
    int x = 0, y = 0;
    ASSERT_TRUE(pixelOf(vec3(0, 4, 0), x, y));
    const uint32_t boxPixel = context.readPixel(x, y);
    frames(30);
    EXPECT_NEAR(bodyPosition(boxes[1]).y, 4.0f, 1e-4f) << "an asleep body must not fall";

    for (cActorMesh* box : boxes) box->wakeUpBone();
    frames(150);  // 2.5 s of fixed 0.01 s steps on the workers
    for (cActorMesh* box : boxes) {
        const vec3 p = bodyPosition(box);
        EXPECT_NEAR(p.y, 0.5f, 0.05f) << "resting on the ground";
        // The render node follows the body.
        const float* abs = nullptr;
        box->getRenderNode()->getTransformMatrices(nullptr, &abs);
        ASSERT_NE(abs, nullptr);
        EXPECT_NEAR(abs[13], p.y, 1e-3f);
    }
    std::vector<uint8_t> after = context.readPixels(0, 0, kWidth, kHeight);
    ASSERT_EQ(before.size(), after.size());
    EXPECT_NE(context.readPixel(x, y), boxPixel) << "the box left its first place on the screen";
    int onGround = 0, atStart = 0;
    ASSERT_TRUE(pixelOf(vec3(0, 0.5f, 0.5f), onGround, atStart));
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(onGround, atStart), boxPixel, 40))
        << std::hex << context.readPixel(onGround, atStart) << " " << boxPixel;

    // Picking through the screen and along a ray answers with the actor's model.
    float sx = 0, sy = 0;
    camera->project(0, 0.5f, 0, &sx, &sy);
    EXPECT_EQ(camera->pickNode(sx, sy, nullptr, nullptr, nullptr), boxes[1]->getRenderNode());
    EXPECT_EQ(world->getRenderWorld()->pickNode(2, 10, 0, 0, -20, 0, nullptr, nullptr, nullptr, nullptr),
              boxes[2]->getRenderNode());
    EXPECT_TRUE(boxes[1]->hasRenderNode(boxes[1]->getRenderNode()));

    // A released actor is purged at the next update: node and body go.
    const size_t nodes = world->getRenderWorld()->getNodes().size();
    const int handle = boxes[0]->getRenderNode()->getHandle();
    shared_ptr<cActorMesh> keep = boxes[0];
    world->releaseActor(boxes[0]);
    frames(1);
    EXPECT_EQ(boxes[0]->getState(), eActorState::Purged);
    EXPECT_EQ(boxes[0]->getRenderNode(), nullptr);
    EXPECT_EQ(boxes[0]->getBone(), nullptr);
    EXPECT_EQ(world->getRenderWorld()->getNodes().size(), nodes - 1);
    EXPECT_EQ(cRenderNode::getNode(handle), nullptr);

    engine->setGui(nullptr);
    state.world = nullptr;
    world.reset();
    engine.reset();  // ends the state, which lives in this test only
}

TEST_F(WorldSceneInline, MeshActorsBodiesAndScale) {
    testsupport::LogCapture log;
    cGameWorld world;
    cActorMesh* plain = addMesh(world, files.boxModels[0], "", vec3(0, 1, 0));
    EXPECT_NE(plain->getRenderNode(), nullptr);
    EXPECT_EQ(plain->getBone(), nullptr);
    EXPECT_TRUE(plain->boneSleeping());
    cActorMesh* lost = addMesh(world, files.boxModels[1], "physics/none.xml", vec3(3, 1, 0));
    EXPECT_EQ(lost->getBone(), nullptr);
    EXPECT_NE(lost->getRenderNode(), nullptr);
    EXPECT_EQ(log.count("File not found: " + scratch + "/physics/none.xml"), 1u) << log.dump();

    cActorMesh* box = addMesh(world, files.boxModels[2], files.boxPhysics, vec3(0, 2, 0));
    ASSERT_NE(box->getBone(), nullptr);
    EXPECT_EQ(box->getBone()->getBody()->getUserPointer(), box);
    EXPECT_NEAR(box->getWorldBoundingBoxSize().x, 1.0f, 1e-4f);
    EXPECT_NEAR(box->getWorldBoundingBoxCenter().y, 2.0f, 1e-4f);
    btVector3 lo, hi;
    box->getBone()->getBody()->getAabb(lo, hi);
    const float bodySize = hi.x() - lo.x();
    box->setScale(2.0f);
    EXPECT_NEAR(box->getWorldBoundingBoxSize().x, 2.0f, 1e-4f);
    EXPECT_NEAR(box->getLocalBoundingBoxSize().x, 1.0f, 1e-4f);
    box->getBone()->getBody()->getAabb(lo, hi);
    EXPECT_NEAR(hi.x() - lo.x(), bodySize, 1e-4f);  // the body keeps its size
    // Scaled, the body's transform reaches the node with the scale on it.
    box->wakeUpBone();
    world.update(0.02f);
    box->update(0.0f);
    EXPECT_NEAR(box->getWorldBoundingBoxSize().y, 2.0f, 1e-3f);

    // Properties set from text reach the node and the body.
    cActorMesh::mClassInfo->getProperty("Position")->fromString(box, "5 6 7");
    EXPECT_NEAR(box->getWorldBoundingBoxCenter().x, 5.0f, 1e-4f);
    EXPECT_NEAR(box->getBone()->getMatrix().getOrigin().z(), 7.0f, 1e-4f);
    cActorMesh::mClassInfo->getProperty("OrientationYPR")->fromString(box, "1.5707964 0 0");
    EXPECT_NEAR(box->getOrientationYPR().yaw, 1.5707964f, 1e-4f);
    // The three values are the node's rotation angles about x, y and z, in that order.
    const quat q = box->getOrientation();
    EXPECT_NEAR(std::fabs(q.x), std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(std::fabs(q.w), std::sqrt(0.5f), 1e-4f);
    EXPECT_EQ(cActorMesh::mClassInfo->getProperty("TriangleCount")->toString(box), "12");

    // A body far below the world goes to sleep at the actor's next update.
    box->setScale(1.0f);
    box->setPosition(vec3(0, -5200, 0));
    box->wakeUpBone();
    EXPECT_FALSE(box->boneSleeping());
    box->update(0.016f);
    EXPECT_TRUE(box->boneSleeping());

    // Replacing the model of a created actor leaves one node.
    const size_t nodes = world.getRenderWorld()->getNodes().size();
    plain->setRenderModelFilename((scratch + "/" + files.boxModels[3]).c_str());
    EXPECT_EQ(world.getRenderWorld()->getNodes().size(), nodes);
    EXPECT_NE(plain->getRenderNode()->getHandle(), 0);
    plain->reset();
    plain->setVisible(true);

    cDebugBoxPrimitive debugBox(vec3(2, 3, 4), world.getRenderWorld());
    ASSERT_NE(debugBox.getRenderNode(), nullptr);
    float sx = 0, sz = 0;
    debugBox.getRenderNode()->getTransform(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &sx, nullptr, &sz);
    EXPECT_EQ(sx, 2.0f);
    EXPECT_EQ(sz, 4.0f);
    cRenderResMaterial material = debugBox.getRenderNode()->getMaterial();
    float r = 0, g = 0, b = 0, a = -1;
    EXPECT_TRUE(material.getUniform("diffuseColor", &r, &g, &b, &a));
    EXPECT_NEAR(g, 50.0f / 255.0f, 1e-6f);
    EXPECT_EQ(a, 0.0f);
}

TEST_F(WorldSceneInline, TheMeshCacheOutlivesAWorldWhileAnotherUsesIt) {
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::getSingleton();
    ASSERT_NE(meshes, nullptr);
    auto first = std::make_unique<cGameWorld>();
    auto second = std::make_unique<cGameWorld>();
    addMesh(*first, files.boxModels[0], files.boxPhysics, vec3(0, 3, 0));
    cActorMesh* survivor = addMesh(*second, files.boxModels[1], files.boxPhysics, vec3(0, 3, 0));
    EXPECT_EQ(meshes->getEntries().size(), 1u);  // one shape, shared at scale 1
    first.reset();
    ASSERT_EQ(meshes->getEntries().size(), 1u) << "the other world's body still stands on this shape";
    survivor->wakeUpBone();
    for (int i = 0; i < 30; ++i) second->update(0.02f);
    EXPECT_LT(survivor->getBone()->getMatrix().getOrigin().y(), 3.0f);
    second.reset();
    EXPECT_TRUE(meshes->getEntries().empty());
}

// An actor keeps the description it looked up for its next creation, until the cache flushes:
// made again after its world went (and the cache with it), it looks it up anew.
TEST_F(WorldSceneInline, AnActorMadeAgainAfterTheMeshCacheFlushedLooksItsShapeUpAgain) {
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::getSingleton();
    ASSERT_NE(meshes, nullptr);
    const auto shapeOf = [](cActorMesh* actor) { return actor->getBone()->getBody()->getCollisionShape(); };
    shared_ptr<cActorMesh> held;
    {
        cGameWorld world;
        cActorMesh* box = addMesh(world, files.boxModels[2], files.boxPhysics, vec3(0, 2, 0));
        held = box;
        ASSERT_NE(box->getBone(), nullptr);
        const btCollisionShape* shape = shapeOf(box);
        world.releaseActor(box);
        world.update(0.02f);
        ASSERT_TRUE(world.addActor(box));
        ASSERT_NE(box->getBone(), nullptr);
        EXPECT_EQ(shapeOf(box), shape);
        EXPECT_EQ(meshes->getEntries().size(), 1u);
    }
    ASSERT_TRUE(meshes->getEntries().empty()) << "flushed with the world";
    cGameWorld world;
    ASSERT_TRUE(world.addActor(held.get()));
    ASSERT_NE(held->getBone(), nullptr);
    ASSERT_EQ(meshes->getEntries().size(), 1u) << "looked up again";
    EXPECT_EQ(shapeOf(held.get()), meshes->getEntries()[0]->mShape->getCollisionShape());
}

// A new actor naming a description another actor found finds that one, at its own scale; once
// the cache flushed (its world gone), a new actor finds the one read anew, never the one freed.
TEST_F(WorldSceneInline, NewActorsFindTheDescriptionAnotherFoundUntilTheCacheFlushes) {
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::getSingleton();
    ASSERT_NE(meshes, nullptr);
    const auto shapeOf = [](cActorMesh* actor) { return actor->getBone()->getBody()->getCollisionShape(); };
    {
        cGameWorld world;
        cActorMesh* first = addMesh(world, files.boxModels[0], files.boxPhysics, vec3(0, 2, 0));
        cActorMesh* second = addMesh(world, files.boxModels[1], files.boxPhysics, vec3(3, 2, 0));
        ASSERT_NE(first->getBone(), nullptr);
        ASSERT_NE(second->getBone(), nullptr);
        EXPECT_EQ(shapeOf(second), shapeOf(first));
        EXPECT_EQ(meshes->getEntries().size(), 1u);
    }
    ASSERT_TRUE(meshes->getEntries().empty()) << "flushed with the world";
    cGameWorld world;
    cActorMesh* after = addMesh(world, files.boxModels[0], files.boxPhysics, vec3(0, 2, 0));
    ASSERT_NE(after->getBone(), nullptr);
    ASSERT_EQ(meshes->getEntries().size(), 1u) << "read anew";
    EXPECT_EQ(shapeOf(after), meshes->getEntries()[0]->mShape->getCollisionShape());
    const auto scaled = [&](float scale) {
        cActorMesh* actor = new cActorMesh();
        actor->setRenderModelFilename((scratch + "/" + files.boxModels[0]).c_str());
        actor->setPhysicsFilename((scratch + "/" + files.boxPhysics).c_str());
        actor->setScale(scale);
        EXPECT_TRUE(world.addActor(actor));
        return actor;
    };
    cActorMesh* twice = scaled(2.0f);
    cActorMesh* twiceAgain = scaled(2.0f);
    ASSERT_EQ(meshes->getEntries().size(), 2u);
    EXPECT_NE(shapeOf(twice), shapeOf(after));
    EXPECT_EQ(shapeOf(twiceAgain), shapeOf(twice));
    EXPECT_EQ(shapeOf(twice), meshes->getEntries()[1]->mShape->getCollisionShape());
    EXPECT_EQ(shapeOf(scaled(1.0f)), shapeOf(after));
}

TEST_F(WorldSceneInline, AContextLossIsRebuiltToTheSamePixels) {
    cGameWorld world;
    buildStage(world);
    addMesh(world, files.boxModels[0], files.boxPhysics, vec3(-1, 0.5f, 0));
    addMesh(world, files.boxModels[2], files.boxPhysics, vec3(1.5f, 2, 1));
    // A texture no file backs survives the reset by its flag.
    cRenderResTexture made("made_in_code", 8, 8, H3DResFlags::TexSurvivesReset);
    frames(3);
    const std::vector<uint8_t> before = context.readPixels(0, 0, kWidth, kHeight);
    int lit = 0;
    for (size_t i = 0; i + 3 < before.size(); i += 4) lit += (before[i] | before[i + 1] | before[i + 2]) != 0;
    ASSERT_GT(lit, kWidth * kHeight / 2) << "nothing drawn";

    ASSERT_TRUE(context.recreate()) << context.error();  // every GL object is gone
    testsupport::LogCapture log;
    engine->resetGraphicsDevice();
    EXPECT_EQ(log.count("Missing File"), 0u) << log.dump();
    EXPECT_EQ(log.count("Heron3D"), 0u) << log.dump();
    frames(1);
    const std::vector<uint8_t> after = context.readPixels(0, 0, kWidth, kHeight);
    ASSERT_EQ(before.size(), after.size());
    int differing = 0;
    for (size_t i = 0; i < before.size(); ++i) differing += std::abs(int(before[i]) - int(after[i])) > 2;
    EXPECT_EQ(differing, 0);
    EXPECT_NE(made.getHandle(), 0);
    engine->setGui(nullptr);
}

namespace {

// Two effects of one emitter each: "a.pyro" (emitter "A", still particles) and "b.pyro" ("B", moving ones),
// below the scene's directory.
void writeEffects(const std::string& root) {
    auto effect = [](const char* emitter, float speed) {
        PyroParticles::PyroFile::sLayer l = pyrotest::MakeLayer("layer", 50, 100, 20, speed);
        const std::vector<uint8_t> bytes =
            pyrotest::WritePyro(pyrotest::MakeFile({pyrotest::MakeEmitter(emitter, 0, false, {l})}));
        return std::string(bytes.begin(), bytes.end());
    };
    ASSERT_TRUE(orvocontent::writeFile(root + "/effects/a.pyro", effect("A", 0)));
    ASSERT_TRUE(orvocontent::writeFile(root + "/effects/b.pyro", effect("B", 100)));
    ASSERT_TRUE(orvocontent::writeFile(root + "/engine/heron3d/materials/particle.material",
                                       "<Material>\n  <Shader source=\"pyro_particle.shader\"/>\n</Material>\n"));
    cRenderRoot::getSingleton()->addResourcePath(eRenderResourceType::Shader, ORVO_EXT_SHADERS "/");
}

// The emitter a particle actor's node plays.
std::string emitterOf(cActorParticle* actor) {
    auto* node = static_cast<Heron3DPyro::PyroNode*>(
        Heron3D::Modules::sceneMan().resolveNodeHandle(actor->getEffectNode()->getHandle()));
    return node && node->getEmitter() ? node->getEmitter()->GetName() : "";
}

}  // namespace

TEST_F(WorldSceneInline, ParticleActors) {
    writeEffects(scratch);
    testsupport::LogCapture log;
    cGameWorld world;
    cGameWorld::registerClasses();
    cClassInfo* info = cClassManager::getClassInfo("cActorParticle");
    ASSERT_NE(info, nullptr);

    cActorParticle* plain = static_cast<cActorParticle*>(cClassManager::create("cActorParticle"));
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->getMaterialFilename(), "particle.material");
    info->getProperty("EffectFilename")->fromString(plain, "effects/a.pyro");
    plain->setEmitterScale(3.0f);
    EXPECT_EQ(plain->getEmitterScale(), 1.0f);  // no node yet
    world.addActor(plain);
    ASSERT_NE(plain->getEffectNode(), nullptr);
    ASSERT_NE(plain->getEffectNode()->getHandle(), 0) << log.dump();
    EXPECT_EQ(plain->getEmitterScale(), 3.0f);
    EXPECT_EQ(plain->getEditorRenderNode(), nullptr);  // not in editor mode
    EXPECT_FALSE(plain->hasRenderNode(plain->getEffectNode()));
    EXPECT_EQ(emitterOf(plain), "A");

    cActorParticle* windy = new cActorParticle();
    windy->setEffectFilename("effects/a.pyro");
    info->getProperty("AirVector")->fromString(windy, "4 0 0");  // before the actor is added
    world.addActor(windy);
    EXPECT_EQ(windy->getAirVector(), vec3(4, 0, 0));

    // Set after creation, the value reaches the node and is read back by the property.
    info->getProperty("EmitterDirection")->fromString(plain, "0 0 1");
    EXPECT_EQ(plain->getEmitterDirection(), vec3(0, 0, 1));
    EXPECT_EQ(info->getProperty("EmitterDirection")->toString(plain), PropertyToString(float3{0, 0, 1}));

    // Particles appear as the world updates the actor.
    EXPECT_FALSE(plain->getEffectNode()->hasParticles());
    for (int i = 0; i < 10; ++i) world.update(0.05f);
    EXPECT_TRUE(plain->getEffectNode()->hasParticles());
    plain->setPosition(vec3(1, 2, 3));
    float x = 0, y = 0, z = 0;
    plain->getEffectNode()->getTransform(&x, &y, &z, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(vec3(x, y, z), vec3(1, 2, 3));

    // Another effect file leaves exactly one effect node, with the actor's settings.
    const size_t nodes = world.getRenderWorld()->getNodes().size();
    const int before = windy->getEffectNode()->getHandle();
    windy->setEffectFilename("effects/b.pyro");
    EXPECT_EQ(world.getRenderWorld()->getNodes().size(), nodes);
    EXPECT_EQ(emitterOf(windy), "B");
    EXPECT_EQ(cRenderNode::getNode(before),
              before == windy->getEffectNode()->getHandle() ? windy->getEffectNode() : nullptr);
    windy->setEmitting(false);
    EXPECT_FALSE(windy->getEffectNode()->getEmitting());
    windy->setParticleScale(2.0f);
    EXPECT_EQ(windy->getEmitterScale(), 2.0f);

    world.releaseActor(windy);
    world.update(0.01f);
    EXPECT_EQ(world.getRenderWorld()->getNodes().size(), nodes - 1);
}

TEST_F(WorldSceneInline, AParticleActorInEditorModeShowsAMarker) {
    writeEffects(scratch);
    ASSERT_TRUE(orvocontent::writeFile(scratch + "/engine/models/particle_cube.h3d",
                                       orvocontent::modelXml("models/box.geo", 36, 24, {1, 1, 1})));
    cGameWorld world;
    world.setEditorMode(true);
    cActorParticle* actor = new cActorParticle();
    actor->setEffectFilename("effects/a.pyro");
    actor->setPosition(vec3(0, 3, 0));
    world.addActor(actor);
    cRenderNode* marker = actor->getEditorRenderNode();
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(actor->hasRenderNode(marker));
    float y = 0;
    marker->getTransform(nullptr, &y, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(y, 3.0f);
    EXPECT_EQ(world.getRenderWorld()->pickNode(0, 10, 0, 0, -20, 0, nullptr, nullptr, nullptr, nullptr), marker);
}
