// The revive offer, the results and the pause panel through touches on their buttons.
#include "support/RunFixture.h"
#include "support/scriptedrun/RunTouches.h"

#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiManager.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Plays runs through a crash or a pause and checks the way on from there. ReviveRun starts a run
// whose world offers the revive video or not; touches on the panels' buttons and calls of
// onRewardedVideoCompleted, which take the place of the video's own report, then move it along.
// The results are read from the run state, from which layers exist, and from the state log, where
// a mark taken before an action separates the changes it causes from earlier ones. Frame counts
// assume 60 frames a second.
typedef cGameWorldVrenn W;

using scriptedrun::cVideoWorld;

class ReviveRun : public runfixture::cRunFixture {
public:
    // `available` decides what a crash leads to: with a video the run goes to ReviveOffer, without
    // one to CrashSettled and the results. Returns false if the run could not be started or is not
    // running.
    bool start(bool available, bool tutorialFinished = true) {
        RunRandom::resetRunStatics();
        scriptedrun::sConfig config;
        config.noTraffic = true;
        config.progress = true;
        config.tutorialFinished = tutorialFinished;
        config.makeWorld = [available] {
            cVideoWorld* w = new cVideoWorld();
            w->available = available;
            return w;
        };
        if (!startRun(config, 3)) return false;
        return isRunning();
    }
    cVideoWorld* world() { return static_cast<cVideoWorld*>(run.world()); }
    // Steps until the state is reached (false after `limit` frames).
    bool runUntil(eRunState::Enum state, int limit) {
        // The state is checked before each step, so a state already reached costs no frame, and
        // once more after the last step.
        for (int i = 0; i < limit; ++i) {
            if (world()->getRunState() == state) return true;
            run.step();
        }
        return world()->getRunState() == state;
    }
    // A touch down and up at the centre of the widget with that tag under `parent`, then a frame.
    bool press(Orvo::cWidget* parent, int32_t tag) { return scriptedrun::touch(run, parent, tag); }
    Orvo::cWidget* root() { return Orvo::cGuiManager::getSingleton()->getRootWidget(); }
    // The state changes from index `from` of the log on.
    std::vector<eRunState::Enum> statesSince(size_t from) {
        // With a mark taken as the log's size before an action, this gives just the states entered
        // since, in order.
        std::vector<eRunState::Enum> out;
        for (size_t i = from; i < run.stateLog().size(); ++i) out.push_back(run.stateLog()[i].to);
        return out;
    }
};

TEST(Revive, VideoCompletesThenGoCountsDownAndASecondCrashEnds) {
    ReviveRun r;
    ASSERT_TRUE(r.start(true));
    ASSERT_TRUE(r.crash());
    ASSERT_EQ(r.world()->getRunState(), eRunState::ReviveOffer);
    ASSERT_NE(r.world()->getReviveLayer(), nullptr);
    r.run.run(20);  // the delayed panel shows after 0.25 s
    ASSERT_TRUE(r.press(r.world()->getReviveLayer(), W::eRunButton::Revive));
    EXPECT_EQ(r.world()->shown, 1);
    EXPECT_EQ(r.world()->getReviveLayer(), nullptr);
    // The press closes the offer, but the run state stays ReviveOffer; this flag is what tells
    // waiting for the video from an offer still on screen.
    EXPECT_TRUE(r.world()->isWaitingForReviveVideo());
    // Waiting for the report: no panel, the run stays in the offer.
    r.run.run(30);
    EXPECT_EQ(r.world()->getRunState(), eRunState::ReviveOffer);
    EXPECT_EQ(r.world()->getResultsLayer(), nullptr);
    // A successful report does not restart the run by itself: it brings a dialog whose Go button
    // does.
    r.world()->onRewardedVideoCompleted(true);
    ASSERT_NE(r.world()->getStartDialog(), nullptr);
    r.run.step();
    const size_t mark = r.run.stateLog().size();
    ASSERT_TRUE(r.press(r.world()->getStartDialog(), W::eRunButton::Go));
    EXPECT_EQ(r.world()->getStartDialog(), nullptr);
    ASSERT_TRUE(r.runUntil(eRunState::Running, 400));
    // The log shows the way back: the run is set running, paused at once for the count-down, and
    // running again after it. Checking just the final state would miss a skipped count-down.
    EXPECT_EQ(r.statesSince(mark),
              (std::vector<eRunState::Enum>{eRunState::Running, eRunState::Paused, eRunState::CountDown,
                                            eRunState::Running}));
    EXPECT_NEAR(r.world()->getPlayerCar()->getPosition().x, 0.0f, 0.05f);
    EXPECT_TRUE(r.world()->getPlayerCar()->isInvulnerable());
    // The second crash: no offer, the results.
    r.run.run(200);
    ASSERT_TRUE(r.crash());
    EXPECT_EQ(r.world()->getRunState(), eRunState::CrashSettled);
    EXPECT_EQ(r.world()->getReviveLayer(), nullptr);
    EXPECT_NE(r.world()->getResultsLayer(), nullptr);
    // The video is still available at the second crash, so the missing offer comes from the revive
    // already used, and no further video was shown.
    EXPECT_EQ(r.world()->shown, 1);
}

// A failed video, a video gone at the press and a video that never reports all end in the results, not delayed.
TEST(Revive, FailedMissingOrSilentVideoShowsTheResults) {
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant == 0 ? "fails" : variant == 1 ? "gone at the press" : "never reports");
        // The time-out is a static shared by all worlds, so its value is kept and put back at the
        // end of each round.
        const float timeout = cGameWorldVrenn::msReviveVideoTimeout;
        cGameWorldVrenn::msReviveVideoTimeout = 2.0f;
        ReviveRun r;
        ASSERT_TRUE(r.start(true));
        ASSERT_TRUE(r.crash());
        ASSERT_EQ(r.world()->getRunState(), eRunState::ReviveOffer);
        r.run.run(20);
        // The offer was made while the video was there; it disappears only between the offer and
        // the press.
        if (variant == 1) r.world()->available = false;
        ASSERT_TRUE(r.press(r.world()->getReviveLayer(), W::eRunButton::Revive));
        if (variant == 0) {
            r.world()->onRewardedVideoCompleted(false);
        } else if (variant == 2) {
            // After the press, 100 frames are 1.67 s, short of the 2 s set above; with 40 more it
            // is 2.33 s and the wait has ended.
            r.run.run(100);
            EXPECT_EQ(r.world()->getResultsLayer(), nullptr) << "before the time-out";
            r.run.run(40);
        }
        Orvo::cWidget* results = r.world()->getResultsLayer();
        ASSERT_NE(results, nullptr);
        EXPECT_TRUE(results->getVisible());
        EXPECT_FALSE(r.world()->isWaitingForReviveVideo());
        EXPECT_EQ(r.world()->getRunState(), eRunState::CrashSettled);
        // A late report changes nothing.
        r.world()->onRewardedVideoCompleted(true);
        EXPECT_EQ(r.world()->getStartDialog(), nullptr);
        cGameWorldVrenn::msReviveVideoTimeout = timeout;
    }
}

TEST(Revive, WithoutAVideoTheResultsFollowTheWreckAfterAQuarterSecond) {
    ReviveRun r;
    ASSERT_TRUE(r.start(false));
    ASSERT_TRUE(r.crash());
    EXPECT_EQ(r.world()->getRunState(), eRunState::CrashSettled);
    EXPECT_EQ(r.world()->getReviveLayer(), nullptr);
    Orvo::cWidget* results = r.world()->getResultsLayer();
    ASSERT_NE(results, nullptr);
    // The layer is made at once but hidden; existing and being visible are checked apart here.
    EXPECT_FALSE(results->getVisible());
    r.run.run(14);  // 0.233 s
    EXPECT_FALSE(results->getVisible());
    // 16 frames in all are 0.267 s, just past the quarter second.
    r.run.run(2);
    EXPECT_TRUE(results->getVisible());
}

TEST(Revive, SkipAndTheCountDownRunningOutEndTheRun) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "skip" : "count-down");
        ReviveRun r;
        ASSERT_TRUE(r.start(true));
        ASSERT_TRUE(r.crash());
        ASSERT_EQ(r.world()->getRunState(), eRunState::ReviveOffer);
        r.run.run(20);
        if (variant == 0) {
            ASSERT_TRUE(r.press(r.world()->getReviveLayer(), W::eRunButton::Skip));
        } else {
            r.run.run(300);  // 5.3 s: the last label still shows
            EXPECT_NE(r.world()->getReviveLayer(), nullptr);
            EXPECT_EQ(r.world()->getResultsLayer(), nullptr);
            // With the frames before it this makes 410, or 6.8 s, by which time the offer has
            // closed itself.
            r.run.run(90);
        }
        EXPECT_EQ(r.world()->getReviveLayer(), nullptr);
        ASSERT_NE(r.world()->getResultsLayer(), nullptr);
        EXPECT_TRUE(r.world()->getResultsLayer()->getVisible());
        EXPECT_EQ(r.world()->getRunState(), eRunState::CrashSettled);
        EXPECT_EQ(r.world()->shown, 0);
    }
}

TEST(Revive, PauseButtonAndResume) {
    ReviveRun r;
    ASSERT_TRUE(r.start(false));
    // Taken before the pause, so that Paused is the first state in the comparison below.
    const size_t mark = r.run.stateLog().size();
    ASSERT_TRUE(r.press(r.world()->getHudLayer(), W::eRunButton::Pause));
    EXPECT_EQ(r.world()->getRunState(), eRunState::Paused);
    ASSERT_NE(r.world()->getPauseLayer(), nullptr);
    // The missions panel hangs directly under the root, not under the pause layer, so its removal
    // on resuming is checked separately.
    EXPECT_NE(r.root()->getChildByTag(cMissionData::kPanelTag), nullptr) << "the missions panel under the pause panel";
    r.run.run(30);
    EXPECT_EQ(r.world()->getRunState(), eRunState::Paused);
    const size_t soundsBefore = r.run.soundLog().size();
    ASSERT_TRUE(r.press(r.world()->getPauseLayer(), W::eRunButton::Resume));
    // The press runs one more frame after the touch is let go, so the resume itself belongs to the
    // frame before.
    const int resumed = r.run.frame() - 1;
    EXPECT_EQ(r.world()->getPauseLayer(), nullptr);
    EXPECT_EQ(r.root()->getChildByTag(cMissionData::kPanelTag), nullptr);
    ASSERT_TRUE(r.runUntil(eRunState::Running, 400));
    EXPECT_EQ(r.statesSince(mark),
              (std::vector<eRunState::Enum>{eRunState::Paused, eRunState::CountDown, eRunState::Running}));
    // The count-down's "3", "2", "1" and "GO": slot 10 with each, at 0.1, 1.1, 2.1 and 3.1 s; gone by 4.1 s.
    auto countDownLabels = [&] {
        // Counts labels present in the HUD layer whether they are visible or not, which is why a
        // "GO" still to be shown is included.
        int n = 0;
        for (const auto& child : r.world()->getHudLayer()->getChildren()) {
            const Orvo::cLabel* label = dynamic_cast<const Orvo::cLabel*>(child.get());
            const std::string text = label ? label->getLocalizedText() : std::string();
            if (text == "3" || text == "2" || text == "1" || text == "GO") ++n;
        }
        return n;
    };
    EXPECT_EQ(countDownLabels(), 2) << "\"1\" fading, \"GO\" still to show";
    r.run.run(70);
    EXPECT_EQ(countDownLabels(), 0);
    std::vector<int> at;
    // Starts behind the sounds logged before the resume, so that just the count-down's own are
    // measured.
    for (size_t i = soundsBefore; i < r.run.soundLog().size(); ++i) {
        if (r.run.soundLog()[i].slot == eSound::Multiplier) at.push_back(r.run.soundLog()[i].frame - resumed);
    }
    ASSERT_EQ(at.size(), 4u);
    // The sounds are due 6, 66, 126 and 186 frames after the resume, one second apart, give or
    // take a frame.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(at[i], 6 + 60 * i, 1) << i;
}

}  // namespace
