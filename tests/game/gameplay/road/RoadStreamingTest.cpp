// Road streaming over the run fixture's short segments: when a segment is
// taken, where its nodes are laid out, the scenery's visibility rule, the
// release of what lies behind (bounded counts over a long run with two shifts
// of the world origin), zones in run distance, actor ids past 128 segments,
// an empty draw, prefabs and bad property names.
#include "RoadFixture.h"

#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/actors/Scenery.h"
#include "game/shell/level/Node.h"
#include "game/shell/level/NodeTemplate.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"
#include "support/LogCapture.h"

#include <algorithm>

using namespace Orvo;
using roadtest::RoadFixture;

namespace {

const float kStep = 0.5f;  // m per frame
const float kDt = 1.0f / 60.0f;

bool isGround(const cActor* a) { return dynamic_cast<const cActorGroundObject*>(a) != nullptr; }

}  // namespace

TEST_F(RoadFixture, ASegmentIsTakenOnlyOnceTheCurrentOneIsLaidOut) {
    world->createWorld();
    ASSERT_NE(world->mSegmentCounter, -1);
    int draws = 1;
    for (float d = kStep; d <= 1500.0f; d += kStep) {
        const cLevelSegmentTemplate* before = world->mCurrentSegment;
        const int counterBefore = world->mSegmentCounter;
        const float startBefore = world->mNextSegmentStart;
        const size_t actorsBefore = world->getActors().size();  // new actors are appended
        world->placePlayer(d);
        world->updateLevel(kDt);
        if (world->mSegmentCounter != counterBefore) {
            ++draws;
            EXPECT_EQ(before, nullptr) << "a segment was drawn while another was being laid out, at " << d;
            EXPECT_GT(startBefore, -d - cGameWorldVrenn::kSegmentTakeAhead) << "taken too early at " << d;
        }
        if (world->mCurrentSegment) {
            EXPECT_FALSE(world->mCurrentSegment->allDeployed()) << d;
        }
        if (before && !world->mCurrentSegment) {
            EXPECT_FLOAT_EQ(world->mNextSegmentStart, startBefore - orvocontent::kRunSegmentLength) << d;
        }
        // Nodes come in no further ahead than their class allows.
        for (size_t i = actorsBefore; i < world->getActors().size(); ++i) {
            const cActor* a = world->getActors()[i].get();
            const float reach = isGround(a) ? cGameWorldVrenn::kGroundLayoutAhead : cGameWorldVrenn::kLayoutAhead;
            EXPECT_GE(a->getPosition().z, -d - reach - 1e-3f) << a->getClassName() << " at " << d;
            // ... and as soon as they come within it: a step before, they stood beyond it
            // (a segment taken this frame may bring nodes in at once; a ramp stands before its crossing).
            if (world->mSegmentCounter == counterBefore && !dynamic_cast<const cActorJumper*>(a)) {
                EXPECT_LT(a->getPosition().z, -(d - kStep) - reach + 1e-3f) << a->getClassName() << " late at " << d;
            }
        }
        for (cRenderNodeModel* n : world->mStaticNodes) EXPECT_GE(cGameWorldVrenn::getMeshPos(n).z, -d - 80.001f);
        world->updateLevelObjects(kDt);
        world->purge();
    }
    // One segment per 100 m, each taken within 120 m of its start.
    EXPECT_GE(draws, 15);
    EXPECT_LE(draws, 17);
}

namespace {

struct sVisibilityCase {
    const char* className;
    const char* model;
    float importance;
    float ratio;
    float lastHidden;    // ahead (m) of the near end at which the object is still hidden
    float firstVisible;  // ahead at which it shows
};

}  // namespace

// Hidden until its rule holds, then never hidden again (also when the player falls back).
TEST_F(RoadFixture, SceneryShowsWhenItsRuleHoldsAndStaysShown) {
    const sVisibilityCase cases[] = {
        // A box diagonal of 9 m: within 150 m, or while 9 / ahead is above the view ratio.
        {"cActorEnvObject", "models/scenery/billboard.h3d", 1.0f, 0.06f, 150.5f, 150.0f},
        {"cActorEnvObject", "models/scenery/billboard.h3d", 1.0f, 0.03f, 300.5f, 299.5f},
        // Ground: within VisibilityImportance x 80 m.
        {"cActorGroundObject", "models/road/ground_run.h3d", 2.0f, 0.06f, 160.0f, 159.5f},
        {"cActorGroundObject", "models/road/ground_run.h3d", 1.0f, 0.03f, 80.0f, 79.5f},
    };
    world->mNextSegmentStart = -1e7f;  // no segment is taken
    for (const sVisibilityCase& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " ratio " + std::to_string(c.ratio));
        world->mViewRatio = c.ratio;
        world->placePlayer(0.0f);
        cActorEnvObject* object = dynamic_cast<cActorEnvObject*>(cClassManager::create(c.className));
        ASSERT_NE(object, nullptr);
        object->setRenderModelFilename(c.model);
        object->setVisibilityImportance(c.importance);
        ASSERT_TRUE(world->addActor(object));
        const float nearEnd = object->getBoundingBoxMax().z;
        // Its near end lastHidden ahead of the player at distance 0.
        const float baseZ = -c.lastHidden - nearEnd;
        object->setPosition(vec3(20, 0, baseZ));
        object->setBaseZ(baseZ);
        object->setVisible(false);
        world->mLevelObjects.push_back(object);
        world->updateLevel(kDt);
        EXPECT_FALSE(object->isVisible());
        EXPECT_EQ(h3dGetNodeFlags(object->getRenderNode()->getHandle()), 15);
        world->placePlayer(c.lastHidden - c.firstVisible);
        world->updateLevel(kDt);
        EXPECT_TRUE(object->isVisible());
        EXPECT_EQ(h3dGetNodeFlags(object->getRenderNode()->getHandle()), 0);
        world->placePlayer(-500.0f);
        world->updateLevel(kDt);
        EXPECT_TRUE(object->isVisible());
        world->clearLevel();
        world->purge();
    }
}

// Over 12 km, with the world origin shifted twice, what lies behind goes and the counts stay level.
TEST_F(RoadFixture, WhatLiesBehindIsReleasedSoCountsStayBounded) {
    world->createWorld();
    int shifts = 0;
    size_t peakFirst[4] = {0, 0, 0, 0}, peakSecond[4] = {0, 0, 0, 0};
    float d = 0.0f;
    for (int frame = 0; world->getRunDistance() < 12000.0f; ++frame) {
        d += kStep;
        world->placePlayer(d);
        if (d > 5000.0f) {
            world->offsetWorld(cGameWorldVrenn::kOriginShift);
            d = world->getPlayerDistance();
            ++shifts;
        }
        world->updateLevelObjects(kDt);
        world->updateLevel(kDt);
        // The light triggers' and the level markers' own releases of a running frame.
        world->updateLightTriggers();
        world->releasePassedMarkers(kDt);
        world->purge();
        const size_t counts[4] = {static_cast<size_t>(liveActors()), world->mStaticNodes.size(),
                                  world->mLevelObjects.size(), world->mNoSparkZones.size()};
        size_t* peak = world->getRunDistance() < 6000.0f ? peakFirst : peakSecond;
        for (int i = 0; i < 4; ++i) peak[i] = std::max(peak[i], counts[i]);
        // Nothing wholly more than 50 m behind stays in the level-object list.
        for (cActorEnvObject* o : world->mLevelObjects) {
            ASSERT_LE(o->getBaseZ() + o->getBoundingBoxMin().z, 50.0f - d) << "frame " << frame;
        }
    }
    EXPECT_EQ(shifts, 2);
    EXPECT_GT(peakFirst[0], 0u);
    EXPECT_GT(peakFirst[1], 0u);
    EXPECT_GT(peakFirst[2], 0u);
    for (int i = 0; i < 4; ++i) EXPECT_LE(peakSecond[i], peakFirst[i]) << "list " << i << " grows with the run";
    EXPECT_LE(peakSecond[0], 40u);
    EXPECT_LE(world->mNoSparkZones.size() + world->mParticleZones.size(), 4u);
    // Static meshes left 10 m behind the car are gone at the once-a-second cleanup.
    for (cRenderNodeModel* n : world->mStaticNodes) EXPECT_LE(cGameWorldVrenn::getMeshPos(n).z, -d + 10.0f + 30.5f);
    // A restart's cleanup takes everything.
    world->updateLevelObjects(-1.0f);
    EXPECT_TRUE(world->mStaticNodes.empty());
}

TEST_F(RoadFixture, ZonesAreKeptInRunDistanceAndDroppedOnceBehind) {
    // Only the segment with zones can be drawn.
    for (cLevelSegmentTemplate* s : gameData->getSegments()) {
        if (s->mNoSparkZones.empty()) s->mMinDistance = 1e9f;
    }
    world->createWorld();
    // The first segment begins 20 m behind the start: its zones at -20 + 10 (left, 30 m), -20 + 60 (20 m), particles -20 + 20.
    ASSERT_EQ(world->mNoSparkZones.size(), 2u);
    EXPECT_FLOAT_EQ(world->mNoSparkZones[0].start, -10.0f);
    EXPECT_FLOAT_EQ(world->mNoSparkZones[1].start, 40.0f);
    ASSERT_EQ(world->mParticleZones.size(), 1u);
    EXPECT_FLOAT_EQ(world->mParticleZones[0].start, 0.0f);
    struct {
        float run;
        bool left, right, particle;
    } const table[] = {{0, true, false, true}, {19.5f, true, false, true}, {30, false, false, true},
                       {45, true, true, true}, {55, true, true, false}, {70, false, false, false}};
    for (const auto& t : table) {
        world->placePlayer(t.run);
        std::string effect;
        EXPECT_EQ(world->isPlayerInNoSparkZone(1), t.left) << t.run;
        EXPECT_EQ(world->isPlayerInNoSparkZone(2), t.right) << t.run;
        EXPECT_EQ(world->isPlayerInParticleZone(&effect), t.particle) << t.run;
        if (t.particle) {
            EXPECT_EQ(effect, "particles/enginesmoke.pyro");
        }
    }
    // Further on, each segment adds its zones and those behind go: the lists stay short.
    size_t most = 0;
    for (float d = 70; d < 3000; d += kStep) {
        world->placePlayer(d);
        world->updateLevel(kDt);
        world->purge();
        most = std::max(most, world->mNoSparkZones.size() + world->mParticleZones.size());
        for (const sLevelNoSparkZone& z : world->mNoSparkZones) ASSERT_GE(z.start + z.length, world->getRunDistance());
    }
    EXPECT_LE(most, 6u);
    EXPECT_GE(world->mSegmentCounter, 28);
}

// Ids carry the segment number in their top byte; from the 128th segment on a
// signed shift would overflow, and the 256th wraps to the first's.
TEST_F(RoadFixture, ActorIdsKeepTheSegmentNumberInTheirTopByte) {
    struct {
        int32_t node, counter;
        uint32_t id;
    } const table[] = {{5, 0, 5u},           {5, 127, 0x7f000005u}, {5, 128, 0x80000005u}, {5, 255, 0xff000005u},
                       {5, 256, 5u},         {5, 300, 0x2c000005u}, {7, -1, 0xff000007u},  {0, 129, 0x81000000u}};
    for (const auto& t : table) {
        EXPECT_EQ(cGameWorldVrenn::makeNodeActorID(t.node, t.counter), t.id) << t.node << " " << t.counter;
    }
    // Streamed past the 128th draw, every laid-out actor's id is its node's id under the draw's number.
    world->mSegmentCounter = 125;
    world->createWorld();
    int checked = 0;
    for (const auto& a : world->getActors()) {
        EXPECT_EQ(static_cast<uint32_t>(a->getID()) >> 24, 126u);
        ++checked;
    }
    for (float d = 0; world->mSegmentCounter < 135; d += kStep) {
        const size_t actorsBefore = world->getActors().size();  // new actors are appended
        world->placePlayer(d);
        world->updateLevel(kDt);
        for (size_t i = actorsBefore; i < world->getActors().size(); ++i) {
            const cActor* a = world->getActors()[i].get();
            const uint32_t id = static_cast<uint32_t>(a->getID());
            EXPECT_EQ(id >> 24, static_cast<uint32_t>(world->mSegmentCounter) & 0xffu);
            EXPECT_GE(id & 0xffffffu, 1u);
            ++checked;
        }
        world->purge();
    }
    EXPECT_GT(checked, 20);
}

TEST_F(RoadFixture, WithNoSegmentAvailableTheRoadStaysEmptyAndTheDrawRepeats) {
    const char xml[] = "<Levels><Segment file=\"tracks/theme_run/open.lvl\" mindist=\"100000\"/></Levels>";
    ASSERT_TRUE(gameData->readLevels(xml, sizeof(xml) - 1, "unreachable"));
    ASSERT_EQ(gameData->getSegments().size(), 1u);
    world->createWorld();
    for (int frame = 1; frame <= 120; ++frame) {
        world->placePlayer(0.5f * static_cast<float>(frame));
        world->updateLevel(kDt);
        EXPECT_EQ(world->mCurrentSegment, nullptr);
        EXPECT_EQ(world->mSegmentCounter, frame);  // every frame draws again
    }
    EXPECT_EQ(world->mNextSegmentStart, 20.0f);
    EXPECT_TRUE(world->mStaticNodes.empty());
    EXPECT_TRUE(world->mLevelObjects.empty());
    EXPECT_EQ(liveActors(), 0);
    // Once one is available the road goes on from where it stopped.
    gameData->getSegments()[0]->mMinDistance = 0.0f;
    world->updateLevel(kDt);
    EXPECT_FALSE(world->mStaticNodes.empty());
}

TEST_F(RoadFixture, BadPropertyNamesAreLoggedOneByOneAndUnknownClassesLayOutNothing) {
    cNodeTemplate* tree = project->getNodeTemplate("tree");
    ASSERT_NE(tree, nullptr);
    shared_ptr<cNode> node(cNode::create(tree));
    ASSERT_TRUE(node);
    cNode_Actor* actorNode = static_cast<cNode_Actor*>(node.get());
    actorNode->setProperty("NoSuchThing", "1");
    actorNode->setProperty("VisibilityImportance", "3");
    actorNode->setProperty("AlsoMissing", "2");
    testsupport::LogCapture log;
    cActor* actor = world->createObstacleNode(tree, node.get(), vec3(3, 0, -40), quat(), 1.0f);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(log.count("Invalid node property name:NoSuchThing"), 1u) << log.dump();
    EXPECT_EQ(log.count("Invalid node property name:AlsoMissing"), 1u) << log.dump();
    EXPECT_EQ(log.count("Invalid node property name:"), 2u) << log.dump();
    EXPECT_FLOAT_EQ(static_cast<cActorEnvObject*>(actor)->getVisibilityImportance(), 3.0f);
    EXPECT_EQ(actor->getState(), eActorState::Created);
    // A class that is not registered, and a mesh template, make no actor.
    const int before = liveActors();
    cNodeTemplate_Actor unknown;
    unknown.mClassName = "cActorNotRegistered";
    ASSERT_EQ(Orvo::cClassManager::getClassInfo(unknown.mClassName.c_str()), nullptr);
    shared_ptr<cNode> unknownNode(cNode::create(&unknown));
    ASSERT_TRUE(unknownNode);
    EXPECT_EQ(world->createObstacleNode(&unknown, unknownNode.get(), vec3(), quat(), 1.0f), nullptr);
    cNodeTemplate* road = project->getNodeTemplate("road_run");
    shared_ptr<cNode> roadNode(cNode::create(road));
    EXPECT_EQ(world->createObstacleNode(road, roadNode.get(), vec3(), quat(), 1.0f), nullptr);
    EXPECT_EQ(liveActors(), before);
}

TEST_F(RoadFixture, APrefabLaysOutItsActorsAtThePlaceGiven) {
    const int before = liveActors();
    world->spawnPrefab("no_such_prefab", vec3());
    world->spawnPrefab("tree", vec3());  // a template, not a prefab
    world->spawnPrefab(nullptr, vec3());
    EXPECT_EQ(liveActors(), before);
    world->spawnPrefab("run_scenery", vec3(1, 0, -30));
    ASSERT_EQ(liveActors(), before + 2);
    const auto& actors = world->getActors();
    const cActor* tree = actors[actors.size() - 2].get();
    const cActorRotatingObject* mill = dynamic_cast<const cActorRotatingObject*>(actors.back().get());
    EXPECT_NE(dynamic_cast<const cActorEnvObject*>(tree), nullptr);
    EXPECT_FLOAT_EQ(tree->getPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(tree->getPosition().z, -30.0f);
    ASSERT_NE(mill, nullptr);
    EXPECT_FLOAT_EQ(mill->getPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(mill->getPosition().z, -34.0f);
    EXPECT_FLOAT_EQ(mill->getSpeed(), 3.0f);  // the prefab's own value over the template's 1.5
    EXPECT_EQ(tree->getID(), 0);
    // Prefab actors are in no list of the road; the rotating one goes at the cleanup once behind.
    world->placePlayer(60.0f);
    world->updateLevelObjects(-1.0f);
    world->purge();
    EXPECT_EQ(liveActors(), before + 1);
}

// At loading the run world makes the nodes of every model the segments lay out (twice the most
// one segment has, for the segment left behind), out of the scene: streaming a long road then
// takes and gives back those nodes and makes none.
TEST_F(RoadFixture, TheSegmentsModelsNodesAreMadeAtLoadingAndTheRoadMakesNoOther) {
    cRenderWorld* render = world->getRenderWorld();
    ASSERT_NE(render, nullptr);
    // The world's loading filled them (with the traffic's and the pick-ups').
    const size_t kept = render->getKeptNodeCount();
    EXPECT_GT(kept, 0u);
    world->preFillLevelNodes();
    EXPECT_EQ(render->getKeptNodeCount(), kept) << "a second fill finds them there";
    // Every node of this world is listed or kept: a node made adds to the sum, one deleted takes from it.
    const size_t all = render->getNodes().size() + kept;
    world->createWorld();
    float d = 0.0f;
    size_t leastKept = kept;
    while (world->getRunDistance() < 3000.0f) {
        d += kStep;
        world->placePlayer(d);
        world->updateLevelObjects(kDt);
        world->updateLevel(kDt);
        world->updateLightTriggers();
        world->releasePassedMarkers(kDt);
        world->purge();
        ASSERT_EQ(render->getNodes().size() + render->getKeptNodeCount(), all) << "at " << d << " m";
        leastKept = std::min(leastKept, render->getKeptNodeCount());
    }
    EXPECT_LT(leastKept, kept) << "the road took kept nodes";
}
