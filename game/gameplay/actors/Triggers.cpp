#include "game/gameplay/actors/Triggers.h"

#include "Core/ClassManager.h"
#include "Core/diagnostics/Logger.h"
#include "Core/object/Property.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/DebugBox.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/actors/LightActors.h"
#include "game/gameplay/actors/SpawnPoint.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/shell/level/Node.h"
#include "renderer/render_layer/RenderNode.h"

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

typedef cProperty_typed<int, ePropertyType::Int, int> cIntProperty;
typedef cProperty_typed<bool, ePropertyType::Bool, bool> cBoolProperty;

const float kDebugBoxMargin = 0.04f;
// What the volumes report contacts with (they stay in the bodies' group 1, so
// every mask that sees bodies still sees them): a trigger the vehicles (the
// player car, traffic, the trailer truck) and the helicopter; an AI stopper
// only the traffic. Obstacles, the ground and the other volumes are left out:
// their contacts with these volumes mean nothing to the run, and a volume that
// never sleeps would take them to the narrow phase every step.
const short kVehicleGroup = 2;
const short kHelicopterGroup = 8;
const short kTriggerMask = kVehicleGroup | kHelicopterGroup;
const short kStopperMask = kVehicleGroup;
// Tutorial actions shown when a trigger starts crossing traffic and a train.
const int kCrossingTutorial = 10;
const int kTrainTutorial = 8;

// A trigger body of a physics description, never deactivated as far as its
// contacts go, the actor as its user data, seeing the groups of `mask`; null
// without the description or a physics world. `halfExtents` gets the shape's
// half size. The body moves only with the actor (setMatrix, the motion state
// and the box at once): a shape without a mass is a static body and stays one,
// left asleep so that the step neither works out a kinematic body's velocity
// nor refreshes its box every step; the contacts are the same either way. One
// with a mass is made kinematic, which keeps it from falling.
BulletRigidBody* makeTriggerBody(cGameWorld* world, const char* file, cActor* owner, short mask, vec3& halfExtents) {
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::getSingleton();
    cPhysicsMeshEntry* entry = meshes ? meshes->loadMesh(file, owner->getScale()) : nullptr;
    if (!entry || !entry->mShape) {
        cLogger::logInternal(eLogSeverity::AssetError, "File not found: %s", file);
        return nullptr;
    }
    PhysicsWorld* physics = world ? world->getPhysicsWorld() : nullptr;
    if (!physics) return nullptr;
    BulletRigidBody* body =
        physics->createRigidBody(entry->mShape, bodyTransformOf(owner->getPosition(), owner->getOrientation()));
    if (!body) return nullptr;
    body->setFriction(entry->mFriction);
    body->setUserData(owner);
    if (!body->getBody()->isStaticObject()) body->setKinematic();
    body->setTrigger();
    body->restSensor();
    body->setCollisionFiltering(ePhysicsGroup::Body, mask);
    halfExtents = vec3(0.5f, 0.5f, 0.5f);
    if (btCollisionShape* shape = entry->mShape->getCollisionShape()) {
        btVector3 mn, mx;
        shape->getAabb(btTransform::getIdentity(), mn, mx);
        const btVector3 h = (mx - mn) * 0.5f;
        halfExtents = vec3(h.x(), h.y(), h.z());
    }
    return body;
}

cRenderNodeModel* makeEditorModel(cGameWorld* world, const char* file) {
    cRenderResModel model(file, 0);
    model.loadWithGeometry();
    return new cRenderNodeModel(world ? world->getRenderWorld() : nullptr, model);
}

// The editor's box and model follow the actor.
void followEditor(cActor* actor, BulletRigidBody* body, cDebugBoxPrimitive* box, cRenderNodeModel* model) {
    const vec3 p = actor->getPosition();
    const quat q = actor->getOrientation();
    if (box && box->getRenderNode()) {
        btQuaternion r = body ? body->getMatrixNow().getRotation() : btQuaternion(q.x, q.y, q.z, q.w);
        const vec3& s = box->getSize();
        box->getRenderNode()->setTransform(p.x, p.y, p.z, r.x(), r.y(), r.z(), r.w(), s.x, s.y, s.z);
    }
    if (model) {
        const float s = actor->getScale();
        model->setTransform(p.x, p.y, p.z, q.x, q.y, q.z, q.w, s, s, s);
    }
}

void linkTrigger(cActor* trigger, int32_t actorID) {
    if (cActorTrigger* t = object_cast<cActorTrigger>(trigger)) t->addLink(actorID);
}

}  // namespace

// ---------------------------------------------------------------------------
// cActorTrigger
// ---------------------------------------------------------------------------

cClassInfo* cActorTrigger::mClassInfo = nullptr;

cActorTrigger::cActorTrigger() = default;
cActorTrigger::~cActorTrigger() { destroy(); }

void cActorTrigger::create(cGameWorld* world) {
    cActor::create(world);
    const bool editor = world && world->isEditorMode();
    if (editor) mEditorModel = makeEditorModel(world, "models/editor/checkpoint.h3d");
    vec3 half;
    mBody = makeTriggerBody(world, "models/editor/checkpoint.xml", this, kTriggerMask, half);
    if (!mBody) return;
    if (editor) {
        mDebugBox = new cDebugBoxPrimitive(half * 2.0f + vec3(kDebugBoxMargin, kDebugBoxMargin, kDebugBoxMargin),
                                           world->getRenderWorld());
    }
}

void cActorTrigger::setPosition(const vec3& position) {
    cActor::setPosition(position);
    if (!mBody) return;
    btTransform t = mBody->getMatrixNow();
    t.setOrigin(btVector3(position.x, position.y, position.z));
    mBody->setMatrix(t);  // the motion state, the body and its box at once
}

void cActorTrigger::update(float) {
    if (mWorld && mWorld->isEditorMode()) followEditor(this, mBody, mDebugBox, mEditorModel);
}

void cActorTrigger::destroy() {
    delete mEditorModel;
    mEditorModel = nullptr;
    delete mBody;
    mBody = nullptr;
    delete mDebugBox;
    mDebugBox = nullptr;
}

bool cActorTrigger::hasRenderNode(cRenderNode* node) { return node && node == mEditorModel; }

void cActorTrigger::activate(cActor* activator, bool crashTimed, bool suppressCrossing) {
    if (mActivated) return;
    mActivated = true;
    // Its pairs are asked again whether their contacts count: they no longer do.
    if (mBody) mBody->refreshPairs();
    if (!mWorld || mWorld->isEditorMode()) return;
    cGameWorldVrenn* run = dynamic_cast<cGameWorldVrenn*>(mWorld);
    switch (mTriggerType) {
        case kSpawnOff:
            if (run) run->setSpawnEnabledInLane(false, 4);
            return;
        case kSpawnOn:
            if (run) run->setSpawnEnabledInLane(true, 4);
            return;
        case kStartLinks:
            break;
        case kEndCrossing:
            // A crossing actor that sets it off is released at once (the game's activators are only cars).
            if (cActorCrossTraffic* crossing = dynamic_cast<cActorCrossTraffic*>(activator)) crossing->setLifetime(0.1f);
            return;
        default:
            return;
    }
    for (cActorRef& link : mLinks) {
        cActor* target = link.get(mWorld);
        // A released actor (left behind, or a segment gone) is skipped.
        if (!target || target->getState() != eActorState::Created) continue;
        if (cActorLightBarrier* barrier = object_cast<cActorLightBarrier>(target)) {
            barrier->activate();
        } else if (cActorSpawnPoint* point = object_cast<cActorSpawnPoint>(target)) {
            const int type = point->getSpawnTypeAsInt();
            const bool crossing = type == cActorSpawnPoint::kTrafficCar || type == cActorSpawnPoint::kTrain;
            // In free ride a train crossing ends the activation: neither it nor the later links start.
            if (type == cActorSpawnPoint::kTrain && run && run->isFreeRide()) return;
            if (suppressCrossing && crossing) continue;
            if (run && type == cActorSpawnPoint::kTrafficCar) {
                run->stopWarningSigns();
                run->activateWarningSign(2);
                run->DelayedTutorial(static_cast<eTutorialActions::Enum>(kCrossingTutorial));
            } else if (run && type == cActorSpawnPoint::kTrain) {
                run->stopWarningSigns();
                run->activateWarningSign(1);
                run->DelayedTutorial(static_cast<eTutorialActions::Enum>(kTrainTutorial));
            }
            if (crossing && crashTimed && run) {
                point->activate(run->getSpeedNeededForCrash(point->getRoadDistance(), point->getPosition().x));
            } else {
                point->setActive(true);
            }
        } else if (cActorAIStopper* stopper = object_cast<cActorAIStopper>(target)) {
            stopper->setActive(true);
        }
    }
}

cObject* cActorTrigger::newInstance() { return new cActorTrigger(); }

void cActorTrigger::registerClass() {
    mClassInfo = cClassManager::addClass("cActorTrigger", "cActor", &cActorTrigger::newInstance);
    const cActorTrigger* const r = nullptr;
    cActorTrigger* const w = nullptr;
    mClassInfo->addProperty(new cIntProperty(
        "TriggerType", 0, "Group:Trigger;Desc:0 start links, 1 spawning off, 2 spawning on, 3 end crossing actor",
        MakeDelegate(r, &cActorTrigger::getTriggerType), MakeDelegate(w, &cActorTrigger::setTriggerType)));
    mClassInfo->addProperty(new cBoolProperty("CanTriggeredByNonPlayer", 0,
                                              "Group:Trigger;Desc:A traffic car can fire it too",
                                              MakeDelegate(r, &cActorTrigger::getCanTriggeredByNonPlayer),
                                              MakeDelegate(w, &cActorTrigger::setCanTriggeredByNonPlayer)));
    cNode_Actor::msTriggerLinkHandler = &linkTrigger;
}

// ---------------------------------------------------------------------------
// cActorAIStopper
// ---------------------------------------------------------------------------

cClassInfo* cActorAIStopper::mClassInfo = nullptr;

cActorAIStopper::cActorAIStopper() = default;
cActorAIStopper::~cActorAIStopper() { destroy(); }

void cActorAIStopper::create(cGameWorld* world) {
    cActor::create(world);
    const bool editor = world && world->isEditorMode();
    if (editor) {
        mEditorModel = makeEditorModel(
            world, mIsSmall ? "models/editor/checkpoint_one_lane.h3d" : "models/editor/checkpoint_aistop.h3d");
    }
    vec3 half;
    mBody = makeTriggerBody(world, mIsSmall ? "models/editor/checkpoint_one_lane.xml" : "models/editor/checkpoint.xml",
                            this, kStopperMask, half);
    if (!mBody) return;
    if (editor) {
        mDebugBox = new cDebugBoxPrimitive(half * 2.0f + vec3(kDebugBoxMargin, kDebugBoxMargin, kDebugBoxMargin),
                                           world->getRenderWorld());
    }
}

void cActorAIStopper::setActive(bool active) {
    if (active && !mActive && mBody) mBody->refreshPairs();
    mActive = active;
}

void cActorAIStopper::update(float) {
    if (mActiveOnSpawn && !mActive) setActive(true);
    if (mWorld && mWorld->isEditorMode()) followEditor(this, mBody, mDebugBox, mEditorModel);
}

void cActorAIStopper::shiftOrigin(float x) {
    mRoadDistance -= x;
    if (!mBody) return;
    btTransform t = mBody->getMatrixNow();
    t.setOrigin(t.getOrigin() + btVector3(0.0f, 0.0f, x));
    mBody->setMatrix(t);  // the motion state, the body and its box at once
}

void cActorAIStopper::destroy() {
    delete mEditorModel;
    mEditorModel = nullptr;
    delete mBody;
    mBody = nullptr;
    delete mDebugBox;
    mDebugBox = nullptr;
}

bool cActorAIStopper::hasRenderNode(cRenderNode* node) { return node && node == mEditorModel; }

cObject* cActorAIStopper::newInstance() { return new cActorAIStopper(); }

void cActorAIStopper::registerClass() {
    mClassInfo = cClassManager::addClass("cActorAIStopper", "cActor", &cActorAIStopper::newInstance);
    const cActorAIStopper* const r = nullptr;
    cActorAIStopper* const w = nullptr;
    mClassInfo->addProperty(new cBoolProperty("ForFaceLane", 0, "Group:AIStopper;Desc:Stops oncoming cars",
                                              MakeDelegate(r, &cActorAIStopper::getForFaceLane),
                                              MakeDelegate(w, &cActorAIStopper::setForFaceLane)));
    mClassInfo->addProperty(new cBoolProperty("ActiveOnSpawn", 0, "Group:AIStopper;Desc:Active from the first update",
                                              MakeDelegate(r, &cActorAIStopper::getActiveOnSpawn),
                                              MakeDelegate(w, &cActorAIStopper::setActiveOnSpawn)));
    mClassInfo->addProperty(new cBoolProperty("IsSmall", 0, "Group:AIStopper;Desc:One lane wide",
                                              MakeDelegate(r, &cActorAIStopper::getIsSmall),
                                              MakeDelegate(w, &cActorAIStopper::setIsSmall)));
}
