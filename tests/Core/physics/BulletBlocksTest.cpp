// Bullet's small blocks kept for reuse once a physics world was made: a freed
// block comes back for the next request of its size, large blocks and blocks
// past the limit go back to the heap, and a world with a body that sleeps and
// wakes over and over frees and reuses its broadphase nodes.
#include "Core/physics/BulletBlocks.h"
#include "Core/physics/PhysicsWorld.h"

#include <LinearMath/btAlignedAllocator.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <vector>

using namespace Orvo;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycling = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycling = false;
#else
constexpr bool kRecycling = true;
#endif
#else
constexpr bool kRecycling = true;
#endif

class BulletBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        world.init(vec3(0, -10, 0), 10, false, false);
        if (!kRecycling) GTEST_SKIP() << "AddressSanitizer build: Bullet's blocks go to the heap";
        ASSERT_TRUE(cBulletBlocks::isInstalled());
    }
    PhysicsWorld world;
};

TEST_F(BulletBlocks, AFreedBlockServesTheNextRequestOfItsSize) {
    // Whatever earlier worlds left of this size is taken first.
    std::vector<void*> drained;
    for (size_t i = 0; i < cBulletBlocks::kKept + 1; ++i) drained.push_back(btAlignedAlloc(56, 16));
    const size_t before = cBulletBlocks::getKeptCount();
    void* a = btAlignedAlloc(56, 16);
    ASSERT_NE(a, nullptr);
    btAlignedFree(a);
    EXPECT_EQ(cBulletBlocks::getKeptCount(), before + 1);
    void* b = btAlignedAlloc(56, 16);
    EXPECT_EQ(b, a);
    EXPECT_EQ(cBulletBlocks::getKeptCount(), before);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    btAlignedFree(b);
    for (void* block : drained) btAlignedFree(block);

    // A block larger than the recycler's limit is not kept.
    const size_t kept = cBulletBlocks::getKeptCount();
    btAlignedFree(btAlignedAlloc(4 * cBulletBlocks::kLargest, 16));
    EXPECT_EQ(cBulletBlocks::getKeptCount(), kept);
}

TEST_F(BulletBlocks, AtMostTheLimitOfOneSizeIsKept) {
    std::vector<void*> blocks;
    for (size_t i = 0; i < 2 * cBulletBlocks::kKept; ++i) blocks.push_back(btAlignedAlloc(200, 16));
    const size_t before = cBulletBlocks::getKeptCount();
    for (void* block : blocks) btAlignedFree(block);
    const size_t added = cBulletBlocks::getKeptCount() - before;
    EXPECT_GE(added, cBulletBlocks::kKept);
    EXPECT_LT(added, blocks.size());  // blocks of one size land in one or two buckets of kKept each
}

// A box wakes and falls asleep again and again on a static floor: each time
// its broadphase node moves between the tree's two sets. The nodes come back
// from the recycler: what is kept does not shrink to nothing or keep growing.
TEST_F(BulletBlocks, ABodyThatSleepsAndWakesReusesItsNodes) {
    btDynamicsWorld* dynamics = world.getDynamicsWorld();
    btBoxShape floorShape(btVector3(50, 1, 50));
    btRigidBody floor(0.0f, nullptr, &floorShape);
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
    dynamics->addRigidBody(&floor);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    boxShape.calculateLocalInertia(1.0f, inertia);
    btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0)));
    btRigidBody box(1.0f, &motion, &boxShape, inertia);
    dynamics->addRigidBody(&box);
    std::vector<size_t> kept;
    for (int round = 0; round < 6; ++round) {
        box.activate(true);
        for (int i = 0; i < 180; ++i) dynamics->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
        EXPECT_FALSE(box.isActive()) << round;
        kept.push_back(cBulletBlocks::getKeptCount());
    }
    EXPECT_GT(kept[5], 0u);
    EXPECT_EQ(kept[5], kept[2]);
    dynamics->removeRigidBody(&box);
    dynamics->removeRigidBody(&floor);
}

}  // namespace
