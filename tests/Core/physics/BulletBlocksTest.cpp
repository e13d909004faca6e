// Bullet's blocks kept for reuse once a physics world was made: a freed block
// comes back for the next request of its size class, blocks past the largest
// class and past a class's limit go back to the heap, a world puts room by in
// every small class, a world with a body that sleeps and wakes over and over
// frees and reuses its broadphase nodes, and a step with more bodies together
// than any before takes its island arrays' new blocks from that room. In an
// AddressSanitizer build every block goes to the heap.
#include "Core/physics/BulletBlocks.h"
#include "Core/physics/PhysicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <LinearMath/btAlignedAllocator.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Takes every block kept for requests of `size` (to be released afterwards),
// so that the next request of that class goes to the heap.
std::vector<void*> drain(size_t size) {
    std::vector<void*> taken;
    while (cBulletBlocks::getKeptCount(size) > 0) taken.push_back(cBulletBlocks::allocate(size));
    return taken;
}

// drain() for every class a world gives room to.
std::vector<void*> drainRoom() {
    std::vector<void*> taken;
    for (size_t size = 1; size <= cBulletBlocks::kRoomLargest; ++size) {
        std::vector<void*> some = drain(size);
        taken.insert(taken.end(), some.begin(), some.end());
    }
    return taken;
}

void releaseAll(std::vector<void*>& blocks) {
    for (void* block : blocks) cBulletBlocks::release(block);
    blocks.clear();
}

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
    // The world's room of this size is taken first.
    std::vector<void*> drained;
    for (size_t i = 0; i < cBulletBlocks::kKept + 1; ++i) drained.push_back(btAlignedAlloc(200, 16));
    std::vector<void*> blocks;
    for (size_t i = 0; i < 2 * cBulletBlocks::kKept; ++i) blocks.push_back(btAlignedAlloc(200, 16));
    const size_t before = cBulletBlocks::getKeptCount();
    for (void* block : blocks) btAlignedFree(block);
    const size_t added = cBulletBlocks::getKeptCount() - before;
    EXPECT_GE(added, cBulletBlocks::kKept);
    EXPECT_LT(added, blocks.size());  // blocks of one size land in one or two buckets of kKept each
    for (void* block : drained) btAlignedFree(block);
}

// Each row: a request size and the largest request of its class. A block
// made for the request is as large as its class, is aligned as malloc
// aligns, and, freed, serves the next request of any size in its class
// without the heap; it does not serve the class above.
TEST_F(BulletBlocks, EachSizeClassReusesItsBlocks) {
    struct sCase {
        size_t size, classLargest;
    };
    const sCase cases[] = {{1, 16},      {17, 32},     {100, 112},   {256, 256},   {257, 384},
                           {279, 384},   {385, 512},   {535, 768},   {1000, 1024}, {1047, 1536},
                           {2071, 3072}, {4119, 6144}, {6145, 8192}, {8192, 8192}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<void*> drained = drain(c.size);
        std::vector<void*> above = drain(c.classLargest + 1);
        const size_t heap = cBulletBlocks::getHeapCount();
        void* a = cBulletBlocks::allocate(c.size);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(cBulletBlocks::getHeapCount(), heap + 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
        EXPECT_GE(malloc_usable_size(a), c.classLargest);
        std::memset(a, 0x5a, c.classLargest);
        cBulletBlocks::release(a);
        EXPECT_EQ(cBulletBlocks::getKeptCount(c.size), 1u);
        EXPECT_EQ(cBulletBlocks::getKeptCount(c.classLargest), 1u);
        if (c.classLargest < cBulletBlocks::kLargest) {
            EXPECT_EQ(cBulletBlocks::getKeptCount(c.classLargest + 1), 0u);
        }
        void* b = cBulletBlocks::allocate(c.classLargest);
        EXPECT_EQ(b, a);
        EXPECT_EQ(cBulletBlocks::getHeapCount(), heap + 1);
        EXPECT_EQ(cBulletBlocks::getKeptCount(c.size), 0u);
        cBulletBlocks::release(b);
        releaseAll(drained);
        releaseAll(above);
    }
}

// A request one byte past the largest class gets a block of its own from the
// heap, never a kept block of the largest class; a large block freed goes
// back to the heap.
TEST_F(BulletBlocks, RequestsBeyondTheLargestClassGoToTheHeap) {
    void* largest = cBulletBlocks::allocate(cBulletBlocks::kLargest);
    cBulletBlocks::release(largest);
    ASSERT_GE(cBulletBlocks::getKeptCount(cBulletBlocks::kLargest), 1u);
    EXPECT_EQ(cBulletBlocks::getKeptCount(cBulletBlocks::kLargest + 1), 0u);
    void* past = cBulletBlocks::allocate(cBulletBlocks::kLargest + 1);
    ASSERT_NE(past, nullptr);
    EXPECT_NE(past, largest);
    EXPECT_GE(malloc_usable_size(past), cBulletBlocks::kLargest + 1);
    std::memset(past, 0x5a, cBulletBlocks::kLargest + 1);
    cBulletBlocks::release(past);

    const size_t kept = cBulletBlocks::getKeptCount();
    const size_t bytes = cBulletBlocks::getKeptBytes();
    void* block = cBulletBlocks::allocate(4 * cBulletBlocks::kLargest);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    std::memset(block, 0x5a, 4 * cBulletBlocks::kLargest);
    cBulletBlocks::release(block);
    EXPECT_EQ(cBulletBlocks::getKeptCount(), kept);
    EXPECT_EQ(cBulletBlocks::getKeptBytes(), bytes);
}

TEST_F(BulletBlocks, EachClassKeepsAtMostItsLimit) {
    struct sCase {
        size_t size, limit;
    };
    const sCase cases[] = {{200, cBulletBlocks::kKept},
                           {1000, cBulletBlocks::kKeptMedium},
                           {cBulletBlocks::kLargest, cBulletBlocks::kKeptLarge}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<void*> drained = drain(c.size);
        std::vector<void*> blocks;
        for (size_t i = 0; i < 2 * c.limit; ++i) blocks.push_back(cBulletBlocks::allocate(c.size));
        const size_t bytes = cBulletBlocks::getKeptBytes();
        releaseAll(blocks);
        EXPECT_EQ(cBulletBlocks::getKeptCount(c.size), c.limit);
        EXPECT_GE(cBulletBlocks::getKeptBytes() - bytes, c.limit * c.size);
        releaseAll(drained);
        EXPECT_EQ(cBulletBlocks::getKeptCount(c.size), c.limit);
    }
}

// A new world tops every class up to kRoomLargest up to kRoom blocks (the
// broadphase nodes' class further), and no class above it; topping up full
// classes takes nothing more.
TEST_F(BulletBlocks, AWorldPutsItsRoomBy) {
    std::vector<void*> drained = drainRoom();
    {
        PhysicsWorld another;
        another.init(vec3(0, -10, 0), 10, false, false);
        // Every class holds its room; the broadphase tree node's one class
        // (sixteen request sizes at most) holds the nodes of about 128 bodies.
        size_t nodeSizes = 0;
        for (size_t size = 1; size <= cBulletBlocks::kRoomLargest; ++size) {
            const size_t kept = cBulletBlocks::getKeptCount(size);
            if (kept > 200u) {
                ++nodeSizes;
                continue;
            }
            // A block the world's set-up took and gave back after its top-up stays kept too.
            ASSERT_GE(kept, cBulletBlocks::kRoom) << size;
        }
        EXPECT_GE(nodeSizes, 1u);
        EXPECT_LE(nodeSizes, 16u);
        EXPECT_EQ(cBulletBlocks::reserveRoom(), 0u);
    }
    std::vector<void*> room = drainRoom();
    std::vector<void*> above = drain(cBulletBlocks::kRoomLargest + 1);
    const size_t bytes = cBulletBlocks::getKeptBytes();
    EXPECT_EQ(cBulletBlocks::reserveRoom(), cBulletBlocks::getRoomBytes());
    EXPECT_GE(cBulletBlocks::getKeptBytes() - bytes, cBulletBlocks::getRoomBytes());
    EXPECT_EQ(cBulletBlocks::getKeptCount(cBulletBlocks::kRoomLargest + 1), 0u);
    EXPECT_LE(cBulletBlocks::getRoomBytes(), 40u * 1024u);  // a world's room stays small
    releaseAll(above);
    releaseAll(room);
    releaseAll(drained);
}

// A larger room tops each of those classes up to its count, as far as the class keeps; topping up
// again takes nothing, and the world's own room is then already there.
TEST_F(BulletBlocks, ALargerRoomTopsEachClassUpToItsCountOrWhatTheClassKeeps) {
    std::vector<void*> drained = drainRoom();
    std::vector<void*> above = drain(cBulletBlocks::kRoomLargest + 1);
    struct sCase {
        size_t size;
        size_t kept;
    };
    const size_t count = 2 * cBulletBlocks::kKeptMedium;
    const sCase cases[] = {{16, count}, {256, count}, {384, cBulletBlocks::kKeptMedium},
                           {cBulletBlocks::kRoomLargest, cBulletBlocks::kKeptMedium}};
    EXPECT_GT(cBulletBlocks::reserveRoom(count), 0u);
    for (const sCase& c : cases) EXPECT_EQ(cBulletBlocks::getKeptCount(c.size), c.kept) << c.size;
    EXPECT_EQ(cBulletBlocks::getKeptCount(cBulletBlocks::kRoomLargest + 1), 0u);
    EXPECT_EQ(cBulletBlocks::reserveRoom(count), 0u);
    EXPECT_EQ(cBulletBlocks::reserveRoom(), 0u);
    std::vector<void*> room = drainRoom();
    releaseAll(room);
    releaseAll(above);
    releaseAll(drained);
}

// A new world puts blocks of a broadphase tree node's size by for the nodes
// of about 128 bodies: the trees can grow by 100 bodies' nodes without the heap.
TEST_F(BulletBlocks, AWorldPutsItsBroadphaseNodesBy) {
    std::vector<void*> drained = drainRoom();
    PhysicsWorld fresh;
    fresh.init(vec3(0, -10, 0), 10, false, false);
    const size_t heap = cBulletBlocks::getHeapCount();
    std::vector<void*> nodes;
    nodes.reserve(200);
    for (int i = 0; i < 200; ++i) nodes.push_back(btAlignedAlloc(sizeof(btDbvtNode), 16));
    EXPECT_EQ(cBulletBlocks::getHeapCount(), heap);
    for (void* node : nodes) btAlignedFree(node);
    releaseAll(drained);
}

// Boxes resting apart on a floor: the step's island arrays hold every box and
// contact there is. After a few steps with two boxes, eighteen more join: the
// arrays reach a new high-water mark inside the step, and their new blocks
// come from the world's room, not from the heap.
TEST_F(BulletBlocks, AStepWithMoreBodiesThanAnyBeforeTakesNothingFromTheHeap) {
    std::vector<void*> drained = drainRoom();  // what earlier tests left: only the world's room counts
    PhysicsWorld fresh;
    fresh.init(vec3(0, -10, 0), 10, false, false);
    btDynamicsWorld* dynamics = fresh.getDynamicsWorld();
    btBoxShape floorShape(btVector3(100, 1, 100));
    btRigidBody floor(0.0f, nullptr, &floorShape);
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
    dynamics->addRigidBody(&floor);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    boxShape.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    const auto addBox = [&](int i) {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(-40.0f + 4.0f * static_cast<float>(i), 0.5f, 0));
        boxes.emplace_back(new btRigidBody(info));
        dynamics->addRigidBody(boxes.back().get());
    };
    const auto step = [&](int steps) {
        for (int i = 0; i < steps; ++i) dynamics->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
    };
    addBox(0);
    addBox(1);
    step(30);
    for (int i = 2; i < 20; ++i) addBox(i);
    const size_t heap = cBulletBlocks::getHeapCount();
    step(30);
    EXPECT_EQ(cBulletBlocks::getHeapCount(), heap);
    for (const std::unique_ptr<btRigidBody>& box : boxes) {
        EXPECT_TRUE(box->isActive());
        EXPECT_NEAR(box->getWorldTransform().getOrigin().y(), 0.5f, 0.05f);
        dynamics->removeRigidBody(box.get());
    }
    dynamics->removeRigidBody(&floor);
    releaseAll(drained);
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

// With AddressSanitizer the recycler is not installed: Bullet's blocks go to
// the heap and back, a world puts no room by, and nothing is kept.
TEST(BulletBlocksOff, InAnAddressSanitizerBuildEveryBlockGoesToTheHeap) {
    if (kRecycling) GTEST_SKIP() << "the recycler is on in this build";
    PhysicsWorld world;
    world.init(vec3(0, -10, 0), 10, false, false);
    EXPECT_FALSE(cBulletBlocks::isInstalled());
    for (size_t size : {size_t(56), size_t(1000), 4 * cBulletBlocks::kLargest}) {
        void* block = btAlignedAlloc(size, 16);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        std::memset(block, 0x5a, size);
        btAlignedFree(block);
    }
    EXPECT_EQ(cBulletBlocks::reserveRoom(), 0u);
    EXPECT_EQ(cBulletBlocks::getKeptCount(), 0u);
    EXPECT_EQ(cBulletBlocks::getKeptBytes(), 0u);
}

}  // namespace
