// Collision shapes of the physics layer: each wrapper owns one Bullet collision
// shape together with the mass and the local placement the shape has inside a
// compound. A compound owns its children. Wrappers are 16-byte aligned.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <vector>

class btTriangleInfoMap;
class btHeightfieldTerrainShape;

namespace Orvo {

struct eBulletShapeType {
    enum Enum {
        Box = 0,
        Sphere = 1,
        Cylinder = 2,
        Capsule = 3,
        Cone = 4,  // built as a capsule
        Convex = 5,
        Compound = 6,
        StaticConcave = 8,
        Plane = 9,
        HeightField = 10,
    };
};

// Material codes of physics descriptions.
struct ePhysicsMaterial {
    enum Enum {
        None = 0,
        Wood = 1,
        Metal = 2,
        Rubber = 3,
        Stone = 4,
        CarMetal = 5,
    };
};

class BulletShape {
public:
    // 16-byte aligned through Bullet's allocator.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;
    static void* operator new[](size_t size) noexcept;
    static void operator delete[](void* p) noexcept;

    explicit BulletShape(int type) : mType(type) {}
    BulletShape(const BulletShape&) = delete;
    BulletShape& operator=(const BulletShape&) = delete;
    virtual ~BulletShape();

    // Stores the local transform and the mass and builds the Bullet shape
    // from `params` (floats; their meaning depends on the type).
    virtual void init(btTransform& transform, void* params, float mass) = 0;
    virtual float getMass() { return mMass; }

    int getType() const { return mType; }
    int getMaterial() const { return mMaterial; }
    void setMaterial(int material) { mMaterial = material; }
    const btTransform& getLocalTransform() const { return mLocalTransform; }
    // Null until the shape has been built (and for meshes given no usable data).
    btCollisionShape* getCollisionShape() const { return mCollisionShape; }

protected:
    float mMass = 0.0f;
    int mType;
    int mMaterial = 0;
    btTransform mLocalTransform;
    btCollisionShape* mCollisionShape = nullptr;  // owned
};

// params: size x, y, z (full edge lengths).
class BulletShapeBox : public BulletShape {
public:
    BulletShapeBox() : BulletShape(eBulletShapeType::Box) {}
    void init(btTransform& transform, void* params, float mass) override;
    float mSize[3] = {0, 0, 0};
};

// params: radius.
class BulletShapeSphere : public BulletShape {
public:
    BulletShapeSphere() : BulletShape(eBulletShapeType::Sphere) {}
    void init(btTransform& transform, void* params, float mass) override;
    float mRadius = 0;
};

// params: radius, height; the cylinder stands along Y.
class BulletShapeCylinder : public BulletShape {
public:
    BulletShapeCylinder() : BulletShape(eBulletShapeType::Cylinder) {}
    void init(btTransform& transform, void* params, float mass) override;
    float mRadius = 0, mHeight = 0;
};

// params: radius, height.
class BulletShapeCapsule : public BulletShape {
public:
    BulletShapeCapsule() : BulletShape(eBulletShapeType::Capsule) {}
    void init(btTransform& transform, void* params, float mass) override;
    float mRadius = 0, mHeight = 0;
};

// params: radius, height. Bullet's cone is never used: this builds a capsule.
class BulletShapeCone : public BulletShape {
public:
    BulletShapeCone() : BulletShape(eBulletShapeType::Cone) {}
    void init(btTransform& transform, void* params, float mass) override;
    float mRadius = 0, mHeight = 0;
};

// A convex hull over copied vertices; always static (mass 0).
class BulletShapeConvex : public BulletShape {
public:
    BulletShapeConvex() : BulletShape(eBulletShapeType::Convex) {}
    ~BulletShapeConvex() override;
    void init(btTransform& transform, void* params, float mass) override;
    // Copies both arrays and builds the hull over the vertices (the indices are
    // only kept). Returns false, building nothing, for no vertices or for
    // indices outside [0, vertexCount).
    virtual bool setData(const btVector3* vertices, int vertexCount, const int* indices, int indexCount);
    virtual int* getIndices(int& count);
    virtual btVector3* getVertexData(int& count);

private:
    btVector3* mVertices = nullptr;  // 16-byte aligned copy
    int* mIndices = nullptr;
    int mVertexCount = 0;
    int mIndexCount = 0;
};

// A static triangle mesh (BVH) with internal-edge information; always mass 0.
class BulletShapeStaticConcave : public BulletShape {
public:
    BulletShapeStaticConcave() : BulletShape(eBulletShapeType::StaticConcave) {}
    ~BulletShapeStaticConcave() override;
    void init(btTransform& transform, void* params, float mass) override;
    // Copies both arrays and builds the mesh of indexCount / 3 triangles.
    // Returns false, building nothing, for fewer than one triangle, no vertices
    // or indices outside [0, vertexCount).
    virtual bool setData(const btVector3* vertices, int vertexCount, const int* indices, int indexCount);
    virtual int* getIndices(int& count);
    virtual btVector3* getVertexData(int& count);
    // The internal-edge map that contact callbacks smooth contacts with.
    btTriangleInfoMap* getTriangleInfoMap() const { return mTriangleInfoMap; }

private:
    btTriangleIndexVertexArray* mMeshInterface = nullptr;
    btTriangleInfoMap* mTriangleInfoMap = nullptr;
    btVector3* mVertices = nullptr;
    int* mIndices = nullptr;
    int mVertexCount = 0;
    int mIndexCount = 0;
};

// params: normal x, y, z, plane constant.
class BulletShapePlane : public BulletShape {
public:
    BulletShapePlane() : BulletShape(eBulletShapeType::Plane) {}
    void init(btTransform& transform, void* params, float mass) override;
    float mNormal[3] = {0, 0, 0};
    float mConstant = 0;
};

// A height field over the caller's samples, which must outlive the shape.
class BulletShapeHeightField : public BulletShape {
public:
    BulletShapeHeightField() : BulletShape(eBulletShapeType::HeightField) {}
    void init(btTransform& transform, void* params, float mass) override;
    // Returns false, building nothing, for fewer than 2 x 2 samples or no data.
    virtual bool setData(float* heights, int width, int length, float minHeight, float maxHeight, float scale);
    int mWidth = 0, mLength = 0;
};

// A compound that owns its children.
class BulletShapeCompound : public BulletShape {
public:
    BulletShapeCompound() : BulletShape(eBulletShapeType::Compound) {}
    ~BulletShapeCompound() override;
    void init(btTransform& transform, void* params, float mass) override;
    // Takes ownership of the child, adds its mass and places its Bullet shape at
    // the child's local transform. A child without a Bullet shape, or a call
    // before init, is refused (the child is then still the caller's).
    virtual bool AddShapeToCompound(BulletShape* child);
    const std::vector<BulletShape*>& getChildren() const { return mChildren; }

private:
    std::vector<BulletShape*> mChildren;
};

}  // namespace Orvo
