// Actors: the objects placed in a game world. cActor has a position, an
// orientation, a uniform scale and an ID, may own child actors, and has hooks for
// the frame update, the physics step and hits. cActorMesh adds a render model and
// an optional rigid body built from a physics description. Both are registered
// classes with typed properties, so level files create them by class name and set
// them from text. cActorRef finds an actor by ID; sActorLink and cActorEvent set a
// property on linked actors. Main thread only, except physicsUpdate, which runs
// inside the world's physics step.
#pragma once

#include "Core/ClassManager.h"
#include "Core/SmartPtr.h"
#include "Core/math/Math.h"
#include "renderer/render_layer/RenderResource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class btTransform;

namespace Orvo {

class cCollisionInfo;  // the contact data of the game's contact handling
class cGameWorld;
class cRenderNode;
class cRenderNodeModel;
class cRenderResModel;
class BulletRigidBody;
class cPhysicsMeshManager;
class cPhysicsMeshEntry;

struct eActorState {
    enum Enum {
        New = 0,
        Created = 1,   // in a world: nodes and body exist
        Released = 2,  // leaves its world at the next purge
        Purged = 3,    // out of its world; may be added again
    };
};

// Puts a model node at a physics transform with its rotation scaled by `scale` (the translation is kept).
void setNodeTransform(cRenderNodeModel* node, const btTransform& transform, float scale);

// A file name that actors share: a name is kept once, in a table that lasts as long as the program,
// so that a new actor naming a model makes no string of its own. Past the table's room (names
// of this many kinds) a name is the holder's own copy.
class cSharedName {
public:
    static constexpr size_t kTableRoom = 1024;

    void set(const char* name);
    const std::string& str() const { return mShared ? *mShared : mOwn; }
    // True when the name is the table's: str() then names one string for as long as the name stays.
    bool isShared() const { return mShared != nullptr; }
    const char* c_str() const { return str().c_str(); }
    bool empty() const { return str().empty(); }

private:
    const std::string* mShared = nullptr;  // in the table; null: mOwn
    std::string mOwn;
};

class cActor : public cObject {
public:
    cActor();
    // Releases the children.
    ~cActor() override;

    // An actor's memory comes from the kept blocks the physics bodies use
    // (cBulletBlocks): the road's actors are made and freed as it streams, and
    // a block freed by one serves the next of its size without the heap. The
    // object made in it is new all the same.
    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    cClassInfo* getClass() const override { return mClassInfo; }
    virtual vec3 getPosition() const { return mPosition; }
    virtual void setPosition(const vec3& position) { mPosition = position; }
    virtual void setOrientation(const quat& orientation) { mOrientation = orientation; }
    virtual void setScale(float scale) { mScale = scale; }
    // After each physics step (inside the step's task).
    virtual void physicsUpdate(float dt);
    // Every world update, with the scaled frame time.
    virtual void update(float dt);
    virtual void reset();
    virtual cRenderNode* getEditorRenderNode() { return nullptr; }
    virtual bool hasRenderNode(cRenderNode* node);
    // Called by the game's contact handling.
    virtual void handleHit(cCollisionInfo& info, cActor* other);
    virtual void handleRayHit(float distance);
    virtual void handleTriggerHit(cActor* other);
    virtual void setParent(cActor* parent) { mParent = parent; }
    // Stores the world and creates the children.
    virtual void create(cGameWorld* world);
    // The actor leaves its world: drops what it made in it.
    virtual void destroy();

    quat getOrientation() const { return mOrientation; }
    float getScale() const { return mScale; }
    int getID() const { return mID; }
    void setID(int id) { mID = id; }
    int getState() const { return mState; }
    cGameWorld* getWorld() const { return mWorld; }
    cActor* getParent() const { return mParent; }
    const std::vector<shared_ptr<cActor>>& getChildren() const { return mChildren; }

    // Adopts a child (created at once when this actor is in a world). A child that
    // is not new, already in a world or already has a parent is refused (logged).
    bool addActor(cActor* child);
    // Releases this actor and its children from their world.
    void removeFromWorld();

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

protected:
    friend class cGameWorld;

    vec3 mPosition;
    quat mOrientation;
    float mScale = 1.0f;
    int32_t mID = 0;
    int32_t mState = eActorState::New;
    cGameWorld* mWorld = nullptr;
    cActor* mParent = nullptr;
    std::vector<shared_ptr<cActor>> mChildren;  // owned
};

// An actor with a render model and, when a physics description is named, a rigid body.
class cActorMesh : public cActor {
public:
    cActorMesh();
    ~cActorMesh() override;

    cClassInfo* getClass() const override { return mClassInfo; }
    vec3 getPosition() const override { return mPosition; }
    // Also move the node and the body.
    void setPosition(const vec3& position) override;
    void setOrientation(const quat& orientation) override;
    // Re-places the node; the body keeps the size it was built with.
    void setScale(float scale) override;
    void physicsUpdate(float dt) override;
    // Copies the body's transform to the node; a body far below the world puts itself to sleep.
    void update(float dt) override;
    void reset() override;
    cRenderNode* getEditorRenderNode() override;
    bool hasRenderNode(cRenderNode* node) override;
    // Makes the render node and (asleep) the body.
    void create(cGameWorld* world) override;
    void destroy() override;
    virtual BulletRigidBody* getBone() { return mBody; }
    virtual void setBonePosOri();
    virtual void setRenderNodeTransform();

    void setKinematic(bool kinematic) { mKinematic = kinematic ? 1 : 0; }
    bool getKinematic() const { return mKinematic != 0; }
    // Stores the name only: the body is built at creation.
    void setPhysicsFilename(const char* name) { mPhysicsFile.set(name); }
    const char* getPhysicsFilename() const { return mPhysicsFile.c_str(); }
    // Stores the name and, in a world, replaces the render node.
    void setRenderModelFilename(const char* name);
    const char* getRenderModelFilename() const { return mRenderModelFile.c_str(); }
    const std::string& getRenderModelFile() const { return mRenderModelFile.str(); }
    // Angles in radians, from the render node (zero without one).
    ypr getOrientationYPR() const;
    // Turns the node and takes its rotation as the orientation (the body is not moved).
    void setOrientationYPR(const ypr& angles);
    int getTriangleCount() const;
    vec3 getLocalBoundingBoxCenter() const;
    vec3 getLocalBoundingBoxSize() const;
    vec3 getWorldBoundingBoxCenter() const;
    vec3 getWorldBoundingBoxSize() const;
    void sleepBone();
    void wakeUpBone();
    // True without a body.
    bool boneSleeping() const;
    // Clears the render node's flags so that it is drawn (the argument has no effect).
    void setVisible(bool visible);

    cRenderNodeModel* getRenderNode() const { return mRenderNode; }
    // Counts the render nodes made for the actor: a new one (a new model file,
    // say) may reuse the handle of the one it replaced.
    uint32_t getRenderNodeSerial() const { return mRenderNodeSerial; }

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

protected:
    // A node of the named model in place of the one the actor has: the node parked at the actor's
    // last destroy (parkRenderNode) when it is of that model in this world, else another.
    void makeRenderNode();
    // For a kind's destroy, before this class's: the render node leaves the scene as it is, and
    // stays the actor's for its next creation (see cRenderWorld::parkModelNode); released as
    // always when it cannot be parked. The kind knows what its node holds and puts right what a
    // new node would not have when the node comes back (mNodeCameBack).
    void parkRenderNode();
    // The model resource named by the render model file, for makeRenderNode: looked up by name
    // here; a kind that keeps the one it showed before gives keptRenderModel().
    virtual cRenderResModel renderModel();
    // The model resource the last call looked up, while the render model file is still the shared
    // name it was looked up by (the reference keeps the resource, and so its handle); else looked
    // up again and kept.
    cRenderResModel keptRenderModel();
    void localBox(vec3& min, vec3& max) const;
    void worldBox(vec3& min, vec3& max) const;

    cSharedName mRenderModelFile;
    cSharedName mPhysicsFile;
    uint8_t mKinematic = 0;
    BulletRigidBody* mBody = nullptr;         // owned
    cRenderNodeModel* mRenderNode = nullptr;  // owned
    cRenderNodeModel* mParkedNode = nullptr;  // owned: out of the scene while the actor is out of its world
    // The physics description create looked up last, by the shared name and scale it was looked
    // up by, while the mesh manager has not flushed since: the actor's own (a copy keeps its own).
    struct sPhysicsLookup {
        cPhysicsMeshEntry* entry = nullptr;
        const cPhysicsMeshManager* manager = nullptr;
        const std::string* name = nullptr;
        float scale = 0.0f;
        uint32_t flushes = 0;
        sPhysicsLookup() = default;
        sPhysicsLookup(const sPhysicsLookup&) {}
        sPhysicsLookup& operator=(const sPhysicsLookup&) { return *this; }
    };
    sPhysicsLookup mPhysicsLookup;
    // What keptRenderModel looked up last: the actor's own, as mPhysicsLookup.
    struct sModelLookup {
        cRenderResModel model;
        const std::string* name = nullptr;
        sModelLookup() = default;
        sModelLookup(const sModelLookup&) {}
        sModelLookup& operator=(const sModelLookup&) { return *this; }
    };
    sModelLookup mModelLookup;
    cPhysicsMeshEntry* physicsEntry(cPhysicsMeshManager* meshes);
    uint32_t mRenderNodeSerial = 0;
    bool mNodeCameBack = false;  // the last makeRenderNode took the parked node back
};

// An actor found by its ID, cached weakly.
class cActorRef {
public:
    cActorRef() = default;
    explicit cActorRef(int id) : mID(id) {}
    cActorRef(const cActorRef& other) : mID(other.mID) {}  // the copy resolves again
    cActorRef& operator=(const cActorRef& other) {
        mID = other.mID;
        mActor = nullptr;
        return *this;
    }

    // The cached actor while it lives, else the first actor of the world with the ID.
    cActor* get(cGameWorld* world);
    int getID() const { return mID; }
    void setID(int id) {
        mID = id;
        mActor = nullptr;
    }

private:
    int32_t mID = 0;
    weak_ptr<cActor> mActor;
};

// Sets a property of a linked actor to a value text.
struct sActorLink {
    sActorLink() = default;
    sActorLink(const sActorLink& other) = default;  // the reference's cache starts empty (cActorRef's copy)
    sActorLink& operator=(const sActorLink& other) = default;

    cActorRef target;
    cProperty* property = nullptr;  // a string property
    std::string value;
    uint8_t once = 0;  // removed after its first raise
};

class cActorEvent {
public:
    // Keeps a copy of a link that has a property.
    void add(const sActorLink& link);
    // Sets each link's property on its actor (to the link's value, or `parameter`
    // when the value is empty); links marked once are removed.
    void raise(cGameWorld* world, const char* parameter);
    const std::vector<sActorLink>& getLinks() const { return mLinks; }

private:
    std::vector<sActorLink> mLinks;
};

}  // namespace Orvo
