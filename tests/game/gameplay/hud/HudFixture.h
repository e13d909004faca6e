// A live run for the score, HUD and pick-up rules: a run world whose protected
// run values a test may set, progress singletons with a mission of each type
// the rules report, and helpers that read the HUD and the progress.
#pragma once

#include "support/RunFixture.h"
#include "tools/content/GameDataContent.h"

#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/UserData.h"
#include "gui/widgets/Label.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace hudtest {

// The run world with its run values reachable.
class cTestWorld : public cGameWorldVrenn {
public:
    using cGameWorldVrenn::mDifficultyLevel;
    using cGameWorldVrenn::mFreeRide;
    using cGameWorldVrenn::mLastCoinRow;
    using cGameWorldVrenn::mNextLetter;
    using cGameWorldVrenn::mRunDistance;
    using cGameWorldVrenn::mSpeedingTime;
    using cGameWorldVrenn::mTwoWay;
};

// One mission per reported type (three slots: easy, medium, hard), each far
// from its target unless the easy one is given a target of its own.
inline std::string missionsXml(int easy, int medium, int hard, int easyTarget = 1000000) {
    char xml[1024];
    std::snprintf(xml, sizeof xml,
                  "<MissionsXML><Texts/><Missions>"
                  "<Mission id=\"1\" type=\"%d\" targetValue=\"%d\" oneRound=\"0\" difficulty=\"easy\">"
                  "<Reward type=\"0\" value=\"10\"/></Mission>"
                  "<Mission id=\"2\" type=\"%d\" targetValue=\"1000000\" oneRound=\"0\" difficulty=\"medium\">"
                  "<Reward type=\"0\" value=\"10\"/></Mission>"
                  "<Mission id=\"3\" type=\"%d\" targetValue=\"1000000\" oneRound=\"0\" difficulty=\"hard\">"
                  "<Reward type=\"0\" value=\"10\"/></Mission>"
                  "</Missions></MissionsXML>",
                  easy, easyTarget, medium, hard);
    return xml;
}

// Progress of the active mission of a type (-1 when none is active).
inline int missionProgress(int type) {
    const cMissionData* missions = cMissionData::getSingleton();
    for (int i = 0; missions && i < cMissionData::kSlots; ++i) {
        const cMission* m = missions->getMission(i);
        if (m && m->mType == type) return m->mProgress;
    }
    return -1;
}

// Progress of the achievement with that service id (-1 when missing).
inline int achievementProgress(const char* id) {
    const cAchievements* achievements = cAchievements::getSingleton();
    const cAchievement* a = achievements ? achievements->getAchievementByID(id) : nullptr;
    return a ? a->mProgress : -1;
}

class cHudRun : public runfixture::cRunFixture {
public:
    // A run without random traffic, past loading, with progress.
    bool start(scriptedrun::sConfig config, std::string* error) {
        config.noTraffic = true;
        config.progress = true;
        config.makeWorld = [] { return new cTestWorld(); };
        if (!startRun(config, 3, error)) return false;
        return isRunning();
    }
    cTestWorld* world() { return static_cast<cTestWorld*>(run.world()); }
    cUserData* user() { return cUserData::getSingleton(); }
    std::string hudText(int tag) {
        const Orvo::cLabel* label = dynamic_cast<Orvo::cLabel*>(world()->getHudWidget(tag));
        return label ? label->getLocalizedText() : std::string("<none>");
    }
    std::string badgeText() {
        Orvo::cWidget* badge = world()->getHudWidget(cGameWorldVrenn::eHudTag::Badge);
        const Orvo::cLabel* label =
            badge ? dynamic_cast<Orvo::cLabel*>(badge->getChildByTag(cGameWorldVrenn::eHudTag::Hidden)) : nullptr;
        return label ? label->getLocalizedText() : std::string("<none>");
    }
    bool hudVisible(int tag) {
        const Orvo::cWidget* w = world()->getHudWidget(tag);
        return w && w->getVisible();
    }
    // A traffic car whose width is (narrow) or is not the narrowest kind, at the player's distance.
    cActorVehicleAI* placeCar(bool narrow, float x, float distance) {
        for (int tries = 0; tries < 64; ++tries) {
            cActorVehicleAI* car = cActorVehicleAI::CreateRandomAIVehicle();
            if (!car) return nullptr;
            car->setPosition(Orvo::vec3(x, 0.0f, -distance));
            car->setSplinePos(distance);
            if (!world()->addActor(car)) return nullptr;
            // The model's box is the body and its soft shadow, 0.4 wider.
            const bool isNarrow =
                car->getWidth() < 0.5f * (orvocontent::kTrafficNarrowWidth + orvocontent::kTrafficWideWidth) + 0.4f;
            if (isNarrow == narrow) return car;
            world()->releaseActor(car);
        }
        return nullptr;
    }
};

}  // namespace hudtest
