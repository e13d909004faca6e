// The run fixture of the spawn-point and road-block tests: random traffic off,
// actors made by class name with their properties through the registry, a test
// world whose road-block mark and difficulty level a test can set.
#pragma once

#include "support/RunFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace eventstest {

using runfixture::flagsOf;
using runfixture::propertyText;
using runfixture::tProperties;

class cEventsWorld : public cGameWorldVrenn {
public:
    void setRoadBlockMark(float mark) { mNextRoadBlock = mark; }
    void setDifficultyLevel(int level) { mDifficultyLevel = level; }
};

struct sRunOptions {
    bool freeRide = false;
    int32_t theme = 1;  // the theme with a train
    bool progress = false;
    std::string missionsXml;  // with progress: the missions file's text (empty: the content's)
};

class EventsRun : public runfixture::cRunFixture {
public:
    bool start(const sRunOptions& options = sRunOptions()) {
        scriptedrun::sConfig config;
        config.freeRide = options.freeRide;
        config.theme = options.theme;
        config.progress = options.progress;
        config.missionsXml = options.missionsXml;
        config.makeWorld = [] { return new cEventsWorld(); };
        if (!startRun(config, 2)) return false;
        stopRandomTraffic();
        return isRunning();
    }
    cEventsWorld* world() { return static_cast<cEventsWorld*>(run.world()); }
};

}  // namespace eventstest
