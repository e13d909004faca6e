// Arbitrary bytes as the "MissionData" blob over a small pool, then refreshed, reported to and written back.
#include "game/shell/progress/MissionData.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Loads a pool of four missions, lays the input over it as saved state, drives the result through
// a refresh, a progress report and the texts, then hands the written blob to a second object. Both
// objects read this same pool before their blob, so mission ids mean the same on both sides. Only
// type 2 has a Text entry here; types 4 and 12 have none.
const char* const kMissions = R"(<MissionsXML><Texts>
  <Text missionType="2" str="Collect %d coins" statusStrFormat="%d left of %d"/></Texts><Missions>
  <Mission id="0" type="2" targetValue="10" difficulty="easy"><Reward type="0" value="5"/></Mission>
  <Mission id="1" type="12" targetValue="3" oneRound="1" difficulty="easy"/>
  <Mission id="7" type="12" targetValue="30" difficulty="medium"><Reward type="0" value="20"/></Mission>
  <Mission id="9" type="4" targetValue="2" difficulty="hard"/></Missions></MissionsXML>)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cMissionData missions;
    missions.initWithMemory(kMissions, static_cast<unsigned>(std::strlen(kMissions)), "missions.xml");
    missions.loadFromBlob(bytes, static_cast<unsigned>(length));
    missions.refreshMissions();
    // Missions 1 and 7 share type 12 with targets 3 and 30, so one step of 2 is below either
    // target.
    missions.updateMission(12, 2, eUpdateMissionType::Increase);
    char text[cMission::kMissionStrRoom];
    for (int i = 0; i < 3; ++i) {
        if (cMission* m = missions.getMission(i)) m->getMissionStr(text, sizeof text, true, true, true, false);
    }
    const std::vector<unsigned char> blob = missions.writeBlob();
    cMissionData again;
    again.initWithMemory(kMissions, static_cast<unsigned>(std::strlen(kMissions)), "missions.xml");
    again.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    return 0;
}
