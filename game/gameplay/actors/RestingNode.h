// Whether a mesh actor's node shows its body already: the body asleep (or
// static: no mass, not kinematic), at the pose last copied to the same node at
// the same scale, with the actor not placed anew since. A resting obstacle,
// barrier or jump ramp then skips copying the same pose to its node every frame
// (and the scene graph's update of the node). The body's own transform is what
// is compared: every move of a sleeping or static body sets it (setMatrix,
// setMatrixNow, the origin shift), while the motion state, whose pose the node
// shows, changes alone only for a body that is awake and not static (the step
// never moves a static one); and it is read without the motion state's
// transform arithmetic.
#pragma once

#include "Core/physics/BulletRigidBody.h"
#include "Core/world/Actor.h"

#include <btBulletDynamicsCommon.h>

#include <cstring>

namespace Orvo {
class cRenderNodeModel;
}

class cRestingNode {
public:
    bool shows(const Orvo::BulletRigidBody* body, const Orvo::cRenderNodeModel* node, float scale) const {
        if (!mValid || !body || body != mBody || node != mNode || scale != mScale) return false;
        const btRigidBody* b = body->getBody();
        if (!b || !(b->getActivationState() == ISLAND_SLEEPING || isStatic(*b))) return false;
        // Bit for bit: the same bits are the same pose, and a pose the same in value
        // but not in bits (a zero's sign) only has the same pose copied once more.
        return std::memcmp(&b->getWorldTransform(), &mPose, sizeof mPose) == 0;
    }
    // The mesh actor's update has copied the body's pose to the node.
    void copied(const Orvo::BulletRigidBody* body, const Orvo::cRenderNodeModel* node, float scale) {
        mValid = body && body->getBody();
        mBody = body;
        mNode = node;
        mScale = scale;
        if (mValid) mPose = body->getBody()->getWorldTransform();
    }
    // The actor was placed, turned or scaled: its node is set from the actor, not the body.
    void forget() { mValid = false; }

private:
    static bool isStatic(const btRigidBody& body) { return body.isStaticObject() && !body.isKinematicObject(); }

    bool mValid = false;
    const Orvo::BulletRigidBody* mBody = nullptr;
    const Orvo::cRenderNodeModel* mNode = nullptr;
    float mScale = 1.0f;
    btTransform mPose;
};

// A mesh actor that rests most of its life (a road obstacle, a light barrier, a jump ramp):
// its update copies the body's pose to the node only when the node does not
// show it already, and placing, turning or scaling the actor sets the node anew.
class alignas(16) cActorRestingMesh : public Orvo::cActorMesh {
public:
    void update(float dt) override {
        if (mResting.shows(mBody, mRenderNode, mScale)) return;
        cActorMesh::update(dt);
        mResting.copied(mBody, mRenderNode, mScale);
    }
    void setPosition(const Orvo::vec3& position) override {
        cActorMesh::setPosition(position);
        mResting.forget();
    }
    void setOrientation(const Orvo::quat& orientation) override {
        cActorMesh::setOrientation(orientation);
        mResting.forget();
    }
    void setScale(float scale) override {
        cActorMesh::setScale(scale);
        mResting.forget();
    }

private:
    cRestingNode mResting;
};
