// The vehicle base over real Bullet and a real render model: what create
// measures and finds, the switch to a dynamic wreck (once, with the car's speed
// and a forward tip), a missing physics file, the jump, the sun-shadow fade,
// the shrink, and the floating origin moving a wreck's body with the car.
#include "VehicleFixture.h"

#include "Core/object/Property.h"
#include "game/shell/progress/SoundData.h"
#include "support/LogCapture.h"

#include <cmath>

using namespace Orvo;

namespace {

// A plain vehicle that drives straight at its speed, so the base's own steps show.
class cStraightCar : public cActorVehicle {
public:
    void simulate(float dt) override {
        cActorVehicle::simulate(dt);
        mRoadDistance += mSpeed * dt;
        mTransform.setOrigin(btVector3(0, mJumpHeight, -mRoadDistance));
        mPosition = vec3(0, mJumpHeight, -mRoadDistance);
        setNodeTransform(mTransform);
        setBodyTransform(mTransform);
    }
};

class VehicleBase : public VehicleFixture {
protected:
    cStraightCar* addStraight(const char* model = kCar, const char* physics = kCarPhysics) {
        cStraightCar* car = new cStraightCar();
        car->setRenderModelFilename(model);
        car->setPhysicsFilename(physics);
        EXPECT_TRUE(world->addActor(car));
        return car;
    }
};

}  // namespace

TEST_F(VehicleBase, CreateMeasuresTheModelAndMakesAKinematicBodyInGroupTwo) {
    cStraightCar* car = addStraight();
    ASSERT_NE(car->getBone(), nullptr);
    btRigidBody* body = car->getBone()->getBody();
    EXPECT_TRUE(body->isKinematicObject());
    EXPECT_EQ(body->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, 2);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterMask, 31);
    // The box car: the soft shadow reaches 0.2 m past either end and 0.8 m to each side.
    EXPECT_NEAR(car->getLength(), kCarLength + 0.4f, 1e-4f);
    EXPECT_NEAR(car->getWidth(), 1.6f, 1e-4f);
    EXPECT_EQ(car->getSoftShadowMesh(), meshNamed(car, "soft_shadow"));
    EXPECT_NE(car->getSoftShadowMesh(), -1);
    EXPECT_FALSE(car->getOwnMaterial().empty());
    EXPECT_EQ(car->getRenderNode()->getMaterial().getHandle(), car->getOwnMaterial().getHandle());
    // Each car owns its material.
    cStraightCar* other = addStraight();
    EXPECT_NE(other->getOwnMaterial().getHandle(), car->getOwnMaterial().getHandle());

    cStraightCar* plain = addStraight(kPlain, kPlainPhysics);
    EXPECT_EQ(plain->getSoftShadowMesh(), -1);
    plain->setPhysicsMode(true);
    steps(2);
    EXPECT_TRUE(meshShown(plain, "body"));
}

TEST_F(VehicleBase, TurningDynamicRebuildsTheBodyOnceWithTheCarsSpeedAndAForwardTip) {
    cStraightCar* car = addStraight();
    car->setSpeed(15.0f);
    steps(3);
    BulletRigidBody* kinematic = car->getBone();
    // While kinematic the body reports the car's motion.
    EXPECT_FLOAT_EQ(kinematic->getLinearVelocity().z(), -15.0f);

    car->setPhysicsMode(false);  // already kinematic: nothing
    EXPECT_FALSE(car->isBodyRebuildPending());
    car->setPhysicsMode(true);
    car->setPhysicsMode(true);
    EXPECT_TRUE(car->isBodyRebuildPending());
    const float z = car->getPosition().z;
    world->step(0.0f);  // the rebuild happens in the car's update
    BulletRigidBody* wreck = car->getBone();
    ASSERT_NE(wreck, nullptr);
    EXPECT_FALSE(car->isBodyRebuildPending());
    btRigidBody* body = wreck->getBody();
    EXPECT_FALSE(body->isStaticOrKinematicObject());
    EXPECT_FLOAT_EQ(body->getLinearVelocity().z(), -15.0f);
    EXPECT_FLOAT_EQ(body->getAngularVelocity().x(), -20.0f);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, 2);
    EXPECT_FLOAT_EQ(body->getCollisionShape()->getMargin(), 0.05f);
    EXPECT_EQ(body->getUserPointer(), static_cast<void*>(car));
    EXPECT_NEAR(body->getWorldTransform().getOrigin().z(), z, 1e-4f);
    EXPECT_FALSE(meshShown(car, "soft_shadow"));

    // From now on Bullet moves it and the car follows its body.
    steps(30);
    EXPECT_EQ(car->getBone(), wreck) << "a second setPhysicsMode(true) must not rebuild again";
    const btVector3 o = wreck->getMatrix().getOrigin();
    EXPECT_LT(o.z(), z - 3.0f);
    EXPECT_FLOAT_EQ(car->getRoadDistance(), -o.z());
    EXPECT_FLOAT_EQ(car->getPosition().z, o.z());
    const float* abs = nullptr;
    car->getRenderNode()->getTransformMatrices(nullptr, &abs);
    ASSERT_NE(abs, nullptr);
    EXPECT_NEAR(abs[14], o.z(), 1e-3f);

    // Back to kinematic (a revive): the body is kinematic again.
    car->setPhysicsMode(false);
    EXPECT_TRUE(car->getBone()->getBody()->isKinematicObject());
}

TEST_F(VehicleBase, AWreckWhosePhysicsFileIsMissingLogsAndHasNoBody) {
    cStraightCar* car = addStraight();
    car->setPhysicsFilename("models/test/missing.xml");
    testsupport::LogCapture log;
    car->setPhysicsMode(true);
    steps(2);
    EXPECT_EQ(car->getBone(), nullptr);
    EXPECT_TRUE(log.contains("File not found: models/test/missing.xml")) << log.dump();
}

TEST_F(VehicleBase, AJumpOfEightMetresPerSecondLandsAfterNineTenthsOfASecond) {
    // The landing's slot: its sound is picked when it plays (the file need not exist).
    cSoundData bank;
    const char xml[] = "<Soundbank><Sound alias=\"suspension1\" file=\"sounds/none.wav\" volume=\"1\"/></Soundbank>";
    ASSERT_TRUE(bank.initWithMemory(xml, sizeof(xml) - 1, "soundbank.xml"));
    cSoundInstance* landing = bank.createSoundInstanceWithSoundsByAlias(eSound::Suspension, "suspension1", nullptr);
    cStraightCar* grounded = addStraight();
    steps(30);
    EXPECT_EQ(landing->getCurrentSound(), nullptr) << "a car on the ground never lands";
    grounded->setMoving(false);

    cStraightCar* car = addStraight();
    car->setJumpVelocity(8.0f);
    float airborne = 0.0f, peak = 0.0f;
    for (int i = 0; i < 120; ++i) {
        world->step(kDt);
        if (car->getJumpHeight() > 0.0f) airborne += kDt;
        peak = std::max(peak, car->getJumpHeight());
    }
    // 2 x 8 / 17 = 0.94 s in the air, 8^2 / (2 x 17) = 1.88 m high.
    EXPECT_NEAR(airborne, 2.0f * 8.0f / 17.0f, 2.0f * kDt);
    EXPECT_NEAR(peak, 64.0f / 34.0f, 0.1f);
    EXPECT_EQ(car->getJumpHeight(), 0.0f);
    EXPECT_EQ(car->getJumpVelocity(), 0.0f) << "landing stops the fall";
    EXPECT_NE(landing->getCurrentSound(), nullptr) << "the landing sounds";
}

TEST_F(VehicleBase, TheSunFadesOutInAShadowAndBackInFourTenthsOfASecond) {
    cStraightCar* car = addStraight();
    float value = -1.0f;
    car->setInShadow(true);
    // 2.5 per second each way (frames of 0.1 s).
    const float fade[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
    for (float expected : fade) {
        world->step(0.1f);
        EXPECT_NEAR(car->getSunIntensity(), expected, 1e-5f);
        ASSERT_TRUE(car->getOwnMaterial().getUniform("sunIntensity", &value, nullptr, nullptr, nullptr));
        EXPECT_NEAR(value, expected, 1e-5f);
    }
    car->setInShadow(false);
    steps(2, 0.1f);
    EXPECT_NEAR(car->getSunIntensity(), 0.5f, 1e-5f);
    steps(3, 0.1f);
    EXPECT_FLOAT_EQ(car->getSunIntensity(), 1.0f);
}

TEST_F(VehicleBase, ShrinkingLowersTheTopSpeedOnceAndFlattensToAFifth) {
    cStraightCar* car = addStraight();
    car->setTopSpeed(20.0f);
    car->shrinkY();
    car->shrinkY();
    EXPECT_FLOAT_EQ(car->getTopSpeed(), 14.0f);
    world->step(0.1f);
    EXPECT_NEAR(car->getShrinkScale(), 0.85f, 1e-5f);
    for (int i = 0; i < 10; ++i) world->step(0.1f);
    EXPECT_FLOAT_EQ(car->getShrinkScale(), 0.2f);
}

TEST_F(VehicleBase, TheFloatingOriginMovesRoadDistanceSplineAndAWrecksBody) {
    cStraightCar* car = addStraight();
    car->setSplinePos(4800.0f);
    car->setRoadDistance(4800.0f);
    car->offset(-5000.0f);
    EXPECT_FLOAT_EQ(car->getSplinePos(), -200.0f);
    EXPECT_FLOAT_EQ(car->getRoadDistance(), -200.0f);

    car->setSpeed(10.0f);
    car->setPhysicsMode(true);
    steps(10);
    const vec3 before = car->getPosition();
    const btVector3 spin = car->getBone()->getBody()->getAngularVelocity();
    car->setPosition(vec3(before.x, before.y, before.z + 5000.0f));
    const btVector3 o = car->getBone()->getBody()->getWorldTransform().getOrigin();
    EXPECT_NEAR(o.z(), before.z + 5000.0f, 1e-2f) << "the wreck's body must move with the car";
    EXPECT_NEAR(o.x(), before.x, 1e-4f);
    EXPECT_EQ(car->getBone()->getBody()->getAngularVelocity(), spin) << "the wreck keeps its tumble";
    world->step(kDt);
    EXPECT_NEAR(car->getRoadDistance(), -(before.z + 5000.0f), 1.0f);
}

TEST_F(VehicleBase, APositionTextOfNanOrInfinityIsRefused) {
    cStraightCar* car = addStraight();
    cProperty* position = car->getProperty("Position");
    ASSERT_NE(position, nullptr);
    const char* texts[] = {"nan 0 0", "0 inf 0", "0 0 -inf"};
    for (const char* text : texts) {
        position->fromString(car, "1 0 -7");
        position->fromString(car, text);
        EXPECT_EQ(car->getPosition().x, 1.0f) << text;
        EXPECT_EQ(car->getPosition().z, -7.0f) << text;
    }
    world->step(kDt);
    const btVector3 o = car->getBone()->getBody()->getWorldTransform().getOrigin();
    EXPECT_TRUE(std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()));
}

TEST_F(VehicleBase, AModelReplacedAfterCreationIsReadAgain) {
    cActorVehicleAI* car = addTraffic(1, 40.0f, 8.0f);
    ASSERT_NE(car->getSoftShadowMesh(), -1);
    car->setRenderModelFilename(kPlain);  // a level link or a property text may do this
    world->step(kDt);
    EXPECT_EQ(car->getSoftShadowMesh(), -1);
    EXPECT_EQ(car->getSubMeshes().size(), 1u);
    EXPECT_NEAR(car->getLength(), 3.0f, 1e-4f);
    EXPECT_EQ(car->getRenderNode()->getMaterial().getHandle(), car->getOwnMaterial().getHandle());
    car->setForcedStop(true);
    car->setPhysicsMode(true);
    car->Die(true);
    steps(3);  // lamps and wreck on a model without either
    EXPECT_TRUE(car->isDead());
}
