// Scenery actors on the fixture's models: the environment object's box and
// visibility flags, the ground object's length and collision filter, and the
// rotating object's turn, its wrap at a full turn, its still axis, its
// unscaled drawing and a body that moves with the actor.
#include "RoadFixture.h"

#include "Core/physics/BulletRigidBody.h"
#include "game/gameplay/actors/Scenery.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"

#include <cmath>

using namespace Orvo;
using roadtest::RoadFixture;

namespace {

template <class T>
T* make(const char* model, const char* physics = nullptr) {
    T* actor = static_cast<T*>(T::newInstance());
    actor->setRenderModelFilename(model);
    if (physics) actor->setPhysicsFilename(physics);
    return actor;
}

// The drawn rotation of a node as a quaternion (sign made positive in w).
quat drawnRotation(cRenderNode* node, float* sx = nullptr) {
    float qx = 0, qy = 0, qz = 0, qw = 1;
    node->getTransform(nullptr, nullptr, nullptr, &qx, &qy, &qz, &qw, sx, nullptr, nullptr);
    if (qw < 0) return quat(-qx, -qy, -qz, -qw);
    return quat(qx, qy, qz, qw);
}

}  // namespace

TEST_F(RoadFixture, AnEnvironmentObjectMeasuresItsModelAndHidesWithItsChildren) {
    cActorEnvObject* never = make<cActorEnvObject>("models/scenery/billboard.h3d");
    shared_ptr<cActorEnvObject> holdNever(never);
    EXPECT_FLOAT_EQ(never->getSize(), 0.5f) << "an object never created";
    EXPECT_FLOAT_EQ(never->getVisibilityImportance(), 1.0f);

    cActorEnvObject* board = make<cActorEnvObject>("models/scenery/billboard.h3d");
    ASSERT_TRUE(world->addActor(board));
    EXPECT_NEAR(board->getSize(), orvocontent::kBillboardDiagonal, 1e-4f);
    const vec3 size = board->getBoundingBoxSize();
    EXPECT_NEAR(size.x, 4.0f, 1e-4f);
    EXPECT_NEAR(size.y, 7.0f, 1e-4f);
    EXPECT_NEAR(size.z, 4.0f, 1e-4f);
    const int node = board->getRenderNode()->getHandle();
    ASSERT_NE(node, 0);
    board->setVisible(false);
    EXPECT_FALSE(board->isVisible());
    EXPECT_EQ(h3dGetNodeFlags(node), 15);
    for (int i = 0; h3dGetNodeChild(node, i) != 0; ++i) EXPECT_EQ(h3dGetNodeFlags(h3dGetNodeChild(node, i)), 15);
    board->setVisible(true);
    EXPECT_EQ(h3dGetNodeFlags(node), 0);
    for (int i = 0; h3dGetNodeChild(node, i) != 0; ++i) EXPECT_EQ(h3dGetNodeFlags(h3dGetNodeChild(node, i)), 0);

    // The registered property sets the importance from text.
    cProperty* importance = board->getProperty("VisibilityImportance");
    ASSERT_NE(importance, nullptr);
    importance->fromString(board, "2.5");
    EXPECT_FLOAT_EQ(board->getVisibilityImportance(), 2.5f);
}

TEST_F(RoadFixture, AGroundObjectTakesItsLengthAndCollidesWithEverything) {
    cActorGroundObject* ground = make<cActorGroundObject>("models/road/ground_run.h3d", "models/road/road_straight.xml");
    EXPECT_FLOAT_EQ(ground->getLength(), 10.0f);
    EXPECT_EQ(ground->getObstacles(), 1);
    ASSERT_TRUE(world->addActor(ground));
    EXPECT_NEAR(ground->getLength(), 2.0f * orvocontent::kRunGroundHalfLength, 1e-3f);
    ASSERT_NE(ground->getBone(), nullptr);
    const btBroadphaseProxy* proxy = ground->getBone()->getBody()->getBroadphaseHandle();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->m_collisionFilterGroup, 1);
    EXPECT_EQ(static_cast<unsigned short>(proxy->m_collisionFilterMask), 0xffffu);
    ground->getProperty("Obstacles")->fromString(ground, "0");
    ground->getProperty("GroundPhysicsFilename")->fromString(ground, "models/road/ground.phy");
    EXPECT_EQ(ground->getObstacles(), 0);
    EXPECT_STREQ(ground->getGroundPhysicsFilename(), "models/road/ground.phy");
}

TEST_F(RoadFixture, ARotatingObjectTurnsAboutItsOwnAxisAndRestartsAtAFullTurn) {
    cActorRotatingObject* mill = make<cActorRotatingObject>("models/scenery/windmill.h3d");
    ASSERT_TRUE(world->addActor(mill));
    // A quarter turn about y as the placed orientation; the axis in the object's frame is its x.
    const quat placed(vec3(0, 1, 0), 1.5707964f);
    mill->setOrientation(placed);
    mill->setPosition(vec3(10, 0, -50));
    mill->setScale(2.0f);
    mill->setSpeed(1.0f);
    mill->setAxisX(1.0f);
    for (int i = 1; i <= 6; ++i) {
        mill->update(1.0f);
        EXPECT_FLOAT_EQ(mill->getAngle(), static_cast<float>(i));
    }
    float sx = 0;
    const quat drawn = drawnRotation(mill->getRenderNode(), &sx);
    quat expected = placed * quat(vec3(1, 0, 0), 6.0f);
    if (expected.w < 0) expected = quat(-expected.x, -expected.y, -expected.z, -expected.w);
    EXPECT_NEAR(drawn.x, expected.x, 1e-4f);
    EXPECT_NEAR(drawn.y, expected.y, 1e-4f);
    EXPECT_NEAR(drawn.z, expected.z, 1e-4f);
    EXPECT_NEAR(drawn.w, expected.w, 1e-4f);
    EXPECT_NEAR(sx, 1.0f, 1e-4f) << "drawn unscaled";
    float tx = 0, tz = 0;
    mill->getRenderNode()->getTransform(&tx, nullptr, &tz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    EXPECT_FLOAT_EQ(tx, 10.0f);
    EXPECT_FLOAT_EQ(tz, -50.0f);
    mill->update(1.0f);  // 7 > 2 pi: back to 0
    EXPECT_EQ(mill->getAngle(), 0.0f);
    mill->update(0.5f);
    mill->setAxisZ(0.0f);  // any axis component restarts the angle
    EXPECT_EQ(mill->getAngle(), 0.0f);

    // Without an axis it never turns, whatever its speed.
    cActorRotatingObject* still = make<cActorRotatingObject>("models/scenery/windmill.h3d");
    ASSERT_TRUE(world->addActor(still));
    still->setAxisX(0.0f);
    still->setSpeed(5.0f);
    for (int i = 0; i < 10; ++i) still->update(0.25f);
    const quat q = drawnRotation(still->getRenderNode());
    EXPECT_NEAR(q.w, 1.0f, 1e-5f);

    // Texts that read as NaN or infinity are refused: the model would be drawn nowhere for good.
    still->getProperty("Speed")->fromString(still, "nan");
    still->getProperty("AxisY")->fromString(still, "inf");
    EXPECT_FLOAT_EQ(still->getSpeed(), 5.0f);
    EXPECT_FLOAT_EQ(still->getAxisY(), 0.0f);
    still->update(0.25f);
    const float* absolute = nullptr;
    still->getRenderNode()->getTransformMatrices(nullptr, &absolute);
    ASSERT_NE(absolute, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(absolute[i])) << i;
}

// Its body does not turn, and follows the actor when it moves: a shift of the
// world origin must not leave it 5000 m behind.
TEST_F(RoadFixture, ARotatingObjectsBodyMovesWithItAndDoesNotTurn) {
    cActorRotatingObject* mill = make<cActorRotatingObject>("models/scenery/windmill.h3d", "models/road_work/bouy.xml");
    mill->setPosition(vec3(4, 0, -4900));
    ASSERT_TRUE(world->addActor(mill));
    ASSERT_NE(mill->getBone(), nullptr);
    mill->setAxisY(1.0f);
    mill->setSpeed(2.0f);
    mill->update(0.5f);
    const btTransform before = mill->getBone()->getMatrixNow();
    EXPECT_NEAR(before.getRotation().getW(), 1.0f, 1e-5f);
    mill->setPosition(mill->getPosition() + vec3(0, 0, cGameWorldVrenn::kOriginShift));
    const btTransform after = mill->getBone()->getMatrixNow();
    EXPECT_FLOAT_EQ(after.getOrigin().z(), 100.0f);
    EXPECT_FLOAT_EQ(after.getOrigin().x(), 4.0f);
    mill->update(0.5f);
    float tz = 0;
    mill->getRenderNode()->getTransform(nullptr, nullptr, &tz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    EXPECT_FLOAT_EQ(tz, 100.0f);
    EXPECT_NEAR(mill->getBone()->getMatrixNow().getRotation().getW(), 1.0f, 1e-5f);
}
