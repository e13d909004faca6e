/*
 * Provides the passive mesh actors of the world: scenery with a known bounding box, ground that
 * measures its own length, and objects that turn about an axis. The first two read the model's box
 * once, after the mesh actor's creation, and derive their sizes from it. A turning object keeps an
 * angle and a base transform; every update builds the drawn rotation afresh from the actor's
 * orientation and that angle, and writes it to the node over whatever the mesh update put there.
 * Its setters refuse values that are not finite, so the angle and axis stay usable.
 */
#include "game/gameplay/actors/Scenery.h"

#include "Core/ClassManager.h"
#include "Core/diagnostics/Logger.h"
#include "Core/object/Property.h"
#include "Core/physics/BulletRigidBody.h"
#include "renderer/render_layer/RenderNode.h"

#include <cmath>

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

typedef cProperty_typed<int, ePropertyType::Int, int> cIntProperty;
typedef cProperty_typed<float, ePropertyType::Float, float> cFloatProperty;

const float kTwoPi = 6.283185f;
const int kNodeShown = 0;
// Sets the four lowest flag bits, which hides the node.
const int kNodeHidden = 15;

// A turn of NaN or infinite size would put NaN into the drawn transform for good.
bool acceptTurnValue(float v, const char* what) {
    if (std::isfinite(v)) return true;
    cLogger::logInternal(eLogSeverity::CodeWarning, "cActorRotatingObject: %s is not finite", what);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// cActorEnvObject
// ---------------------------------------------------------------------------

cClassInfo* cActorEnvObject::mClassInfo = nullptr;

cActorEnvObject::cActorEnvObject() = default;
cActorEnvObject::~cActorEnvObject() = default;

bool cActorEnvObject::readModelBox() {
    // On a false return the box and size keep their former values, so a caller that derives
    // something from them must check the result.
    if (!mRenderNode || mRenderNode->getHandle() == 0) return false;
    // The model's box, kept by the render world from the first object of the model: asking
    // the node itself would lay out every node of the scene that moved since the last draw.
    mRenderNode->getModelLocalAABB(&mBoxMin.x, &mBoxMin.y, &mBoxMin.z, &mBoxMax.x, &mBoxMax.y, &mBoxMax.z);
    // The diagonal of the box, not its longest side: a box of 3 x 4 x 12 gives 13.
    mSize = (mBoxMax - mBoxMin).length();
    return true;
}

void cActorEnvObject::create(cGameWorld* world) {
    cActorMesh::create(world);
    // Has to follow the mesh actor's creation, as the box is read through mRenderNode.
    readModelBox();
}

void cActorEnvObject::destroy() { cActorMesh::destroy(); }

void cActorEnvObject::setVisible(bool visible) {
    // Remembered even without a node, though the flags then go nowhere.
    mVisible = visible;
    if (mRenderNode) mRenderNode->setNodeFlags(visible ? kNodeShown : kNodeHidden, true);
}

cObject* cActorEnvObject::newInstance() { return new cActorEnvObject(); }

void cActorEnvObject::registerClass() {
    mClassInfo = cClassManager::addClass("cActorEnvObject", "cActorMesh", &cActorEnvObject::newInstance);
    const cActorEnvObject* const r = nullptr;
    cActorEnvObject* const w = nullptr;
    mClassInfo->addProperty(new cFloatProperty("VisibilityImportance", 0,
                                               "Group:EnvObject;Desc:Scales how far away the object is shown",
                                               MakeDelegate(r, &cActorEnvObject::getVisibilityImportance),
                                               MakeDelegate(w, &cActorEnvObject::setVisibilityImportance)));
}

// ---------------------------------------------------------------------------
// cActorGroundObject
// ---------------------------------------------------------------------------

cClassInfo* cActorGroundObject::mClassInfo = nullptr;

void cActorGroundObject::create(cGameWorld* world) {
    // Calls the mesh actor's creation directly and not cActorEnvObject's, so that the box is read
    // once, below, where its result decides about the length.
    cActorMesh::create(world);
    // The ground is what everything stands on: it collides with every group.
    if (mBody) mBody->setCollisionFiltering(1, static_cast<short>(-1));
    // Without a node the length is left as it was, instead of being worked out from a box that was
    // not read.
    if (readModelBox()) calcLength();
}

// The extent along z, the axis of the road: a box from z = -60 to 60 gives 120. The actor's scale
// does not enter into it.
void cActorGroundObject::calcLength() { mLength = std::fabs(mBoxMax.z - mBoxMin.z); }

void cActorGroundObject::setGroundBone(BulletRigidBody* body) {
    // Handing in the body already held must do nothing, or the delete below would destroy the very
    // body that is then kept.
    if (body == mBody) return;
    delete mBody;
    // The actor owns the body from here on, and the next call deletes it; passing null just
    // removes the present one. The filtering set in create is not repeated for the new body.
    mBody = body;
}

cObject* cActorGroundObject::newInstance() { return new cActorGroundObject(); }

void cActorGroundObject::registerClass() {
    mClassInfo = cClassManager::addClass("cActorGroundObject", "cActorEnvObject", &cActorGroundObject::newInstance);
    const cActorGroundObject* const r = nullptr;
    cActorGroundObject* const w = nullptr;
    mClassInfo->addProperty(new cProperty_string("GroundPhysicsFilename", 0, "Group:GroundObject;Desc:Ground physics",
                                                 MakeDelegate(r, &cActorGroundObject::getGroundPhysicsFilename),
                                                 MakeDelegate(w, &cActorGroundObject::setGroundPhysicsFilename)));
    mClassInfo->addProperty(new cIntProperty("Obstacles", 0, "Group:GroundObject;Desc:Obstacles placed",
                                             MakeDelegate(r, &cActorGroundObject::getObstacles),
                                             MakeDelegate(w, &cActorGroundObject::setObstacles)));
}

// ---------------------------------------------------------------------------
// cActorRotatingObject
// ---------------------------------------------------------------------------

cClassInfo* cActorRotatingObject::mClassInfo = nullptr;

// Needed because btTransform's default constructor leaves its values unset.
cActorRotatingObject::cActorRotatingObject() { mBase.setIdentity(); }

void cActorRotatingObject::setPosition(const vec3& position) {
    // The node is not touched here; it takes the new place from mBase at the next update.
    mPosition = position;
    mBase.setOrigin(btVector3(position.x, position.y, position.z));
    // The body keeps the actor's place: left behind it would stay where the
    // object stood before the world origin moved.
    setBonePosOri();
}

void cActorRotatingObject::setOrientation(const quat& orientation) {
    cActorMesh::setOrientation(orientation);
    btQuaternion q(orientation.x, orientation.y, orientation.z, orientation.w);
    // Normalizing a zero quaternion would divide by zero and fill the rotation with NaN, so it
    // counts as no rotation.
    if (q.length2() > 0.0f) {
        q.normalize();
    } else {
        q = btQuaternion::getIdentity();
    }
    mBase.setRotation(q);
}

void cActorRotatingObject::setSpeed(float speed) {
    // A refused value leaves the former speed in force. The angle is kept, so a change of speed
    // does not make the object jump.
    if (acceptTurnValue(speed, "Speed")) mSpeed = speed;
}

void cActorRotatingObject::setAxisX(float v) {
    if (!acceptTurnValue(v, "AxisX")) return;
    mAxisX = v;
    // An angle gathered about the old axis means nothing about the new one, so the turn starts
    // over. This happens even when the same value is set again; the Y and Z setters do likewise.
    mAngle = 0.0f;
}

void cActorRotatingObject::setAxisY(float v) {
    if (!acceptTurnValue(v, "AxisY")) return;
    mAxisY = v;
    mAngle = 0.0f;
}

void cActorRotatingObject::setAxisZ(float v) {
    if (!acceptTurnValue(v, "AxisZ")) return;
    mAxisZ = v;
    mAngle = 0.0f;
}

void cActorRotatingObject::update(float dt) {
    // Runs first, because the mesh update may set the node from the body, and the transform
    // written at the end has to be the one that stays.
    cActorMesh::update(dt);
    mAngle += mSpeed * dt;
    // Starts over at 0 and drops the excess: at 6.2 with a speed of 2 and a step of 0.1 the angle
    // reaches 6.4 and becomes 0.
    if (mAngle > kTwoPi) mAngle = 0.0f;
    // Starts from the actor's orientation every time and not from the last drawn rotation, so
    // rounding errors do not build up over the frames.
    btQuaternion q(mOrientation.x, mOrientation.y, mOrientation.z, mOrientation.w);
    if (q.length2() > 0.0f) {
        q.normalize();
    } else {
        q = btQuaternion::getIdentity();
    }
    const btVector3 axis(mAxisX, mAxisY, mAxisZ);
    // Multiplied on the right, the turn is about an axis in the object's own frame. Only the
    // axis's direction counts, so (0, 2, 0) turns like (0, 1, 0). A zero axis cannot be normalized
    // and shows the plain orientation.
    if (axis.length() > 0.0f) q = q * btQuaternion(axis.normalized(), mAngle);
    mBase.setRotation(q);
    // The angle and mBase have advanced by now, so an object without a node keeps its turn going.
    if (!mRenderNode) return;
    const btVector3& o = mBase.getOrigin();
    mRenderNode->setTransform(o.x(), o.y(), o.z(), q.x(), q.y(), q.z(), q.w(), 1.0f, 1.0f, 1.0f);
}

void cActorRotatingObject::create(cGameWorld* world) { cActorMesh::create(world); }

cObject* cActorRotatingObject::newInstance() { return new cActorRotatingObject(); }

void cActorRotatingObject::registerClass() {
    mClassInfo =
        cClassManager::addClass("cActorRotatingObject", "cActorMesh", &cActorRotatingObject::newInstance);
    const cActorRotatingObject* const r = nullptr;
    cActorRotatingObject* const w = nullptr;
    // The properties go through the checking setters, so a value that is not finite is refused
    // from here too, and setting an axis component restarts the turn.
    mClassInfo->addProperty(new cFloatProperty("Speed", 0, "Group:RotatingObject;Desc:Radians per second",
                                               MakeDelegate(r, &cActorRotatingObject::getSpeed),
                                               MakeDelegate(w, &cActorRotatingObject::setSpeed)));
    mClassInfo->addProperty(new cFloatProperty("AxisX", 0, "Group:RotatingObject;Desc:Axis in the object's frame",
                                               MakeDelegate(r, &cActorRotatingObject::getAxisX),
                                               MakeDelegate(w, &cActorRotatingObject::setAxisX)));
    mClassInfo->addProperty(new cFloatProperty("AxisY", 0, "Group:RotatingObject;Desc:Axis in the object's frame",
                                               MakeDelegate(r, &cActorRotatingObject::getAxisY),
                                               MakeDelegate(w, &cActorRotatingObject::setAxisY)));
    mClassInfo->addProperty(new cFloatProperty("AxisZ", 0, "Group:RotatingObject;Desc:Axis in the object's frame",
                                               MakeDelegate(r, &cActorRotatingObject::getAxisZ),
                                               MakeDelegate(w, &cActorRotatingObject::setAxisZ)));
}
