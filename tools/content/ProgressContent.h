// The progression's data files: "etc/missions.xml" (a text per mission type,
// missions of every difficulty with their coin rewards) and
// "etc/achievements.xml" (with our ids on the games service), each written
// from a short table below, and the pictures and the sound of the mission
// banner and the missions panel. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>
#include <vector>

namespace orvocontent {

struct sMissionTextTable {
    int type;
    const char* text;    // %d: the target
    const char* status;  // %d: what is left, %d: the target
};
std::vector<sMissionTextTable> missionTextTables();

struct sMissionTable {
    int id, type, target;
    bool oneRound;
    const char* difficulty;  // "easy", "medium", "hard"
    int reward;              // coins
};
std::vector<sMissionTable> missionTables();
std::string missionsXml();

struct sAchievementTable {
    const char* name;
    int type, target;
    bool oneRound;
    const char* id;  // on the games service
};
std::vector<sAchievementTable> achievementTables();
std::string achievementsXml();

// Every file above.
void addProgressContent(FileMap& files);

}  // namespace orvocontent
