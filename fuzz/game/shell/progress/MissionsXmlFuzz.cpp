// Arbitrary bytes as the missions file ("etc/missions.xml"): read, drawn from, described, saved and reloaded.
#include "game/shell/progress/MissionData.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// Takes the pool itself from the input and stops early if it does not parse. Otherwise up to three
// missions are advanced by one and described with opposite flags, before the state goes through a
// blob and back.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    // Restarts the drand48 sequence, so draws from it do not depend on earlier inputs.
    srand48(1);
    cMissionData missions;
    if (!missions.initWithMemory(bytes, static_cast<unsigned>(length), "missions.xml")) return 0;
    missions.refreshMissions();
    char text[cMission::kMissionStrRoom];
    for (int i = 0; i < 3; ++i) {
        if (cMission* m = missions.getMission(i)) {
            missions.updateMission(m->mType, 1, eUpdateMissionType::Increase);
            m->getMissionStr(text, sizeof text, true, true, true, m->isCompleted());
            m->getMissionStr(text, sizeof text, false, false, false, false);
        }
    }
    // Saved before the reset, so the load below restores progress made above.
    const std::vector<unsigned char> blob = missions.writeBlob();
    missions.DebugMissionReset();
    missions.loadFromBlob(blob.data(), static_cast<unsigned>(blob.size()));
    missions.refreshMissions();
    return 0;
}
