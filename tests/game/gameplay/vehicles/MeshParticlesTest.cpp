// Mesh particles and model animations on a tiny GLES2 context: box models of
// the generator in a package, a render root, real Bullet in a plain game world.
// Transforms, sub-mesh poses and body filters are read back.
#include "Core/files/FileManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/vehicles/Animations.h"
#include "game/gameplay/vehicles/MeshParticles.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderRoot.h"
#include "support/LogCapture.h"
#include "tools/content/CarFxContent.h"
#include "tools/content/ContentSet.h"
#include "tools/content/ModelsContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

using namespace Orvo;

namespace {

const char* const kBale = "models/effects/combine_bale.h3d";  // with physics
const char* const kBalePhysics = "models/effects/combine_bale.xml";
const char* const kStatic = "models/test/static.h3d";  // no physics
const char* const kCar = "models/test/car.h3d";
const char* const kStarterList = "vehicles/animations/starter.json";

class Stage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.create(32, 32)) << context.error();
        char dir[] = "/tmp/orvo_meshfx_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch = dir;
        orvocontent::FileMap files;
        orvocontent::addCarFxContent(files);
        orvocontent::sBoxModel plain;
        plain.path = kStatic;
        plain.parts.push_back({"cone", {0, 0.5f, 0}, {0.3f, 0.5f, 0.3f}, {0.9f, 0.4f, 0.1f}});
        orvocontent::addBoxModel(files, plain);
        orvocontent::addBoxModel(files, orvocontent::carModel(kCar, {0.8f, 0.1f, 0.1f}, 4.0f));
        files["t/anims.json"] =
            "{ list = [ { name = \"nolength\" file = \"a.anim\" },\n"
            "  { name: \"drive\", file: \"animations/cars/starter_drive.anim\", length: 2 },\n"
            "  { name: \"spin\", file: \"animations/cars/starter_special.anim\", length: 4, speed: 2, loop: true },\n"
            "  { file: \"x.anim\", length: 1 } ] }";
        std::vector<unsigned char> package;
        std::string error;
        ASSERT_TRUE(orvocontent::packContentSet(files, package, error)) << error;
        ASSERT_TRUE(orvocontent::writeFile(scratch + "/data.opk", std::string(package.begin(), package.end())));
        fileManager.reset(new cFileManager());
        fileManager->loadPackage((scratch + "/data.opk").c_str(), ePackageMode::Memory);
        root = new cRenderRoot(nullptr);
        meshes.reset(new cPhysicsMeshManager());
        world.reset(new cGameWorld());
        system.reset(new cMeshParticleSystem(world.get()));
    }
    void TearDown() override {
        system.reset();
        world.reset();
        meshes.reset();
        delete root;
        h3dRelease();
        fileManager.reset();
        context.destroy();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    int bodies() const { return world->getPhysicsWorld()->getDynamicsWorld()->getNumCollisionObjects(); }
    static vec3 nodeOrigin(cRenderNode* node) {
        const float* rel = nullptr;
        node->getTransformMatrices(&rel, nullptr);
        return vec3(rel[12], rel[13], rel[14]);
    }

    hostegl::EglContext context;
    std::string scratch;
    std::unique_ptr<cFileManager> fileManager;
    cRenderRoot* root = nullptr;
    std::unique_ptr<cPhysicsMeshManager> meshes;
    std::unique_ptr<cGameWorld> world;
    std::unique_ptr<cMeshParticleSystem> system;
};

// A particle of 3 s goes on the first update after its age reaches 3 s, with its body.
TEST_F(Stage, AParticleGoesWithItsBodyAtTheEndOfItsLifetime) {
    system->addType(0, kBale, kBalePhysics, 1.0f);
    const int before = bodies();
    system->emitParticle(vec3(0, 1.2f, -5), vec3(1, 4, -20), 0, 3.0f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    ASSERT_NE(system->getParticle(0)->body, nullptr);
    EXPECT_EQ(bodies(), before + 1);
    for (int i = 0; i < 11; ++i) system->update(0.25f);
    EXPECT_EQ(system->getParticleCount(), 1u);
    system->update(0.25f);
    EXPECT_EQ(system->getParticleCount(), 0u);
    EXPECT_EQ(bodies(), before);
}

// The body flies with the emitted velocity in group 8 (mask 19), never sleeping,
// and the model follows the body.
TEST_F(Stage, ABodyParticleFliesAndItsModelFollows) {
    system->addType(0, kBale, kBalePhysics, 1.0f);
    EXPECT_EQ(system->getTypeByID(0)->modelFile, kBale);
    EXPECT_EQ(system->getTypeByID(7), nullptr);
    system->emitParticle(vec3(0, 1.2f, -5), vec3(2, 4, -20), 0, 3.0f);
    cMeshParticleEntry* p = system->getParticle(0);
    ASSERT_NE(p->renderNode, nullptr);
    btRigidBody* body = p->body->getBody();
    EXPECT_EQ(body->getBroadphaseProxy()->m_collisionFilterGroup, 8);
    EXPECT_EQ(body->getBroadphaseProxy()->m_collisionFilterMask, 19);
    EXPECT_EQ(body->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_NEAR(p->height, 0.8f, 1e-4f);
    for (int i = 0; i < 30; ++i) {
        world->update(1.0f / 60);
        system->update(1.0f / 60);
    }
    const btVector3 o = p->body->getMatrix().getOrigin();
    EXPECT_LT(o.z(), -10.0f);  // about 0.5 s at 20 m/s
    EXPECT_GT(o.x(), 0.5f);
    const vec3 n = nodeOrigin(p->renderNode);
    EXPECT_FLOAT_EQ(n.x, o.x());
    EXPECT_FLOAT_EQ(n.y, o.y());
    EXPECT_FLOAT_EQ(n.z, o.z());
    // Unknown types emit nothing.
    system->emitParticle(vec3(0, 0, 0), vec3(0, 0, 0), 9, 1.0f);
    EXPECT_EQ(system->getParticleCount(), 1u);
}

// A type without physics gives a particle that stays where it was emitted, at its scale.
TEST_F(Stage, ATypeWithoutPhysicsGivesStaticParticles) {
    system->addType(3, kStatic, "", 2.0f);
    system->emitParticle(vec3(1, 2, -3), vec3(5, 5, 5), 3, 1.0f);
    cMeshParticleEntry* p = system->getParticle(0);
    EXPECT_EQ(p->body, nullptr);
    for (int i = 0; i < 10; ++i) system->update(0.05f);
    float tx, ty, tz, rx, ry, rz, sx, sy, sz;
    p->renderNode->getTransform(&tx, &ty, &tz, &rx, &ry, &rz, &sx, &sy, &sz);
    EXPECT_FLOAT_EQ(tx, 1);
    EXPECT_FLOAT_EQ(ty, 2);
    EXPECT_FLOAT_EQ(tz, -3);
    EXPECT_FLOAT_EQ(sx, 2);
    EXPECT_FLOAT_EQ(sy, 2);
    // The coloured emitter without physics flies under gravity instead.
    system->emitParticleColor(vec3(0, 10, 0), vec3(1, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0), 3, 5.0f, false);
    cMeshParticleEntry* q = system->getParticle(1);
    EXPECT_EQ(q->body, nullptr);
    system->update(0.5f);
    system->update(0.5f);
    EXPECT_FLOAT_EQ(q->position.x, 1.0f);
    EXPECT_FLOAT_EQ(q->position.y, 10.0f - 9.81f * 0.25f);
}

// A model that does not load leaves a particle without a render node, which
// still goes by age, with its body; the others keep their order.
TEST_F(Stage, AParticleWhoseModelFailedStillGoesByAge) {
    testsupport::LogCapture log;
    system->addType(1, "models/none.h3d", kBalePhysics, 1.0f);
    system->addType(0, kBale, kBalePhysics, 1.0f);
    const int before = bodies();
    system->emitParticle(vec3(0, 1, 0), vec3(0, 0, 0), 0, 5.0f);
    system->emitParticle(vec3(0, 1, 0), vec3(0, 0, 0), 1, 1.0f);
    system->emitParticle(vec3(0, 1, 0), vec3(0, 0, 0), 0, 5.0f);
    cMeshParticleEntry* first = system->getParticle(0);
    cMeshParticleEntry* last = system->getParticle(2);
    ASSERT_EQ(system->getParticle(1)->renderNode, nullptr);
    ASSERT_NE(system->getParticle(1)->body, nullptr);
    EXPECT_TRUE(log.contains("models/none.h3d")) << log.dump();
    EXPECT_EQ(bodies(), before + 3);
    system->update(1.0f);
    ASSERT_EQ(system->getParticleCount(), 2u);
    EXPECT_EQ(system->getParticle(0), first);
    EXPECT_EQ(system->getParticle(1), last);
    EXPECT_EQ(bodies(), before + 2);
    system->cleanUp();
    EXPECT_EQ(system->getParticleCount(), 0u);
    EXPECT_EQ(bodies(), before);
}

// With a sink time, body particles sink during their last seconds.
TEST_F(Stage, WithASinkTimeBodyParticlesSinkAtTheEnd) {
    system->addType(0, kBale, kBalePhysics, 1.0f);
    system->setSinkTime(1.0f);
    system->emitParticle(vec3(0, 1, 0), vec3(0, 0, 0), 0, 3.0f);
    cMeshParticleEntry* p = system->getParticle(0);
    system->update(1.5f);
    EXPECT_EQ(p->renderOffset.y, 0.0f);
    system->update(1.0f);  // age 2.5: half a second into the sink
    EXPECT_NEAR(p->renderOffset.y, -p->height * 1.0f, 1e-5f);
}

// The list file: entries without name, file or length are skipped and use up no stage.
TEST(AnimationList, EntriesWithoutNameFileOrLengthAreSkipped) {
    const std::string text = "{ a = [ { name = \"x\" file = \"x.anim\" }, { name = \"drive\" file = \"d.anim\" "
                             "length = 2 }, { name = \"spin\" file = \"s.anim\" length = 4 speed = 2 loop = true } ] }";
    std::vector<std::unique_ptr<cAnimation>> list;
    ASSERT_TRUE(cActorAnimation::readAnimations(text.data(), static_cast<unsigned>(text.size()), "t", list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->mName, "drive");
    EXPECT_EQ(list[0]->mStage, 0);
    EXPECT_EQ(list[0]->mSpeed, 1.0f);
    EXPECT_FALSE(list[0]->mLoop);
    EXPECT_EQ(list[1]->mStage, 1);
    EXPECT_EQ(list[1]->mSpeed, 2.0f);
    EXPECT_TRUE(list[1]->mLoop);
    testsupport::LogCapture log;
    const std::string bad = "{ a = 3 }";
    EXPECT_FALSE(cActorAnimation::readAnimations(bad.data(), static_cast<unsigned>(bad.size()), "bad.json", list));
    EXPECT_TRUE(log.contains("bad.json"));
}

// Playing by name: a non-looping animation stops at its end and is finished; a
// looping one plays on; unknown names are finished and ignored.
TEST_F(Stage, AnimationsPlayStopAndLoopByName) {
    cActorAnimation anims;
    anims.setAnimationsFile("t/anims.json");
    cRenderResModel model(kCar, 0);
    model.loadWithGeometry();
    cRenderNodeModel node(world->getRenderWorld(), model);
    anims.create(&node);
    ASSERT_EQ(anims.getAnimationCount(), 2u);
    cAnimation* drive = anims.getAnimationByName("drive");
    cAnimation* spin = anims.getAnimationByName("spin");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->mStage, 0);
    EXPECT_EQ(anims.getAnimationByName("driv"), nullptr);
    EXPECT_TRUE(anims.isFinishedAnimation("nothing"));
    anims.PlayAnimation("nothing", false);

    anims.PlayAnimation("drive", false);
    anims.PlayAnimation("spin", false);
    for (int i = 0; i < 3; ++i) anims.update(0.5f);
    EXPECT_TRUE(drive->mPlaying);
    EXPECT_FALSE(anims.isFinishedAnimation("drive"));
    anims.update(0.5f);  // time 2: the end
    EXPECT_FALSE(drive->mPlaying);
    EXPECT_GE(drive->mTime, 2.0f);
    EXPECT_TRUE(anims.isFinishedAnimation("drive"));
    // The looping one (length 4 at speed 2) passed its end at 2 s and plays on.
    EXPECT_TRUE(spin->mPlaying);
    EXPECT_FALSE(anims.isFinishedAnimation("spin"));
    anims.update(0.5f);
    EXPECT_FLOAT_EQ(spin->mTime, 1.0f);
    // With rewind at the end, it returns to 0 (posed so in that same update).
    anims.ResetAnimation("drive");
    EXPECT_TRUE(drive->mApplyOnce);
    anims.PlayAnimation("drive", true);
    for (int i = 0; i < 4; ++i) anims.update(0.5f);
    EXPECT_FALSE(drive->mPlaying);
    EXPECT_EQ(drive->mTime, 0.0f);
    EXPECT_FALSE(drive->mApplyOnce);
    EXPECT_FALSE(anims.isFinishedAnimation("drive"));
    anims.StopAnimation("spin");
    EXPECT_FALSE(spin->mPlaying);
    EXPECT_EQ(spin->mTime, 0.0f);
    anims.ResetAllAnimations();
    EXPECT_TRUE(drive->mApplyOnce && spin->mApplyOnce);
}

// The generated list poses its sub-mesh: "drive" turns "wheel_fl" a full turn
// about x over 24 frames at 24 a second; a stop shows the first frame at the next update.
TEST_F(Stage, TheGeneratedDriveAnimationTurnsTheWheel) {
    cActorAnimation anims;
    anims.setAnimationsFile(kStarterList);
    cRenderResModel model(kCar, 0);
    model.loadWithGeometry();
    cRenderNodeModel node(world->getRenderWorld(), model);
    anims.create(&node);
    ASSERT_EQ(anims.getAnimationCount(), 2u);
    int wheel = 0;
    for (int mesh : node.getSubMeshIDs(node.getHandle(), false)) {
        if (std::strcmp(node.getMeshName(mesh), "wheel_fl") == 0) wheel = mesh;
    }
    ASSERT_NE(wheel, 0);
    auto rel = [&]() {
        const float* r = nullptr;
        node.getMeshTransformMatrices(wheel, &r, nullptr);
        return r;
    };
    anims.PlayAnimation("drive", false);
    anims.update(0.25f);  // frame 6: a quarter turn
    EXPECT_NEAR(rel()[5], 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(rel()[6]), 1.0f, 1e-3f);
    anims.update(0.25f);  // frame 12: half a turn
    EXPECT_NEAR(rel()[5], -1.0f, 1e-3f);
    anims.StopAnimation("drive");
    anims.update(0.25f);
    EXPECT_NEAR(rel()[5], 1.0f, 1e-3f);
    EXPECT_NEAR(rel()[6], 0.0f, 1e-3f);
    // Without a list file nothing is read; without a model updates do nothing.
    cActorAnimation none;
    none.create(nullptr);
    none.update(1.0f);
    EXPECT_EQ(none.getAnimationCount(), 0u);
}

}  // namespace
