// The player car's visual effects, all on its render model by sub-mesh names:
// the soft shadow kept flat, speed lines, sparks, the warning sign, brake
// lamps, turning wheels and other rotating parts, blinking, the death smoke and
// the particle streams of particle zones.
#include "game/gameplay/vehicles/ActorPlayerCar.h"

#include "Core/physics/BulletRigidBody.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/world/CollisionInfo.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/shell/progress/GameData.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderNodePyro.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace Orvo;

namespace {

const char* const kSparkModel = "models/effects/sparks_bottom.h3d";
const char* const kWarningModel = "models/etc/HUD_exclamation_mark.h3d";
const char* const kSmokeEffect = "particles/enginesmoke.pyro";
const char* const kParticleMaterial = "particle.material";
const float kTwoPi = 6.2831855f;

// A model node of the file in the world's render world, or null when it does not load.
cRenderNodeModel* modelNode(cGameWorld* world, const char* file) {
    cRenderResModel model(file, 0);
    model.loadWithGeometry();
    if (!model.isLoaded()) return nullptr;
    cRenderNodeModel* node = new cRenderNodeModel(world ? world->getRenderWorld() : nullptr, model);
    // A node without a handle is deleted here, so the caller gets either null or a usable node
    // that it must delete itself.
    if (node->getHandle() == 0) {
        delete node;
        return nullptr;
    }
    return node;
}

// A run world's kept node when it has one (as a new one), else a new node; give it back with dropNode.
cRenderNodePyro* smokeNode(cGameWorld* world, const char* effect) {
    return cGameWorldVrenn::takeParticleNode(world, effect, kParticleMaterial);
}

// Takes the pointer by reference and clears it, so the null checks in updateCarEffects skip a node
// that has gone back to the world. It is also called with a null node, for instance by the first
// addDeathParticles.
void dropNode(cGameWorld* world, cRenderNodePyro*& node) {
    cGameWorldVrenn::giveParticleNode(world, node);
    node = nullptr;
}

// getOpenGLMatrix fills the 16 floats column by column, with the translation in elements 12 to 14.
void placePyro(cRenderNodePyro* node, const btTransform& t) {
    float m[16];
    t.getOpenGLMatrix(m);
    node->setTransformMatrix(m);
}

// The sub-mesh keeps its translation and takes a rotation by `angle` about axis 0 (x), 1 (y) or 2 (z).
void turnMesh(cRenderNodeModel* node, int mesh, int axis, float angle) {
    const float* rel = nullptr;
    node->getMeshTransformMatrices(mesh, &rel, nullptr);
    btTransform t;
    t.setIdentity();
    // Only the translation of the old matrix is carried over; its rotation and scale are replaced.
    // Callers therefore pass the full angle each time, not a step.
    if (rel) t.setOrigin(btVector3(rel[12], rel[13], rel[14]));
    const btVector3 axes[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
    // An axis outside 0 to 2 falls back to x instead of reading past the array. setRotation
    // changes only the basis, so the origin set above stays.
    t.setRotation(btQuaternion(axes[axis >= 0 && axis <= 2 ? axis : 0], angle));
    float m[16];
    t.getOpenGLMatrix(m);
    node->setMeshTransformMatrix(mesh, m);
}

}  // namespace

// Sorts the model's sub-meshes into the lists the other effects work on, by parts of their names;
// one sub-mesh can be in several lists. The lists are cleared before the early returns, so a car
// without a model keeps no ids of a former one.
void cActorPlayerCar::findEffectMeshes() {
    mAllMeshes.clear();
    mWheelMeshes.clear();
    mBrakeMeshes.clear();
    mDeathHiddenMeshes.clear();
    mMainPartMeshes.clear();
    mRotatingMeshes.clear();
    mWheelRadius = 1.0f;
    const cGameData* data = cGameData::getSingleton();
    const cVehicleData* vehicle = data ? data->getVehicleByID(mVehicleID) : nullptr;
    // A radius of 0 would turn the wheels infinitely fast.
    if (vehicle && vehicle->mWheelRadius != 0.0f) mWheelRadius = vehicle->mWheelRadius;
    if (!mRenderNode || mRenderNode->getHandle() == 0) return;
    mAllMeshes = mRenderNode->getSubMeshIDs(mRenderNode->getHandle(), false);
    if (mAllMeshes.empty()) return;
    const std::string first = mRenderNode->getMeshName(mAllMeshes[0]);
    // If the first sub-mesh is called "body", the one called exactly "body_shadow" belongs to the
    // main part too.
    const std::string firstShadow = first + "_shadow";
    for (size_t i = 0; i < mAllMeshes.size(); ++i) {
        const int mesh = mAllMeshes[i];
        const char* name = mRenderNode->getMeshName(mesh);
        const bool wheel = std::strstr(name, "wheel") != nullptr;
        if (wheel) mWheelMeshes.push_back(mesh);
        if (std::strstr(name, "brake")) mBrakeMeshes.push_back(mesh);
        if (std::strstr(name, "hide_on_death")) mDeathHiddenMeshes.push_back(mesh);
        bool main = i == 0 || wheel || std::strstr(name, "soft_shadow") || firstShadow == name;
        // These vehicles have body parts whose names the general rule does not catch. They are
        // added by id so that they blink and hide together with the rest of the main part.
        if (mVehicleID == 40) main = main || !std::strcmp(name, "ufo_top") || !std::strcmp(name, "ufo_bottom");
        if (mVehicleID == 37 || mVehicleID == 39) {
            main = main || !std::strcmp(name, "dogfighter_propeller") || !std::strcmp(name, "dogfighter_propeller_shadow");
        }
        if (mVehicleID == 45) main = main || !std::strcmp(name, "combine_harvester");
        if (main) mMainPartMeshes.push_back(mesh);
        if (vehicle) {
            // Names must match exactly here, and each part starts at angle 0. Without vehicle data
            // nothing rotates except the wheels.
            for (const sRotatingMesh& r : vehicle->mRotatingMeshes) {
                if (r.name == name) mRotatingMeshes.push_back({mesh, r.axis, r.speed, 0.0f});
            }
        }
    }
}

// ---- soft shadow

void cActorPlayerCar::updateSoftShadow(float) {
    if (!mRenderNode || mRenderNode->getHandle() == 0 || mSoftShadowMesh == -1 || mDynamic) return;
    btMatrix3x3 yaw;
    yaw.setRotation(btQuaternion(btVector3(0, 1, 0), mYaw));
    // The sub-mesh transform is applied on top of the node's, so the inverse of the car's basis
    // cancels its pitch and roll and leaves the heading alone. With a yaw of 0 and the car pitched
    // up by 10 degrees, the shadow gets a pitch of -10 degrees and lies flat.
    btTransform flat(mTransform.getBasis().inverse() * yaw, btVector3(0, 0, 0));
    float m[16];
    flat.getOpenGLMatrix(m);
    mRenderNode->setMeshTransformMatrix(mSoftShadowMesh, m);
    // setMainPartVisibility also switches the sub-meshes named "soft_shadow". Writing the flags
    // here during invulnerability would undo the blinking every frame.
    if (!mInvulnerable) {
        const bool hidden = mJumpHeight > 0.0f || mCarried;
        mRenderNode->setMeshFlags(mSoftShadowMesh, hidden ? kHidden : kShown, true);
    }
}

// ---- speed lines

void cActorPlayerCar::setupSpeedLine() {
    // Reset first: -1 is what updateSpeedLine and resetCarEffects take as "no speed lines" when
    // the search finds nothing.
    mSpeedLineMesh = -1;
    mSpeedLineMaterial = cRenderResMaterial();
    if (!mRenderNode || mRenderNode->getHandle() == 0) return;
    for (int mesh : mAllMeshes) {
        if (std::strcmp(mRenderNode->getMeshName(mesh), "speed_lines_car") != 0) continue;
        mSpeedLineMesh = mesh;
        mSpeedLineMaterial = cRenderResMaterial(mRenderNode->getMeshMaterialID(mesh));
        mRenderNode->setMeshFlags(mesh, kHidden, true);
        break;
    }
}

void cActorPlayerCar::updateSpeedLine(float dt) {
    if (mSpeedLineMesh == -1 || !mRenderNode) return;
    if (!mSpeedLineMaterial.empty()) {
        // The uniforms are written before time and intensity move on, so the material shows the
        // values the previous call left.
        mSpeedLineMaterial.setUniform("time", mSpeedLineTime, 0, 0, 0, true);
        mSpeedLineMaterial.setUniform("diffuseColor", mSpeedLineIntensity, mSpeedLineIntensity, mSpeedLineIntensity,
                                      1.0f, true);
    }
    mSpeedLineTime += dt;
    if (mSpeedLinesOn) {
        // The lines take one second to fade in fully, and at 2.5 per second they fade out from 1.0
        // in 0.4 s. The mesh is hidden only once the fade has run below zero.
        mSpeedLineIntensity = std::min(1.0f, mSpeedLineIntensity + dt);
        mRenderNode->setMeshFlags(mSpeedLineMesh, kShown, true);
    } else if (mSpeedLineIntensity > 0.0f) {
        mSpeedLineIntensity -= 2.5f * dt;
        if (mSpeedLineIntensity < 0.0f) {
            mSpeedLineIntensity = 0.0f;
            mRenderNode->setMeshFlags(mSpeedLineMesh, kHidden, true);
        }
    }
    // Must stay last: it overrides the flag set above, so the lines vanish with the body while it
    // is blinked off.
    if (!mMainPartVisible) mRenderNode->setMeshFlags(mSpeedLineMesh, kHidden, true);
}

// ---- sparks

void cActorPlayerCar::createSpark() {
    delete mSparkNode;
    mSparkNode = modelNode(mWorld, kSparkModel);
    if (!mSparkNode) return;
    mSparkMaterial = cRenderResMaterial("", 0);
    mSparkNode->setMaterial(mSparkMaterial);
    mSparkNode->setNodeFlags(kHidden, true);
    // mSparkHidden mirrors the node's flags. showSpark trusts it to skip repeated writes, so
    // whoever sets the flags directly must set it as well.
    mSparkHidden = true;
}

void cActorPlayerCar::handleHit(cCollisionInfo& info, cActor* other) {
    cActorVehicle::handleHit(info, other);
    if (!mDynamic) return;
    const vec3 n = info.getNormalOnB();
    // Keeps contacts whose normal lies within about 11 degrees of vertical, pointing up or down,
    // which means floor or roof contact and not a bump from the side. They gather until
    // handleContactPoints reads and clears them.
    if (std::fabs(n.y) > 0.98f) mContactPoints.push_back(info.getPositionOnB());
}

void cActorPlayerCar::showSpark(bool shown) {
    if (!mSparkNode || mSparkHidden == !shown) return;
    mSparkNode->setNodeFlags(shown ? kShown : kHidden, true);
    mSparkHidden = !shown;
}

// Decides from the frame's contacts and the jump state whether sparks fly, then fades and places
// the spark node. Without a body the speed stays 0, so only a landing can set them off.
void cActorPlayerCar::handleContactPoints(float dt) {
    float vz = 0.0f, upY = 1.0f;
    vec3 at = mPosition;
    if (mBody && mBody->getBody()) {
        vz = mBody->getLinearVelocity().z();
        const btTransform t = mBody->getMatrix();
        upY = t.getBasis()[1][1];
        at = vec3(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z());
    }
    // Needs a contact this frame, more than 3 units of speed towards negative z, and the car
    // within about 30 degrees of level. The absolute value lets a car sliding on its roof spark
    // too.
    const bool scraping = !mContactPoints.empty() && vz < -3.0f && std::fabs(upY) > 0.86f;
    // True only on the way down through the last stretch above the ground, between 0.02 and 0.2,
    // so a take-off gives no sparks.
    const bool landing = mJumpHeight > 0.02f && mJumpHeight < 0.2f && mJumpVelocity < 0.0f;
    // Read before showSpark can change it. On the frame that hides the sparks the node is
    // therefore still updated once, which leaves the material at intensity 0.
    const bool wasHidden = mSparkHidden;
    if (scraping || landing) {
        mSparkIntensity = 1.0f;
        showSpark(true);
    } else {
        // From full intensity the sparks fade in half a second after the last contact.
        mSparkIntensity -= 2.0f * dt;
        if (mSparkIntensity < 0.0f) {
            mSparkIntensity = 0.0f;
            showSpark(false);
        }
    }
    mSparkTime += dt;
    // Hidden before and still hidden: the node's place and its material wait
    // for the frame that shows it again.
    if (mSparkNode && !(wasHidden && mSparkHidden)) {
        // Unturned: given as the identity quaternion (no Euler angles' rotation matrix).
        mSparkNode->setTransform(at.x, 0.0f, at.z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        if (!mSparkMaterial.empty()) {
            mSparkMaterial.setUniform("diffuseColor", mSparkIntensity, mSparkIntensity, mSparkIntensity, 1.0f, true);
            mSparkMaterial.setUniform("time", mSparkTime, 0, 0, 0, true);
        }
    }
    // Contacts count for one frame only; left in place they would keep the sparks burning after
    // the car has lifted off.
    mContactPoints.clear();
}

// ---- warning sign

void cActorPlayerCar::createWarningSign() {
    delete mWarningNode;
    mWarningNode = modelNode(mWorld, kWarningModel);
    if (mWarningNode) mWarningNode->setNodeFlags(kHidden, true);
    mWarningHidden = true;
}

void cActorPlayerCar::showWarningSign(float time) {
    // Refused only when the car is both dynamic and carried. Otherwise a new call replaces the
    // time left and does not add to it.
    if (mDynamic && mCarried) return;
    mWarningTimeLeft = time;
    if (mWarningNode) mWarningNode->setNodeFlags(kShown, true);
    mWarningHidden = false;
}

void cActorPlayerCar::updateWarningSign(float dt) {
    if (!mWarningNode) return;
    if (mWarningTimeLeft <= 0.0f) {
        // Hidden once, as the time ran out: its flags stay until it is shown again.
        if (!mWarningHidden) mWarningNode->setNodeFlags(kHidden, true);
        mWarningHidden = true;
        return;
    }
    mWarningTimeLeft -= dt;
    const vec3 at = getPosition();
    // Unturned: given as the identity quaternion, which skips the Euler angles' rotation matrix.
    mWarningNode->setTransform(at.x, at.y + mSize.y + 0.2f, at.z, 0.0f, 0.0f, 0.0f, 1.0f, mWarningScaleX,
                               mWarningScaleY, 1.0f);
    // The sign pulses: its height runs between 1.5 and 1.0 at 2 per second, a quarter of a second
    // each way, while the width takes the same steps in the opposite direction. Phase 0 squashes
    // it, phase 1 stretches it.
    const float d = 2.0f * dt;
    if (mWarningPhase == 0) {
        mWarningScaleY -= d;
        mWarningScaleX += d;
        if (mWarningScaleY < 1.0f) {
            mWarningScaleY = 1.0f;
            mWarningPhase = 1;
        }
    } else {
        mWarningScaleY += d;
        mWarningScaleX -= d;
        if (mWarningScaleY > 1.5f) {
            mWarningScaleY = 1.5f;
            mWarningPhase = 0;
        }
    }
}

// ---- lamps, wheels, rotating parts

void cActorPlayerCar::setBrakeLampVisible(bool visible) {
    if (!mRenderNode) return;
    for (int mesh : mBrakeMeshes) mRenderNode->setMeshFlags(mesh, visible ? kShown : kHidden, true);
}

// Called every frame by updateCarEffects, so a lamp state set by hand lasts only until the next
// frame.
void cActorPlayerCar::updateBrakeLamps(float) { setBrakeLampVisible(mBrake); }

void cActorPlayerCar::rotateWheel(float dt) {
    if (!mRenderNode) return;
    for (int mesh : mWheelMeshes) {
        // The shared angle advances once per wheel sub-mesh.
        mWheelAngle = mWheelAngle - dt * mSpeed / mWheelRadius;
        // A full turn is the same pose as 0, so when the car drives forward the angle stays
        // between 0 and two pi.
        if (mWheelAngle < 0.0f) mWheelAngle = kTwoPi;
        turnMesh(mRenderNode, mesh, 0, mWheelAngle);
    }
}

void cActorPlayerCar::updateRotatingMeshes(float dt) {
    if (!mRenderNode) return;
    for (sRotatingSubMesh& r : mRotatingMeshes) {
        // Posed before the angle moves on, so the first frame shows the part at angle 0.
        turnMesh(mRenderNode, r.mesh, r.axis, r.angle);
        r.angle -= dt * r.speed;
    }
}

// ---- blinking and visibility

void cActorPlayerCar::invulnerableBlink(float dt) {
    // Switches the body on or off once more than 0.15 s have gathered. With a dt of 0.04 the timer
    // reaches 0.12 after three calls, and the fourth, at 0.16, switches and starts again from 0.
    if (mBlinkTimer + dt > 0.15f) {
        mBlinkTimer = 0.0f;
        setMainPartVisibility(!mMainPartVisible);
    } else {
        mBlinkTimer += dt;
    }
}

void cActorPlayerCar::setMainPartVisibility(bool visible) {
    // Recorded even without a model, since invulnerableBlink flips this value and updateSpeedLine
    // hides its lines by it.
    mMainPartVisible = visible;
    if (mRenderNode) {
        for (int mesh : mMainPartMeshes) mRenderNode->setMeshFlags(mesh, visible ? kShown : kHidden, true);
    }
    setOnDeathMeshesVisible(visible);
}

void cActorPlayerCar::setOnDeathMeshesVisible(bool visible) {
    if (!mRenderNode) return;
    for (int mesh : mDeathHiddenMeshes) mRenderNode->setMeshFlags(mesh, visible ? kShown : kHidden, true);
}

void cActorPlayerCar::hideCar(bool hidden) {
    if (!mRenderNode) return;
    // Covers every sub-mesh whatever list it is in, and leaves mMainPartVisible unchanged. The
    // brake lamps return to their own state at the next updateBrakeLamps.
    for (int mesh : mAllMeshes) mRenderNode->setMeshFlags(mesh, hidden ? kHidden : kShown, true);
}

// ---- death smoke and zone particles

void cActorPlayerCar::addDeathParticles() {
    // Any smoke still held goes back to the world first, otherwise its node would be lost when the
    // pointer is overwritten.
    removeDeathParticles();
    mDeathSmoke = smokeNode(mWorld, kSmokeEffect);
    mDeathSmoke->setEmitting(true);
}

void cActorPlayerCar::removeDeathParticles() {
    // Emission is switched off before the node is handed back, while the pointer is still valid.
    if (mDeathSmoke) mDeathSmoke->setEmitting(false);
    dropNode(mWorld, mDeathSmoke);
}

void cActorPlayerCar::startZoneParticleEmitting(const char* effectFile) {
    // While a stream is on, a further call is ignored, even with another effect; stopZoneParticle
    // must come first to change it.
    if (mZoneParticlesOn || !effectFile) return;
    // The last zone's nodes go, and the new ones are as new: kept ones come back restarted.
    dropNode(mWorld, mZoneLeft);
    dropNode(mWorld, mZoneRight);
    mZoneLeft = smokeNode(mWorld, effectFile);
    mZoneRight = smokeNode(mWorld, effectFile);
    mZoneLeft->setEmitting(true);
    mZoneRight->setEmitting(true);
    mZoneParticlesOn = true;
}

void cActorPlayerCar::stopZoneParticle() {
    mZoneParticlesOn = false;
    if (mZoneLeft && mZoneRight) {
        // The nodes are kept, and updateCarEffects goes on moving and updating them, so particles
        // already emitted can run out. They are given back at the next start or in
        // destroyCarEffects.
        mZoneLeft->setEmitting(false);
        mZoneRight->setEmitting(false);
    }
}

// ---- the frame

void cActorPlayerCar::updateCarEffects(float dt) {
    handleContactPoints(dt);
    updateWarningSign(dt);
    if (mDeathSmoke) {
        placePyro(mDeathSmoke, mTransform);
        mDeathSmoke->update(dt);
    }
    if (mZoneLeft && mZoneRight) {
        btTransform left = mTransform, right = mTransform;
        // The offset is along the world's x axis, not the car's: at x = 2 the streams sit at 1.5
        // and 2.5 whichever way the car is turned.
        left.setOrigin(mTransform.getOrigin() + btVector3(-0.5f, 0, 0));
        right.setOrigin(mTransform.getOrigin() + btVector3(0.5f, 0, 0));
        placePyro(mZoneLeft, left);
        placePyro(mZoneRight, right);
        mZoneLeft->update(dt);
        mZoneRight->update(dt);
    }
    updateBrakeLamps(dt);
    updateSoftShadow(dt);
    updateRotatingMeshes(dt);
}

void cActorPlayerCar::createCarEffects() {
    // Has to run first, because setupSpeedLine searches the mAllMeshes list it fills.
    findEffectMeshes();
    setupSpeedLine();
    createSpark();
    createWarningSign();
}

void cActorPlayerCar::destroyCarEffects() {
    // The car owns the spark and warning nodes and deletes them, while the particle nodes go back
    // through mWorld, which must still be set at this point. All pointers end up null, so a second
    // call finds nothing to free.
    delete mSparkNode;
    mSparkNode = nullptr;
    delete mWarningNode;
    mWarningNode = nullptr;
    removeDeathParticles();
    dropNode(mWorld, mZoneLeft);
    dropNode(mWorld, mZoneRight);
    mZoneParticlesOn = false;
}

void cActorPlayerCar::resetCarEffects(bool newRun) {
    mSparkIntensity = 0.0f;
    // Written here because handleContactPoints leaves the material alone while the sparks stay
    // hidden.
    if (!mSparkMaterial.empty()) mSparkMaterial.setUniform("diffuseColor", 0, 0, 0, 1, true);
    if (mSparkNode) mSparkNode->setNodeFlags(kHidden, true);
    mSparkHidden = true;
    mContactPoints.clear();
    removeDeathParticles();
    stopZoneParticle();
    mBlinkTimer = 0.0f;
    setMainPartVisibility(true);
    // Everything above applies to both kinds of reset. Without newRun the effect clocks, the speed
    // lines, the warning sign and the brake lamps carry on as they were.
    if (!newRun) return;
    mSparkTime = 0.0f;
    mSpeedLineTime = 0.0f;
    mSpeedLineIntensity = 0.0f;
    mSpeedLinesOn = false;
    if (mRenderNode && mSpeedLineMesh != -1) mRenderNode->setMeshFlags(mSpeedLineMesh, kHidden, true);
    // The sign itself is not hidden here; the next updateWarningSign sees the time at 0 and hides
    // it.
    mWarningTimeLeft = 0.0f;
    setBrakeLampVisible(false);
}
