// The game world: the base of every 3D scene of the game. It owns a render
// world and a physics world, holds its actors by counted pointer, updates them
// every frame, steps the physics at a fixed rate (inline, or as a late frame task
// of the engine in threaded mode), removes released actors at a safe point and
// has its own scheduled-call queue. A game state creates its world when it is
// entered, updates it from its update and deletes it when it is left.
#pragma once

#include "Core/SmartPtr.h"
#include "Core/loop/EventQueue.h"
#include "Core/math/Math.h"

#include <cstdint>
#include <vector>

namespace Orvo {

class cActor;
class cRenderWorld;
class PhysicsWorld;

class cGameWorld : public cWeakPtrBase {
public:
    // Fixed physics step, seconds.
    static constexpr float kPhysicsStep = 0.01f;
    // Frame times above this are clamped.
    static constexpr float kMaxFrameTime = 0.1f;

    // A physics world (gravity (0, -9.81, 0), 10 solver iterations) and a render world.
    cGameWorld();
    // Destroys every actor still in the world, then the worlds.
    ~cGameWorld() override;
    cGameWorld(const cGameWorld&) = delete;
    cGameWorld& operator=(const cGameWorld&) = delete;

    // Purges released actors, gathers physics time, updates the actors and the
    // queue; in threaded mode registers the physics step as a late frame task.
    virtual void update(float dt);
    // After each physics step (inside the step's task).
    virtual void physicsUpdate(float dt);
    virtual void onTriggerHit(cActor* a, cActor* b);
    // The two actors of a contact, its point and its normal (three floats each).
    virtual void onActorHit(cActor* a, cActor* b, float* point, float* normal);
    virtual void setupMaterials();
    virtual void updateMaterials(float dt);

    // Simulates the gathered physics time (fixed 0.01 s steps, or one variable step).
    void physicsTask();
    // Adds and creates an actor. An actor that is not new or purged, or is in a
    // world already, is refused (logged) and false returned.
    bool addActor(cActor* actor);
    // The actor leaves the world at the next purge (it keeps being updated until then).
    void releaseActor(cActor* actor);
    // Destroys the released actors and drops them from the actor list.
    void purgeActors();
    // Registers cActor, cActorMesh and cActorParticle, once per process.
    static void registerClasses();

    const std::vector<shared_ptr<cActor>>& getActors() const { return mActors; }
    const std::vector<shared_ptr<cActor>>& getReleasedActors() const { return mReleasedActors; }
    // Changes whenever an actor joins or leaves the actor list: lists kept beside it know when to look again.
    uint32_t getActorListSerial() const { return mActorListSerial; }
    // Changes whenever an actor leaves the actor list: while it stays, the list only grew at its end.
    uint32_t getActorRemovalSerial() const { return mActorRemovalSerial; }
    cRenderWorld* getRenderWorld() const { return mRenderWorld.get(); }
    PhysicsWorld* getPhysicsWorld() const { return mPhysicsWorld.get(); }
    cEventQueue& getEventQueue() { return mEventQueue; }
    float getPhysicsTime() const { return mPhysicsTime; }
    float getTimeScale() const { return mTimeScale; }
    void setTimeScale(float scale) { mTimeScale = scale; }
    const vec3& getLowerBound() const { return mLowerBound; }
    const vec3& getUpperBound() const { return mUpperBound; }
    void setBounds(const vec3& lower, const vec3& upper) {
        mLowerBound = lower;
        mUpperBound = upper;
    }
    bool isEditorMode() const { return mEditorMode != 0; }
    void setEditorMode(bool on) { mEditorMode = on ? 1 : 0; }
    bool isFixedPhysicsStep() const { return mFixedPhysicsStep != 0; }
    void setFixedPhysicsStep(bool on) { mFixedPhysicsStep = on ? 1 : 0; }

    // The worlds alive now, in creation order.
    static const std::vector<cGameWorld*>& getLiveWorlds();

protected:
    // Frees the cached physics meshes unless a body of another live world still uses one.
    void flushPhysicsMeshes();
    // Destroys the children of `actor` that are still in this world, at any depth.
    void leaveWithChildren(cActor* actor);

    // The actor lists' room, made with the world: more actors than a world has out at once.
    static constexpr size_t kActorRoom = 128;
    std::vector<shared_ptr<cActor>> mActors;          // in the order added
    std::vector<shared_ptr<cActor>> mReleasedActors;  // since the last purge, in release order
    uint32_t mActorListSerial = 0;                     // +1 per change of mActors
    uint32_t mActorRemovalSerial = 0;                  // +1 per removal from mActors
    // Declared before the queue: released after it, physics first, then render.
    shared_ptr<cRenderWorld> mRenderWorld;
    shared_ptr<PhysicsWorld> mPhysicsWorld;
    cEventQueue mEventQueue;
    float mPhysicsTime = 0.0f;  // gathered, not yet simulated
    float mTimeScale = 1.0f;
    vec3 mLowerBound = vec3(-5000.0f, -5000.0f, -5000.0f);
    vec3 mUpperBound = vec3(5000.0f, 5000.0f, 5000.0f);
    uint8_t mEditorMode = 0;
    uint8_t mFixedPhysicsStep = 1;
};

}  // namespace Orvo
