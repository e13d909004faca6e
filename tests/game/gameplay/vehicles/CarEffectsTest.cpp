// The player car's effects on the vehicle stage (tiny GLES2 context, box
// models, real Bullet): sub-mesh flags, transforms and material uniforms read back.
#include "VehicleFixture.h"
#include "game/gameplay/world/CollisionInfo.h"
#include "game/shell/progress/GameData.h"
#include "renderer/render_layer/RenderNodePyro.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The car with its pose and jump reachable.
class cPosedCar : public cActorPlayerCar {
public:
    void pose(float yaw, float roll, float pitch) {
        mYaw = yaw;
        btMatrix3x3 y, r, p;
        y.setRotation(btQuaternion(btVector3(0, 1, 0), yaw));
        r.setRotation(btQuaternion(btVector3(0, 0, 1), -roll));
        p.setRotation(btQuaternion(btVector3(1, 0, 0), -pitch));
        mTransform.setBasis(y * r * p);
        setNodeTransform(mTransform);
    }
    void setJump(float height, float velocity) {
        mJumpHeight = height;
        mJumpVelocity = velocity;
    }
    void setHeight(float h) { mSize.y = h; }
};

const char* const kFxCar = "models/test/fxcar.h3d";
const char* const kFxCarPhysics = "models/test/fxcar.xml";

class CarEffects : public VehicleFixture {
protected:
    void SetUp() override {
        VehicleFixture::SetUp();
        if (HasFatalFailure()) return;
        orvocontent::FileMap files;
        orvocontent::addBoxModel(
            files, orvocontent::carModel(kFxCar, {0.2f, 0.3f, 0.9f}, 4.0f,
                                         {{"speed_lines_car", {0, 0.8f, 0}, {1.2f, 0.6f, 3.0f}, {1, 1, 1}},
                                          {"roof_hide_on_death", {0, 1.3f, 0}, {0.5f, 0.05f, 0.5f}, {1, 1, 0}}}));
        orvocontent::sBoxModel box;
        box.parts.push_back({"sparks_bottom", {0, 0.1f, 0}, {0.5f, 0.1f, 0.5f}, {1, 0.8f, 0.2f}});
        box.path = "models/effects/sparks_bottom.h3d";
        orvocontent::addBoxModel(files, box);
        box.parts[0].name = "mark";
        box.path = "models/etc/hud_exclamation_mark.h3d";
        orvocontent::addBoxModel(files, box);
        std::vector<unsigned char> package;
        std::string error;
        ASSERT_TRUE(orvocontent::packContentSet(files, package, error)) << error;
        ASSERT_TRUE(orvocontent::writeFile(scratch + "/fx.opk", std::string(package.begin(), package.end())));
        fileManager->loadPackage((scratch + "/fx.opk").c_str(), Orvo::ePackageMode::Memory);
        data.reset(new cGameData());
        const std::string xml = "<Vehicles><Vehicle id=\"1\" name=\"A\"><Wheel radius=\"0.5\"/></Vehicle>"
                                "<Vehicle id=\"2\" name=\"B\"><Wheel radius=\"0\"/></Vehicle>"
                                "<Vehicle id=\"3\" name=\"C\"><Anims><RotatingMesh name=\"index_left\" axis=\"2\" "
                                "speed=\"2\"/></Anims></Vehicle></Vehicles>";
        ASSERT_TRUE(data->readVehicles(xml.data(), static_cast<unsigned>(xml.size()), "vehicles.xml"));
        car = new cPosedCar();
        car->setVehicleID(1);
        car->setRenderModelFilename(kFxCar);
        car->setPhysicsFilename(kCarPhysics);
        car->setPosition(Orvo::vec3(1, 0, -5));
        ASSERT_TRUE(world->addActor(car));
    }
    void TearDown() override {
        world.reset();
        data.reset();
        VehicleFixture::TearDown();
    }
    bool shown(const char* mesh) const { return meshShown(car, mesh); }
    static float uniform(const Orvo::cRenderResMaterial& m, const char* name) {
        float a = -1;
        m.getUniform(name, &a, nullptr, nullptr, nullptr);
        return a;
    }

    std::unique_ptr<cGameData> data;
    cPosedCar* car = nullptr;
};

// Under any roll and pitch the shadow lies flat: node basis times shadow basis is the yaw alone.
TEST_F(CarEffects, TheSoftShadowStaysFlatUnderRollAndPitch) {
    const int shadow = car->getSoftShadowMesh();
    ASSERT_NE(shadow, -1);
    const float poses[2][3] = {{0.0f, 0.3f, 0.2f}, {0.4f, -0.2f, 0.1f}};
    for (const float* p : poses) {
        car->pose(p[0], p[1], p[2]);
        car->updateSoftShadow(kDt);
        const float* node = nullptr;
        const float* mesh = nullptr;
        car->getRenderNode()->getTransformMatrices(&node, nullptr);
        car->getRenderNode()->getMeshTransformMatrices(shadow, &mesh, nullptr);
        btTransform a, b;
        a.setFromOpenGLMatrix(node);
        b.setFromOpenGLMatrix(mesh);
        const btMatrix3x3 world = a.getBasis() * b.getBasis();
        btMatrix3x3 yaw;
        yaw.setRotation(btQuaternion(btVector3(0, 1, 0), p[0]));
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(world[r][c], yaw[r][c], 1e-4f) << p[0] << " " << r << c;
        }
        EXPECT_EQ(b.getOrigin(), btVector3(0, 0, 0));
    }
    EXPECT_TRUE(shown("soft_shadow"));
    car->setJump(0.5f, 1.0f);
    car->updateSoftShadow(kDt);
    EXPECT_FALSE(shown("soft_shadow"));
}

// Switched off, the lines fade from full to nothing in 0.4 s and only then hide.
TEST_F(CarEffects, SpeedLinesGo04SecondsAfterTheSwitch) {
    ASSERT_NE(car->getSpeedLineMesh(), -1);
    EXPECT_FALSE(shown("speed_lines_car"));
    car->setSpeedLinesOn(true);
    for (int i = 0; i < 70; ++i) car->updateSpeedLine(kDt);
    EXPECT_EQ(car->getSpeedLineIntensity(), 1.0f);
    EXPECT_TRUE(shown("speed_lines_car"));
    car->setSpeedLinesOn(false);
    const float step = 0.01f;
    float t = 0;
    while (shown("speed_lines_car") && t < 1.0f) {
        car->updateSpeedLine(step);
        t += step;
    }
    EXPECT_NEAR(t, 0.4f, 0.015f);
    EXPECT_EQ(car->getSpeedLineIntensity(), 0.0f);
    // The material saw the fade.
    const Orvo::cRenderResMaterial lines(car->getRenderNode()->getMeshMaterialID(meshNamed(car, "speed_lines_car")));
    car->updateSpeedLine(step);
    EXPECT_EQ(uniform(lines, "diffuseColor"), 0.0f);
}

// A hard landing lights the sparks; they stay lit 0.5 s after the last contact.
TEST_F(CarEffects, SparksStayLitHalfASecondAfterTheLastContact) {
    ASSERT_NE(car->getSparkNode(), nullptr);
    EXPECT_NE(h3dGetNodeFlags(car->getSparkNode()->getHandle()), 0);
    car->setJump(0.1f, -2.0f);
    car->handleContactPoints(kDt);
    EXPECT_EQ(car->getSparkIntensity(), 1.0f);
    EXPECT_EQ(h3dGetNodeFlags(car->getSparkNode()->getHandle()), 0);
    car->setJump(0.0f, 0.0f);
    float t = 0;
    const float step = 0.01f;
    while (h3dGetNodeFlags(car->getSparkNode()->getHandle()) == 0 && t < 1.0f) {
        car->handleContactPoints(step);
        t += step;
    }
    EXPECT_NEAR(t, 0.5f, 0.015f);
    // A scrape: the wreck on a flat surface moving on at more than 3 m/s.
    world->step(kDt);
    car->setPhysicsMode(true);
    world->step(kDt);
    ASSERT_TRUE(car->isDynamic());
    car->getBone()->setLinearVelocity(btVector3(0, 0, -8));
    Orvo::cCollisionInfo wall;
    wall.mPoint.m_normalWorldOnB = btVector3(1, 0, 0);
    car->handleHit(wall, nullptr);
    car->handleContactPoints(kDt);
    EXPECT_EQ(car->getSparkIntensity(), 0.0f);  // a wall is no road
    Orvo::cCollisionInfo road;
    road.mPoint.m_normalWorldOnB = btVector3(0, 1, 0);
    car->handleHit(road, nullptr);
    car->handleContactPoints(kDt);
    EXPECT_EQ(car->getSparkIntensity(), 1.0f);
}

// The sign over a car 1.4 m tall floats 1.6 m above its origin, pulsing, until its time is up.
TEST_F(CarEffects, TheWarningSignFloatsAboveTheCarForItsTime) {
    ASSERT_NE(car->getWarningSignNode(), nullptr);
    car->setHeight(1.4f);
    car->showWarningSign(0.5f);
    EXPECT_EQ(h3dGetNodeFlags(car->getWarningSignNode()->getHandle()), 0);
    car->updateWarningSign(0.1f);
    float tx, ty, tz, sx, sy, sz;
    car->getWarningSignNode()->getTransform(&tx, &ty, &tz, nullptr, nullptr, nullptr, &sx, &sy, &sz);
    EXPECT_FLOAT_EQ(ty, car->getPosition().y + 1.6f);
    EXPECT_FLOAT_EQ(tx, car->getPosition().x);
    EXPECT_FLOAT_EQ(sx, 1.2f);
    EXPECT_FLOAT_EQ(sy, 1.0f);
    car->updateWarningSign(0.1f);
    car->getWarningSignNode()->getTransform(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &sx, &sy, &sz);
    EXPECT_FLOAT_EQ(sy, 1.2f);  // phase 1 grows y by 2 dt
    for (int i = 0; i < 5; ++i) car->updateWarningSign(0.1f);
    EXPECT_NE(h3dGetNodeFlags(car->getWarningSignNode()->getHandle()), 0);
}

// Brake lamps show exactly while braking; the wheels turn by dt x speed / radius
// once per wheel sub-mesh (a radius of 0 counts as 1).
TEST_F(CarEffects, BrakeLampsAndWheels) {
    car->setBrake(true);
    car->updateBrakeLamps(kDt);
    EXPECT_TRUE(shown("brake_left"));
    EXPECT_TRUE(shown("brake_right"));
    car->setBrake(false);
    car->updateBrakeLamps(kDt);
    EXPECT_FALSE(shown("brake_left"));
    car->setSpeed(10.0f);
    car->rotateWheel(0.01f);  // 4 wheels: 0 -> 2 pi, then three steps of 0.2 rad
    EXPECT_NEAR(car->getWheelAngle(), 6.2831855f - 3 * 0.01f * 10.0f / 0.5f, 1e-5f);
    const float* rel = nullptr;
    car->getRenderNode()->getMeshTransformMatrices(meshNamed(car, "wheel_rr"), &rel, nullptr);
    EXPECT_NEAR(rel[5], std::cos(car->getWheelAngle()), 1e-5f);
    EXPECT_NEAR(rel[6], std::sin(car->getWheelAngle()), 1e-5f);

    cPosedCar* zero = new cPosedCar();
    zero->setVehicleID(2);
    zero->setRenderModelFilename(kFxCar);
    zero->setPhysicsFilename(kCarPhysics);
    ASSERT_TRUE(world->addActor(zero));
    zero->setSpeed(10.0f);
    zero->rotateWheel(0.01f);
    EXPECT_NEAR(zero->getWheelAngle(), 6.2831855f - 3 * 0.01f * 10.0f, 1e-5f);
}

// After a revive the main part blinks every 0.15 s while invulnerable, and is
// shown when that ends; death hides the meshes marked so.
TEST_F(CarEffects, BlinkingAfterAReviveAndMeshesHiddenOnDeath) {
    world->step(kDt);
    car->setPhysicsMode(true);
    car->Die();
    EXPECT_FALSE(shown("roof_hide_on_death"));
    world->step(kDt);
    EXPECT_NE(car->getDeathSmoke(), nullptr);
    car->setPhysicsMode(false);
    car->resurrectCar();
    EXPECT_EQ(car->getDeathSmoke(), nullptr);
    EXPECT_TRUE(shown("roof_hide_on_death"));
    EXPECT_TRUE(car->isInvulnerable());
    int toggles = 0;
    bool last = car->isMainPartVisible();
    for (int i = 0; i < 80 && car->isInvulnerable(); ++i) {
        world->step(0.05f);
        if (car->isMainPartVisible() != last) {
            ++toggles;
            last = car->isMainPartVisible();
            EXPECT_EQ(shown("body"), last);
            EXPECT_EQ(shown("wheel_fl"), last);
        }
    }
    EXPECT_FALSE(car->isInvulnerable());
    EXPECT_GE(toggles, 15);  // 3 s, a toggle after every 0.15 s (every third or fourth 0.05 s frame)
    EXPECT_TRUE(car->isMainPartVisible());
    EXPECT_TRUE(shown("body"));
}

// Zone particles: two emitters beside the car; a second start while they run keeps
// them, even with another effect; a stop stops both emitting, and a start after it makes new ones.
TEST_F(CarEffects, ZoneParticlesStartOnceAndStop) {
    car->startZoneParticleEmitting("particles/zone_a.pyro");
    ASSERT_TRUE(car->areZoneParticlesOn());
    Orvo::cRenderNodePyro* left = car->getZoneParticle(0);
    Orvo::cRenderNodePyro* right = car->getZoneParticle(1);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    car->startZoneParticleEmitting("particles/zone_b.pyro");
    EXPECT_EQ(car->getZoneParticle(0), left);
    EXPECT_EQ(car->getZoneParticle(1), right);
    world->step(kDt);
    const float* l = nullptr;
    const float* r = nullptr;
    left->getTransformMatrices(&l, nullptr);
    right->getTransformMatrices(&r, nullptr);
    EXPECT_NEAR(r[12] - l[12], 1.0f, 1e-4f);  // 0.5 m to each side of the car
    EXPECT_NEAR(0.5f * (l[12] + r[12]), car->getMatrix().getOrigin().x(), 1e-4f);
    car->stopZoneParticle();
    EXPECT_FALSE(car->areZoneParticlesOn());
    EXPECT_FALSE(left->getEmitting());
    car->startZoneParticleEmitting("particles/zone_b.pyro");
    EXPECT_TRUE(car->areZoneParticlesOn());
}

// The last zone's emitters go back to the run world when the next zone starts, and the new zone's
// are made of them: taking their handles again, emitting without the old particles, beside the car.
TEST_F(CarEffects, ANewZoneMakesItsEmittersOfTheLastZones) {
    loadParticleEffects();
    if (HasFatalFailure()) return;
    car->startZoneParticleEmitting("particles/zone_a.pyro");
    Orvo::cRenderNodePyro* left = car->getZoneParticle(0);
    Orvo::cRenderNodePyro* right = car->getZoneParticle(1);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    const bool startedWithParticles = left->hasParticles();
    for (int i = 0; i < 30; ++i) world->step(kDt);
    const std::vector<int> handles = {left->getHandle(), right->getHandle()};
    car->stopZoneParticle();
    world->step(kDt);
    EXPECT_EQ(world->getKeptParticleNodeCount(), 0u);
    car->startZoneParticleEmitting("particles/zone_a.pyro");
    EXPECT_EQ(world->getKeptParticleNodeCount(), 0u) << "both taken back";
    Orvo::cRenderNodePyro* newLeft = car->getZoneParticle(0);
    Orvo::cRenderNodePyro* newRight = car->getZoneParticle(1);
    ASSERT_NE(newLeft, nullptr);
    ASSERT_NE(newRight, nullptr);
    std::vector<int> now = {newLeft->getHandle(), newRight->getHandle()};
    std::vector<int> before = handles;
    std::sort(now.begin(), now.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(now, before);
    for (Orvo::cRenderNodePyro* node : {newLeft, newRight}) {
        EXPECT_TRUE(node->getEmitting());
        EXPECT_EQ(node->hasParticles(), startedWithParticles);
        EXPECT_EQ(Orvo::cRenderNode::getNode(node->getHandle()), node);
    }
    world->step(kDt);
    const float* l = nullptr;
    const float* r = nullptr;
    newLeft->getTransformMatrices(&l, nullptr);
    newRight->getTransformMatrices(&r, nullptr);
    EXPECT_NEAR(r[12] - l[12], 1.0f, 1e-4f);
    // Another effect's zone is not made of these: they go back, and stay kept until the world goes.
    car->stopZoneParticle();
    car->startZoneParticleEmitting("particles/zone_b.pyro");
    EXPECT_EQ(world->getKeptParticleNodeCount(), 2u);
    EXPECT_NE(car->getZoneParticle(0), nullptr);
}

// A rotating mesh of the vehicle data turns about its axis, its angle falling by dt x speed.
TEST_F(CarEffects, RotatingMeshesTurnAboutTheirAxis) {
    cPosedCar* c = new cPosedCar();
    c->setVehicleID(3);
    c->setRenderModelFilename(kFxCar);
    c->setPhysicsFilename(kCarPhysics);
    ASSERT_TRUE(world->addActor(c));
    const int mesh = meshNamed(c, "index_left");
    for (int i = 0; i < 3; ++i) c->updateRotatingMeshes(0.25f);  // poses at 0, -0.5, -1.0
    const float* rel = nullptr;
    c->getRenderNode()->getMeshTransformMatrices(mesh, &rel, nullptr);
    EXPECT_NEAR(rel[0], std::cos(-1.0f), 1e-5f);  // about z: the x axis turns in the x-y plane
    EXPECT_NEAR(rel[1], std::sin(-1.0f), 1e-5f);
    EXPECT_NEAR(rel[10], 1.0f, 1e-5f);
}

}  // namespace
