// Lights of the road. A light barrier is a level crossing or gate with flare
// sub-meshes: the "normal" flares show while it is idle, the "active" ones once
// a linked trigger activates it; the shown set's material gets a running
// "time" uniform. A light trigger is an invisible box where the sun does not
// reach the cars (tunnels, bridges): a vehicle touching a box of type 0 goes
// into shadow, one touching a box of another type leaves it. Main thread only.
#pragma once

#include "Core/world/Actor.h"
#include "game/gameplay/actors/RestingNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <string>

namespace Orvo {
class BulletRigidBody;
class BulletShapeBox;
}  // namespace Orvo

class alignas(16) cActorLightBarrier : public cActorRestingMesh {
public:
    cActorLightBarrier();
    ~cActorLightBarrier() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // Sends the running time to the shown flares' material (the mesh actor's update
    // is skipped while the node shows the resting body already).
    void update(float dt) override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    // The mesh actor's creation; the active flares are hidden, and each flare
    // set's material is taken from its sub-meshes.
    void create(Orvo::cGameWorld* world) override;

    // Once: shows the active flares and hides the normal ones.
    void activate();
    bool getActive() const { return mActive; }
    // True activates; false changes nothing.
    void setActive(bool active);
    float getTime() const { return mTime; }

    // A sub-mesh is a flare of a set when the set's text occurs in its name (an empty text matches every sub-mesh).
    const char* getNormalFlareSubmeshName() const { return mNormalFlareName.c_str(); }
    void setNormalFlareSubmeshName(const char* name) { mNormalFlareName.set(name); }
    const char* getActiveFlareSubmeshName() const { return mActiveFlareName.c_str(); }
    void setActiveFlareSubmeshName(const char* name) { mActiveFlareName.set(name); }
    const Orvo::cRenderResMaterial& getNormalFlareMaterial() const { return mNormalFlareMaterial; }
    const Orvo::cRenderResMaterial& getActiveFlareMaterial() const { return mActiveFlareMaterial; }

    static Orvo::cObject* newInstance();
    // "cActorLightBarrier" with parent "cActorMesh"; "NormalFlareSubmeshName",
    // "ActiveFlareSubmeshName", "Active".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    float mTime = 0.0f;
    bool mActive = false;
    // Shared with every barrier of the same names: a barrier streamed in makes no string.
    Orvo::cSharedName mNormalFlareName;
    Orvo::cSharedName mActiveFlareName;
    Orvo::cRenderResMaterial mNormalFlareMaterial;
    Orvo::cRenderResMaterial mActiveFlareMaterial;
};

class cActorLightTrigger : public Orvo::cActor {
public:
    cActorLightTrigger();
    ~cActorLightTrigger() override;

    Orvo::cClassInfo* getClass() const override { return mClassInfo; }
    // Each also re-places the editor model; the body is made at creation.
    void setPosition(const Orvo::vec3& position) override;
    void setOrientation(const Orvo::quat& orientation) override;
    void setScale(float scale) override;
    void update(float dt) override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    // A vehicle goes into shadow (type 0) or out of it.
    void handleHit(Orvo::cCollisionInfo& info, Orvo::cActor* other) override;
    // The editor model in editor mode, else the trigger box.
    void create(Orvo::cGameWorld* world) override;
    void destroy() override;

    // A box of full size scale x ScaleMod at the actor's pose, group 16 mask 2, a static trigger.
    void recreateTrigger();
    void setRenderNodeTransform();
    // The floating origin: the body moves with the actor and the road distance falls by x.
    void shiftOrigin(float x);

    Orvo::vec3 getScaleMod() const { return mScaleMod; }
    void setScaleMod(const Orvo::vec3& v);
    int getType() const { return mType; }
    void setType(int type) { mType = type; }
    float getRoadDistance() const { return mRoadDistance; }
    void setRoadDistance(float distance) { mRoadDistance = distance; }
    Orvo::BulletRigidBody* getTriggerBody() const { return mBody; }
    // The box's full size (zero before creation).
    Orvo::vec3 getBoxSize() const;

    static Orvo::cObject* newInstance();
    // "cActorLightTrigger" with parent "cActor"; "ScaleMod", "Type".
    static void registerClass();
    static Orvo::cClassInfo* mClassInfo;

private:
    Orvo::cRenderNodeModel* mEditorModel = nullptr;  // owned, editor mode only
    Orvo::vec3 mScaleMod = Orvo::vec3(1.0f, 1.0f, 1.0f);
    float mRoadDistance = 0.0f;
    Orvo::BulletShapeBox* mShape = nullptr;  // owned
    Orvo::BulletRigidBody* mBody = nullptr;  // owned
    int32_t mType = 0;
};
