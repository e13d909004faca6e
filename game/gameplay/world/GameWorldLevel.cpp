// The road of a run: segments drawn from the theme's levels and laid out node
// by node as the player comes near, the zones they carry, the scenery shown
// when it becomes visible, the release of what lies behind, the difficulty
// level and the lane model.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "Core/ClassManager.h"
#include "Core/diagnostics/Logger.h"
#include "Core/object/Property.h"
#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/actors/LightActors.h"
#include "game/gameplay/actors/Scenery.h"
#include "game/gameplay/actors/SpawnPoint.h"
#include "game/gameplay/actors/Triggers.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/shell/level/Level.h"
#include "game/shell/level/Node.h"
#include "game/shell/level/NodeTemplate.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/GameData.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using namespace Orvo;

namespace {

const float kLaneTable[6] = {-2.5f, -2.3f, -0.85f, 0.93f, 2.35f, 2.5f};
// Midpoints between neighbouring lane centres: the player's lane boundaries.
const float kLaneBoundary12 = -1.575f;
const float kLaneBoundary23 = 0.04f;
const float kLaneBoundary34 = 1.64f;

const float gDifficultyDistances[cGameWorldVrenn::kDifficultyLevels] = {0.0f,    350.0f,  1000.0f, 2000.0f,
                                                                        3500.0f, 6000.0f, 8000.0f, 10000.0f};
const int kMaxCarsAhead[cGameWorldVrenn::kDifficultyLevels] = {2, 4, 8, 12, 13, 15, 15, 15};

// Each level change raises the player's top speed by this much (m/s, 5 km/h).
const float kTopSpeedPerLevel = 1.39f;

// Level objects wholly this far behind the player are released (m).
const float kLevelObjectBehind = 50.0f;
// Static meshes and the actors below are released this far behind the player car (m).
const float kCleanupBehind = 10.0f;
// How far the player goes between two rounds of the once-a-second cleanup, at most (m).
const float kCleanupReach = 60.0f;
// Light triggers further behind the player car than this (m) are released.
const float kLightTriggerBehind = 30.0f;
// Environment objects within this distance ahead are always shown (m).
const float kEnvAlwaysVisible = 150.0f;
// A ground object is shown VisibilityImportance x this far ahead (m).
const float kGroundVisibilityPerImportance = 80.0f;
// The streaming skips its look at the waiting nodes while the player is this much
// further back than the nearest would need (m): far more than the rounding of the
// look's own sums, so skipping never changes what the look would find.
const float kWaitingNodesMargin = 1.0f;

// How a node of an actor class is laid out.
struct eLayout {
    enum Enum {
        Skip = 0,         // nothing is created, the node counts as laid out
        LevelObject = 1,  // an environment or ground object: kept in the level-object list, hidden
        Actor = 2,        // an actor of the road
    };
};

struct sClassLayout {
    const char* className;
    eLayout::Enum layout;
    float ahead;  // laid out once it is this close ahead (m)
};

const sClassLayout kClassLayouts[] = {
    {"cActorGroundObject", eLayout::LevelObject, cGameWorldVrenn::kGroundLayoutAhead},
    {"cActorEnvObject", eLayout::LevelObject, cGameWorldVrenn::kLayoutAhead},
    {"cActorSpawnPoint", eLayout::Actor, cGameWorldVrenn::kLayoutAhead},
    {"cActorTrigger", eLayout::Actor, cGameWorldVrenn::kLayoutAhead},
    {"cActorAIStopper", eLayout::Actor, cGameWorldVrenn::kLayoutAhead},
    {"cActorRotatingObject", eLayout::Actor, cGameWorldVrenn::kLayoutAhead},
    {"cActorRoadObstacle", eLayout::Actor, cGameWorldVrenn::kLayoutAhead},
    {"cActorRoadBlockSpawnPoint", eLayout::Actor, cGameWorldVrenn::kLayoutAhead},
    {"cActorLightBarrier", eLayout::Actor, cGameWorldVrenn::kLayoutAhead},
    {"cActorLightTrigger", eLayout::Actor, cGameWorldVrenn::kLayoutAhead},
};

const sClassLayout* layoutOf(const std::string& className) {
    for (const sClassLayout& l : kClassLayouts) {
        if (className == l.className) return &l;
    }
    return nullptr;
}

// How a node is laid out: a mesh or an actor of a class in the table, at its
// distance ahead; anything else is taken as laid out at once, with nothing made.
cGameWorldVrenn::sNodeLayout nodeLayoutOf(cNode* node) {
    cGameWorldVrenn::sNodeLayout layout;
    layout.ahead = -1.0f;
    cNodeTemplate* t = node ? node->getTemplate() : nullptr;
    if (!t) return layout;
    if (node->getType() == eNodeType::Mesh && t->getType() == eNodeTemplateType::Mesh) {
        layout.ahead = cGameWorldVrenn::kLayoutAhead;
        layout.mesh = true;
        return layout;
    }
    if (node->getType() != eNodeType::Actor || t->getType() != eNodeTemplateType::Actor) return layout;
    const sClassLayout* c = layoutOf(static_cast<cNodeTemplate_Actor*>(t)->mClassName);
    if (!c || c->layout == eLayout::Skip) return layout;
    layout.ahead = c->ahead;
    layout.levelObject = c->layout == eLayout::LevelObject;
    return layout;
}

// Actors of these classes are released once they are left behind.
const char* const kReleasedBehind[] = {"cActorRotatingObject", "cActorLightBarrier", "cActorRoadObstacle"};

bool isReleasedBehind(const cActor* actor) {
    const cClassInfo* info = actor->getClass();
    if (!info) return false;
    for (const char* name : kReleasedBehind) {
        if (info->mName == name) return true;
    }
    return false;
}

// The value a level node gives an actor property: the node's own, else its template's, else null.
const std::string* actorPropertyOf(const cNodeTemplate_Actor* t, const cNode_Actor* node, const char* name) {
    const std::string* value = nullptr;
    for (const cNode_Actor_Property& p : t->mProperties) {
        if (p.name == name) value = &p.value;
    }
    for (const cNode_Actor_Property& p : node->getProperties()) {
        if (p.name == name) value = &p.value;
    }
    return value;
}

// The texts the node gives its actor's text properties (file names mostly) join the shared names,
// so that the first actor laid out with one after the loading makes no string.
void shareNames(const cNodeTemplate_Actor* t, const cNode_Actor* node) {
    const cClassInfo* info = cClassManager::getClassInfo(t->mClassName.c_str());
    if (!info) return;
    cSharedName name;
    for (const std::vector<cNode_Actor_Property>* properties : {&t->mProperties, &node->getProperties()}) {
        for (const cNode_Actor_Property& p : *properties) {
            const cProperty* property = info->getProperty(p.name.c_str());
            if (property && property->getType() == ePropertyType::String) name.set(p.value.c_str());
        }
    }
}

// A new actor of a registered actor class, or null (a class that is not an actor is freed).
cActor* createActorOfClass(const std::string& className) {
    cObject* object = cClassManager::create(className.c_str());
    cActor* actor = object_cast<cActor>(object);
    if (!actor && object) {
        object->addRef();
        object->release();
    }
    return actor;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

float cGameWorldVrenn::getLaneTableX(int index) { return index >= 0 && index < 6 ? kLaneTable[index] : 0.0f; }

float cGameWorldVrenn::getTrafficLaneX(int lane) {
    if (lane < 0) lane = 0;
    if (lane >= kLaneCount) lane = kLaneCount - 1;
    return kLaneTable[lane + 1];
}

float cGameWorldVrenn::getDifficultyDistance(int level) {
    if (level < 0) level = 0;
    if (level >= kDifficultyLevels) level = kDifficultyLevels - 1;
    return gDifficultyDistances[level];
}

int cGameWorldVrenn::getMaxCarsAhead(int level) {
    if (level < 0) level = 0;
    if (level >= kDifficultyLevels) level = kDifficultyLevels - 1;
    return kMaxCarsAhead[level];
}

uint32_t cGameWorldVrenn::makeNodeActorID(int32_t nodeID, int32_t counter) {
    // Unsigned, with the counter's low byte only: a signed shift of counters
    // of 128 and more overflows.
    return static_cast<uint32_t>(nodeID) | ((static_cast<uint32_t>(counter) & 0xffu) << 24);
}

// ---------------------------------------------------------------------------
// Lanes
// ---------------------------------------------------------------------------

int cGameWorldVrenn::getLaneForX(float x) const {
    if (x >= kLaneBoundary34) return 4;
    if (x >= kLaneBoundary23) return 3;
    if (x >= kLaneBoundary12) return 2;
    return 1;
}

float cGameWorldVrenn::getPlayerCarXOffset() const { return mPlayerCar ? -mPlayerCar->getPosition().x : 0.0f; }

int cGameWorldVrenn::getPlayerCarLane() const { return mPlayerCar ? getLaneForX(mPlayerCar->getPosition().x) : 0; }

// ---------------------------------------------------------------------------
// Zones
// ---------------------------------------------------------------------------

bool cGameWorldVrenn::isPlayerInNoSparkZone(int side) const {
    for (const sLevelNoSparkZone& z : mNoSparkZones) {
        if ((z.side == side || z.side == 0) && z.start <= mRunDistance && mRunDistance <= z.start + z.length) {
            return true;
        }
    }
    return false;
}

bool cGameWorldVrenn::isPlayerInParticleZone(std::string* effect) const {
    for (const sLevelParticleZone& z : mParticleZones) {
        if (z.start <= mRunDistance && mRunDistance <= z.start + z.length) {
            if (effect) *effect = z.particle;
            return true;
        }
    }
    return false;
}

float cGameWorldVrenn::getSegmentStartRunDistance() const {
    const float shift = mRunDistance - mPlayerDistance;
    return shift - mNextSegmentStart;
}

// ---------------------------------------------------------------------------
// Render-node helpers
// ---------------------------------------------------------------------------

vec3 cGameWorldVrenn::getMeshPos(cRenderNodeModel* node) {
    if (!node) return vec3();
    const float* relative = nullptr;
    node->getTransformMatrices(&relative, nullptr);
    return relative ? vec3(relative[12], relative[13], relative[14]) : vec3();
}

void cGameWorldVrenn::offsetRenderNode(cRenderNodeModel* node, float dz) {
    if (!node) return;
    const float* relative = nullptr;
    node->getTransformMatrices(&relative, nullptr);
    if (!relative) return;
    float m[16];
    std::memcpy(m, relative, sizeof(m));
    m[14] += dz;
    node->setTransformMatrix(m);
}

float cGameWorldVrenn::getMeshSplPos(cRenderNodeModel* node) { return -getMeshPos(node).z; }

// ---------------------------------------------------------------------------
// Streaming
// ---------------------------------------------------------------------------

void cGameWorldVrenn::createWorld() { updateLevel(0.0f); }

cActor* cGameWorldVrenn::createObstacleNode(cNodeTemplate* nodeTemplate, cNode* node, const vec3& position,
                                            const quat& orientation, float scale) {
    if (!nodeTemplate || !node || nodeTemplate->getType() != eNodeTemplateType::Actor ||
        node->getType() != eNodeType::Actor) {
        return nullptr;
    }
    const cNodeTemplate_Actor* actorTemplate = static_cast<const cNodeTemplate_Actor*>(nodeTemplate);
    cActor* actor = createActorOfClass(actorTemplate->mClassName);
    if (!actor) return nullptr;
    shared_ptr<cActor> hold(actor);
    actor->setPosition(position);
    actor->setOrientation(orientation);
    actor->setScale(scale);
    actor->setID(static_cast<int32_t>(makeNodeActorID(node->getID(), mSegmentCounter)));
    cNode_Actor_Property::applyAll(actor, actorTemplate->mProperties);
    cNode_Actor* actorNode = static_cast<cNode_Actor*>(node);
    cNode_Actor_Property::applyAll(actor, actorNode->getProperties());
    const cClassInfo* info = actor->getClass();
    if (info && info->mName == "cActorTrigger" && cNode_Actor::msTriggerLinkHandler) {
        // The targets carry the segment's number as the laid-out actors do.
        for (int32_t target : actorNode->getLinkedNodeIDs()) {
            cNode_Actor::msTriggerLinkHandler(actor, static_cast<int32_t>(makeNodeActorID(target, mSegmentCounter)));
        }
    }
    if (!addActor(actor)) return nullptr;
    return actor;
}

void cGameWorldVrenn::preFillLevelNodes() {
    const cGameData* data = cGameData::getSingleton();
    if (!data) return;
    // Per model: the most nodes one segment lays out, and the count of the segment looked at.
    struct sModelNeed {
        const std::string* file;
        size_t most;
        size_t here;
    };
    std::vector<sModelNeed> needs;
    auto need = [&needs](const std::string* file, size_t count) {
        if (!file || file->empty() || *file == "none") return;
        for (sModelNeed& n : needs) {
            if (*n.file == *file) {
                n.here += count;
                return;
            }
        }
        needs.push_back(sModelNeed{file, 0, count});
    };
    for (const cLevelSegmentTemplate* segment : data->getSegments()) {
        if (!segment || !segment->mLevel) continue;
        for (sModelNeed& n : needs) n.here = 0;
        for (const shared_ptr<cNode>& node : segment->mLevel->getNodes()) {
            const sNodeLayout layout = nodeLayoutOf(node.get());
            if (layout.ahead < 0.0f) continue;
            cNodeTemplate* t = node->getTemplate();
            if (layout.mesh) {
                need(&static_cast<cNodeTemplate_Mesh*>(t)->mRenderModelFilename, 1);
                continue;
            }
            const cNodeTemplate_Actor* actorTemplate = static_cast<const cNodeTemplate_Actor*>(t);
            const cNode_Actor* actorNode = static_cast<const cNode_Actor*>(node.get());
            shareNames(actorTemplate, actorNode);
            need(actorPropertyOf(actorTemplate, actorNode, "RenderModelFilename"), 1);
            if (actorTemplate->mClassName != "cActorSpawnPoint") continue;
            // A spawn point's actors may all be out at once.
            const std::string* type = actorPropertyOf(actorTemplate, actorNode, "SpawnTypeAsInt");
            const std::string* sent = actorPropertyOf(actorTemplate, actorNode, "NumberOfActorsToSpawn");
            const std::string* custom = actorPropertyOf(actorTemplate, actorNode, "CustomSpawnObject");
            const int spawnType = type ? std::atoi(type->c_str()) : cActorSpawnPoint::kTrafficCar;
            const int count = sent ? std::atoi(sent->c_str()) : 1;
            static const std::string kNoObject;
            need(cActorSpawnPoint::sentModel(spawnType, custom ? *custom : kNoObject),
                 static_cast<size_t>(std::max(count, 1)));
        }
        for (sModelNeed& n : needs) n.most = std::max(n.most, n.here);
    }
    // A node is out from its layout ahead until it is released behind (at the cleanup's next
    // round, a second later at most): the segments of that reach are out at once.
    float shortest = std::numeric_limits<float>::infinity();
    for (const cLevelSegmentTemplate* segment : data->getSegments()) {
        if (segment && segment->mLevel && segment->mLength > 0.0f) shortest = std::min(shortest, segment->mLength);
    }
    const float reach = kGroundLayoutAhead + kLevelObjectBehind + kCleanupReach;
    const size_t segmentsOut = std::isfinite(shortest) ? 1 + static_cast<size_t>(std::ceil(reach / shortest)) : 1;
    for (const sModelNeed& n : needs) preFillModelNodes(n.file->c_str(), segmentsOut * n.most, false);
    // One plane flies at a time; its names join the shared ones now.
    cSharedName name;
    name.set(cActorPlane::kModel);
    name.set("");
    preFillModelNodes(cActorPlane::kModel, 1, false);
}

void cGameWorldVrenn::spawnPrefab(const char* name, const vec3& position) {
    cResourceProject* project = cResourceProject::getSingleton();
    if (!name || !project) return;
    const std::string fullName = std::string("prefabs:") + name;
    cNodeTemplate* t = project->getNodeTemplate(fullName.c_str());
    if (!t || t->getType() != eNodeTemplateType::Prefab) return;
    const cNodeTemplate_Prefab* prefab = static_cast<const cNodeTemplate_Prefab*>(t);
    for (const cNodeTemplate_Prefab::sNode& entry : prefab->mNodes) {
        cNodeTemplate* entryTemplate = project->getNodeTemplate(entry.templateID);
        if (!entryTemplate || entryTemplate->getType() != eNodeTemplateType::Actor) continue;
        const cNodeTemplate_Actor* actorTemplate = static_cast<const cNodeTemplate_Actor*>(entryTemplate);
        cActor* actor = createActorOfClass(actorTemplate->mClassName);
        if (!actor) continue;
        shared_ptr<cActor> hold(actor);
        actor->setPosition(position + entry.position);
        actor->setOrientation(entry.orientation);
        actor->setScale(entry.scale);
        cNode_Actor_Property::applyAll(actor, actorTemplate->mProperties);
        // The prefab's own overrides of its entries, as a level node's.
        cNode_Actor_Property::applyAll(actor, entry.properties);
        if (cActorAIStopper* stopper = object_cast<cActorAIStopper>(actor)) {
            stopper->setRoadDistance(-(position.z + entry.position.z));
        }
        addActor(actor);
    }
}

void cGameWorldVrenn::updateLevel(float) {
    const float playerZ = -mPlayerDistance;
    // 1. Take a segment once the current one is wholly laid out and the next begins close ahead.
    if (!mCurrentSegment && mNextSegmentStart > playerZ - kSegmentTakeAhead) {
        cGameData* data = cGameData::getSingleton();
        ++mSegmentCounter;
        mCurrentSegment = data ? data->getRandomLevelSegment(mRunDistance) : nullptr;
        mWaitingNodesFarValid = false;
    }

    if (mCurrentSegment && mCurrentSegment->mLevel) {
        cLevelSegmentTemplate* segment = mCurrentSegment;
        // 2-3. Zones, in run distance.
        const float segmentStart = getSegmentStartRunDistance();
        for (sLevelNoSparkZone& z : segment->mNoSparkZones) {
            if (z.deployed) continue;
            sLevelNoSparkZone copy = z;
            copy.start = segmentStart + z.start;
            mNoSparkZones.push_back(copy);
            z.deployed = true;
        }
        for (sLevelParticleZone& z : segment->mParticleZones) {
            if (z.deployed) continue;
            // The name goes into the buffer of a zone left behind, when there is one.
            sLevelParticleZone copy;
            if (!mSpareZoneNames.empty()) {
                copy.particle.swap(mSpareZoneNames.back());
                mSpareZoneNames.pop_back();
            }
            copy.particle.assign(z.particle);
            copy.start = segmentStart + z.start;
            copy.length = z.length;
            copy.deployed = z.deployed;
            mParticleZones.push_back(std::move(copy));
            z.deployed = true;
        }

        // 4. Nodes that came near.
        const std::vector<shared_ptr<cNode>>& nodes = segment->mLevel->getNodes();
        if (segment->mDeployed.size() < nodes.size()) segment->mDeployed.resize(nodes.size(), false);
        if (mNodeLayoutsOf != segment->mLevel || mNodeLayouts.size() != nodes.size()) {
            mNodeLayouts.assign(nodes.size(), sNodeLayout());
            for (size_t i = 0; i < nodes.size(); ++i) mNodeLayouts[i] = nodeLayoutOf(nodes[i].get());
            mNodeLayoutsOf = segment->mLevel;
            mWaitingNodesFarValid = false;
        }
        // The nodes still waiting are looked at only once the player may have come
        // near one of them: with a metre to spare, so that the look decides as before.
        const bool nodesFar = mWaitingNodesFarValid && mWaitingNodesOf == segment &&
                              mWaitingNodesSegmentStart == mNextSegmentStart && playerZ > mWaitingNodesFarAbove;
        float nearestReach = -std::numeric_limits<float>::infinity();
        for (size_t i = 0; !nodesFar && i < nodes.size(); ++i) {
            if (segment->mDeployed[i]) continue;
            const sNodeLayout& layout = mNodeLayouts[i];
            if (layout.ahead < 0.0f) {
                segment->mDeployed[i] = true;
                continue;
            }
            cNode* node = nodes[i].get();
            const vec3 local = node->getPosition();
            const vec3 placed(local.x, local.y, mNextSegmentStart + local.z);
            if (placed.z < playerZ - layout.ahead) {
                nearestReach = std::max(nearestReach, placed.z + layout.ahead);
                continue;
            }
            cNodeTemplate* t = node->getTemplate();
            if (layout.mesh) {
                cRenderResModel model(static_cast<cNodeTemplate_Mesh*>(t)->mRenderModelFilename.c_str(), 0);
                model.loadWithGeometryUnlessLoaded();
                cRenderNodeModel* mesh = getRenderWorld()->takeModelNode(model);
                if (mesh->getHandle() == 0) {
                    delete mesh;
                } else {
                    const quat& q = node->getOrientation();
                    const float s = node->getScale();
                    mesh->setTransform(placed.x, placed.y, placed.z, q.x, q.y, q.z, q.w, s, s, s);
                    mStaticNodes.push_back(mesh);
                }
                segment->mDeployed[i] = true;
                continue;
            }
            cActor* actor = createObstacleNode(t, node, placed, node->getOrientation(), node->getScale());
            // Road distances are minus the placed z; light triggers are also kept in a list of their own.
            if (cActorTrigger* trigger = object_cast<cActorTrigger>(actor)) trigger->setRoadDistance(-placed.z);
            if (cActorAIStopper* stopper = object_cast<cActorAIStopper>(actor)) stopper->setRoadDistance(-placed.z);
            // Its road distance, and the ramps before a train crossing (GameWorldEvents.cpp).
            if (cActorSpawnPoint* point = object_cast<cActorSpawnPoint>(actor)) onSpawnPointLaidOut(point, placed.z);
            if (cActorLightTrigger* light = object_cast<cActorLightTrigger>(actor)) {
                light->setRoadDistance(-placed.z);
                mLightTriggers.push_back(light);
            }
            if (layout.levelObject) {
                if (cActorEnvObject* object = object_cast<cActorEnvObject>(actor)) {
                    object->setBaseZ(placed.z);
                    object->setVisible(false);
                    mLevelObjects.push_back(object);
                }
            }
            segment->mDeployed[i] = true;
        }
        if (!nodesFar) {
            mWaitingNodesFarValid = true;
            mWaitingNodesFarAbove = nearestReach + kWaitingNodesMargin;
            mWaitingNodesOf = segment;
            mWaitingNodesSegmentStart = mNextSegmentStart;
        }

        // 5. Wholly laid out: the next segment begins where this one ends.
        if (segment->allDeployed()) {
            segment->cleanDeployment();
            mNextSegmentStart -= segment->mLength;
            mCurrentSegment = nullptr;
            mWaitingNodesFarValid = false;
        }
    } else if (mCurrentSegment) {
        mCurrentSegment = nullptr;
    }

    // Zones wholly behind the run never match again: dropping them keeps the lists short.
    for (size_t i = 0; i < mNoSparkZones.size();) {
        if (mNoSparkZones[i].start + mNoSparkZones[i].length < mRunDistance) {
            mNoSparkZones.erase(mNoSparkZones.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < mParticleZones.size();) {
        if (mParticleZones[i].start + mParticleZones[i].length < mRunDistance) {
            // Its name's buffer serves the next zone's name.
            if (mSpareZoneNames.size() < mSpareZoneNames.capacity()) {
                mSpareZoneNames.emplace_back();
                mSpareZoneNames.back().swap(mParticleZones[i].particle);
            }
            mParticleZones.erase(mParticleZones.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }

    // 6. Level objects wholly more than 50 m behind are released (the last entry takes the place).
    for (size_t i = 0; i < mLevelObjects.size();) {
        cActorEnvObject* object = mLevelObjects[i];
        if (object->getBaseZ() + object->getBoundingBoxMin().z > kLevelObjectBehind - mPlayerDistance) {
            object->removeFromWorld();
            mLevelObjects[i] = mLevelObjects.back();
            mLevelObjects.pop_back();
        } else {
            ++i;
        }
    }

    // 7. Hidden scenery is shown once its rule holds, and never hidden again.
    for (cActorEnvObject* object : mLevelObjects) {
        if (object->isVisible()) continue;
        const float ahead = -(object->getBaseZ() + object->getBoundingBoxMax().z) - mPlayerDistance;
        bool show;
        if (object_cast<cActorGroundObject>(object)) {
            show = ahead < object->getVisibilityImportance() * kGroundVisibilityPerImportance;
        } else {
            show = ahead <= kEnvAlwaysVisible || object->getSize() / ahead > mViewRatio;
        }
        if (show) object->setVisible(true);
    }
}

void cGameWorldVrenn::updateLevelObjects(float dt) {
    mLevelObjectsTimer += dt;
    if (dt > 0.0f && mLevelObjectsTimer < 1.0f) return;
    mLevelObjectsTimer = 0.0f;
    const bool everything = dt < 0.0f;
    const float carZ = mPlayerCar ? mPlayerCar->getPosition().z : -mPlayerDistance;
    for (size_t i = 0; i < mStaticNodes.size();) {
        if (everything || getMeshPos(mStaticNodes[i]).z > carZ + kCleanupBehind) {
            cRenderWorld::release(mStaticNodes[i]);
            mStaticNodes.erase(mStaticNodes.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (const shared_ptr<cActor>& actor : getActors()) {
        if (!actor || actor->getState() != eActorState::Created || !isReleasedBehind(actor.get())) continue;
        if (everything || actor->getPosition().z > carZ + kCleanupBehind) actor->removeFromWorld();
    }
}

void cGameWorldVrenn::updateDifficulty() {
    int level = mDifficultyLevel;
    for (int i = kDifficultyLevels - 1; i >= 0; --i) {
        if (mRunDistance > gDifficultyDistances[i]) {
            level = i;
            break;
        }
    }
    if (level == mDifficultyLevel) return;
    mDifficultyLevel = level;
    // One raise per change, however many levels the change spans.
    if (mPlayerCar) mPlayerCar->setTopSpeed(mPlayerCar->getTopSpeed() + kTopSpeedPerLevel);
}

void cGameWorldVrenn::updateLightTriggers() {
    const float carZ = mPlayerCar ? mPlayerCar->getPosition().z : -mPlayerDistance;
    for (size_t i = mLightTriggers.size(); i-- > 0;) {
        cActorLightTrigger* light = mLightTriggers[i];
        if (light->getPosition().z > carZ + kLightTriggerBehind) {
            if (light->getState() == eActorState::Created) light->removeFromWorld();
            mLightTriggers.erase(mLightTriggers.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void cGameWorldVrenn::clearLightTriggers() {
    for (cActorLightTrigger* light : mLightTriggers) {
        if (light->getState() == eActorState::Created) light->removeFromWorld();
    }
    mLightTriggers.clear();
}

void cGameWorldVrenn::offsetLevel(float x) {
    // Actor positions have moved already; their road distances follow, and the
    // bodies made at creation (which setPosition does not move) go with them.
    for (const shared_ptr<cActor>& actor : getActors()) {
        if (cActorTrigger* trigger = object_cast<cActorTrigger>(actor.get())) {
            trigger->setRoadDistance(trigger->getRoadDistance() - x);
        } else if (cActorAIStopper* stopper = object_cast<cActorAIStopper>(actor.get())) {
            stopper->shiftOrigin(x);
        } else if (cActorLightTrigger* light = object_cast<cActorLightTrigger>(actor.get())) {
            light->shiftOrigin(x);
        }
    }
    for (cActorEnvObject* object : mLevelObjects) object->setBaseZ(object->getBaseZ() + x);
    for (cRenderNodeModel* node : mStaticNodes) offsetRenderNode(node, x);
    offsetCrossing(x);
    offsetEvents(x);
}

void cGameWorldVrenn::clearLevel() {
    for (cActorEnvObject* object : mLevelObjects) {
        if (object->getState() == eActorState::Created) object->removeFromWorld();
    }
    mLevelObjects.clear();
    for (cRenderNodeModel* node : mStaticNodes) cRenderWorld::release(node);
    mStaticNodes.clear();
    if (mCurrentSegment) mCurrentSegment->cleanDeployment();
    mCurrentSegment = nullptr;
    mNodeLayouts.clear();
    mNodeLayoutsOf = nullptr;
    mWaitingNodesFarValid = false;
    mNoSparkZones.clear();
    mParticleZones.clear();
    mLevelObjectsTimer = 0.0f;
}
