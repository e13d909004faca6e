// Scenery actors of the road: environment objects beside the road (buildings,
// trees, signs), ground objects (a stretch of road and ground with its length
// along the road) and rotating objects (a model turning about an axis of its
// own, such as a windmill). The run world lays them out from segment nodes,
// keeps the environment and ground objects in its level-object list, starts
// them hidden and shows each when its visibility rule holds; these classes
// give what that rule reads. Main thread only.
#pragma once

#include "Core/world/Actor.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <string>

namespace Orvo {
class BulletShape;
}

// A model beside the road, shown when near enough or big enough.
class cActorEnvObject : public Orvo::cActorMesh {
public:
    cActorEnvObject();
    ~cActorEnvObject() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // The mesh actor's creation; with a model, its local box and the box's diagonal as the size.
    void create(Orvo::cGameWorld* world) override;
    void destroy() override;

    // Shows (node flags 0) or hides (15) the model and its children.
    void setVisible(bool visible);
    bool isVisible() const { return mVisible; }
    // max - min of the local box.
    Orvo::vec3 getBoundingBoxSize() const { return mBoxMax - mBoxMin; }
    const Orvo::vec3& getBoundingBoxMin() const { return mBoxMin; }
    const Orvo::vec3& getBoundingBoxMax() const { return mBoxMax; }
    // The diagonal of the local box (0.5 until created with a model).
    float getSize() const { return mSize; }

    float getVisibilityImportance() const { return mVisibilityImportance; }
    void setVisibilityImportance(float importance) { mVisibilityImportance = importance; }
    // The world z at which the run world placed the object (moved with the floating origin).
    float getBaseZ() const { return mBaseZ; }
    void setBaseZ(float z) { mBaseZ = z; }

    static Orvo::cObject* newInstance();
    // "cActorEnvObject" with parent "cActorMesh"; property "VisibilityImportance".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

protected:
    // The local box of a loaded model into the fields; false without a model.
    bool readModelBox();

    float mBaseZ = 0.0f;
    float mSize = 0.5f;
    float mVisibilityImportance = 1.0f;
    bool mVisible = false;
    Orvo::vec3 mBoxMin;
    Orvo::vec3 mBoxMax;
};

// A stretch of road and ground: an environment object whose body collides with everything.
class cActorGroundObject : public cActorEnvObject {
public:
    cActorGroundObject() = default;
    ~cActorGroundObject() override = default;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // As the environment object; the body gets group 1 and every mask bit; length = the box's z extent.
    void create(Orvo::cGameWorld* world) override;

    void calcLength();
    float getLength() const { return mLength; }
    void setGroundBone(Orvo::BulletRigidBody* body);
    void setGroundPhyShape(Orvo::BulletShape* shape) { mGroundShape = shape; }

    const char* getGroundPhysicsFilename() const { return mGroundPhysicsFile.c_str(); }
    void setGroundPhysicsFilename(const char* name) { mGroundPhysicsFile.set(name); }
    int getObstacles() const { return mObstacles; }
    void setObstacles(int obstacles) { mObstacles = obstacles; }

    static Orvo::cObject* newInstance();
    // "cActorGroundObject" with parent "cActorEnvObject"; "GroundPhysicsFilename", "Obstacles".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    Orvo::BulletShape* mGroundShape = nullptr;  // not owned; nothing in the game sets it
    Orvo::cSharedName mGroundPhysicsFile;  // shared: a ground object streamed in makes no string
    float mLength = 10.0f;
    int32_t mObstacles = 1;
};

// A model that turns about an axis in its own frame; its body does not turn.
class alignas(16) cActorRotatingObject : public Orvo::cActorMesh {
public:
    cActorRotatingObject();
    ~cActorRotatingObject() override = default;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // Stores the position as the drawn origin (the model follows at the next
    // update) and moves the body with it, so that a shift of the world origin
    // takes the body along.
    void setPosition(const Orvo::vec3& position) override;
    // The mesh actor's behaviour; the drawn basis becomes the orientation's rotation.
    void setOrientation(const Orvo::quat& orientation) override;
    // Turns the model by speed x dt about the axis and draws it, unscaled, at the drawn origin.
    void update(float dt) override;
    void create(Orvo::cGameWorld* world) override;

    float getAngle() const { return mAngle; }
    float getSpeed() const { return mSpeed; }
    // A speed or axis component that is not finite (a "nan" or "inf" text) is refused with a log line.
    void setSpeed(float speed);
    float getAxisX() const { return mAxisX; }
    float getAxisY() const { return mAxisY; }
    float getAxisZ() const { return mAxisZ; }
    // Each restarts the angle at 0.
    void setAxisX(float v);
    void setAxisY(float v);
    void setAxisZ(float v);
    const btTransform& getBaseTransform() const { return mBase; }

    static Orvo::cObject* newInstance();
    // "cActorRotatingObject" with parent "cActorMesh"; "Speed", "AxisX", "AxisY", "AxisZ".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    btTransform mBase;  // drawn rotation and origin
    float mAngle = 0.0f;   // radians
    float mSpeed = 0.0f;   // radians per second
    float mAxisX = 1.0f;
    float mAxisY = 0.0f;
    float mAxisZ = 0.0f;
};
