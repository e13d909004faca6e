// Score, multiplier, near misses, bonuses, missions and the HUD texts, on a live run.
#include "HudFixture.h"

#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/SoundData.h"
#include "gui/widgets/DockLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace hudtest;
using namespace scriptedrun;
// Drives a live run and checks what it pays, counts and shows. Each test starts its own run,
// writes the world's state directly (speeding time, distance, speed), calls a single world step
// such as updateScore, overTake, updateMissions or updateGUI, and then reads the score, mission
// progress, sound log or HUD texts. Score and mission progress keep adding up within a run, so
// many checks compare with a value taken beforehand or expect the sum of the earlier steps. The
// speeding time links most of the tests, since the multiplier, the badge and the multiplier sound
// follow from it.
typedef cGameWorldVrenn::eHudTag Tag;

namespace {

// Sets the car's speed to a share of its top speed and runs one scoring second.
int scoreOneSecond(cHudRun& r, float share) {
    cActorPlayerCar* car = r.player();
    car->setSpeed(share * car->getTopSpeed());
    // The accumulator belongs to the class, not to one world, so part of a second could be left
    // from earlier updates. Cleared here, the ten steps of 0.1 s below make up one scoring second.
    cGameWorldVrenn::resetScoreAccumulator();
    const int before = r.user()->mRunScore;
    for (int i = 0; i < 10; ++i) {
        // Set again before each step so that the share holds for the whole second. A single step
        // at or below 0.8 would end the speeding and change the multiplier.
        car->setSpeed(share * car->getTopSpeed());
        r.world()->updateScore(0.1f);
    }
    return r.user()->mRunScore - before;
}

}  // namespace

TEST(RunScore, MultiplierStepsEveryFiveSecondsAndScalesUpToTen) {
    cHudRun r;
    std::string error;
    ASSERT_TRUE(r.start(sConfig(), &error)) << error;
    // The multiplier is 1 plus the whole five-second blocks: 14.99 s holds two blocks and gives 3,
    // 80 s holds sixteen and gives 17. The getter itself has no cap; the limit of 10 shows only in
    // the points paid, in the next test.
    const struct {
        float speeding;
        int multiplier;
    } rows[] = {{0.0f, 1}, {4.9f, 1}, {5.0f, 2}, {14.99f, 3}, {45.0f, 10}, {80.0f, 17}};
    for (const auto& row : rows) {
        r.world()->mSpeedingTime = row.speeding;
        EXPECT_EQ(r.world()->getSpeedingScoreBonusMul(), row.multiplier) << row.speeding;
    }
    // A frame at or below 0.8 of top speed ends the speeding at once.
    r.world()->mSpeedingTime = 12.0f;
    // Exactly 0.8 is the edge case: it must count as not speeding. The 12 s set before stand for
    // multiplier 3, so both checks below see a real drop.
    r.player()->setSpeed(0.8f * r.player()->getTopSpeed());
    r.world()->updateScore(0.016f);
    EXPECT_EQ(r.world()->getSpeedingTime(), 0.0f);
    EXPECT_EQ(r.world()->getSpeedingScoreBonusMul(), 1);
}

TEST(RunScore, PerSecondPointsByShareOfTopSpeedLevelAndMode) {
    for (bool twoWay : {false, true}) {
        cHudRun r;
        sConfig config;
        config.twoWay = twoWay;
        config.missionsXml = missionsXml(0, 1, 21);
        std::string error;
        ASSERT_TRUE(r.start(config, &error)) << error;
        const int w = twoWay ? 2 : 1;
        // The base of 3 points a second expected below goes with this level; w doubles it in
        // two-way mode.
        r.world()->mDifficultyLevel = 2;
        EXPECT_EQ(scoreOneSecond(r, 0.4f), 0) << "below half the top speed a second scores nothing";
        // A share of 0.6 earns points but is too slow for speeding, so the multiplier stays 1.
        EXPECT_EQ(scoreOneSecond(r, 0.6f), 3 * w);
        // Above 0.8 the speeding time grows by the second itself: 22 s + 1 s is multiplier 5.
        r.world()->mSpeedingTime = 22.0f;
        EXPECT_EQ(scoreOneSecond(r, 0.9f), 3 * 5 * w);
        r.world()->mSpeedingTime = 60.0f;
        // 60 s alone would give 1 + 12 = 13, but the second is paid times 10: 30 points one-way,
        // 60 two-way.
        EXPECT_EQ(scoreOneSecond(r, 0.9f), 3 * 10 * w) << "capped at 10";
        // The mission has summed all the scoring seconds so far, with the multiplier included: 3 +
        // 15 + 30 = 48 one-way, 96 two-way. The second at 0.4 added nothing.
        EXPECT_EQ(missionProgress(eMissionTypes::Score), 3 * w + 15 * w + 30 * w);
        // Whole seconds of the speeding time at the second's end.
        EXPECT_EQ(missionProgress(eMissionTypes::SpeedingTime), static_cast<int>(r.world()->getSpeedingTime()));
        EXPECT_GE(missionProgress(eMissionTypes::SpeedingTime), 60);
    }
}

TEST(RunScore, BonusPaysTimesTheMultiplierAndReportsTheValue) {
    cHudRun r;
    sConfig config;
    config.missionsXml = missionsXml(0, 1, 5);
    std::string error;
    ASSERT_TRUE(r.start(config, &error)) << error;
    // With an empty accumulator the 0.01 s step below can't complete a second, so no per-second
    // points mix with the bonus.
    cGameWorldVrenn::resetScoreAccumulator();
    r.world()->mSpeedingTime = 10.0f;  // multiplier 3
    // The speed must be above 0.8 of the top speed, or updateScore would clear the speeding time
    // and the bonus would pay 20 instead of 60.
    r.player()->setSpeed(0.9f * r.player()->getTopSpeed());
    const int score = r.user()->mRunScore;
    const int achievement = achievementProgress("CgkIorvoACH013");
    r.world()->afterTouchScore();  // queues 20 x chain 1
    r.world()->updateScore(0.01f);
    // The player gets 20 x 3 = 60, while both score missions are credited with the plain 20.
    EXPECT_EQ(r.user()->mRunScore - score, 60);
    EXPECT_EQ(missionProgress(eMissionTypes::Score), 20);
    EXPECT_EQ(missionProgress(eMissionTypes::ScoreInRun), 20);
    (void)achievement;
    EXPECT_TRUE(r.world()->getBonusQueue().empty());
}

TEST(RunScore, FreeRideCountsSecondsButPaysNoBonusAndHidesTheScore) {
    cHudRun r;
    sConfig config;
    config.freeRide = true;
    config.missionsXml = missionsXml(0, 17, 5);
    std::string error;
    ASSERT_TRUE(r.start(config, &error)) << error;
    EXPECT_EQ(scoreOneSecond(r, 0.6f), 1);
    const int score = r.user()->mRunScore;
    r.world()->addBonusScoreAnim(20);
    EXPECT_EQ(r.user()->mRunScore, score);
    // 30 s means multiplier 7, so the hidden badge and time below are not just the result of
    // having nothing to show.
    r.world()->mSpeedingTime = 30.0f;
    r.world()->updateGUI(0.0f);
    EXPECT_FALSE(r.hudVisible(Tag::Score));
    EXPECT_FALSE(r.hudVisible(Tag::ScoreTag));
    EXPECT_FALSE(r.hudVisible(Tag::Badge));
    EXPECT_FALSE(r.hudVisible(Tag::HiSpeedIcon));
    EXPECT_FALSE(r.hudVisible(Tag::SpeedingTime));
    EXPECT_EQ(r.sounds(eSound::Multiplier), 0) << "the multiplier rises silently";
    ASSERT_NE(cAnnouncer::getSingleton(), nullptr);
    EXPECT_TRUE(cAnnouncer::getSingleton()->getQueue().empty()) << "no announcements in free ride";
    // A near miss counts for the mission, but scores nothing and plays nothing.
    const float px = r.player()->getPosition().x;
    cActorVehicleAI* car = r.placeCar(false, 0.0f, r.world()->getPlayerDistance());
    ASSERT_NE(car, nullptr);
    // With the centres half of both widths apart the sides touch, which leaves a gap of 0 and
    // makes this a near miss.
    car->setPosition(Orvo::vec3(px + 0.5f * (r.player()->getWidth() + car->getWidth()), 0, car->getPosition().z));
    r.world()->overTake(car);
    EXPECT_EQ(missionProgress(eMissionTypes::NearMisses), 1);
    EXPECT_EQ(r.user()->mRunScore, score);
    EXPECT_EQ(r.sounds(-1, "sounds/nearmiss.wav"), 0);
}

TEST(RunScore, NearMissBesideEachTrafficWidth) {
    cHudRun r;
    sConfig config;
    config.missionsXml = missionsXml(12, 17, 0);
    std::string error;
    ASSERT_TRUE(r.start(config, &error)) << error;
    cActorPlayerCar* player = r.player();
    const float px = player->getPosition().x;
    const float d = r.world()->getPlayerDistance();
    cActorVehicleAI* wide = r.placeCar(false, 0.0f, d);
    cActorVehicleAI* narrow = r.placeCar(true, 0.0f, d);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(narrow, nullptr);
    // The narrow car's gap is half the difference in width, so more than 0.05 is needed to put it
    // beyond 0.02: 0.05 / 2 = 0.025.
    ASSERT_GT(wide->getWidth(), narrow->getWidth() + 0.05f);
    // Both centred where the wide car's side just touches the player's: the
    // wide one is a near miss (gap 0), the narrow one is not (gap > 0.02).
    const float x = px + 0.5f * (player->getWidth() + wide->getWidth());
    wide->setPosition(Orvo::vec3(x, 0, -d));
    narrow->setPosition(Orvo::vec3(x, 0, -d));
    r.world()->mSpeedingTime = 5.0f;  // multiplier 2
    const int score = r.user()->mRunScore;
    const int nearMissAchievement = achievementProgress("CgkIorvoACH005");
    // overTake is called directly, with no frame in between, so both cars are judged exactly where
    // they were put. A plain overtake counts for its mission but pays nothing.
    r.world()->overTake(narrow);
    EXPECT_EQ(missionProgress(eMissionTypes::Overtakes), 1);
    EXPECT_EQ(missionProgress(eMissionTypes::NearMisses), 0);
    EXPECT_EQ(r.user()->mRunScore, score);
    r.world()->overTake(wide);
    EXPECT_EQ(missionProgress(eMissionTypes::Overtakes), 2);
    EXPECT_EQ(missionProgress(eMissionTypes::NearMisses), 1);
    // 3 points times multiplier 2. Unlike the queued bonus, a near miss credits the score mission
    // with the multiplied value.
    EXPECT_EQ(missionProgress(eMissionTypes::Score), 6);
    EXPECT_EQ(achievementProgress("CgkIorvoACH005"), nearMissAchievement + 1);
    EXPECT_EQ(r.user()->mRunScore - score, 6);
    EXPECT_EQ(r.sounds(-1, "sounds/nearmiss.wav"), 1);
    // On the other side, mirrored, and in the air: no near miss.
    wide->setPosition(Orvo::vec3(px - 0.5f * (player->getWidth() + wide->getWidth()), 0, -d));
    r.world()->overTake(wide);
    EXPECT_EQ(missionProgress(eMissionTypes::NearMisses), 2);
    player->setJumpVelocity(8.0f);
    // The velocity turns into height only as frames run, so the height is checked before the
    // overtake is tried again.
    r.run.run(5);
    ASSERT_GT(player->getJumpHeight(), 0.0f);
    wide->setPosition(Orvo::vec3(px + 0.5f * (player->getWidth() + wide->getWidth()), 0, -d));
    r.world()->overTake(wide);
    EXPECT_EQ(missionProgress(eMissionTypes::NearMisses), 2) << "no near miss in the air";
}

TEST(RunScore, NearMissLabelsPopAndComeBackAsNewOnes) {
    cHudRun r;
    std::string error;
    ASSERT_TRUE(r.start(sConfig(), &error)) << error;
    cActorPlayerCar* player = r.player();
    const float d = r.world()->getPlayerDistance();
    cActorVehicleAI* wide = r.placeCar(false, 0.0f, d);
    ASSERT_NE(wide, nullptr);
    wide->setPassed(true);  // the frames do not pass it again
    wide->setPosition(Orvo::vec3(player->getPosition().x + 0.5f * (player->getWidth() + wide->getWidth()), 0, -d));
    Orvo::cWidget* hud = r.world()->getHudLayer();
    ASSERT_NE(hud, nullptr);
    // The near miss's label: the HUD's one new child.
    const auto nearMiss = [&]() -> Orvo::cLabel* {
        std::vector<Orvo::cWidget*> before;
        // Remembers the children by address. A reused label has left the HUD by then, so it is
        // still found as new although its address is an old one.
        for (const auto& child : hud->getChildren()) before.push_back(child.get());
        r.world()->overTake(wide);
        Orvo::cLabel* found = nullptr;
        for (const auto& child : hud->getChildren()) {
            if (std::find(before.begin(), before.end(), child.get()) != before.end()) continue;
            EXPECT_EQ(found, nullptr) << "one label a near miss";
            found = dynamic_cast<Orvo::cLabel*>(child.get());
        }
        return found;
    };
    // A label as a new one shows it: text, size, place, look.
    const auto expectNew = [&](Orvo::cLabel* label, const char* text) {
        ASSERT_NE(label, nullptr);
        // A label built from the same text and font serves as the reference, so a reused one must
        // match it in size, anchor, flags and colour without font measures being written here.
        const Orvo::shared_ptr<Orvo::cLabel> fresh(
            new Orvo::cLabel(Orvo::cLocalizedString(text, false), "fonts/font_big.fnt"));
        EXPECT_STREQ(label->getLocalizedText(), text);
        EXPECT_EQ(label->getContentSize().x, fresh->getContentSize().x);
        EXPECT_EQ(label->getContentSize().y, fresh->getContentSize().y);
        EXPECT_EQ(label->getScale(), 1.0f);
        EXPECT_EQ(label->getOpacity(), 1.0f);
        EXPECT_EQ(label->getRotation(), 0.0f);
        EXPECT_EQ(label->getAnchorPoint().x, fresh->getAnchorPoint().x);
        EXPECT_EQ(label->getAnchorPoint().y, fresh->getAnchorPoint().y);
        EXPECT_EQ(label->getFlags(), fresh->getFlags());
        EXPECT_TRUE(label->getColor() == fresh->getColor());
        EXPECT_EQ(label->getZOrder(), 2);
        // An action left over from an earlier pop would make this 2.
        EXPECT_EQ(label->getActionCount(), 1u) << "its pop";
    };
    // It grows by 0.7 in 0.1 s, shrinks back, and leaves the HUD 0.4 s after it came.
    const auto expectPop = [&](Orvo::cLabel* label) {
        // Six frames are about 0.1 s, the peak of the pop at 1 + 0.7 = 1.7. The 30 frames after it
        // lead well past the 0.4 s at which the label leaves.
        r.run.run(6);
        EXPECT_NEAR(label->getScale(), 1.7f, 0.05f);
        EXPECT_EQ(label->getParent(), hud);
        r.run.run(30);
        EXPECT_EQ(label->getParent(), nullptr);
    };

    r.world()->mSpeedingTime = 5.0f;  // 3 points times 2
    Orvo::cLabel* first = nearMiss();
    expectNew(first, "6");
    expectPop(first);
    // A weak pointer adds no owner, so if it has not expired, something other than this test still
    // holds the label after it left the HUD.
    const Orvo::weak_ptr<Orvo::cLabel> kept(first);
    ASSERT_FALSE(kept.expired()) << "kept for the next near miss";

    // Set anew because the frames run by expectPop also update the speeding time. 10 s give
    // multiplier 3, so the label reads 3 x 3 = 9.
    r.world()->mSpeedingTime = 10.0f;  // times 3
    Orvo::cLabel* second = nearMiss();
    EXPECT_EQ(second, first) << "the finished label is used again";
    expectNew(second, "9");
    expectPop(second);

    // Near misses close together each get a label of their own.
    r.world()->mSpeedingTime = 10.0f;
    Orvo::cLabel* a = nearMiss();
    // No frame runs between the two calls, so the first label is still popping and can't be taken
    // for the second.
    Orvo::cLabel* b = nearMiss();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    expectNew(b, "9");
}

TEST(RunScore, DistanceMissionsCreditWholeMetres) {
    cHudRun r;
    sConfig config;
    config.missionsXml = missionsXml(5, 9, 7);
    std::string error;
    ASSERT_TRUE(r.start(config, &error)) << error;
    cTestWorld* w = r.world();
    // The mission distance marks how far the metres have been credited already; updateMissions
    // works on the difference between it and the run distance.
    const float start = w->getMissionDistance();
    const int before = missionProgress(eMissionTypes::Distance);
    w->mRunDistance = start + 0.9f;
    w->updateMissions(0.0f);
    EXPECT_EQ(missionProgress(eMissionTypes::Distance), before) << "1 m or less waits";
    w->mRunDistance = start + 10.6f;
    // Any speeding time above zero lets the same metres count for the speeding mission as well.
    w->mSpeedingTime = 1.0f;
    w->updateMissions(0.0f);
    // 10.6 m are rounded to 11, and the mark moves by those 11, 0.4 m ahead of the car. The next
    // credit is smaller by that much, so rounding errors don't add up.
    EXPECT_EQ(missionProgress(eMissionTypes::Distance), before + 11);
    EXPECT_NEAR(w->getMissionDistance(), start + 11.0f, 1e-3f) << "the rest carries over";
    EXPECT_EQ(missionProgress(eMissionTypes::Speeding), 11);
    // The same lane keeps adding to the one-lane metres.
    w->mRunDistance = start + 30.0f;
    w->updateMissions(0.0f);
    EXPECT_EQ(w->getOneLaneLane(), w->getPlayerCarLane());
    EXPECT_EQ(missionProgress(eMissionTypes::OneLane), std::lround(w->getOneLaneMetres()));
    EXPECT_GT(missionProgress(eMissionTypes::OneLane), 15);
}

TEST(RunHud, LabelsAtCheckpointsInBothUnits) {
    for (bool kmh : {true, false}) {
        cHudRun r;
        sConfig config;
        config.coins = 95;
        config.speedUnitKmh = kmh;
        std::string error;
        ASSERT_TRUE(r.start(config, &error)) << error;
        cTestWorld* w = r.world();
        EXPECT_EQ(r.hudText(Tag::Coins), "o95");
        r.user()->mRunScore = 1234;
        r.player()->setSpeed(20.0f);
        w->mRunDistance = 999.0f;
        w->mSpeedingTime = 7.4f;
        w->updateGUI(0.0f);
        EXPECT_EQ(r.hudText(Tag::Score), "1234");
        // The unit changes the number as well as the suffix: the same speed of 20 reads 143 or 72.
        EXPECT_EQ(r.hudText(Tag::Speed), kmh ? "143 KM/H" : "72 MPH");
        EXPECT_EQ(r.hudText(Tag::Distance), "999 M");
        EXPECT_EQ(r.hudText(Tag::SpeedingTime), "7 SEC");
        EXPECT_EQ(r.badgeText(), "X2");
        EXPECT_TRUE(r.hudVisible(Tag::SpeedingTime));
        EXPECT_TRUE(r.hudVisible(Tag::HiSpeedTag));
        EXPECT_TRUE(r.hudVisible(Tag::Badge));
        EXPECT_FALSE(r.hudVisible(Tag::Hidden));
        // 1000 is the first value shown in kilometres, with one decimal; 999 above was still in
        // metres.
        w->mRunDistance = 1000.0f;
        w->mSpeedingTime = 0.0f;
        w->updateGUI(0.0f);
        EXPECT_EQ(r.hudText(Tag::Distance), "1.0 KM");
        EXPECT_EQ(r.badgeText(), "X1");
        EXPECT_FALSE(r.hudVisible(Tag::SpeedingTime));
        w->mRunDistance = 12345.0f;
        w->updateGUI(0.0f);
        EXPECT_EQ(r.hudText(Tag::Distance), "12.3 KM");
    }
}

TEST(RunHud, MultiplierRisePlaysSlotTenOncePerStep) {
    cHudRun r;
    std::string error;
    ASSERT_TRUE(r.start(sConfig(), &error)) << error;
    cTestWorld* w = r.world();
    const int before = r.sounds(eSound::Multiplier);
    // In turn these give multipliers 1, 1, 2, 2, 2, 3, 4, 1, 2. The sound belongs to a rise only,
    // so staying at 2 and dropping to 1 are silent.
    const float times[] = {1.0f, 4.9f, 5.0f, 6.0f, 9.9f, 10.0f, 15.0f, 0.0f, 5.0f};
    for (float t : times) {
        w->mSpeedingTime = t;
        w->updateGUI(0.0f);
    }
    // Rises to 2, 3, 4, and to 2 again after the drop to 1.
    EXPECT_EQ(r.sounds(eSound::Multiplier) - before, 4);
    EXPECT_EQ(w->getShownMultiplier(), 2);
    EXPECT_EQ(r.badgeText(), "X2");
    // The multiplier is still 2 here, so only the run state can hide the badge.
    w->setRunState(eRunState::Paused);
    w->updateGUI(0.0f);
    EXPECT_FALSE(r.hudVisible(Tag::Badge)) << "the badge shows only while running or crashed";
    w->setRunState(eRunState::Running);
}

TEST(RunHud, AnnouncementsAtTheStartOfARun) {
    cHudRun r;
    sConfig config;
    config.coins = 90;
    config.best = 5000;
    config.word = "CAR";
    std::string error;
    ASSERT_TRUE(r.start(config, &error)) << error;
    const cAnnouncer* announcer = cAnnouncer::getSingleton();
    ASSERT_NE(announcer, nullptr);
    // The announcer may have taken the first one already; the titles keep their order.
    std::vector<std::string> titles;
    for (const sAnnouncement& a : announcer->getQueue()) titles.push_back(a.title);
    ASSERT_FALSE(titles.empty());
    // The announcer takes from the front, so the last title is there even if the first has gone.
    EXPECT_EQ(titles.back(), "Almost there!");
    bool sawWord = false;
    for (const sAnnouncement& a : announcer->getQueue()) {
        if (a.title == "Wordgame") {
            sawWord = true;
            EXPECT_EQ(a.text, "Collect the letters of #FFF028'CAR'#FFFFFF for a reward!");
        }
        if (a.title == "Almost there!") {
            // Adjacent literals are joined into one string, so the text holds #FFF02810: the
            // colour code, then the 10 coins missing from 90 to 100.
            EXPECT_EQ(a.text, "Collect #FFF028" "10" "#FFFFFF more coins to open a prize box!");
        }
        EXPECT_FALSE(a.playSound);
    }
    // If the word announcement is no longer queued, it must have been the one already taken, which
    // leaves two titles.
    EXPECT_TRUE(sawWord || titles.size() == 2);
}
