/*
 * Places, spins and drops the pick-ups. A coin or letter keeps a resting origin, which setPosition
 * works out from its run distance and lane. The body is held upright at that origin while the
 * model is drawn from it with the spin, and for a coin the drop height, added. Position may be set
 * before or after creation, since create applies the stored origin again. A ramp only has its body
 * set up.
 */
#include "game/gameplay/actors/Pickups.h"

#include "Core/ClassManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/WordGame.h"
#include "renderer/render_layer/RenderNode.h"

#include <cmath>

using namespace Orvo;

namespace {

// Coins and letters collide with the cars (group 2), ramps and the ground (16) and group 8.
const short kPickupGroup = 1;
// 26 is 2 + 8 + 16, one bit for each group named above; the ramp's 18 is 2 + 16.
const short kPickupMask = 26;
const short kRampGroup = 16;
const short kRampMask = 18;

// The run world's shift (run distance - player distance); 0 outside a run world.
float runShift(cGameWorld* world) {
    // The cast also gives null for a null world, so an actor not yet in a world gets a shift of 0.
    const cGameWorldVrenn* run = dynamic_cast<cGameWorldVrenn*>(world);
    return run ? run->getRunDistance() - run->getPlayerDistance() : 0.0f;
}

void setBody(BulletRigidBody* body, const btVector3& origin) {
    if (body) body->setMatrix(btTransform(btMatrix3x3::getIdentity(), origin));
}

void makeKinematicPickup(BulletRigidBody* body) {
    if (!body) return;
    body->setKinematic();
    // A pick-up at rest would otherwise be a candidate for sleep.
    body->disableDeactivation();
    body->setCollisionFiltering(kPickupGroup, kPickupMask);
    // Picked up by contact: nothing bounces off a coin or a letter.
    body->setTrigger();
    body->wake();
}

btVector3 toBt(const vec3& v) { return btVector3(v.x, v.y, v.z); }

}  // namespace

// ---- coin

const char* const cActorCoin::kModel = "models/pickups/coin.h3d";
const char* const cActorCoin::kPhysics = "models/pickups/coin.xml";
cClassInfo* cActorCoin::mClassInfo = nullptr;

cActorCoin::cActorCoin() : mBaseBasis(btMatrix3x3::getIdentity()), mBaseOrigin(0, 0, 0) { Reset(); }

void cActorCoin::Reset() {
    mCollected = false;
    mAttracted = false;
    // Each reset takes a new draw, and the constructor resets too, so making a coin also costs
    // one. Distance, lane and drop height are left as they are.
    mSpinAngle = static_cast<float>(RunRandom::drawMod(360));
}

bool cActorCoin::renew() {
    if (mWorld || (mState != eActorState::New && mState != eActorState::Purged)) return false;
    // The assignment below overwrites these pointers, so a node or body still held would be lost
    // without being freed.
    if (mRenderNode || mBody) return false;
    // Done before the members are replaced, so that no weak pointer to the old coin carries over
    // to the new one.
    killWeakRef();
    // Every member from a new coin's (its draw included); the reference count stays, and so
    // does the model last shown (not a state of the coin: what its file names).
    *this = cActorCoin();
    return true;
}

void cActorCoin::nameCoinFiles() {
    // A created coin goes through the setters. Before that the two fields are written directly,
    // which skips whatever the setters do beyond storing the name.
    if (mState == eActorState::Created) {
        setRenderModelFilename(kModel);
        setPhysicsFilename(kPhysics);
        return;
    }
    static const cSharedName model = [] {
        cSharedName name;
        name.set(kModel);
        return name;
    }();
    static const cSharedName physics = [] {
        cSharedName name;
        name.set(kPhysics);
        return name;
    }();
    mRenderModelFile = model;
    mPhysicsFile = physics;
}

cRenderResModel cActorCoin::renderModel() { return keptRenderModel(); }

void cActorCoin::create(cGameWorld* world) {
    // The base creation comes first: the steps after it work on the body and node, and do nothing
    // for a part that is missing.
    cActorMesh::create(world);
    makeKinematicPickup(mBody);
    setBody(mBody, mBaseOrigin);
    placeModel();
}

void cActorCoin::setPosition(const vec3& position) {
    cActorMesh::setPosition(position);
    mBaseOrigin = toBt(position);
}

void cActorCoin::setPosition(float runDistance, int lane, float dropHeight) {
    mDistance = runDistance;
    mLane = lane;
    mDropHeight = dropHeight;
    // Lanes 0-3 are entries 1-4 of the table, so lane 2 reads entry 3. A letter's index is used
    // without this step.
    const float x = cGameWorldVrenn::getLaneTableX(lane + 1);
    // With a run distance of 5000 and a player distance of 4800 the shift is 200, so a coin at
    // 5050 gets z = 200 - 5050 = -4850. Further along the run means a lower z.
    const float z = runShift(getWorld()) - runDistance;
    setPosition(vec3(x, 0.0f, z));
    // The mesh actor's move put the body there already (unturned, at the resting origin) unless
    // the coin was given a turn: then it goes back upright.
    if (mBody) {
        const btTransform upright(btMatrix3x3::getIdentity(), mBaseOrigin);
        // Both of the body's transforms are compared, and it is written only when one differs.
        if (!(mBody->getMatrixNow() == upright) || !(mBody->getMatrix() == upright)) setBody(mBody, mBaseOrigin);
    }
    placeModel();
}

void cActorCoin::update(float dt) {
    if (!mAttracted) mSpinAngle += kSpinSpeed * dt;
    if (mDropHeight > 0.0f) {
        // A drop of 5 m at 10 m/s takes half a second. The last step may overshoot, so the height
        // is clamped to 0. The body waits at the resting place all along.
        mDropHeight -= kDropSpeed * dt;
        if (mDropHeight < 0.0f) mDropHeight = 0.0f;
    } else {
        mDropHeight = 0.0f;
    }
    // Spin and drop have advanced by now, so they keep time even without a node.
    if (!mRenderNode) return;
    setBody(mBody, mBaseOrigin);
    placeModel();
}

void cActorCoin::placeModel() {
    const btMatrix3x3 spin(btQuaternion(btVector3(0, 1, 0), mSpinAngle));
    setNodeTransform(mRenderNode, btTransform(spin, mBaseOrigin + btVector3(0, mDropHeight, 0)), 1.0f);
}

cObject* cActorCoin::newInstance() { return new cActorCoin(); }

void cActorCoin::registerClass() {
    mClassInfo = cClassManager::addClass("cActorCoin", "cActorMesh", &cActorCoin::newInstance);
}

// ---- letter

cClassInfo* cActorLetter::mClassInfo = nullptr;

cActorLetter::cActorLetter() : mBaseBasis(btMatrix3x3::getIdentity()), mBaseOrigin(0, 0, 0) { Reset(); }

void cActorLetter::Reset() {
    mLetter = nullptr;
    mCollected = false;
    mSpinAngle = static_cast<float>(RunRandom::drawMod(360));
}

cActorLetter* cActorLetter::createWithLetter(cLetter* letter) {
    if (!letter) return nullptr;
    cActorLetter* actor = new cActorLetter();
    actor->mLetter = letter;
    const cWordGame* game = cWordGame::getSingleton();
    const char* mesh = letter->mMesh.c_str();
    // "." and an empty name both mean the default mesh. Without a word game the name is empty and
    // no physics file is set.
    if (letter->mMesh == "." || letter->mMesh.empty()) mesh = game ? game->getDefaultLetterMesh().c_str() : "";
    actor->setRenderModelFilename(mesh);
    if (game) actor->setPhysicsFilename(game->getPhysicsFile().c_str());
    return actor;
}

void cActorLetter::create(cGameWorld* world) {
    cActorMesh::create(world);
    makeKinematicPickup(mBody);
    setBody(mBody, mBaseOrigin);
    placeModel();
}

void cActorLetter::setPosition(const vec3& position) {
    cActorMesh::setPosition(position);
    mBaseOrigin = toBt(position);
}

void cActorLetter::setPosition(float runDistance, int laneIndex) {
    mDistance = runDistance;
    mLaneIndex = laneIndex;
    const float x = cGameWorldVrenn::getLaneTableX(laneIndex);
    const float z = runShift(getWorld()) - runDistance;
    // This stores the resting origin that the next two calls read, so it must come before them.
    setPosition(vec3(x, 0.0f, z));
    setBody(mBody, mBaseOrigin);
    placeModel();
}

void cActorLetter::update(float dt) {
    // The base update runs first so that the placing below has the last word on node and body.
    cActorMesh::update(dt);
    mSpinAngle += kSpinSpeed * dt;
    // The turn is kept in mBaseBasis, so the drawn angle shows only from the first update on;
    // until then the letter stands unturned.
    mBaseBasis = btMatrix3x3(btQuaternion(btVector3(0, 1, 0), mSpinAngle));
    placeModel();
    setBody(mBody, mBaseOrigin);
}

void cActorLetter::placeModel() { setNodeTransform(mRenderNode, btTransform(mBaseBasis, mBaseOrigin), mScale); }

void cActorLetter::collect() {
    if (mCollected) return;
    // Marked before the word game is told, so a call that comes back here during the report ends
    // at once. The pointer is dropped afterwards, and getLetterText then gives "0".
    mCollected = true;
    if (mLetter) {
        if (cWordGame* game = cWordGame::getSingleton()) game->foundLetter(mLetter);
    }
    mLetter = nullptr;
}

std::string cActorLetter::getLetterText() const { return mLetter ? mLetter->mLetter : std::string("0"); }

cObject* cActorLetter::newInstance() { return new cActorLetter(); }

void cActorLetter::registerClass() {
    mClassInfo = cClassManager::addClass("cActorLetter", "cActorMesh", &cActorLetter::newInstance);
}

// ---- jump ramp

const char* const cActorJumper::kModel = "models/jumper/jumper.h3d";
const char* const cActorJumper::kPhysics = "models/jumper/jumper.xml";
cClassInfo* cActorJumper::mClassInfo = nullptr;

void cActorJumper::create(cGameWorld* world) {
    cActorMesh::create(world);
    // Without a body there is nothing to set up, and the ramp cannot be touched.
    if (!mBody) return;
    mBody->setCollisionFiltering(kRampGroup, kRampMask);
    mBody->setTrigger();
    mBody->disableDeactivation();
    mBody->wake();
}

cObject* cActorJumper::newInstance() { return new cActorJumper(); }

void cActorJumper::registerClass() {
    mClassInfo = cClassManager::addClass("cActorJumper", "cActorMesh", &cActorJumper::newInstance);
}
