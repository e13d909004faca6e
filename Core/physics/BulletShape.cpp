/*
 * Turns plain numbers, vertex arrays and height samples into Bullet collision shapes. The box,
 * sphere, cylinder, capsule, cone and plane are built wholly in init, replacing what an earlier
 * init built; the hull, mesh and height field take only their placement there and get a shape from
 * setData. A compound's init makes an empty container, which AddShapeToCompound then fills with
 * children that already have shapes. Where a wrapper also owns the data behind its shape, the
 * shape is deleted first.
 */
#include "Core/physics/BulletShape.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <LinearMath/btAlignedAllocator.h>

#include <cstring>
#include <new>

namespace Orvo {

namespace {

// Null params read as zeros. The length is not known here, so the caller must supply as many
// floats as the type reads, up to four for the plane.
float param(void* params, int i) { return params ? static_cast<const float*>(params)[i] : 0.0f; }

// Every index must name one of the vertices given.
bool indicesInRange(const int* indices, int indexCount, int vertexCount) {
    // A null array passes only with a count of zero, which lets a hull be given without indices.
    if (indexCount > 0 && !indices) return false;
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] < 0 || indices[i] >= vertexCount) return false;
    }
    return true;
}

// The copy comes from Bullet's 16-byte aligned allocator because btVector3 may be loaded with SIMD
// instructions, so it must be released with btAlignedFreeInternal and not delete[].
btVector3* copyVertices(const btVector3* vertices, int count) {
    void* mem = btAlignedAllocInternal(sizeof(btVector3) * static_cast<size_t>(count), 16);
    btVector3* copy = static_cast<btVector3*>(mem);
    for (int i = 0; i < count; ++i) new (&copy[i]) btVector3(vertices[i]);
    return copy;
}

int* copyIndices(const int* indices, int count) {
    if (count <= 0) return nullptr;
    int* copy = new int[static_cast<size_t>(count)];
    std::memcpy(copy, indices, sizeof(int) * static_cast<size_t>(count));
    return copy;
}

}  // namespace

// Non-throwing: out of memory makes the new-expression yield null.
void* BulletShape::operator new(size_t size) noexcept { return btAlignedAllocInternal(size, 16); }
void BulletShape::operator delete(void* p) noexcept { btAlignedFreeInternal(p); }
void* BulletShape::operator new[](size_t size) noexcept { return btAlignedAllocInternal(size, 16); }
void BulletShape::operator delete[](void* p) noexcept { btAlignedFreeInternal(p); }

// Derived classes with backing data delete the shape themselves and null the pointer, which makes
// the delete here a no-op for them.
BulletShape::~BulletShape() {
    delete mCollisionShape;
    mCollisionShape = nullptr;
}

void BulletShapeBox::init(btTransform& transform, void* params, float mass) {
    mLocalTransform = transform;
    mMass = mass;
    for (int i = 0; i < 3; ++i) mSize[i] = param(params, i);
    delete mCollisionShape;
    // Bullet's box takes half extents: a size of 2, 4, 6 gives 1, 2, 3.
    mCollisionShape = new btBoxShape(btVector3(mSize[0] * 0.5f, mSize[1] * 0.5f, mSize[2] * 0.5f));
}

void BulletShapeSphere::init(btTransform& transform, void* params, float mass) {
    mLocalTransform = transform;
    mMass = mass;
    mRadius = param(params, 0);
    delete mCollisionShape;
    mCollisionShape = new btSphereShape(mRadius);
}

void BulletShapeCylinder::init(btTransform& transform, void* params, float mass) {
    mLocalTransform = transform;
    mMass = mass;
    mRadius = param(params, 0);
    mHeight = param(params, 1);
    delete mCollisionShape;
    // Half extents again, with Y as the axis: radius 1 and height 4 give (1, 2, 1).
    mCollisionShape = new btCylinderShape(btVector3(mRadius, mHeight * 0.5f, mRadius));
}

void BulletShapeCapsule::init(btTransform& transform, void* params, float mass) {
    mLocalTransform = transform;
    mMass = mass;
    mRadius = param(params, 0);
    mHeight = param(params, 1);
    delete mCollisionShape;
    // Bullet measures a capsule's height between the centres of its end spheres, so radius 0.5 and
    // height 2 make a capsule 3 long overall.
    mCollisionShape = new btCapsuleShape(mRadius, mHeight);
}

void BulletShapeCone::init(btTransform& transform, void* params, float mass) {
    mLocalTransform = transform;
    mMass = mass;
    mRadius = param(params, 0);
    mHeight = param(params, 1);
    delete mCollisionShape;
    mCollisionShape = new btCapsuleShape(mRadius, mHeight);
}

void BulletShapePlane::init(btTransform& transform, void* params, float mass) {
    mLocalTransform = transform;
    mMass = mass;
    for (int i = 0; i < 3; ++i) mNormal[i] = param(params, i);
    mConstant = param(params, 3);
    delete mCollisionShape;
    // The plane holds the points whose dot product with the normal equals the constant: normal (0,
    // 1, 0) with constant 5 lies at y = 5.
    mCollisionShape = new btStaticPlaneShape(btVector3(mNormal[0], mNormal[1], mNormal[2]), mConstant);
}

// --- convex hull ---

BulletShapeConvex::~BulletShapeConvex() {
    delete mCollisionShape;  // the hull before the data it was built from
    mCollisionShape = nullptr;
    btAlignedFreeInternal(mVertices);
    delete[] mIndices;
}

void BulletShapeConvex::init(btTransform& transform, void*, float) {
    mLocalTransform = transform;  // static: the mass given is not kept
}

bool BulletShapeConvex::setData(const btVector3* vertices, int vertexCount, const int* indices, int indexCount) {
    if (!vertices || vertexCount <= 0 || indexCount < 0) return false;
    if (!indicesInRange(indices, indexCount, vertexCount)) return false;
    // Both checks come before anything is released, so a refused call leaves the earlier hull and
    // arrays in place. The arrays passed in must not be the ones this object hands out, since
    // those are freed before the copy is made.
    delete mCollisionShape;
    mCollisionShape = nullptr;
    btAlignedFreeInternal(mVertices);
    delete[] mIndices;
    mVertices = copyVertices(vertices, vertexCount);
    mIndices = copyIndices(indices, indexCount);
    mVertexCount = vertexCount;
    mIndexCount = indexCount;
    mCollisionShape =
        new btConvexHullShape(reinterpret_cast<const btScalar*>(mVertices), mVertexCount, sizeof(btVector3));
    return true;
}

// The array stays owned by the shape and is valid until the next successful setData or
// destruction; it is null with a count of 0 when no indices were given.
int* BulletShapeConvex::getIndices(int& count) {
    count = mIndexCount;
    return mIndices;
}

btVector3* BulletShapeConvex::getVertexData(int& count) {
    count = mVertexCount;
    return mVertices;
}

// --- static triangle mesh ---

BulletShapeStaticConcave::~BulletShapeStaticConcave() {
    // The mesh shape refers to the vertex array and the info map: it goes first.
    delete mCollisionShape;
    mCollisionShape = nullptr;
    delete mTriangleInfoMap;
    delete mMeshInterface;
    btAlignedFreeInternal(mVertices);
    delete[] mIndices;
}

void BulletShapeStaticConcave::init(btTransform& transform, void*, float) { mLocalTransform = transform; }

bool BulletShapeStaticConcave::setData(const btVector3* vertices, int vertexCount, const int* indices, int indexCount) {
    if (!vertices || vertexCount <= 0 || !indices || indexCount < 3) return false;
    if (!indicesInRange(indices, indexCount, vertexCount)) return false;
    delete mCollisionShape;
    mCollisionShape = nullptr;
    delete mTriangleInfoMap;
    delete mMeshInterface;
    btAlignedFreeInternal(mVertices);
    delete[] mIndices;

    mVertices = copyVertices(vertices, vertexCount);
    mIndices = copyIndices(indices, indexCount);
    mVertexCount = vertexCount;
    mIndexCount = indexCount;
    // The interface points into the two copies instead of duplicating them, so they must live as
    // long as the mesh. Indices past the last whole triangle are kept but unused: 7 indices make 2
    // triangles.
    mMeshInterface = new btTriangleIndexVertexArray(indexCount / 3, mIndices, 3 * sizeof(int), vertexCount,
                                                    reinterpret_cast<btScalar*>(mVertices), sizeof(btVector3));
    btBvhTriangleMeshShape* mesh = new btBvhTriangleMeshShape(mMeshInterface, true, true);
    mTriangleInfoMap = new btTriangleInfoMap();
    // Needs the finished mesh: it looks up the neighbours of each triangle, records their shared
    // edges in the map and attaches the map to the mesh.
    btGenerateInternalEdgeInfo(mesh, mTriangleInfoMap);
    mCollisionShape = mesh;
    return true;
}

int* BulletShapeStaticConcave::getIndices(int& count) {
    count = mIndexCount;
    return mIndices;
}

btVector3* BulletShapeStaticConcave::getVertexData(int& count) {
    count = mVertexCount;
    return mVertices;
}

// --- height field ---

void BulletShapeHeightField::init(btTransform& transform, void*, float) { mLocalTransform = transform; }

bool BulletShapeHeightField::setData(float* heights, int width, int length, float minHeight, float maxHeight,
                                     float scale) {
    // A zero scale is refused because its reciprocal is taken below.
    if (!heights || width < 2 || length < 2 || scale == 0.0f) return false;
    mWidth = width;
    mLength = length;
    delete mCollisionShape;
    btHeightfieldTerrainShape* field =
        new btHeightfieldTerrainShape(width, length, heights, 1.0f / scale, minHeight, maxHeight, 1, PHY_FLOAT, false);
    // Only the horizontal spacing is scaled: 3 samples at scale 2 span 4 units. Bullet centres the
    // field on its bounds, so with heights from 0 to 10 a sample of 0 lies at local y = -5.
    field->setLocalScaling(btVector3(scale, 1.0f, scale));
    mCollisionShape = field;
    return true;
}

// --- compound ---

BulletShapeCompound::~BulletShapeCompound() {
    // The compound refers to its children's shapes: it goes before them.
    delete mCollisionShape;
    mCollisionShape = nullptr;
    for (BulletShape* child : mChildren) delete child;
    mChildren.clear();
}

void BulletShapeCompound::init(btTransform& transform, void*, float mass) {
    mLocalTransform = transform;
    // A repeated init changes only the placement; resetting the mass would lose what the children
    // have added to it.
    if (!mCollisionShape) {
        mMass = mass;
        mCollisionShape = new btCompoundShape(true);
    }
}

bool BulletShapeCompound::AddShapeToCompound(BulletShape* child) {
    if (!child || !mCollisionShape || !child->getCollisionShape() || child == this) return false;
    // The total grows from the mass given to init: 10 with children of 2 and 3 ends at 15.
    mMass += child->getMass();
    static_cast<btCompoundShape*>(mCollisionShape)
        ->addChildShape(child->getLocalTransform(), child->getCollisionShape());
    mChildren.push_back(child);
    return true;
}

}  // namespace Orvo
