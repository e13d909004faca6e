// The shape family: the Bullet shape each type builds, static meshes, the
// compound's ownership and mass, refused data.
#include "Core/physics/BulletShape.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

using namespace Orvo;

namespace {
btTransform identity() { return btTransform::getIdentity(); }
}  // namespace

// The shapes here live on the stack, and each init gets a transform, a pointer to type-specific
// floats and a mass. An ASSERT on the Bullet type goes before a cast where one is made, since
// static_cast checks nothing and ASSERT leaves the test on a mismatch.
TEST(Shapes, PrimitivesBuildTheirBulletShapes) {
    btTransform t = identity();
    t.setOrigin(btVector3(1, 2, 3));

    BulletShapeBox box;
    // Full edge lengths, not half extents: 2, 4, 6 must come back as halves 1, 2, 3. The tolerance
    // allows for Bullet taking the margin off and adding it again.
    float boxParams[3] = {2, 4, 6};
    box.init(t, boxParams, 3.0f);
    ASSERT_EQ(box.getCollisionShape()->getShapeType(), BOX_SHAPE_PROXYTYPE);
    btVector3 half = static_cast<btBoxShape*>(box.getCollisionShape())->getHalfExtentsWithMargin();
    EXPECT_NEAR(half.x(), 1.0f, 1e-5f);
    EXPECT_NEAR(half.z(), 3.0f, 1e-5f);
    EXPECT_EQ(box.getMass(), 3.0f);
    EXPECT_EQ(box.getType(), eBulletShapeType::Box);
    EXPECT_EQ(box.getLocalTransform().getOrigin(), btVector3(1, 2, 3));

    BulletShapeSphere sphere;
    float radius = 1.5f;
    sphere.init(t, &radius, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(sphere.getCollisionShape())->getRadius(), 1.5f);

    BulletShapeCylinder cylinder;
    // Radius, then full height, shared by the cylinder, capsule and cone. Height 4 gives a half
    // height of 2 along Y, which is axis 1.
    float rh[2] = {0.5f, 4.0f};
    cylinder.init(t, rh, 1.0f);
    ASSERT_EQ(cylinder.getCollisionShape()->getShapeType(), CYLINDER_SHAPE_PROXYTYPE);
    btCylinderShape* cyl = static_cast<btCylinderShape*>(cylinder.getCollisionShape());
    EXPECT_EQ(cyl->getUpAxis(), 1);
    EXPECT_NEAR(cyl->getHalfExtentsWithMargin().y(), 2.0f, 1e-5f);

    BulletShapeCapsule capsule;
    capsule.init(t, rh, 1.0f);
    ASSERT_EQ(capsule.getCollisionShape()->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
    // Bullet's half height leaves out the round caps, so this capsule measures 4 + 2 * 0.5 = 5
    // from end to end.
    EXPECT_FLOAT_EQ(static_cast<btCapsuleShape*>(capsule.getCollisionShape())->getHalfHeight(), 2.0f);

    // No cone is ever built: kind 4 is a capsule too.
    BulletShapeCone cone;
    cone.init(t, rh, 1.0f);
    EXPECT_EQ(cone.getType(), eBulletShapeType::Cone);
    EXPECT_EQ(cone.getCollisionShape()->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);

    BulletShapePlane plane;
    // Three floats of normal, then the plane constant: the surface is where y = 2 in the shape's
    // own space.
    float np[4] = {0, 1, 0, 2};
    plane.init(t, np, 0.0f);
    ASSERT_EQ(plane.getCollisionShape()->getShapeType(), STATIC_PLANE_PROXYTYPE);
    EXPECT_FLOAT_EQ(static_cast<btStaticPlaneShape*>(plane.getCollisionShape())->getPlaneConstant(), 2.0f);
}

TEST(Shapes, AreSixteenByteAligned) {
    for (int i = 0; i < 8; ++i) {
        // Allocated through new because heap alignment is the point; Bullet's SIMD vector types
        // need 16-byte addresses. Deleting through the base pointer relies on a virtual
        // destructor.
        std::unique_ptr<BulletShape> s(new BulletShapeSphere());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s.get()) % 16, 0u);
    }
}

namespace {
// A unit quad in the XZ plane as two triangles.
const btVector3 kQuad[4] = {btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 1), btVector3(0, 0, 1)};
const int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
}  // namespace

// Mesh shapes take no floats in init; their geometry arrives through setData, and the mass of 5
// must read back as 0.
TEST(Shapes, MeshesCopyTheirDataAndIgnoreTheMass) {
    btTransform t = identity();
    BulletShapeStaticConcave mesh;
    mesh.init(t, nullptr, 5.0f);
    ASSERT_TRUE(mesh.setData(kQuad, 4, kQuadIndices, 6));
    EXPECT_EQ(mesh.getMass(), 0.0f);
    ASSERT_EQ(mesh.getCollisionShape()->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
    ASSERT_NE(mesh.getTriangleInfoMap(), nullptr);
    int n = 0, v = 0;
    // A different address shows that the shape holds its own index array; n receives the index
    // count.
    EXPECT_NE(mesh.getIndices(n), kQuadIndices);
    EXPECT_EQ(n, 6);
    btVector3* vertices = mesh.getVertexData(v);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(vertices[2], btVector3(1, 0, 1));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(vertices) % 16, 0u);

    BulletShapeConvex hull;
    hull.init(t, nullptr, 5.0f);
    ASSERT_TRUE(hull.setData(kQuad, 4, kQuadIndices, 6));
    EXPECT_EQ(hull.getMass(), 0.0f);
    ASSERT_EQ(hull.getCollisionShape()->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    // Four points, not six: the hull is built from the vertices, without repeating those the
    // indices share.
    EXPECT_EQ(static_cast<btConvexHullShape*>(hull.getCollisionShape())->getNumPoints(), 4);
}

TEST(Shapes, MeshDataThatCannotMakeAShapeIsRefused) {
    // With four vertices the valid indices are 0 to 3, so 4 is the first one past the end.
    const int outside[3] = {0, 1, 4};
    const int negative[3] = {0, -1, 2};
    BulletShapeStaticConcave mesh;
    EXPECT_FALSE(mesh.setData(kQuad, 4, outside, 3));
    EXPECT_FALSE(mesh.setData(kQuad, 4, negative, 3));
    EXPECT_FALSE(mesh.setData(kQuad, 4, kQuadIndices, 2));  // not one triangle
    EXPECT_FALSE(mesh.setData(nullptr, 0, kQuadIndices, 6));
    // Refused data must leave no Bullet shape behind, so null still means "not built".
    EXPECT_EQ(mesh.getCollisionShape(), nullptr);

    BulletShapeConvex hull;
    EXPECT_FALSE(hull.setData(kQuad, 0, nullptr, 0));
    EXPECT_FALSE(hull.setData(kQuad, 4, outside, 3));
    EXPECT_EQ(hull.getCollisionShape(), nullptr);
    EXPECT_TRUE(hull.setData(kQuad, 4, nullptr, 0));  // a hull needs no indices

    BulletShapeHeightField field;
    EXPECT_FALSE(field.setData(nullptr, 4, 4, 0, 1, 1));
}

TEST(Shapes, HeightFieldOverTheCallersSamples) {
    // Declared before the field so that it is destroyed after it: Bullet's height field reads
    // samples through a pointer and does not copy them.
    float heights[9] = {0, 1, 0, 1, 2, 1, 0, 1, 0};
    BulletShapeHeightField field;
    btTransform t = identity();
    field.init(t, nullptr, 3.0f);
    ASSERT_TRUE(field.setData(heights, 3, 3, 0, 2, 2.0f));
    EXPECT_EQ(field.getMass(), 0.0f);
    ASSERT_EQ(field.getCollisionShape()->getShapeType(), TERRAIN_SHAPE_PROXYTYPE);
    // The last setData argument scales X and Z only, so heights keep their values; three samples a
    // side span two cells, 4 units.
    EXPECT_EQ(field.getCollisionShape()->getLocalScaling(), btVector3(2, 1, 2));
}

TEST(Shapes, CompoundOwnsItsChildrenAndSumsTheirMass) {
    BulletShapeCompound compound;
    btTransform t = identity();
    float radius = 1.0f;
    // On the stack, so a compound that wrongly took ownership would delete memory that never came
    // from new.
    BulletShapeSphere early;
    early.init(t, &radius, 1.0f);
    EXPECT_FALSE(compound.AddShapeToCompound(&early));  // before init: refused, still the caller's
    compound.init(t, nullptr, 0.0f);
    ASSERT_EQ(compound.getCollisionShape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);

    // Both children come from new and are not deleted here, because a successful add hands them to
    // the compound.
    BulletShapeSphere* a = new BulletShapeSphere();
    btTransform left = identity();
    left.setOrigin(btVector3(-2, 0, 0));
    a->init(left, &radius, 1.5f);
    BulletShapeSphere* b = new BulletShapeSphere();
    btTransform right = identity();
    right.setOrigin(btVector3(2, 0, 0));
    b->init(right, &radius, 2.5f);
    EXPECT_TRUE(compound.AddShapeToCompound(a));
    EXPECT_TRUE(compound.AddShapeToCompound(b));
    // The compound started at mass 0, so the total is the children's 1.5 + 2.5.
    EXPECT_FLOAT_EQ(compound.getMass(), 4.0f);
    btCompoundShape* bt = static_cast<btCompoundShape*>(compound.getCollisionShape());
    ASSERT_EQ(bt->getNumChildShapes(), 2);
    // Children keep the order they were added, and the transform given to b's init becomes its
    // placement inside the compound.
    EXPECT_EQ(bt->getChildTransform(1).getOrigin(), btVector3(2, 0, 0));
    EXPECT_NE(bt->getDynamicAabbTree(), nullptr);
    EXPECT_EQ(compound.getChildren().size(), 2u);

    // A child without a Bullet shape is refused and stays the caller's.
    BulletShapeConvex empty;
    // It never received setData, so it has no collision shape to add; the child count must stay at
    // 2.
    EXPECT_FALSE(compound.AddShapeToCompound(&empty));
    EXPECT_EQ(compound.getChildren().size(), 2u);
}
