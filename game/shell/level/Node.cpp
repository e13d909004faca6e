/*
 * Turns placed templates into things in a level's world and removes them again: a mesh becomes a
 * render model node, an actor an object of its template's class, and groups and script links get
 * editor markers. A node is plain data until create() finds a world to build in, and destroy()
 * takes it back to data. The setters store the transform, and updateTransform() pushes it to
 * whatever has been built. Groups and links hold their nodes weakly and copy positions from them,
 * so refreshPosition() has to follow when those nodes move.
 */
#include "game/shell/level/Node.h"

#include "Core/diagnostics/Logger.h"
#include "Core/world/Actor.h"
#include "Core/world/GameWorld.h"
#include "game/shell/level/Level.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderPrimitives.h"
#include "renderer/render_layer/RenderResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Orvo;

namespace {

// Null when the level, its world or the render world is missing, so the create() methods have one
// pointer to test. Nodes of a level loaded only as data stop there.
cRenderWorld* renderWorldOf(cLevel* level) {
    cGameWorld* world = level ? level->getWorld() : nullptr;
    return world ? world->getRenderWorld() : nullptr;
}

// A render model node of the model file, loaded now; null when it does not load.
cRenderNodeModel* makeModelNode(cRenderWorld* renderWorld, const char* file) {
    cRenderResModel model(file);
    model.loadWithGeometry();
    if (!model.isLoaded()) return nullptr;
    cRenderNodeModel* node = new cRenderNodeModel(renderWorld, model);
    // A node with handle 0 counts as a failure too and is deleted here, so callers get either a
    // node with a handle or null.
    if (node->getHandle() == 0) {
        delete node;
        return nullptr;
    }
    return node;
}

// Being alive is not enough to count as a group member or link end: other references can keep a
// node alive after it has left its level.
bool inLevel(cNode* n) { return n && n->getLevel(); }

void setMarkerFlags(cRenderNode* node, bool hidden) {
    if (node) node->setNodeFlags(hidden ? 15 : 0, true);
}

}  // namespace

// --- cNode ---

cNode::cNode(cLevel* level, uint32_t templateID) : mTemplateID(templateID) {
    if (level) {
        mLevel = level;
        mID = level->takeNextNodeID();
    }
}

cNode* cNode::create(uint32_t templateID) {
    cNodeTemplate* t = cNodeTemplate::get(templateID);
    if (!t) {
        cLogger::logInternal(eLogSeverity::AssetError, "addNode invalid templateID");
        return nullptr;
    }
    return create(t);
}

cNode* cNode::create(const cNodeTemplate* t) { return t ? create(t, t->getDefaultScale()) : nullptr; }

cNode* cNode::create(const cNodeTemplate* t, float defaultScale) {
    if (!t) return nullptr;
    const uint32_t templateID = t->getID();
    cNode* node = nullptr;
    if (t->getType() == eNodeTemplateType::Actor) {
        // A null level leaves the id at -1, so a node that never joins a level uses up no id;
        // setLevel() hands one out later.
        node = new cNode_Actor(nullptr, templateID);
    } else if (t->getType() == eNodeTemplateType::Mesh) {
        node = new cNode_Mesh(nullptr, templateID);
    } else {
        return nullptr;
    }
    node->mScale = defaultScale;
    return node;
}

// With update false only the stored value changes. A caller setting position, orientation and
// scale together can pass true on the last call alone and pay for one updateTransform(). Nothing
// is lost if nothing has been built yet, since create() starts from the stored values.
void cNode::setPosition(const vec3& position, bool update) {
    mPosition = position;
    if (update) updateTransform();
}

void cNode::setOrientation(const quat& orientation, bool update) {
    mOrientation = orientation;
    if (update) updateTransform();
}

void cNode::setScale(float scale, bool update) {
    mScale = scale;
    if (update) updateTransform();
}

// Looked up by id on each call, with no pointer kept, so callers must be ready for null when the
// id is unknown.
cNodeTemplate* cNode::getTemplate() const { return cNodeTemplate::get(mTemplateID); }

void cNode::setLevel(cLevel* level) {
    // An id is given once. A node with id 7 that leaves and joins again is still 7, however far
    // the counter has moved, so trigger links naming it by id still match.
    if (level && mID == -1) mID = level->takeNextNodeID();
    mLevel = level;
}

// --- cNode_Mesh ---

cNode_Mesh::~cNode_Mesh() { destroy(); }

// Does nothing while a render node exists. After a failed load the pointer is still null, so the
// next call tries again.
void cNode_Mesh::create() {
    if (mRenderNode) return;
    cRenderWorld* renderWorld = renderWorldOf(mLevel);
    cNodeTemplate* t = getTemplate();
    // The type check protects the static_cast below, as the id may name a template of another
    // kind.
    if (!renderWorld || !t || t->getType() != eNodeTemplateType::Mesh) return;
    const std::string& file = static_cast<cNodeTemplate_Mesh*>(t)->mRenderModelFilename;
    if (file.empty()) return;
    mRenderNode = makeModelNode(renderWorld, file.c_str());
    updateTransform();
}

void cNode_Mesh::destroy() {
    // Clearing the pointer lets create() build again and makes a second destroy(), such as the one
    // from the destructor, a no-op.
    delete mRenderNode;
    mRenderNode = nullptr;
}

// Without the null test, a null argument would match a mesh that has no render node.
bool cNode_Mesh::hasRenderNode(cRenderNode* node) { return node && node == mRenderNode; }

void cNode_Mesh::updateTransform() {
    if (!mRenderNode) return;
    mRenderNode->setTransform(mPosition.x, mPosition.y, mPosition.z, mOrientation.x, mOrientation.y, mOrientation.z,
                              mOrientation.w, mScale, mScale, mScale);
}

void cNode_Mesh::getWorldBB(vec3& centre, vec3& size) {
    // Without a render node both outputs keep what the caller passed in, so set them before
    // calling.
    if (!mRenderNode) return;
    vec3 lo, hi;
    mRenderNode->getWorldAABB(&lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z);
    // Corners become a centre and a full size: x from 2 to 6 gives centre 4 and size 4.
    centre = vec3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    size = hi - lo;
}

void cNode_Mesh::getLocalBB(vec3& centre, vec3& size) {
    if (!mRenderNode) return;
    vec3 lo, hi;
    mRenderNode->getLocalAABB(&lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z);
    centre = vec3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    size = hi - lo;
}

// --- cNode_Actor ---

cNode_Actor::tTriggerLinkHandler cNode_Actor::msTriggerLinkHandler = nullptr;

// Deleting the node also takes a live actor out of the world.
cNode_Actor::~cNode_Actor() { destroy(); }

void cNode_Actor::create() {
    // A live actor is reset in place; the node's transform, properties and links are not applied
    // again on this path.
    if (cActor* actor = mActor.get()) {
        actor->reset();
        return;
    }
    cGameWorld* world = mLevel ? mLevel->getWorld() : nullptr;
    cNodeTemplate* t = getTemplate();
    if (!world || !t || t->getType() != eNodeTemplateType::Actor) return;
    const cNodeTemplate_Actor* actorTemplate = static_cast<cNodeTemplate_Actor*>(t);
    cObject* object = cClassManager::create(actorTemplate->mClassName.c_str());
    // The cast of a null object is null, so unknown class names and classes that are not actors
    // share one error path.
    cActor* actor = dynamic_cast<cActor*>(object);
    if (!actor) {
        cLogger::logInternal(eLogSeverity::CodeError, "cNode_Actor::create() unregistered class name: %s",
                             actorTemplate->mClassName.c_str());
        // Nobody owns this object yet; taking and dropping one reference lets the count dispose of
        // it.
        if (object) {
            object->addRef();
            object->release();
        }
        return;
    }
    // Holds a reference during set-up, because the node itself keeps only a weak pointer. After
    // the return the actor lives by references held elsewhere, and mActor reads null once they are
    // gone.
    shared_ptr<cActor> hold(actor);
    actor->setPosition(mPosition);
    actor->setOrientation(mOrientation);
    actor->setScale(mScale);
    actor->setID(mID);
    // Template values go first and the node's own after them, so overrides win: a template value
    // of 10 and a node value of 20 for one name leave 20.
    cNode_Actor_Property::applyAll(actor, actorTemplate->mProperties);
    cNode_Actor_Property::applyAll(actor, mProperties);
    cClassInfo* info = actor->getClass();
    // The name must match exactly, so a class derived from cActorTrigger under another name gets
    // no links. The ids are handed over before addActor(), and being plain numbers they may name
    // nodes whose actors do not exist yet.
    if (info && std::strcmp(info->getName(), "cActorTrigger") == 0 && msTriggerLinkHandler) {
        for (int32_t id : mLinkedNodeIDs) msTriggerLinkHandler(actor, id);
    }
    world->addActor(actor);
    mActor = actor;
}

void cNode_Actor::destroy() {
    if (cActor* actor = mActor.get()) actor->removeFromWorld();
    mActor = nullptr;
}

bool cNode_Actor::hasRenderNode(cRenderNode* node) {
    cActor* actor = mActor.get();
    return actor && actor->hasRenderNode(node);
}

void cNode_Actor::updateTransform() {
    cActor* actor = mActor.get();
    if (!actor) return;
    actor->setPosition(mPosition);
    actor->setOrientation(mOrientation);
    actor->setScale(mScale);
}

void cNode_Actor::getWorldBB(vec3& centre, vec3& size) {
    cActor* actor = mActor.get();
    // Actors that are not mesh actors report a unit cube at their position; a node without an
    // actor reports it at the origin.
    if (cActorMesh* mesh = dynamic_cast<cActorMesh*>(actor)) {
        centre = mesh->getWorldBoundingBoxCenter();
        size = mesh->getWorldBoundingBoxSize();
    } else if (actor) {
        centre = actor->getPosition();
        size = vec3(1, 1, 1);
    } else {
        centre = vec3(0, 0, 0);
        size = vec3(1, 1, 1);
    }
}

void cNode_Actor::getLocalBB(vec3& centre, vec3& size) {
    if (cActorMesh* mesh = dynamic_cast<cActorMesh*>(mActor.get())) {
        centre = mesh->getLocalBoundingBoxCenter();
        size = mesh->getLocalBoundingBoxSize();
    } else {
        centre = vec3(0, 0, 0);
        size = vec3(1, 1, 1);
    }
}

// Overwriting in place keeps each name once and leaves the list order alone, which is the order
// values are applied in. The property's kept lookup needs no reset, since applyTo() compares name
// and value text before reusing it.
void cNode_Actor::setProperty(const std::string& name, const std::string& value) {
    for (cNode_Actor_Property& p : mProperties) {
        if (p.name == name) {
            p.value = value;
            return;
        }
    }
    mProperties.push_back(cNode_Actor_Property(name, value));
}

void cNode_Actor::setProperty(const char* name, const char* value) {
    for (cNode_Actor_Property& p : mProperties) {
        if (std::strcmp(p.name.c_str(), name) == 0) {
            p.value = value;
            return;
        }
    }
    mProperties.emplace_back(name, value);
}

// The result refers to the stored value or to the fallback itself, so it must not be held past a
// change to the list or past the life of a temporary fallback.
const std::string& cNode_Actor::getPropertyValue(const std::string& name, const std::string& fallback) const {
    for (const cNode_Actor_Property& p : mProperties) {
        if (p.name == name) return p.value;
    }
    return fallback;
}

void cNode_Actor::removeProperty(const std::string& name) {
    for (auto it = mProperties.begin(); it != mProperties.end(); ++it) {
        if (it->name == name) {
            // erase() invalidates the iterator, so the loop has to end here; setProperty() lets no
            // second entry of that name exist.
            mProperties.erase(it);
            return;
        }
    }
}

// --- cNode_Group ---

cNode_Group::cNode_Group(cLevel* level, const std::vector<cNode*>& nodes, uint32_t templateID)
    : cNode(level, templateID) {
    for (cNode* n : nodes) mMembers.push_back(weak_ptr<cNode>(n));
    // The member list must be filled first, as the position is worked out from it. There is no
    // marker yet, so only mPosition changes.
    refreshPosition();
}

cNode_Group::~cNode_Group() { destroy(); }

void cNode_Group::refreshPosition() {
    vec3 centre, size;
    getWorldBB(centre, size);
    // Puts the marker at the top of the box: members spanning y 0 to 4 give centre 2 and size 4,
    // so y becomes 2 + 2 = 4.
    mPosition = vec3(centre.x, centre.y + size.y * 0.5f, centre.z);
    updateTransform();
}

// Merges the members' boxes by their corners. Two boxes of size 2 centred at x 0 and 5 span -1 to
// 6, giving centre 2.5 and size 7.
void cNode_Group::getWorldBB(vec3& centre, vec3& size) {
    bool any = false;
    vec3 lo, hi;
    for (const weak_ptr<cNode>& m : mMembers) {
        cNode* n = m.get();
        if (!inLevel(n)) continue;
        vec3 c, s;
        n->getWorldBB(c, s);
        const vec3 a(c.x - s.x * 0.5f, c.y - s.y * 0.5f, c.z - s.z * 0.5f);
        const vec3 b(c.x + s.x * 0.5f, c.y + s.y * 0.5f, c.z + s.z * 0.5f);
        if (!any) {
            lo = a;
            hi = b;
            any = true;
        } else {
            lo = vec3(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
            hi = vec3(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
        }
    }
    if (!any) {
        // With no member to measure, the current position and a zero size make refreshPosition()
        // leave the marker where it is.
        centre = mPosition;
        size = vec3(0, 0, 0);
        return;
    }
    centre = vec3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    size = hi - lo;
}

void cNode_Group::getLocalBB(vec3& centre, vec3& size) {
    getWorldBB(centre, size);
    centre = vec3(0, 0, 0);
}

bool cNode_Group::empty() const {
    for (const weak_ptr<cNode>& m : mMembers) {
        if (inLevel(m.get())) return false;
    }
    return true;
}

void cNode_Group::create() {
    // Only an empty list stops this. If the listed members are all gone, the marker is still made
    // and updateTransform() hides it.
    if (mMarker || mMembers.empty()) return;
    cRenderWorld* renderWorld = renderWorldOf(mLevel);
    if (!renderWorld) return;
    mMarker = makeModelNode(renderWorld, "models/editor/group.h3d");
    updateTransform();
}

void cNode_Group::destroy() {
    delete mMarker;
    mMarker = nullptr;
}

bool cNode_Group::hasRenderNode(cRenderNode* node) { return node && node == mMarker; }

void cNode_Group::updateTransform() {
    if (!mMarker) return;
    mMarker->setTransform(mPosition.x, mPosition.y, mPosition.z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    // Visibility is worked out only here, so a member leaving the level shows on the marker at the
    // next updateTransform() or refreshPosition().
    setMarkerFlags(mMarker, empty());
}

// The position is not worked out again; call refreshPosition() afterwards. oldNode must not be
// null, because expired entries also compare equal to null.
void cNode_Group::replaceNode(cNode* oldNode, cNode* newNode) {
    for (weak_ptr<cNode>& m : mMembers) {
        if (m.get() == oldNode) m = newNode;
    }
}

// --- cNode_ScriptLink ---

namespace {

bool isTriggerNode(cNode* n) {
    cNodeTemplate* t = n ? n->getTemplate() : nullptr;
    return t && t->getType() == eNodeTemplateType::Actor &&
           static_cast<cNodeTemplate_Actor*>(t)->mClassName == "cActorTrigger";
}

}  // namespace

cNode_ScriptLink::cNode_ScriptLink(cLevel* level, cNode* a, cNode* b) : cNode(level, kNoNodeTemplate) {
    if (!a || !b || a->getType() != eNodeType::Actor || b->getType() != eNodeType::Actor) {
        cLogger::logInternal(eLogSeverity::AssetError,
                             "link must be between two actor node. this link will probably do nothing");
    }
    // If both ends are triggers, the first one given is the source. If neither is, the given order
    // stands and the link is still made.
    if (isTriggerNode(a)) {
        mSource = a;
        mTarget = b;
    } else if (isTriggerNode(b)) {
        mSource = b;
        mTarget = a;
    } else {
        cLogger::logInternal(eLogSeverity::AssetError,
                             "one of the two nodes must be class of cActorTrigger. this link will probably do nothing");
        mSource = a;
        mTarget = b;
    }
    refreshPosition();
}

cNode_ScriptLink::~cNode_ScriptLink() { destroy(); }

void cNode_ScriptLink::refreshPosition() {
    // An end that no longer exists keeps its last known position.
    if (cNode* s = mSource.get()) mPosition = s->getPosition();
    if (cNode* t = mTarget.get()) mTargetPosition = t->getPosition();
    updateTransform();
}

bool cNode_ScriptLink::empty() const { return !inLevel(mSource.get()) || !inLevel(mTarget.get()); }

void cNode_ScriptLink::create() {
    if (mPrism || !mSource.get() || !mTarget.get()) return;
    cRenderWorld* renderWorld = renderWorldOf(mLevel);
    if (!renderWorld) return;
    cRenderResModel prism = cRenderPrimitives::prism();
    if (!prism.isLoaded()) return;
    mPrism = new cRenderNodeModel(renderWorld, prism);
    cRenderResMaterial material("");
    material.setUniform("diffuseColor", 1.0f, 0.0f, 0.0f, 1.0f, true);
    mPrism->setMaterial(material);
    // The ends may have moved since the link was made, so their positions are read again before
    // the prism is placed.
    refreshPosition();
}

void cNode_ScriptLink::destroy() {
    delete mPrism;
    mPrism = nullptr;
}

bool cNode_ScriptLink::hasRenderNode(cRenderNode* node) { return node && node == mPrism; }

void cNode_ScriptLink::updateTransform() {
    if (!mPrism) return;
    float m[16];
    cRenderPrimitives::transformPrism(mPosition, mTargetPosition, 0.12f, m);
    mPrism->setTransformMatrix(m);
    setMarkerFlags(mPrism, empty());
}

void cNode_ScriptLink::getWorldBB(vec3& centre, vec3& size) {
    centre = vec3((mPosition.x + mTargetPosition.x) * 0.5f, (mPosition.y + mTargetPosition.y) * 0.5f,
                  (mPosition.z + mTargetPosition.z) * 0.5f);
    // The absolute value is needed because the target may lie on either side: source x 5 and
    // target x 2 give centre 3.5 and size 3. The prism's thickness is not counted, so a link along
    // one axis has zero size on the others.
    size = vec3(std::fabs(mTargetPosition.x - mPosition.x), std::fabs(mTargetPosition.y - mPosition.y),
                std::fabs(mTargetPosition.z - mPosition.z));
}

void cNode_ScriptLink::getLocalBB(vec3& centre, vec3& size) {
    getWorldBB(centre, size);
    centre = vec3(0, 0, 0);
}

void cNode_ScriptLink::replaceNode(cNode* oldNode, cNode* newNode) {
    if (mSource.get() == oldNode) mSource = newNode;
    if (mTarget.get() == oldNode) mTarget = newNode;
}
