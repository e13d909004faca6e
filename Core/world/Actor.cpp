/*
 * Gives a world's actors their behaviour: a base actor that owns children and passes creation and
 * removal on to them, and a mesh actor that adds a render node and a rigid body. File names go
 * through a shared table, so the model and physics lookups can recognise a name by its address
 * alone. create builds the node and then the body, update makes the node follow the body, and
 * destroy drops both but leaves a parked node for the next makeRenderNode. Registered properties
 * expose the setters by name, and event links write through them to actors found by ID.
 */
#include "Core/world/Actor.h"

#include "Core/diagnostics/Logger.h"
#include "Core/object/Property.h"
#include "Core/physics/BulletBlocks.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/GameWorld.h"
#include "renderer/render_layer/RenderNode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace Orvo {

// Equal texts end up at one string address while the table has room, which lets the caches below
// compare pointers instead of characters. Once the table is full, a new text is kept in mOwn and
// those caches do not serve it; texts already in the table are still found. Null counts as the
// empty name.
void cSharedName::set(const char* name) {
    if (!name) name = "";
    static std::mutex tableLock;
    static std::deque<std::string> table;  // never shrinks: the names stay where they are
    // The table's names by their text, hashed: a look-up makes no string.
    static std::unordered_map<std::string_view, const std::string*> index;
    const std::string_view text(name);
    // The table and its index are shared by all names in the process, so the look-up and the
    // insertion must happen under one lock.
    std::lock_guard<std::mutex> lock(tableLock);
    const std::string* shared = nullptr;
    const auto found = index.find(text);
    if (found != index.end()) {
        shared = found->second;
    } else if (table.size() < kTableRoom) {
        table.emplace_back(text);
        shared = &table.back();
        // The key has to view the stored string, not the caller's text, whose buffer may be gone
        // by the next look-up.
        index.emplace(std::string_view(*shared), shared);
    }
    if (shared) {
        mShared = shared;
        mOwn.clear();
    } else {
        mShared = nullptr;
        mOwn = name;
    }
}

using fastdelegate::MakeDelegate;

namespace {

typedef cProperty_typed<int, ePropertyType::Int, int> cIntProperty;
typedef cProperty_typed<float, ePropertyType::Float, float> cFloatProperty;
typedef cProperty_typed<bool, ePropertyType::Bool, bool> cBoolProperty;

}  // namespace

// ---------------------------------------------------------------------------
// cActor
// ---------------------------------------------------------------------------

cClassInfo* cActor::mClassInfo = nullptr;

cActor::cActor() = default;

// Blocks come from cBulletBlocks and go back to it through the matching operator delete; derived
// actors inherit both, so the two must change together.
void* cActor::operator new(std::size_t size) {
    void* block = cBulletBlocks::allocate(size);
    if (!block) std::abort();  // as the global operator new ends an out-of-memory process
    return block;
}

void cActor::operator delete(void* block) { cBulletBlocks::release(block); }

cActor::~cActor() {
    for (shared_ptr<cActor>& child : mChildren) {
        // Another holder can keep a child alive past its parent, and mParent is a plain pointer,
        // so it is cleared here. A child that already has a different parent keeps it.
        if (child && child->mParent == this) child->mParent = nullptr;
    }
    mChildren.clear();
}

void cActor::physicsUpdate(float) {}
void cActor::update(float) {}
void cActor::reset() {}
bool cActor::hasRenderNode(cRenderNode*) { return false; }
void cActor::handleHit(cCollisionInfo&, cActor*) {}
void cActor::handleRayHit(float) {}
void cActor::handleTriggerHit(cActor*) {}
void cActor::destroy() {}

// Sets the world before going through the children. A child's state turns to Created only after
// its own create has returned; this actor's state is left to whoever called create.
void cActor::create(cGameWorld* world) {
    mWorld = world;
    for (shared_ptr<cActor>& child : mChildren) {
        child->create(world);
        child->mState = eActorState::Created;
    }
}

// On success the list holds a shared pointer to the child; on false no such pointer was made and
// the child stays the caller's concern. With a world already set the child is created at once,
// otherwise it waits for this actor's create.
bool cActor::addActor(cActor* child) {
    if (!child) return false;
    // Adding a child twice would create its nodes and body twice.
    if (child->mState != eActorState::New || child->mWorld || child->mParent) {
        cLogger::logInternal(eLogSeverity::CodeError, "cActor::AddActor: actor is already created");
        return false;
    }
    child->setParent(this);
    mChildren.push_back(shared_ptr<cActor>(child));
    if (mWorld) {
        child->create(mWorld);
        child->mState = eActorState::Created;
    }
    return true;
}

void cActor::removeFromWorld() {
    // Without a world the children are not visited either.
    if (!mWorld) return;
    mWorld->releaseActor(this);
    for (shared_ptr<cActor>& child : mChildren) child->removeFromWorld();
}

cObject* cActor::newInstance() { return new cActor(); }

void cActor::registerClass() {
    mClassInfo = cClassManager::addClass("cActor", "cObject", &cActor::newInstance);
    // The null pointers only give MakeDelegate the class and the constness it needs to choose the
    // overloads; the object to work on is supplied when a property is used, as in
    // cActorEvent::raise.
    const cActor* const r = nullptr;
    cActor* const w = nullptr;
    mClassInfo->addProperty(
        new cIntProperty("ID", 4, "", MakeDelegate(r, &cActor::getID), MakeDelegate(w, &cActor::setID)));
    mClassInfo->addProperty(new cProperty_vec3("Position", 4, "", MakeDelegate(r, &cActor::getPosition),
                                               MakeDelegate(w, &cActor::setPosition)));
    mClassInfo->addProperty(new cProperty_quat("Orientation", 4, "", MakeDelegate(r, &cActor::getOrientation),
                                               MakeDelegate(w, &cActor::setOrientation)));
    mClassInfo->addProperty(
        new cFloatProperty("Scale", 4, "", MakeDelegate(r, &cActor::getScale), MakeDelegate(w, &cActor::setScale)));
}

// ---------------------------------------------------------------------------
// cActorMesh
// ---------------------------------------------------------------------------

cClassInfo* cActorMesh::mClassInfo = nullptr;

cActorMesh::cActorMesh() = default;

cActorMesh::~cActorMesh() {
    cRenderWorld::release(mRenderNode);
    mRenderNode = nullptr;
    cRenderWorld::release(mParkedNode);
    mParkedNode = nullptr;
    delete mBody;
    mBody = nullptr;
}

cRenderResModel cActorMesh::renderModel() { return cRenderResModel(mRenderModelFile.c_str(), 0); }

// Saves the model look-up while the name is unchanged. A result with handle 0 is not reused, so a
// model that was not found is looked up again on the next call.
cRenderResModel cActorMesh::keptRenderModel() {
    // Only a name in the shared table keeps its string while it stays the actor's name.
    const std::string* name = mRenderModelFile.isShared() ? &mRenderModelFile.str() : nullptr;
    if (name && mModelLookup.name == name && mModelLookup.model.getHandle() != 0) return mModelLookup.model;
    mModelLookup.model = cActorMesh::renderModel();
    mModelLookup.name = name;
    return mModelLookup.model;
}

// Leaves the actor with a node for its current model, from one of two sources: the actor's own
// parked node, if it still fits, or the render world. mNodeCameBack tells the first case from the
// second, and mRenderNodeSerial counts only the second.
void cActorMesh::makeRenderNode() {
    cRenderWorld* renderWorld = mWorld ? mWorld->getRenderWorld() : nullptr;
    cRenderResModel model = renderModel();
    mNodeCameBack = false;
    if (cRenderNodeModel* parked = mParkedNode) {
        // A node of the model is there, and so are the model and its geometry.
        mParkedNode = nullptr;
        // The parked node fits only if no node is in use, the render world is the same and the
        // model handle is unchanged and not 0. The unpark itself comes last since it may still
        // refuse.
        if (!mRenderNode && renderWorld && parked->getWorld() == renderWorld && model.getHandle() != 0 &&
            parked->getModelResource() == model.getHandle() && renderWorld->unparkModelNode(parked)) {
            mRenderNode = parked;
            mNodeCameBack = true;
            return;
        }
        cRenderWorld::release(parked);
    }
    // A model loaded with its geometry before (the common case: the run's models are loaded
    // at its start) needs no look through the resources for unloaded geometries.
    if (!model.isLoaded() || !model.getGeometry().isLoaded()) model.loadWithGeometry();
    // The node of the model named before goes only now, after the new model is loaded, so that a
    // model named again stays loaded. A node of this model released by another actor is reused,
    // put back to what a new one is.
    cRenderWorld::release(mRenderNode);
    // Without a render world the node is made directly and belongs to none.
    mRenderNode = renderWorld ? renderWorld->takeModelNode(model) : new cRenderNodeModel(nullptr, model);
    ++mRenderNodeSerial;
}

// Looks in three places, cheapest first: this actor's last result, the thread's table of results,
// then the manager itself. Each remembered entry carries the flush count of its time, because a
// flush can make the entry pointer stale. A name outside the shared table goes to the manager on
// every call.
cPhysicsMeshEntry* cActorMesh::physicsEntry(cPhysicsMeshManager* meshes) {
    if (!meshes) return nullptr;
    // Only a name in the shared table keeps its string while it stays the actor's name.
    const std::string* name = mPhysicsFile.isShared() ? &mPhysicsFile.str() : nullptr;
    sPhysicsLookup& last = mPhysicsLookup;
    if (name && last.entry && last.name == name && last.manager == meshes && last.scale == mScale &&
        last.flushes == cPhysicsMeshManager::getFlushCount()) {
        return last.entry;
    }
    // What the manager found for the shared name at the scale, for any mesh actor (a new one too),
    // while it has not flushed since: found again without its walk over the descriptions.
    struct sFound {
        const std::string* name = nullptr;
        const cPhysicsMeshManager* manager = nullptr;
        float scale = 0.0f;
        uint32_t flushes = 0;
        cPhysicsMeshEntry* entry = nullptr;
    };
    // One table per thread needs no lock. Two keys that fall on the same slot overwrite each
    // other, which costs only another loadMesh, since every field is compared before a slot is
    // used.
    static thread_local sFound found[64];
    uint32_t scaleBits = 0;
    std::memcpy(&scaleBits, &mScale, sizeof(scaleBits));
    // The name's address is combined with the scale's bit pattern in the upper half, so one file
    // at scales 1 and 2 gives two different keys.
    const uint64_t key = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name)) ^ (uint64_t{scaleBits} << 32)) *
                         0x9E3779B97F4A7C15ull;
    // Shifting 64 bits right by 58 leaves 6, an index from 0 to 63 that matches the table's 64
    // slots; the two numbers must change together.
    sFound& slot = found[key >> 58];
    const uint32_t flushes = cPhysicsMeshManager::getFlushCount();
    cPhysicsMeshEntry* entry;
    if (name && slot.entry && slot.name == name && slot.manager == meshes && slot.scale == mScale &&
        slot.flushes == flushes) {
        entry = slot.entry;
    } else {
        entry = meshes->loadMesh(mPhysicsFile.c_str(), mScale);
        // A failed load is not stored, so the file is tried again next time. The slot gets the
        // count read before the load, so if a flush happens during the load, the slot is simply a
        // miss later.
        if (name && entry) slot = sFound{name, meshes, mScale, flushes, entry};
    }
    last.entry = name ? entry : nullptr;
    last.manager = meshes;
    last.name = name;
    last.scale = mScale;
    last.flushes = cPhysicsMeshManager::getFlushCount();
    return entry;
}

// Sets the node aside so that a later makeRenderNode can take it back without loading. It must run
// before destroy, which releases mRenderNode but does not touch mParkedNode. Only one node is
// kept: an earlier parked one is released.
void cActorMesh::parkRenderNode() {
    if (!mRenderNode) return;
    cRenderWorld* renderWorld = mRenderNode->getWorld();
    if (!renderWorld || !renderWorld->parkModelNode(mRenderNode)) return;  // destroy releases it
    cRenderWorld::release(mParkedNode);
    mParkedNode = mRenderNode;
    mRenderNode = nullptr;
}

void cActorMesh::create(cGameWorld* world) {
    // The base call comes first because makeRenderNode and the body below need mWorld.
    cActor::create(world);
    makeRenderNode();
    if (!mPhysicsFile.empty()) {
        cPhysicsMeshEntry* entry = physicsEntry(cPhysicsMeshManager::getSingleton());
        PhysicsWorld* physics = world ? world->getPhysicsWorld() : nullptr;
        if (entry && physics) {
            // Only position and orientation are passed here; the scale is already part of the
            // entry, which was looked up with mScale.
            mBody = physics->createRigidBody(entry->mShape, bodyTransformOf(mPosition, mOrientation));
            if (mBody) {
                mBody->setFriction(entry->mFriction);
                mBody->setUserData(this);
                if (mKinematic) mBody->setKinematic();
                if (entry->mWalkable) mBody->setCollisionFiltering(16, 31);
                sleepBone();
            }
        } else if (!entry) {
            cLogger::logInternal(eLogSeverity::AssetError, "File not found: %s", mPhysicsFile.c_str());
        }
    }
    setRenderNodeTransform();
}

// Both pointers are cleared so that later setters, update and the destructor find nothing to touch
// or free twice.
void cActorMesh::destroy() {
    cRenderWorld::release(mRenderNode);
    mRenderNode = nullptr;
    delete mBody;
    mBody = nullptr;
}

void cActorMesh::setRenderNodeTransform() {
    if (!mRenderNode) return;
    mRenderNode->setTransform(mPosition.x, mPosition.y, mPosition.z, mOrientation.x, mOrientation.y, mOrientation.z,
                              mOrientation.w, mScale, mScale, mScale);
}

void cActorMesh::setBonePosOri() {
    if (mBody) mBody->setMatrix(bodyTransformOf(mPosition, mOrientation));
}

void cActorMesh::setPosition(const vec3& position) {
    mPosition = position;
    setRenderNodeTransform();
    setBonePosOri();
}

void cActorMesh::setOrientation(const quat& orientation) {
    mOrientation = orientation;
    setRenderNodeTransform();
    setBonePosOri();
}

// Copies a rigid transform into a column-major matrix and scales its three axis columns, leaving
// the translation in elements 12 to 14 alone. With scale 2 and origin (5, 0, 0), an unrotated
// out[0] goes from 1 to 2 while out[12] stays 5.
void setNodeTransform(cRenderNodeModel* node, const btTransform& transform, float scale) {
    if (!node) return;
    btScalar m[16];
    transform.getOpenGLMatrix(m);
    float out[16];
    for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
    if (scale != 1.0f) {
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r) out[4 * c + r] *= scale;
        }
    }
    node->setTransformMatrix(out);
}

// Only the node changes at once; an existing body keeps the shape it was created with, and the new
// scale counts at the next physicsEntry look-up.
void cActorMesh::setScale(float scale) {
    mScale = scale;
    setRenderNodeTransform();
}

void cActorMesh::physicsUpdate(float) {}

// Draws the node where the simulation has the body, without writing mPosition or mOrientation.
// Without a body the node stays where the setters put it.
void cActorMesh::update(float) {
    if (!mBody) return;
    const btTransform t = mBody->getMatrix();
    setNodeTransform(mRenderNode, t, mScale);
    // A body that has dropped out of the world is put to sleep rather than left falling: with a
    // lower bound of -100 this happens below -250.
    const float lowest = mWorld ? mWorld->getLowerBound().y - 150.0f : -5150.0f;
    if (t.getOrigin().y() < lowest) sleepBone();
}

void cActorMesh::reset() {
    if (mBody) {
        mBody->reset();
        sleepBone();
    }
    if (mRenderNode) mRenderNode->setNodeFlags(0, true);
}

cRenderNode* cActorMesh::getEditorRenderNode() { return mRenderNode; }

// The null test matters: without it a null node would match an actor that has no node.
bool cActorMesh::hasRenderNode(cRenderNode* node) { return node != nullptr && node == mRenderNode; }

// Before creation only the name is stored, and create makes the node from it. Afterwards the node
// is replaced at once and needs its transform set again, as it may be new or reused.
void cActorMesh::setRenderModelFilename(const char* name) {
    mRenderModelFile.set(name);
    if (mState != eActorState::Created) return;
    makeRenderNode();
    setRenderNodeTransform();
}

ypr cActorMesh::getOrientationYPR() const {
    if (!mRenderNode) return ypr();
    float rx = 0, ry = 0, rz = 0;
    mRenderNode->getTransform(nullptr, nullptr, nullptr, &rx, &ry, &rz, nullptr, nullptr, nullptr);
    return ypr(rx, ry, rz);
}

// The node does the conversion: it is given the angles and read back as a quaternion, so
// mOrientation matches what is drawn. Without a node the angles are dropped.
void cActorMesh::setOrientationYPR(const ypr& angles) {
    if (!mRenderNode) return;
    mRenderNode->setTransform(mPosition.x, mPosition.y, mPosition.z, angles.yaw, angles.pitch, angles.roll, mScale,
                              mScale, mScale);
    float qx = 0, qy = 0, qz = 0, qw = 1;
    mRenderNode->getTransform(nullptr, nullptr, nullptr, &qx, &qy, &qz, &qw, nullptr, nullptr, nullptr);
    mOrientation = quat(qx, qy, qz, qw);
}

int cActorMesh::getTriangleCount() const {
    if (!mRenderNode) return 0;
    // Three indices make a triangle, so 36 indices count as 12.
    return mRenderNode->getGeometry().getIndexCount() / 3;
}

// Without a node both corners stay zero, so the centre and size getters below return zero too.
void cActorMesh::localBox(vec3& min, vec3& max) const {
    min = max = vec3();
    if (mRenderNode) mRenderNode->getLocalAABB(&min.x, &min.y, &min.z, &max.x, &max.y, &max.z);
}

void cActorMesh::worldBox(vec3& min, vec3& max) const {
    min = max = vec3();
    if (mRenderNode) mRenderNode->getWorldAABB(&min.x, &min.y, &min.z, &max.x, &max.y, &max.z);
}

vec3 cActorMesh::getLocalBoundingBoxCenter() const {
    vec3 min, max;
    localBox(min, max);
    // Corners of -1 and 3 on an axis give a centre of 1 and, in the size getter, an extent of 4.
    return (min + max) * 0.5f;
}

vec3 cActorMesh::getLocalBoundingBoxSize() const {
    vec3 min, max;
    localBox(min, max);
    return max - min;
}

vec3 cActorMesh::getWorldBoundingBoxCenter() const {
    vec3 min, max;
    worldBox(min, max);
    return (min + max) * 0.5f;
}

vec3 cActorMesh::getWorldBoundingBoxSize() const {
    vec3 min, max;
    worldBox(min, max);
    return max - min;
}

void cActorMesh::sleepBone() {
    if (mBody) mBody->sleep();
}

void cActorMesh::wakeUpBone() {
    if (mBody) mBody->wake();
}

// An actor without a body counts as asleep.
bool cActorMesh::boneSleeping() const { return mBody ? mBody->isSleeping() : true; }

void cActorMesh::setVisible(bool) {
    if (mRenderNode) mRenderNode->setNodeFlags(0, true);
}

cObject* cActorMesh::newInstance() { return new cActorMesh(); }

void cActorMesh::registerClass() {
    mClassInfo = cClassManager::addClass("cActorMesh", "cActor", &cActorMesh::newInstance);
    const cActorMesh* const r = nullptr;
    cActorMesh* const w = nullptr;
    mClassInfo->addProperty(new cProperty_string(
        "RenderModelFilename", 0,
        "Group:ActorMesh;Desc:Render mesh filename;editorType:FileOpenDialog;editorTypeInfo:Model files(*.h3d)|*.h3d",
        MakeDelegate(r, &cActorMesh::getRenderModelFilename), MakeDelegate(w, &cActorMesh::setRenderModelFilename)));
    mClassInfo->addProperty(new cProperty_string("PhysicsFilename", 0, "Group:ActorMesh;Desc:Physics file",
                                                 MakeDelegate(r, &cActorMesh::getPhysicsFilename),
                                                 MakeDelegate(w, &cActorMesh::setPhysicsFilename)));
    mClassInfo->addProperty(new cProperty_ypr("OrientationYPR", 6, "Group:ActorMesh;Desc: Orientation yaw/pitch/roll",
                                              MakeDelegate(r, &cActorMesh::getOrientationYPR),
                                              MakeDelegate(w, &cActorMesh::setOrientationYPR)));
    mClassInfo->addProperty(new cBoolProperty("Kinematic", 0, "", MakeDelegate(r, &cActorMesh::getKinematic),
                                              MakeDelegate(w, &cActorMesh::setKinematic)));
    // The empty setter makes the count read-only; cActorEvent::raise tests hasSetter and skips
    // such a property.
    cProperty* triangles = mClassInfo->addProperty(new cIntProperty(
        "TriangleCount", 1, "", MakeDelegate(r, &cActorMesh::getTriangleCount), cIntProperty::Setter()));
    triangles->getAttributes().mDescription = "Info";
}

// ---------------------------------------------------------------------------
// References and events
// ---------------------------------------------------------------------------

cActor* cActorRef::get(cGameWorld* world) {
    // A cached actor is returned without looking at the world, so a null world matters only while
    // nothing is cached.
    if (cActor* live = mActor.get()) return live;
    if (!world) return nullptr;
    // The search runs through the world's list in order, so with duplicate IDs the first actor
    // wins, and it is cached for the next call.
    for (const shared_ptr<cActor>& actor : world->getActors()) {
        if (actor && actor->getID() == mID) {
            mActor = actor.get();
            return actor.get();
        }
    }
    return nullptr;
}

void cActorEvent::add(const sActorLink& link) {
    // Links without a property are silently left out, as they would have nothing to set.
    if (link.property) mLinks.push_back(link);
}

// Each link's own value goes before the parameter, which is used only when that value is empty; a
// null parameter then becomes empty text.
void cActorEvent::raise(cGameWorld* world, const char* parameter) {
    size_t i = 0;
    while (i < mLinks.size()) {
        sActorLink& link = mLinks[i];
        cActor* actor = link.target.get(world);
        if (actor && link.property && link.property->hasSetter()) {
            link.property->fromString(actor, !link.value.empty() ? link.value.c_str() : (parameter ? parameter : ""));
        }
        // A one-time link goes even if its target was not found or could not be set. Removal
        // changes the order: with A, B, C and only A one-time, A is handled, C moves to the front
        // and is handled next, then B.
        if (link.once) {
            // The last link takes its place (with an empty cache) and is examined next.
            if (i + 1 < mLinks.size()) mLinks[i] = mLinks.back();
            mLinks.pop_back();
            continue;
        }
        ++i;
    }
}

}  // namespace Orvo
