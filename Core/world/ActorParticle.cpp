/*
 * Shows a particle effect as an actor by keeping an effect node and, in an editor-mode world, a
 * marker node in step with values stored on the actor. Setters store their value and pass it to
 * the effect node if there is one, so properties can be set before the actor enters a world.
 * Creation and file name changes both go through createRenderNode, which drops the old nodes and
 * builds new ones from the stored values.
 */
#include "Core/world/ActorParticle.h"

#include "Core/object/Property.h"
#include "Core/world/GameWorld.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderNodePyro.h"

namespace Orvo {

using fastdelegate::MakeDelegate;

cClassInfo* cActorParticle::mClassInfo = nullptr;

cActorParticle::cActorParticle() = default;

cActorParticle::~cActorParticle() { destroy(); }

// The base call comes first because it stores the world, which createRenderNode reads to decide on
// the marker.
void cActorParticle::create(cGameWorld* world) {
    cActor::create(world);
    createRenderNode(world ? world->getRenderWorld() : nullptr);
}

// Runs from the destructor, from each rebuild and when the actor leaves its world; nulling the
// pointers makes a repeated call harmless.
void cActorParticle::destroy() {
    delete mEffectNode;
    mEffectNode = nullptr;
    delete mEditorNode;
    mEditorNode = nullptr;
}

void cActorParticle::placeNodes() {
    if (mEffectNode) mEffectNode->setTransform(mPosition.x, mPosition.y, mPosition.z, 0, 0, 0, 1, 1, 1);
    if (mEditorNode) mEditorNode->setTransform(mPosition.x, mPosition.y, mPosition.z, 0, 0, 0, 1, 1, 1);
}

void cActorParticle::createRenderNode(cRenderWorld* renderWorld) {
    destroy();  // a file name changed after creation: the nodes are made anew
    cRenderResMaterial material(mMaterialFile.c_str());
    material.loadFromFile();
    cRenderResPyro effect(mEffectFile.c_str());
    effect.loadFromFile();
    mEffectNode = new cRenderNodePyro(renderWorld, effect, nullptr, material);
    mEffectNode->setEmitterScale(mEmitterScale);
    mEffectNode->setEmitterDirection(mEmitterDirection.x, mEmitterDirection.y, mEmitterDirection.z);
    // Until setAirVector is called, the node keeps the air vector it was built with instead of
    // getting the member's initial (1, 0, 0).
    if (mAirVectorSet) mEffectNode->setAirVector(mAirVector.x, mAirVector.y, mAirVector.z);
    if (mWorld && mWorld->isEditorMode()) {
        cRenderResModel marker("engine/models/particle_cube.h3d");
        marker.loadWithGeometry();
        // If the marker model fails to load, the effect still shows and getEditorRenderNode
        // returns null.
        if (marker.isLoaded()) mEditorNode = new cRenderNodeModel(renderWorld, marker);
    }
    // New nodes know nothing of a position set earlier, so they are placed here.
    placeNodes();
}

// A null name is stored as an empty one. An existing effect node shows that creation has happened;
// before that only the name is kept, so setting both file names first costs one build, not three.
void cActorParticle::setEffectFilename(const char* name) {
    mEffectFile = name ? name : "";
    if (mEffectNode) createRenderNode(mWorld ? mWorld->getRenderWorld() : nullptr);
}

void cActorParticle::setMaterialFilename(const char* name) {
    mMaterialFile = name ? name : "";
    if (mEffectNode) createRenderNode(mWorld ? mWorld->getRenderWorld() : nullptr);
}

void cActorParticle::setPosition(const vec3& position) {
    mPosition = position;
    placeNodes();
}

void cActorParticle::update(float dt) {
    if (mEffectNode) mEffectNode->update(dt);
}

cRenderNode* cActorParticle::getEditorRenderNode() { return mEditorNode; }

// Without a marker mEditorNode is null, so the first test keeps a null node from matching.
bool cActorParticle::hasRenderNode(cRenderNode* node) { return node != nullptr && node == mEditorNode; }

void cActorParticle::setEmitterScale(float scale) {
    mEmitterScale = scale;
    if (mEffectNode) mEffectNode->setEmitterScale(scale);
}

float cActorParticle::getEmitterScale() const { return mEffectNode ? mEffectNode->getEmitterScale() : 1.0f; }

void cActorParticle::setEmitterDirection(const vec3& direction) {
    // Stored in both cases, so that the property reads back what was set and a
    // rebuilt node gets it too.
    mEmitterDirection = direction;
    if (mEffectNode) mEffectNode->setEmitterDirection(direction.x, direction.y, direction.z);
}

void cActorParticle::setAirVector(const vec3& air) {
    mAirVector = air;
    mAirVectorSet = 1;
    if (mEffectNode) mEffectNode->setAirVector(air.x, air.y, air.z);
}

void cActorParticle::setEmitting(bool on) {
    if (mEffectNode) mEffectNode->setEmitting(on);
}

// Changes the node but not mEmitterScale, so a rebuilt node returns to the scale last given to
// setEmitterScale.
void cActorParticle::setParticleScale(float scale) {
    if (mEffectNode) mEffectNode->setEmitterScale(scale);
}

cObject* cActorParticle::newInstance() { return new cActorParticle(); }

void cActorParticle::registerClass() {
    mClassInfo = cClassManager::addClass("cActorParticle", "cActor", &cActorParticle::newInstance);
    // No actor exists here: the null pointers only give MakeDelegate the class type, const for
    // getters and non-const for setters.
    const cActorParticle* const r = nullptr;
    cActorParticle* const w = nullptr;
    mClassInfo->addProperty(new cProperty_string(
        "EffectFilename", 0,
        "Group:ActorParticle;Desc:Effect filename(*.effect.xml);editorType:FileOpenDialog;editorTypeInfo:Effect "
        "files(*.xml)|*.xml",
        MakeDelegate(r, &cActorParticle::getEffectFilename), MakeDelegate(w, &cActorParticle::setEffectFilename)));
    mClassInfo->addProperty(new cProperty_string(
        "MaterialFilename", 0,
        "Group:ActorParticle;Desc:Material filename(*.material.xml);editorType:FileOpenDialog;editorTypeInfo:Material "
        "files(*.xml)|*.xml",
        MakeDelegate(r, &cActorParticle::getMaterialFilename), MakeDelegate(w, &cActorParticle::setMaterialFilename)));
    mClassInfo->addProperty(new cProperty_vec3("EmitterDirection", 0, "",
                                               MakeDelegate(r, &cActorParticle::getEmitterDirection),
                                               MakeDelegate(w, &cActorParticle::setEmitterDirection)));
    mClassInfo->addProperty(new cProperty_vec3("AirVector", 0, "", MakeDelegate(r, &cActorParticle::getAirVector),
                                               MakeDelegate(w, &cActorParticle::setAirVector)));
}

}  // namespace Orvo
