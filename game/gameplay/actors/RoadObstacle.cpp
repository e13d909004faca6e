/*
 * Runs an obstacle that rests as a kinematic body until it is switched to dynamic, and blinks its
 * flare sub-meshes on a timer. The switch is split in two: the request sets a flag, and the next
 * update replaces the body before the mesh update copies a pose to the node. Forces arriving
 * between the two are stored and handed to the new body. The flashing is independent of the body
 * and goes on while the mesh update is skipped for a resting obstacle. Sub-mesh ids are cached and
 * looked up again when the node, its handle or the flare name changes.
 */
#include "game/gameplay/actors/RoadObstacle.h"

#include "Core/ClassManager.h"
#include "Core/object/Property.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/vehicles/ActorVehicle.h"
#include "renderer/render_layer/RenderNode.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

typedef cProperty_typed<int, ePropertyType::Int, int> cIntProperty;
typedef cProperty_typed<bool, ePropertyType::Bool, bool> cBoolProperty;

// Flag values for setMeshFlags: 0 clears the four lowest bits and 15 sets them all.
const int kMeshShown = 0;
const int kMeshHidden = 15;

}  // namespace

cClassInfo* cActorRoadObstacle::mClassInfo = nullptr;

cActorRoadObstacle::cActorRoadObstacle() = default;
cActorRoadObstacle::~cActorRoadObstacle() = default;

void cActorRoadObstacle::create(cGameWorld* world) {
    cActorMesh::create(world);
    if (!mBody) return;
    // Static until a hit makes it dynamic (setPhysicsMode): a sleeping free body
    // would be woken by every car whose box passes near it, and pushed about by
    // the solver without any hit.
    mBody->setKinematic();
    mBody->sleep();
    // The mask 23 is 16 + 4 + 2 + 1, so it includes the obstacles' own group 16 but not group 8.
    mBody->setCollisionFiltering(16, 23);
}

void cActorRoadObstacle::update(float dt) {
    // Done before the mesh update, so that the pose copied in this frame is already the new
    // body's.
    if (mRebuildPending) recreateDynamicBone();
    cActorRestingMesh::update(dt);
    mFlashTimer += dt;
    // An interval of 0 (a "FlashPerSecond" of 0 or less) means no flashing.
    if (!mFlareName.empty() && mFlashInterval > 0.0f && mFlashTimer > mFlashInterval) {
        // Restarted from 0 without keeping the excess, so there is at most one toggle per update
        // and the period stretches to whole frames: an interval of 0.5 with steps of 0.2 toggles
        // at 0.6.
        mFlashTimer = 0.0f;
        mFlareOn = !mFlareOn;
        flareFlash(mFlareOn);
    }
}

void cActorRoadObstacle::flareFlash(bool on) {
    if (!mRenderNode || mRenderNode->getHandle() == 0) return;
    const int handle = mRenderNode->getHandle();
    // The handle is compared as well as the node, because ids found under another handle may not
    // belong to the model the node shows now.
    if (mFlareMeshesNode != mRenderNode || mFlareMeshesHandle != handle || mFlareMeshesName.str() != mFlareName.str()) {
        // Main thread only: the model's sub-meshes go through one kept list.
        static std::vector<int> meshes;
        mRenderNode->getSubMeshIDs(handle, true, meshes);
        // Both stores are emptied first; otherwise ids of the former model or name would stay
        // among the new ones.
        mFlareCount = 0;
        mMoreFlareMeshes.clear();
        for (int mesh : meshes) {
            const char* name = mRenderNode->getMeshName(mesh);
            // A case-sensitive match anywhere in the name, so one flare name can pick several
            // sub-meshes. An empty flare name would match every named one, which is why update
            // tests for it before flashing.
            if (!name || !std::strstr(name, mFlareName.c_str())) continue;
            if (mFlareCount < kInlineFlares) {
                // With six matches, four go here and two into the list below.
                mFlareMeshes[mFlareCount++] = mesh;
            } else {
                mMoreFlareMeshes.push_back(mesh);
            }
        }
        mFlareMeshesNode = mRenderNode;
        mFlareMeshesHandle = handle;
        mFlareMeshesName.set(mFlareName.c_str());
    }
    const int flags = on ? kMeshShown : kMeshHidden;
    for (int i = 0; i < mFlareCount; ++i) mRenderNode->setMeshFlags(mFlareMeshes[i], flags, true);
    for (int mesh : mMoreFlareMeshes) mRenderNode->setMeshFlags(mesh, flags, true);
}

void cActorRoadObstacle::setPhysicsMode(bool dynamic) {
    // mCanBePushed blocks the change in both directions, and asking for the current mode again
    // starts no second rebuild.
    if (!mCanBePushed || dynamic == mDynamic) return;
    mDynamic = dynamic;
    if (!mBody) return;
    if (dynamic) {
        // The body is left alone here and replaced in update, so a caller that is still using it
        // does not lose it under its hands.
        mRebuildPending = true;
    } else {
        mBody->setKinematic();
    }
}

void cActorRoadObstacle::recreateDynamicBone() {
    // Cleared first, so a rebuild that yields no body is not tried again every frame.
    mRebuildPending = false;
    btTransform kept;
    kept.setIdentity();
    // Read before the delete, since the new body must start where the old one stood. Without an
    // old body the identity is used.
    if (mBody) kept = mBody->getMatrixNow();
    delete mBody;
    // Nulled so that mBody does not point at the deleted body while the new one is being made.
    mBody = nullptr;
    cActorVehicle::sWreckBody wreck;
    wreck.restitution = 1.0f;
    mBody = cActorVehicle::makeWreckBody(mWorld, mPhysicsFile.str(), mScale, kept, this, wreck);
    if (!mBody) return;
    // A push given while the body was being rebuilt would otherwise be lost with the old body.
    if (!mPendingForce.isZero()) {
        mBody->wake();
        mBody->addForceAtPos(mPendingForce, mPendingForcePoint);
        // Emptied once applied, or a later rebuild would apply the same push again.
        mPendingForce.setZero();
    }
}

void cActorRoadObstacle::addForce(const btVector3& force, const btVector3& relativePosition) {
    if (mRebuildPending) {
        // Forces add up but the last point wins: pushes of 5 and 3 along one axis become a single
        // 8 at the second push's point.
        mPendingForce += force;
        mPendingForcePoint = relativePosition;
        return;
    }
    if (mBody) mBody->addForceAtPos(force, relativePosition);
}

int cActorRoadObstacle::getFlashPerSecond() const {
    // Rounded to whole toggles: an interval of 0.5 reads 2 and 0.3 reads 3, while one of 3 seconds
    // reads 0 although the flare still flashes.
    return mFlashInterval > 0.0f ? static_cast<int>(std::lround(1.0f / mFlashInterval)) : 0;
}

void cActorRoadObstacle::setFlashPerSecond(int perSecond) {
    // Guarded: 1 / 0 would make the interval infinite (and a negative one flash every frame).
    mFlashInterval = perSecond > 0 ? 1.0f / static_cast<float>(perSecond) : 0.0f;
}

// Without the null test, a null node would match an obstacle that has no render node.
bool cActorRoadObstacle::hasRenderNode(cRenderNode* node) { return node && node == mRenderNode; }

cObject* cActorRoadObstacle::newInstance() { return new cActorRoadObstacle(); }

void cActorRoadObstacle::registerClass() {
    mClassInfo = cClassManager::addClass("cActorRoadObstacle", "cActorMesh", &cActorRoadObstacle::newInstance);
    const cActorRoadObstacle* const r = nullptr;
    cActorRoadObstacle* const w = nullptr;
    mClassInfo->addProperty(new cBoolProperty("IsBarrier", 0, "Group:RoadObstacle;Desc:A barrier",
                                              MakeDelegate(r, &cActorRoadObstacle::getIsBarrier),
                                              MakeDelegate(w, &cActorRoadObstacle::setIsBarrier)));
    // This setter and the one of "IsBarrier" each write both flags as opposites, so whichever
    // property is set last decides.
    mClassInfo->addProperty(new cBoolProperty("IsRoadWork", 0, "Group:RoadObstacle;Desc:A road-work piece",
                                              MakeDelegate(r, &cActorRoadObstacle::getIsRoadWork),
                                              MakeDelegate(w, &cActorRoadObstacle::setIsRoadWork)));
    mClassInfo->addProperty(new cProperty_string("FlareSubmeshName", 0, "Group:RoadObstacle;Desc:Flare sub-meshes",
                                                 MakeDelegate(r, &cActorRoadObstacle::getFlareSubmeshName),
                                                 MakeDelegate(w, &cActorRoadObstacle::setFlareSubmeshName)));
    mClassInfo->addProperty(new cIntProperty("FlashPerSecond", 0, "Group:RoadObstacle;Desc:Flare toggles per second",
                                             MakeDelegate(r, &cActorRoadObstacle::getFlashPerSecond),
                                             MakeDelegate(w, &cActorRoadObstacle::setFlashPerSecond)));
    mClassInfo->addProperty(new cBoolProperty(
        "CanBePushed", 0, "Group:RoadObstacle;Desc:Turns into a free body when hit",
        MakeDelegate(r, &cActorRoadObstacle::getCanBePushed), MakeDelegate(w, &cActorRoadObstacle::setCanBePushed)));
    mClassInfo->addProperty(new cBoolProperty("IsLethal", 0, "Group:RoadObstacle;Desc:Kills the player on contact",
                                              MakeDelegate(r, &cActorRoadObstacle::getIsLethal),
                                              MakeDelegate(w, &cActorRoadObstacle::setIsLethal)));
}
