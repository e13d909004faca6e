#include "Core/world/GameWorld.h"

#include "Core/ClassManager.h"
#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/Actor.h"
#include "Core/world/ActorParticle.h"
#include "renderer/render_layer/RenderNode.h"

#include <algorithm>

namespace Orvo {

namespace {

std::vector<cGameWorld*>& liveWorlds() {
    static std::vector<cGameWorld*> worlds;
    return worlds;
}

bool isThreaded() {
    const cGameEngine* engine = cGameEngine::getSingleton();
    return engine && engine->isThreaded();
}

}  // namespace

const std::vector<cGameWorld*>& cGameWorld::getLiveWorlds() { return liveWorlds(); }

cGameWorld::cGameWorld() {
    mPhysicsWorld = new PhysicsWorld();
    mPhysicsWorld->init(vec3(0.0f, -9.81f, 0.0f), 10, false, false);
    mRenderWorld = new cRenderWorld();
    mActors.reserve(kActorRoom);
    mReleasedActors.reserve(kActorRoom);
    liveWorlds().push_back(this);
}

cGameWorld::~cGameWorld() {
    std::vector<cGameWorld*>& worlds = liveWorlds();
    worlds.erase(std::remove(worlds.begin(), worlds.end(), this), worlds.end());

    // Children are created with their parent but are not listed: those still in
    // this world go with it too, or an actor held elsewhere would keep children
    // whose node, body and world are freed below.
    std::vector<shared_ptr<cActor>> parents = mReleasedActors;
    parents.insert(parents.end(), mActors.begin(), mActors.end());
    purgeActors();
    for (shared_ptr<cActor>& actor : mActors) {
        if (actor->mState == eActorState::Created) actor->destroy();
        // Out of this world for good: whoever still holds the actor may add it elsewhere.
        actor->mState = eActorState::Purged;
        actor->mWorld = nullptr;
    }
    for (shared_ptr<cActor>& actor : parents) leaveWithChildren(actor.get());
    parents.clear();
    mActors.clear();
    ++mActorListSerial;
    ++mActorRemovalSerial;
    flushPhysicsMeshes();
    // The members go next: the event queue, the physics world, then the render world.
}

void cGameWorld::leaveWithChildren(cActor* actor) {
    for (shared_ptr<cActor>& child : actor->mChildren) {
        if (!child || child->mWorld != this) continue;
        if (child->mState == eActorState::Created || child->mState == eActorState::Released) child->destroy();
        child->mState = eActorState::Purged;
        child->mWorld = nullptr;
        leaveWithChildren(child.get());
    }
}

void cGameWorld::flushPhysicsMeshes() {
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::getSingleton();
    if (!meshes) return;
    // A shape in the cache may still be under a body of another world; freeing
    // it would leave that body on freed memory. Then everything stays cached
    // until a world goes while no body uses any of it.
    const std::vector<cPhysicsMeshEntry*>& entries = meshes->getEntries();
    for (const cGameWorld* other : liveWorlds()) {
        const PhysicsWorld* physics = other->getPhysicsWorld();
        const btDynamicsWorld* dynamics = physics ? physics->getDynamicsWorld() : nullptr;
        if (!dynamics) continue;
        const btCollisionObjectArray& objects = dynamics->getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) {
            const btCollisionShape* used = objects[i]->getCollisionShape();
            for (const cPhysicsMeshEntry* entry : entries) {
                if (entry->mShape && entry->mShape->getCollisionShape() == used) return;
            }
        }
    }
    meshes->flush();
}

void cGameWorld::update(float dt) {
    purgeActors();
    if (dt > kMaxFrameTime) dt = kMaxFrameTime;
    mPhysicsTime += dt;
    const bool threaded = isThreaded();
    if (!threaded) physicsTask();
    const float scaled = dt * mTimeScale;
    const size_t count = mActors.size();  // actors added meanwhile start next frame
    for (size_t i = 0; i < count && i < mActors.size(); ++i) {
        shared_ptr<cActor> actor = mActors[i];
        actor->update(scaled);
    }
    mEventQueue.process(dt);
    if (threaded) {
        cGameEngine::getSingleton()->registerTask(eGameEngineTask::Late, this,
                                              fastdelegate::MakeDelegate(this, &cGameWorld::physicsTask));
    }
}

void cGameWorld::physicsTask() {
    PhysicsWorld* physics = mPhysicsWorld.get();
    if (mFixedPhysicsStep) {
        const float step = kPhysicsStep * mTimeScale;
        while (mPhysicsTime - kPhysicsStep > 0.0f) {
            if (physics) physics->step(step, 1);
            for (size_t i = 0; i < mActors.size(); ++i) mActors[i]->physicsUpdate(step);
            physicsUpdate(step);
            mPhysicsTime -= kPhysicsStep;
        }
    } else {
        const float time = mPhysicsTime;
        if (physics) physics->step(time, 5);
        for (size_t i = 0; i < mActors.size(); ++i) mActors[i]->physicsUpdate(time);
        physicsUpdate(time);
        mPhysicsTime = 0.0f;
    }
}

void cGameWorld::physicsUpdate(float) {}
void cGameWorld::onTriggerHit(cActor*, cActor*) {}
void cGameWorld::onActorHit(cActor*, cActor*, float*, float*) {}
void cGameWorld::setupMaterials() {}
void cGameWorld::updateMaterials(float) {}

bool cGameWorld::addActor(cActor* actor) {
    if (!actor) return false;
    // Adding an actor twice would make its node and body twice, the first pair
    // lost with the body's user pointer left behind.
    if (actor->mState != eActorState::New && actor->mState != eActorState::Purged) {
        cLogger::logInternal(eLogSeverity::CodeError, "Invalid actor state in addActor");
        return false;
    }
    if (actor->mWorld) {
        cLogger::logInternal(eLogSeverity::CodeError, "Actor is already in a gameworld");
        return false;
    }
    mActors.push_back(shared_ptr<cActor>(actor));
    ++mActorListSerial;
    actor->create(this);
    actor->mState = eActorState::Created;
    return true;
}

void cGameWorld::releaseActor(cActor* actor) {
    if (!actor) return;
    if (actor->mState == eActorState::New) {
        cLogger::logInternal(eLogSeverity::CodeError, "Invalid state");
    } else if (actor->mState == eActorState::Released) {
        return;
    }
    actor->mState = eActorState::Released;
    mReleasedActors.push_back(shared_ptr<cActor>(actor));
}

void cGameWorld::purgeActors() {
    if (mReleasedActors.empty()) return;
    std::vector<shared_ptr<cActor>> released;
    released.swap(mReleasedActors);
    for (shared_ptr<cActor>& actor : released) {
        actor->destroy();
        actor->mState = eActorState::Purged;
        actor->mWorld = nullptr;
        auto it = std::find(mActors.begin(), mActors.end(), actor);
        if (it != mActors.end()) {
            mActors.erase(it);
            ++mActorListSerial;
            ++mActorRemovalSerial;
        }
    }
    // The last references of these actors may go here.
    released.clear();
    // The list keeps its room for the next releases, unless a destroy released more.
    if (mReleasedActors.empty()) mReleasedActors.swap(released);
}

void cGameWorld::registerClasses() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    if (!cClassManager::getClassInfo("cObject")) cObject::registerClass();
    cActor::registerClass();
    cActorMesh::registerClass();
    cActorParticle::registerClass();
}

}  // namespace Orvo
