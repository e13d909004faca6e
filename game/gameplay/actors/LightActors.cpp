/*
 * Runs the two light actors of the road. The barrier sorts its model's sub-meshes into two flare
 * sets by name, keeps one material for each set and goes from idle to active once, with no way
 * back. Its update then sends one running clock to the material of the set in use. The trigger
 * builds a static sensor box from its pose and scale, and a contact with a vehicle sets that
 * vehicle's shadow state. In editor mode it has a scaled model in place of the box. Names, pose
 * and scale are read at creation, so they must be set before it.
 */
#include "game/gameplay/actors/LightActors.h"

#include "Core/ClassManager.h"
#include "Core/object/Property.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/vehicles/ActorVehicle.h"
#include "renderer/render_layer/RenderNode.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

typedef cProperty_typed<int, ePropertyType::Int, int> cIntProperty;
typedef cProperty_typed<bool, ePropertyType::Bool, bool> cBoolProperty;

const int kMeshShown = 0;
const int kMeshHidden = 15;

// The test is "contains": "flare_on" matches "gate_flare_on_2". A null mesh name is read as an
// empty one, so it matches only an empty part.
bool matches(const char* meshName, const cSharedName& part) {
    return part.empty() || std::strstr(meshName ? meshName : "", part.c_str()) != nullptr;
}

// Room for the sub-meshes of a barrier's model, made when the program starts.
constexpr size_t kSubMeshRoom = 64;
// The 64 is not a limit: a model with more sub-meshes makes the vector grow.
std::vector<int> gSubMeshes = [] {
    std::vector<int> meshes;
    meshes.reserve(kSubMeshRoom);
    return meshes;
}();

// The node's sub-meshes, depth first, in a list that keeps its room (main thread only).
const std::vector<int>& subMeshesOf(const cRenderNodeModel* node) {
    // Both callers get the same global list, so a loop over it must not call this function again
    // for another node: the list would change under the loop.
    node->getSubMeshIDs(node->getHandle(), true, gSubMeshes);
    return gSubMeshes;
}

// A quaternion of length zero cannot be normalized (it would divide by zero), so it stands for no
// rotation. Others are brought to unit length: (0, 0, 0, 2) becomes (0, 0, 0, 1).
btQuaternion rotationOf(const quat& q) {
    btQuaternion r(q.x, q.y, q.z, q.w);
    if (r.length2() > 0.0f) return r.normalized();
    return btQuaternion::getIdentity();
}

}  // namespace

// ---------------------------------------------------------------------------
// cActorLightBarrier
// ---------------------------------------------------------------------------

cClassInfo* cActorLightBarrier::mClassInfo = nullptr;

cActorLightBarrier::cActorLightBarrier() = default;
cActorLightBarrier::~cActorLightBarrier() = default;

void cActorLightBarrier::create(cGameWorld* world) {
    cActorMesh::create(world);
    // Without a usable node both materials stay empty, which update checks before it sends the
    // time.
    if (!mRenderNode || mRenderNode->getHandle() == 0) return;
    for (int mesh : subMeshesOf(mRenderNode)) {
        const char* name = mRenderNode->getMeshName(mesh);
        // When several sub-meshes match, the material of the last one is kept, and that one alone
        // gets the time. The two tests are independent, so a sub-mesh can belong to both sets.
        if (matches(name, mActiveFlareName)) {
            mActiveFlareMaterial = cRenderResMaterial(mRenderNode->getMeshMaterialID(mesh));
            mRenderNode->setMeshFlags(mesh, kMeshHidden, true);
        }
        if (matches(name, mNormalFlareName)) {
            mNormalFlareMaterial = cRenderResMaterial(mRenderNode->getMeshMaterialID(mesh));
        }
    }
    // The flares' "time" is made now when a material lacks it (at 0: no time
    // has run yet), so the updates only set it and never add to the material.
    for (cRenderResMaterial* material : {&mActiveFlareMaterial, &mNormalFlareMaterial}) {
        // The value read into t is not used; the call serves only to learn whether the uniform
        // exists.
        float t = 0.0f;
        if (!material->empty() && !material->getUniform("time", &t, nullptr, nullptr, nullptr)) {
            material->setUniform("time", 0.0f, 0.0f, 0.0f, 0.0f, true);
        }
    }
}

void cActorLightBarrier::activate() {
    if (mActive) return;
    // Set before the node is checked, so a barrier without a model counts as active too.
    mActive = true;
    if (!mRenderNode || mRenderNode->getHandle() == 0) return;
    for (int mesh : subMeshesOf(mRenderNode)) {
        const char* name = mRenderNode->getMeshName(mesh);
        // The order decides for a sub-mesh in both sets: with "flare" as the active name and
        // "flare_idle" as the normal one, "flare_idle_1" is shown by the first call and hidden by
        // the second.
        if (matches(name, mActiveFlareName)) mRenderNode->setMeshFlags(mesh, kMeshShown, true);
        if (matches(name, mNormalFlareName)) mRenderNode->setMeshFlags(mesh, kMeshHidden, true);
    }
}

void cActorLightBarrier::setActive(bool active) {
    if (active && !mActive) activate();
}

void cActorLightBarrier::update(float dt) {
    cActorRestingMesh::update(dt);
    // The clock does not restart on activation: after 12 s idle, the active flares begin at 12 s
    // plus the current step.
    mTime += dt;
    cRenderResMaterial& material = mActive ? mActiveFlareMaterial : mNormalFlareMaterial;
    if (!material.empty()) material.setUniform("time", mTime, 0.0f, 0.0f, 0.0f, true);
}

// A null node is refused first, or it would equal the null mRenderNode of a barrier that has no
// model.
bool cActorLightBarrier::hasRenderNode(cRenderNode* node) { return node && node == mRenderNode; }

cObject* cActorLightBarrier::newInstance() { return new cActorLightBarrier(); }

void cActorLightBarrier::registerClass() {
    mClassInfo = cClassManager::addClass("cActorLightBarrier", "cActorMesh", &cActorLightBarrier::newInstance);
    // The null pointers only tell MakeDelegate the class and whether the method is const; nothing
    // is called through them here.
    const cActorLightBarrier* const r = nullptr;
    cActorLightBarrier* const w = nullptr;
    mClassInfo->addProperty(new cProperty_string("NormalFlareSubmeshName", 0,
                                                 "Group:LightBarrier;Desc:Sub-meshes of the idle flares",
                                                 MakeDelegate(r, &cActorLightBarrier::getNormalFlareSubmeshName),
                                                 MakeDelegate(w, &cActorLightBarrier::setNormalFlareSubmeshName)));
    mClassInfo->addProperty(new cProperty_string("ActiveFlareSubmeshName", 0,
                                                 "Group:LightBarrier;Desc:Sub-meshes of the active flares",
                                                 MakeDelegate(r, &cActorLightBarrier::getActiveFlareSubmeshName),
                                                 MakeDelegate(w, &cActorLightBarrier::setActiveFlareSubmeshName)));
    mClassInfo->addProperty(new cBoolProperty("Active", 0, "Group:LightBarrier;Desc:Setting true activates it",
                                              MakeDelegate(r, &cActorLightBarrier::getActive),
                                              MakeDelegate(w, &cActorLightBarrier::setActive)));
}

// ---------------------------------------------------------------------------
// cActorLightTrigger
// ---------------------------------------------------------------------------

cClassInfo* cActorLightTrigger::mClassInfo = nullptr;

cActorLightTrigger::cActorLightTrigger() = default;
// Inside a destructor the call reaches this class's own destroy. That is harmless after an earlier
// destroy, since the pointers are null by then.
cActorLightTrigger::~cActorLightTrigger() { destroy(); }

void cActorLightTrigger::create(cGameWorld* world) {
    cActor::create(world);
    // The editor gets the model and no body, so no contact can reach handleHit there. The model is
    // placed at once because the setters that ran before this found no model to move.
    if (world && world->isEditorMode()) {
        cRenderResModel model("models/editor/area_cube.h3d", 0);
        model.loadWithGeometry();
        mEditorModel = new cRenderNodeModel(world->getRenderWorld(), model);
        setRenderNodeTransform();
        return;
    }
    recreateTrigger();
}

void cActorLightTrigger::recreateTrigger() {
    // The body goes before the shape because a Bullet body refers to its shape without owning it.
    // Both pointers are cleared, so a return further down leaves no dangling one.
    delete mBody;
    mBody = nullptr;
    delete mShape;
    mShape = nullptr;
    PhysicsWorld* physics = mWorld ? mWorld->getPhysicsWorld() : nullptr;
    if (!physics) return;
    // Full edge lengths, not half extents: scale 2 with ScaleMod (3, 1, 5) gives a box of 6 x 2 x
    // 10.
    float size[3] = {mScale * mScaleMod.x, mScale * mScaleMod.y, mScale * mScaleMod.z};
    btTransform local = btTransform::getIdentity();
    mShape = new BulletShapeBox();
    mShape->init(local, size, 0.0f);
    mBody = physics->createRigidBody(mShape,
                                     btTransform(rotationOf(mOrientation), btVector3(mPosition.x, mPosition.y, mPosition.z)));
    if (!mBody) return;
    // Mask 2 lets the box meet group 2 alone, the cars. Bullet's filter asks both sides, so a
    // car's own mask must include 16 as well.
    mBody->setCollisionFiltering(16, 2);
    mBody->setTrigger();
    // The body holds a plain pointer to this actor, so it must not outlive it; destroy sees to
    // that.
    mBody->setUserData(this);
    mBody->restSensor();
    // The box has no mass, so the body is static, and it stays so: it moves only
    // with the origin (setMatrix, the motion state and the box at once), and a
    // kinematic body would have its velocity worked out from its motion state
    // every step. Left asleep, the step does not refresh its box either; its
    // contacts are the same, a car at rest in it included.
}

vec3 cActorLightTrigger::getBoxSize() const {
    if (!mShape) return vec3(0.0f, 0.0f, 0.0f);
    return vec3(mShape->mSize[0], mShape->mSize[1], mShape->mSize[2]);
}

void cActorLightTrigger::setRenderNodeTransform() {
    if (!mEditorModel) return;
    const btMatrix3x3 basis(rotationOf(mOrientation));
    const vec3 s(mScale * mScaleMod.x, mScale * mScaleMod.y, mScale * mScaleMod.z);
    // Column-major 4x4: the rotation's columns scaled per axis.
    float m[16];
    // Column c fills elements c * 4 to c * 4 + 3. With no rotation, scale 2 and ScaleMod.x 3, m[0]
    // is 6 and the rest of that column is 0.
    for (int c = 0; c < 3; ++c) {
        const float k = c == 0 ? s.x : (c == 1 ? s.y : s.z);
        const btVector3 col = basis.getColumn(c) * k;
        m[c * 4 + 0] = col.x();
        m[c * 4 + 1] = col.y();
        m[c * 4 + 2] = col.z();
        m[c * 4 + 3] = 0.0f;
    }
    m[12] = mPosition.x;
    m[13] = mPosition.y;
    m[14] = mPosition.z;
    m[15] = 1.0f;
    mEditorModel->setTransformMatrix(m);
}

void cActorLightTrigger::setPosition(const vec3& position) {
    // The base call comes first because the matrix is rebuilt from the stored position. In the
    // game there is no editor model, and the trigger box stays where it is.
    cActor::setPosition(position);
    setRenderNodeTransform();
}

void cActorLightTrigger::setOrientation(const quat& orientation) {
    cActor::setOrientation(orientation);
    setRenderNodeTransform();
}

void cActorLightTrigger::setScale(float scale) {
    cActor::setScale(scale);
    setRenderNodeTransform();
}

void cActorLightTrigger::setScaleMod(const vec3& v) {
    // A box already built keeps its old size until recreateTrigger runs again.
    mScaleMod = v;
    setRenderNodeTransform();
}

void cActorLightTrigger::shiftOrigin(float x) {
    // The distance falls even without a body. With x = 100, a distance of 250 becomes 150 and a
    // body at z = -250 moves to z = -150. The actor's own position is not changed here.
    mRoadDistance -= x;
    if (!mBody) return;
    btTransform t = mBody->getMatrixNow();
    t.setOrigin(t.getOrigin() + btVector3(0.0f, 0.0f, x));
    mBody->setMatrix(t);  // the motion state, the body and its box at once
}

// Nothing needs a step per frame: the box stands still and the shadow state changes only on
// contact.
void cActorLightTrigger::update(float) {}

void cActorLightTrigger::handleHit(cCollisionInfo&, cActor* other) {
    // The cast gives null for other kinds of actor, which are ignored. Nothing happens when a
    // vehicle leaves a box, so its state holds until something sets it again, such as a box of the
    // other kind.
    if (cActorVehicle* vehicle = object_cast<cActorVehicle>(other)) vehicle->setInShadow(mType == 0);
}

void cActorLightTrigger::destroy() {
    delete mEditorModel;
    mEditorModel = nullptr;
    delete mBody;
    mBody = nullptr;
    delete mShape;
    mShape = nullptr;
}

bool cActorLightTrigger::hasRenderNode(cRenderNode* node) { return node && node == mEditorModel; }

cObject* cActorLightTrigger::newInstance() { return new cActorLightTrigger(); }

void cActorLightTrigger::registerClass() {
    // getClass returns null until this has run.
    mClassInfo = cClassManager::addClass("cActorLightTrigger", "cActor", &cActorLightTrigger::newInstance);
    const cActorLightTrigger* const r = nullptr;
    cActorLightTrigger* const w = nullptr;
    mClassInfo->addProperty(new cProperty_vec3("ScaleMod", 0, "Group:LightTrigger;Desc:Box size per axis",
                                               MakeDelegate(r, &cActorLightTrigger::getScaleMod),
                                               MakeDelegate(w, &cActorLightTrigger::setScaleMod)));
    mClassInfo->addProperty(new cIntProperty("Type", 0, "Group:LightTrigger;Desc:0 into shadow, else out of it",
                                             MakeDelegate(r, &cActorLightTrigger::getType),
                                             MakeDelegate(w, &cActorLightTrigger::setType)));
}
