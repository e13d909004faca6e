// The tables of the level content: the node templates, the prefabs and the
// road segments, 320 m each along -z (the road's lanes lie at x = -2.3, -0.85,
// 0.93 and 2.35). A segment's ground, with its road, comes in two halves of 160 m
// that reach ahead from their nodes: laid out as they come near and released once
// wholly behind, they keep road and grass under and ahead of the car. Each
// segment's last node is a static billboard by the road.
#include "tools/content/LevelsContent.h"

namespace orvocontent {

std::vector<sTemplateTable> nodeTemplateTables() {
    return {
        {"road", "checker", "mesh", "models/editor/checker.h3d", "", {}},
        {"road", "road_straight", "mesh", "models/road/road_straight.h3d", "", {}},
        {"road", "rails", "mesh", "models/scenery/rails.h3d", "", {}},
        {"scenery", "billboard_sign", "mesh", "models/scenery/billboard.h3d", "", {}},
        {"ground", "ground_green", "actor", "", "cActorGroundObject",
         {{"RenderModelFilename", "models/road/ground_green.h3d"}, {"Obstacles", "1"}}},
        {"ground", "ground_desert", "actor", "", "cActorGroundObject",
         {{"RenderModelFilename", "models/road/ground_desert.h3d"}, {"Obstacles", "1"}}},
        {"scenery", "tree", "actor", "", "cActorEnvObject",
         {{"RenderModelFilename", "models/scenery/tree.h3d"}, {"VisibilityImportance", "1"}}},
        {"scenery", "cactus", "actor", "", "cActorEnvObject",
         {{"RenderModelFilename", "models/scenery/cactus.h3d"}, {"VisibilityImportance", "0.8"}}},
        {"scenery", "house", "actor", "", "cActorEnvObject",
         {{"RenderModelFilename", "models/scenery/house.h3d"}, {"VisibilityImportance", "2"}}},
        {"scenery", "windmill", "actor", "", "cActorRotatingObject",
         {{"RenderModelFilename", "models/scenery/windmill.h3d"}, {"Speed", "1.5"}, {"AxisX", "0"}, {"AxisZ", "1"}}},
        {"logic", "trigger", "actor", "", "cActorTrigger", {{"TriggerType", "0"}}},
        {"logic", "trigger_traffic_off", "actor", "", "cActorTrigger", {{"TriggerType", "1"}}},
        {"logic", "trigger_traffic_on", "actor", "", "cActorTrigger", {{"TriggerType", "2"}}},
        {"logic", "ai_stopper", "actor", "", "cActorAIStopper", {{"IsSmall", "false"}}},
        {"logic", "spawn_traffic", "actor", "", "cActorSpawnPoint",
         {{"SpawnTypeAsInt", "0"}, {"NumberOfActorsToSpawn", "3"}, {"MinSpawnTime", "1"}, {"MaxSpawnTime", "3"},
          {"SpawnedObjectVelocity", "12"}, {"ActorLifeTime", "8"}}},
        {"logic", "spawn_train", "actor", "", "cActorSpawnPoint",
         {{"SpawnTypeAsInt", "1"}, {"NumberOfActorsToSpawn", "1"}, {"SpawnedObjectVelocity", "25"},
          {"ActorLifeTime", "6"}}},
        {"logic", "roadblock_spawn", "actor", "", "cActorRoadBlockSpawnPoint", {}},
        {"logic", "light_trigger", "actor", "", "cActorLightTrigger", {{"ScaleMod", "10 6 30"}, {"Type", "0"}}},
        {"road_work", "bouy", "actor", "", "cActorRoadObstacle",
         {{"RenderModelFilename", "models/road_work/bouy.h3d"}, {"PhysicsFilename", "models/road_work/bouy.xml"},
          {"IsRoadWork", "true"}, {"FlareSubmeshName", "flare"}, {"FlashPerSecond", "2"}}},
        {"road_work", "barrier", "actor", "", "cActorRoadObstacle",
         {{"RenderModelFilename", "models/road_work/barrier.h3d"}, {"PhysicsFilename", "models/road_work/barrier.xml"},
          {"IsBarrier", "true"}, {"CanBePushed", "false"}}},
        // A road block's barrier: two lanes wide, so the other two stay open.
        {"road_work", "barrier_short", "actor", "", "cActorRoadObstacle",
         {{"RenderModelFilename", "models/road_work/barrier_short.h3d"},
          {"PhysicsFilename", "models/road_work/barrier_short.xml"}, {"IsBarrier", "true"}, {"CanBePushed", "false"}}},
        {"road_work", "light_barrier", "actor", "", "cActorLightBarrier",
         {{"RenderModelFilename", "models/road_work/barrier.h3d"}, {"PhysicsFilename", "models/road_work/barrier.xml"},
          {"NormalFlareSubmeshName", "light_idle"}, {"ActiveFlareSubmeshName", "light_active"}}},
        {"pickups", "coin", "actor", "", "cActorCoin",
         {{"RenderModelFilename", "models/pickups/coin.h3d"}, {"PhysicsFilename", "models/pickups/coin.xml"}}},
        {"pickups", "jumper", "actor", "", "cActorJumper",
         {{"RenderModelFilename", "models/jumper.h3d"}, {"PhysicsFilename", "models/jumper.xml"}}},
        // The short segments of the run fixture (tools/content/RunContent.cpp makes their models).
        {"road", "road_run", "mesh", "models/road/road_run.h3d", "", {}},
        {"ground", "ground_run", "actor", "", "cActorGroundObject",
         {{"RenderModelFilename", "models/road/ground_run.h3d"}, {"VisibilityImportance", "2"}}},
        {"scenery", "billboard", "actor", "", "cActorEnvObject", {{"RenderModelFilename", "models/scenery/billboard.h3d"}}},
    };
}

std::vector<sPrefabTable> prefabTables() {
    return {
        {"coin_row", {{"coin", {0, 0, 0}, {}}, {"coin", {0, 0, -4}, {}}, {"coin", {0, 0, -8}, {}},
                      {"coin", {0, 0, -12}, {}}, {"coin", {0, 0, -16}, {}}}, {}},
        {"jump_ramp", {{"jumper", {0, 0, 0}, {}}}, {}},
        // Every road block leaves a lane open for the player car: the small one the outer lanes,
        // the barrier (placed on either side) the other side's two, the wide one lane 2.
        {"roadblock_small",
         {{"bouy", {-1.2f, 0, 0}, {}}, {"bouy", {0, 0, 0}, {}}, {"bouy", {1.2f, 0, 0}, {}},
          {"ai_stopper", {0, 0, 3}, {{"ActiveOnSpawn", "true"}, {"IsSmall", "true"}}}},
         {}},
        // The road blocks of "etc/roadblock_prefabs.json" (tools/content/RoadBlockContent.cpp).
        {"roadblock_barrier", {{"barrier_short", {0, 0, 0}, {}}}, {}},
        {"roadblock_wide", {{"bouy", {-2.3f, 0, 0}, {}}, {"bouy", {-0.85f, 0, 0}, {}}, {"bouy", {2.35f, 0, -6}, {}}}, {}},
        {"crossing",
         {{"trigger", {0, 0, 60}, {}}, {"spawn_traffic", {-14, 0, 0}, {}, -90}, {"ai_stopper", {0, 0, 5}, {}}},
         {{0, 1}, {0, 2}}},
        // Scenery placed as a whole (the run fixture's prefab); the windmill's own speed overrides the template's.
        {"run_scenery", {{"tree", {0, 0, 0}, {}}, {"windmill", {6, 0, -4}, {{"Speed", "3"}}}}, {}},
    };
}

std::vector<sSegmentText> segmentTexts() {
    return {
        {"theme_green", "tracks/theme_green/straight.lvl", 0, 0, R"(
            node ground_green 0 0 0 0 1
            node ground_green 0 0 -160 0 1
            node tree -12 0 -40 0 1
            node tree 14 0 -95 45 1.2
            node house -22 0 -180 90 1
            node tree 12 0 -250 0 0.9
            node windmill 30 0 -300 0 1
            node billboard_sign -14 0 -30 0 1
            sky -160
        )"},
        // A spawn point sends its actors along its local -z: at yaw -90 that is +x, so a spawn
        // point on the road's left (-x) side sends them across the road.
        {"theme_green", "tracks/theme_green/crossing.lvl", 400, 0, R"(
            node ground_green 0 0 0 0 1
            node ground_green 0 0 -160 0 1
            node rails 0 0 -200 0 1
            node trigger 0 0 -120 0 1
            node spawn_train -30 0 -200 -90 1
            node ai_stopper 0 0 -190 0 1 ForFaceLane=false
            node tree 15 0 -60 0 1
            node billboard_sign -14 0 -30 0 1
            link 3 4
            link 3 5
            sky -160
        )"},
        {"theme_green", "tracks/theme_green/roadwork.lvl", 1000, 6000, R"(
            node ground_green 0 0 0 0 1
            node ground_green 0 0 -160 0 1
            node bouy -2.3 0 -150 0 1
            node bouy -0.85 0 -156 0 1
            node light_barrier 0 0 -230 0 1
            node light_trigger 0 0 -200 0 1
            node trigger_traffic_off 0 0 -100 0 1
            node trigger_traffic_on 0 0 -280 0 1
            node roadblock_spawn 0 0 -260 0 1
            node billboard_sign -14 0 -30 0 1
            sky -160
        )"},
        {"theme_desert", "tracks/theme_desert/straight.lvl", 0, 0, R"(
            node ground_desert 0 0 0 0 1
            node ground_desert 0 0 -160 0 1
            node cactus -10 0 -30 0 1
            node cactus 11 0 -120 30 1.3
            node cactus -13 0 -210 0 1
            node house 25 0 -280 180 1
            node billboard_sign -14 0 -30 0 1
            sky -160
        )"},
        {"theme_desert", "tracks/theme_desert/crossing.lvl", 300, 0, R"(
            node ground_desert 0 0 0 0 1
            node ground_desert 0 0 -160 0 1
            node trigger 0 0 -100 0 1
            node spawn_traffic -20 0 -170 -90 1 NumberOfActorsToSpawn=2
            node ai_stopper 0 0 -160 0 1 ForFaceLane=true
            node cactus 14 0 -40 0 1
            node billboard_sign -14 0 -30 0 1
            link 2 3
            link 2 4
            sky -160
        )"},
    };
}

}  // namespace orvocontent
