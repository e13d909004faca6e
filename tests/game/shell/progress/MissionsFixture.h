// The progression singletons of the missions side (missions, achievements,
// leaderboards, rewards) over short data texts, made and loaded the way the
// splash state makes them, and a recorder of what would reach the games
// service.
#pragma once

#include "ProgressFixture.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Rewards.h"
#include "game/shell/progress/SocialUploads.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace progresstest {

// One mission per difficulty, so that every draw is known.
const char* const kOnePerDifficulty = R"X(<?xml version="1.0"?>
<MissionsXML>
  <Texts>
    <Text missionType="2" str="Collect %d coins" statusStrFormat="%d left of %d"/>
    <Text missionType="12" str="Overtake %d cars" statusStrFormat="%d to go (of %d)"/>
    <Text missionType="4" str="Finish %d runs" statusStrFormat="%d left"/>
  </Texts>
  <Missions>
    <Mission id="7" type="2" targetValue="10" oneRound="0" difficulty="Easy"><Reward type="0" value="5"/></Mission>
    <Mission id="8" type="12" targetValue="30" oneRound="0" difficulty="MEDIUM"><Reward type="0" value="20"/></Mission>
    <Mission id="9" type="4" targetValue="2" oneRound="0" difficulty="hard"><Reward type="0" value="50"/></Mission>
  </Missions>
</MissionsXML>
)X";

const char* const kAchievementsXml = R"X(<?xml version="1.0"?>
<Achievements>
  <Achievement name="Overtaker" type="2" targetValue="5" oneRound="0"><GooglePlay id="ach_over"/></Achievement>
  <Achievement name="Near miss" type="11" targetValue="3" oneRound="1"><GooglePlay id="ach_near"/></Achievement>
  <Achievement name="Collector" type="4" targetValue="10" oneRound="0"><GooglePlay id="ach_coins"/></Achievement>
</Achievements>
)X";

// Words of a string as the chunk writer stores it: the bytes, a NUL, zero padding.
inline std::vector<uint32_t> str(const char* s) {
    std::vector<unsigned char> b(s, s + std::strlen(s));
    b.push_back(0);
    while (b.size() % 4) b.push_back(0);
    std::vector<uint32_t> words;
    for (size_t i = 0; i < b.size(); i += 4) {
        words.push_back(b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (uint32_t(b[i + 3]) << 24));
    }
    return words;
}

inline std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

// What would reach the games service, in order.
class RecordedUploads : public ISocialUploads {
public:
    RecordedUploads() { socialuploads::setTarget(this); }
    ~RecordedUploads() override { socialuploads::setTarget(nullptr); }
    void unlockAchievement(const char* id) override { calls.push_back(std::string("unlock ") + id); }
    void setHighScore(const char* boardId, int score, int format) override {
        calls.push_back(std::string("score ") + boardId + " " + std::to_string(score) + " " + std::to_string(format));
    }
    std::vector<std::string> calls;
};

// The missions side as the splash state makes it: each made, filled from its
// data text and loaded from the store; the missions then refreshed.
class Progression {
public:
    explicit Progression(const char* missions = kOnePerDifficulty, const char* achievements = kAchievementsXml,
                         bool load = true) {
        this->missions.reset(new cMissionData());
        if (missions) this->missions->initWithMemory(missions, static_cast<unsigned>(std::strlen(missions)), "missions.xml");
        if (load) {
            this->missions->loadFromConfig();
            this->missions->refreshMissions();
        }
        this->achievements.reset(new cAchievements());
        if (achievements) {
            this->achievements->initWithMemory(achievements, static_cast<unsigned>(std::strlen(achievements)),
                                               "achievements.xml");
        }
        if (load) this->achievements->loadFromConfig();
        boards.reset(new cLeaderboards());
        if (load) boards->loadFromConfig();
        rewards.reset(new cRewards());
        if (load) rewards->loadFromConfig();
    }
    ~Progression() {
        rewards.reset();
        boards.reset();
        achievements.reset();
        missions.reset();
    }
    // The application's save order of these four.
    void saveAll() {
        missions->saveToConfig();
        achievements->saveToConfig();
        boards->saveToConfig();
        rewards->saveToConfig();
    }
    static std::vector<const char*> blobNames() {
        return {cMissionData::kBlobName, cAchievements::kBlobName, cLeaderboards::kBlobName, cRewards::kBlobName};
    }

    std::unique_ptr<cMissionData> missions;
    std::unique_ptr<cAchievements> achievements;
    std::unique_ptr<cLeaderboards> boards;
    std::unique_ptr<cRewards> rewards;
};

}  // namespace progresstest
