// Coins from 200 m, picked by lane; letters; a ramp from spawnJumper throwing
// the car; the difficulty levels at 350 and 1,000 m; free ride without pick-ups.
#include "HudFixture.h"

#include "Core/physics/BulletRigidBody.h"
#include "game/gameplay/actors/Pickups.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/WordGame.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using namespace hudtest;
using namespace scriptedrun;

namespace {

// Steers toward x (the throttle held): right when the car is left of it, left when right.
void steerTo(cHudRun& r, float x, sInputs& inputs) {
    // Within 0.15 of x neither side is pressed, so the car settles in the lane and does not swing
    // across it. For x = 1.2, a car at 1.0 steers right and one at 1.1 runs straight.
    inputs.throttle = true;
    const float px = r.player()->getPosition().x;
    if (px < x - 0.15f) inputs.right = true;
    if (px > x + 0.15f) inputs.left = true;
}

const char* const kCoinSounds[3] = {"sounds/pickup/coinpick1.wav", "sounds/pickup/coinpick2.wav",
                                    "sounds/pickup/coinpick3.wav"};

// Adds up the plays of the three files, so the count does not depend on which of them a pick-up
// played.
int coinSounds(cHudRun& r) {
    int n = 0;
    for (const char* f : kCoinSounds) n += r.sounds(-1, f);
    return n;
}

}  // namespace

TEST(RunPickups, CoinsFromTwoHundredMetresPickedByLaneAndLevelsAt350And1000) {
    cHudRun r;
    sConfig config;
    config.coins = 95;
    config.missionsXml = missionsXml(2, 5, 0);
    std::string error;
    ASSERT_TRUE(r.start(config, &error)) << error;
    cTestWorld* w = r.world();
    // The car follows the newest coin's lane.
    float target = r.player()->getPosition().x;
    // The script runs inside step() and holds target, w and r by reference, so it is only good
    // while this test's locals live. While no coin is out, target keeps its last value and the car
    // holds that lane.
    bool sawFirstRow = false;
    float firstRowAt = 0.0f;
    int levelAt350 = -1, levelPast350 = -1;
    r.run.setScript([&](int, cScriptedRun&, sInputs& inputs) {
        if (!w->getCoins().empty()) target = cGameWorldVrenn::getTrafficLaneX(w->getCoins().back()->getLane());
        steerTo(r, target, inputs);
    });
    size_t peakCoins = 0;
    // The frame limit, 100 s at 60 steps a second, ends the loop for a car that is stuck; the
    // distance check after it then reports the failure.
    for (int frame = 0; frame < 6000 && w->getRunDistance() < 1050.0f; ++frame) {
        r.run.step();
        if (!sawFirstRow && !w->getCoins().empty()) {
            sawFirstRow = true;
            firstRowAt = w->getRunDistance();
            const cActorCoin* coin = w->getCoins().front();
            // A coin is laid 70 m ahead of the car: a first row seen at 200.5 m puts it at 270.5
            // m.
            EXPECT_NEAR(coin->getRunDistance(), firstRowAt + 70.0f, 1e-3f);
            EXPECT_NEAR(coin->getPosition().x, cGameWorldVrenn::getTrafficLaneX(coin->getLane()), 1e-4f);
            // Forward is negative z, and run distance less player distance is the shift between
            // the two measures. With 200 run, 210 travelled and a coin at 270, z is -10 - 270 =
            // -280.
            EXPECT_NEAR(coin->getPosition().z, (w->getRunDistance() - w->getPlayerDistance()) - coin->getRunDistance(),
                        1e-2f);
        }
        // Overwritten each frame, so it ends as the level of the last frame at or before 350 m.
        // The next line keeps only the first reading past 350.5 m, with -1 meaning not yet read;
        // the half metre between them is left unread.
        if (w->getRunDistance() <= 350.0f) levelAt350 = w->getDifficultyLevel();
        if (w->getRunDistance() > 350.5f && levelPast350 < 0) levelPast350 = w->getDifficultyLevel();
        peakCoins = std::max(peakCoins, w->getCoins().size());
    }
    ASSERT_GE(w->getRunDistance(), 1050.0f) << "the car did not get far enough";
    ASSERT_TRUE(sawFirstRow);
    EXPECT_GT(firstRowAt, 200.0f);
    // The row appears in the first frame past 200 m, so the upper bound leaves room for the
    // distance covered in one frame.
    EXPECT_LT(firstRowAt, 202.0f);
    EXPECT_EQ(levelAt350, 0);
    EXPECT_EQ(levelPast350, 1);
    EXPECT_EQ(w->getDifficultyLevel(), 2);
    // Rows at about 200, 400, 600, 800 and 1000 m; every coin steered to is picked.
    const int picked = r.user()->mRunCoins;
    // A row laid at 1,000 m with the same 70 m lead lies at about 1,070 m, past the end of the
    // loop, so four pick-ups are required and not five.
    EXPECT_GE(picked, 4);
    EXPECT_EQ(r.user()->mCoins, 95 + picked);
    // The missions' targets of 1,000,000 are far out of reach, so the coin mission stays active
    // and its progress can be compared with the coins picked.
    EXPECT_EQ(missionProgress(eMissionTypes::Coins), picked);
    EXPECT_EQ(coinSounds(r), picked) << "one coinpick sound per coin";
    // The counter shows the whole purse and not the run's coins: four picked on top of 95 reads
    // "o99".
    EXPECT_EQ(r.hudText(cGameWorldVrenn::eHudTag::Coins), "o" + std::to_string(95 + picked));
    EXPECT_LE(peakCoins, 5u);
    EXPECT_EQ(w->getCoinFlyInCount(), 0u) << "each fly-in starts in the frame after its pick-up";
}

TEST(RunPickups, ACoinInAnotherLaneIsPassedAndReleased) {
    cHudRun r;
    std::string error;
    ASSERT_TRUE(r.start(sConfig(), &error)) << error;
    cTestWorld* w = r.world();
    const int lane = r.player()->getPosition().x > 0 ? 0 : 3;  // the far side
    // The distance is along the run, the last argument the height the coin drops from. The far
    // lane keeps the car from touching it, so the coin can only leave by being passed.
    cActorCoin* coin = w->spawnCoin(lane, w->getRunDistance() + 30.0f, 3.0f);
    ASSERT_NE(coin, nullptr);
    EXPECT_FLOAT_EQ(coin->getDropHeight(), 3.0f);
    r.run.setScript(&throttleOnly);
    r.run.run(20);  // 0.33 s: the drop is over, the body stayed on the road
    EXPECT_EQ(coin->getDropHeight(), 0.0f);
    EXPECT_NEAR(coin->getBaseOrigin().y(), 0.0f, 1e-6f);
    // The world lets go of the coin in this loop, so the coin pointer is not used after it.
    for (int i = 0; i < 600 && !w->getCoins().empty(); ++i) r.run.step();
    EXPECT_TRUE(w->getCoins().empty()) << "released 10 m behind";
    EXPECT_EQ(r.user()->mRunCoins, 0);
    EXPECT_EQ(coinSounds(r), 0);
}

TEST(RunPickups, TouchingACoinCollectsItOnce) {
    cHudRun r;
    std::string error;
    ASSERT_TRUE(r.start(sConfig(), &error)) << error;
    cTestWorld* w = r.world();
    cActorCoin* coin = w->spawnCoin(1, w->getRunDistance() + 20.0f, 0.0f);
    ASSERT_NE(coin, nullptr);
    float point[3] = {0, 0, 0}, normal[3] = {0, 1, 0};
    // The same contact is reported twice with the two actors swapped. The second report must find
    // the coin already collected: one coin, one sound and one queued fly-in, with the coin off the
    // world's list before any step.
    w->onActorHit(r.player(), coin, point, normal);
    w->onActorHit(coin, r.player(), point, normal);
    EXPECT_EQ(r.user()->mRunCoins, 1);
    EXPECT_TRUE(w->getCoins().empty());
    EXPECT_EQ(w->getCoinFlyInCount(), 1u);
    EXPECT_EQ(coinSounds(r), 1);
    // A hit only queues the fly-in; the next step starts it and empties the queue.
    r.run.step();
    EXPECT_EQ(w->getCoinFlyInCount(), 0u);
}

// A coin's fly-in label flies from where it was queued to the coin counter and leaves the HUD; the
// next fly-in flies the same label again as a new one: the same look and, frame by frame, the same
// path. Fly-ins close together each get a label of their own.
TEST(RunPickups, FlyInLabelsFlyAgainAsNewOnes) {
    cHudRun r;
    std::string error;
    ASSERT_TRUE(r.start(sConfig(), &error)) << error;
    cTestWorld* w = r.world();
    Orvo::cWidget* hud = w->getHudLayer();
    ASSERT_NE(hud, nullptr);
    const Orvo::sGuiVec2 from(300.0f, 10.0f);
    // The fly-in's label: the HUD's one new child in the frame after the queueing.
    const auto flyIn = [&]() -> Orvo::cLabel* {
        // The children are noted before the queueing and compared by address after one step, so
        // the search needs no tag or name. The old pointers are only compared, never followed, as
        // a child may have left the HUD during the step.
        std::vector<Orvo::cWidget*> before;
        for (const auto& child : hud->getChildren()) before.push_back(child.get());
        w->animateCoinToCounter2D(from, true);
        r.run.step();
        Orvo::cLabel* found = nullptr;
        for (const auto& child : hud->getChildren()) {
            if (std::find(before.begin(), before.end(), child.get()) != before.end()) continue;
            EXPECT_EQ(found, nullptr) << "one label a fly-in";
            found = dynamic_cast<Orvo::cLabel*>(child.get());
        }
        return found;
    };
    const auto expectNew = [&](Orvo::cLabel* label) {
        ASSERT_NE(label, nullptr);
        // A label built here with the same text and font gives the expected size, anchor, flags
        // and colour. Whatever a flight changed on a reused label has to be back at these values
        // when it starts again.
        const Orvo::shared_ptr<Orvo::cLabel> fresh(
            new Orvo::cLabel(Orvo::cLocalizedString("o", false), "fonts/font_small_outline.fnt"));
        EXPECT_STREQ(label->getLocalizedText(), "o");
        EXPECT_EQ(label->getContentSize().x, fresh->getContentSize().x);
        EXPECT_EQ(label->getContentSize().y, fresh->getContentSize().y);
        EXPECT_EQ(label->getScale(), 1.5f);
        EXPECT_EQ(label->getOpacity(), 1.0f);
        EXPECT_EQ(label->getRotation(), 0.0f);
        EXPECT_EQ(label->getAnchorPoint().x, fresh->getAnchorPoint().x);
        EXPECT_EQ(label->getAnchorPoint().y, fresh->getAnchorPoint().y);
        EXPECT_EQ(label->getFlags(), fresh->getFlags());
        EXPECT_TRUE(label->getColor() == fresh->getColor());
        EXPECT_EQ(label->getZOrder(), INT_MAX - 1);
        // An action left over from the earlier flight would make this two.
        EXPECT_EQ(label->getActionCount(), 1u) << "its flight";
    };
    // The label's place at each frame until it leaves the HUD.
    const auto path = [&](Orvo::cLabel* label) {
        std::vector<float> places;
        // Two values a frame, x then y, for at most 240 frames. The label is still read after it
        // has left the HUD, which works because it is kept for the next fly-in and not destroyed.
        for (int i = 0; i < 240 && label->getParent(); ++i) {
            places.push_back(label->getPosition().x);
            places.push_back(label->getPosition().y);
            r.run.step();
        }
        EXPECT_EQ(label->getParent(), nullptr) << "off the HUD at the end of its flight";
        return places;
    };

    Orvo::cLabel* first = flyIn();
    expectNew(first);
    const std::vector<float> firstPath = path(first);
    ASSERT_GT(firstPath.size(), 8u);
    const Orvo::cWidget* counter = w->getHudWidget(cGameWorldVrenn::eHudTag::Coins);
    ASSERT_NE(counter, nullptr);
    // The label keeps its last place after the flight, and that is one counter width left of the
    // counter's position: a counter at 700 and 60 wide gives 640.
    EXPECT_FLOAT_EQ(first->getPosition().x, counter->getPosition().x - counter->getContentSize().x);

    Orvo::cLabel* second = flyIn();
    EXPECT_EQ(second, first) << "the label whose flight ended flies again";
    expectNew(second);
    // Compared without tolerance and with the length included, so a flight that is one frame
    // longer or starts from a stale place fails.
    EXPECT_EQ(path(second), firstPath);

    // The second fly-in is queued one frame after the first, whose label is still in the air and
    // so cannot be taken again.
    Orvo::cLabel* a = flyIn();
    Orvo::cLabel* b = flyIn();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    expectNew(b);
}

// A collected coin is reused for a later spawn, and nothing of its first life may show. It is
// first dropped, attracted and collected so that there is old state to clear.
TEST(RunPickups, ACollectedCoinComesBackAsANewCoin) {
    cHudRun r;
    std::string error;
    ASSERT_TRUE(r.start(sConfig(), &error)) << error;
    cTestWorld* w = r.world();
    cActorCoin* coin = w->spawnCoin(1, w->getRunDistance() + 20.0f, 3.0f);
    ASSERT_NE(coin, nullptr);
    coin->setAttracted(true);
    r.run.run(3);
    float point[3] = {0, 0, 0}, normal[3] = {0, 1, 0};
    w->onActorHit(r.player(), coin, point, normal);
    ASSERT_TRUE(coin->isCollected());
    // Taken in the coin's first life. It must expire on reuse although the address stays the same,
    // so that holders of the old coin do not mistake the new one for it.
    const Orvo::weak_ptr<cActorCoin> seen(coin);
    // The coin can be reused only once it is purged, and these steps bring it there after the hit.
    r.run.run(2);
    ASSERT_EQ(coin->getState(), Orvo::eActorState::Purged);

    // The next coin is the collected one, made new: one spin draw as a new coin makes.
    const uint64_t draws = RunRandom::getDrawCount();
    // The renewed coin must draw exactly one random number, as a newly built one does; otherwise
    // reuse would shift the draws that come after it in the run.
    cActorCoin* again = w->spawnCoin(2, w->getRunDistance() + 60.0f, 0.0f);
    ASSERT_EQ(again, coin);
    EXPECT_EQ(RunRandom::getDrawCount(), draws + 1);
    EXPECT_TRUE(seen.expired());
    // The kept coin is in use again, so this spawn has to build another one. Both lie at the same
    // run distance, which lets their distance and z be compared directly.
    cActorCoin* fresh = w->spawnCoin(3, w->getRunDistance() + 60.0f, 0.0f);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, again);
    // Puts the state into one list of numbers so that a single comparison covers it, with -1 for a
    // missing node or a missing body's flags. The x position and the spin angle are left out,
    // because the two coins differ there by lane and by random draw.
    const auto look = [](cActorCoin* c) {
        const btRigidBody* body = c->getBone() ? c->getBone()->getBody() : nullptr;
        return std::vector<double>{static_cast<double>(c->isCollected()),
                                   static_cast<double>(c->isAttracted()),
                                   c->getDropHeight(),
                                   c->getBaseOrigin().y(),
                                   c->getBaseOrigin().z(),
                                   c->getRunDistance(),
                                   static_cast<double>(c->getState()),
                                   static_cast<double>(c->getRenderNode() != nullptr),
                                   static_cast<double>(c->getRenderNode() ? c->getRenderNode()->getModelResource() : -1),
                                   static_cast<double>(std::string(c->getRenderModelFilename()) == cActorCoin::kModel),
                                   static_cast<double>(std::string(c->getPhysicsFilename()) == cActorCoin::kPhysics),
                                   static_cast<double>(c->getRenderNode() ? h3dGetNodeFlags(c->getRenderNode()->getHandle()) : -1),
                                   body ? static_cast<double>(body->isKinematicObject()) : -1.0,
                                   body ? static_cast<double>(body->getActivationState()) : -1.0,
                                   body ? static_cast<double>(body->getBroadphaseHandle()->m_collisionFilterGroup) : -1.0,
                                   body ? static_cast<double>(body->getBroadphaseHandle()->m_collisionFilterMask) : -1.0,
                                   body ? body->getWorldTransform().getOrigin().z() : 0.0};
    };
    EXPECT_EQ(look(again), look(fresh));
    // The starting angles are random, so only the turn made over the same ten frames is compared.
    const float spinAgain = again->getSpinAngle(), spinFresh = fresh->getSpinAngle();
    r.run.run(10);
    EXPECT_EQ(look(again), look(fresh)) << "it spins and waits as a new coin";
    EXPECT_NEAR(again->getSpinAngle() - spinAgain, fresh->getSpinAngle() - spinFresh, 1e-3f) << "not attracted";

    // The first life's pick-up is already in the count, so the check is for one more and not for a
    // total of one.
    const int coins = r.user()->mRunCoins;
    w->onActorHit(r.player(), again, point, normal);
    EXPECT_EQ(r.user()->mRunCoins, coins + 1) << "and is collected again";
}

// A coin shows the model its file names: made again under another file it shows that one, and
// under the coin's file again the coin model (the model kept from before serves only its file).
TEST(RunPickups, ACoinMadeAgainShowsTheModelItsFileNames) {
    cHudRun r;
    std::string error;
    ASSERT_TRUE(r.start(sConfig(), &error)) << error;
    cTestWorld* w = r.world();
    const int coinModel = h3dFindResource(H3DResTypes::Model, cActorCoin::kModel);
    const int rampModel = h3dFindResource(H3DResTypes::Model, cActorJumper::kModel);
    ASSERT_NE(coinModel, 0);
    ASSERT_NE(rampModel, 0);
    // The test holds its own reference, so the coin outlives each release and one object goes
    // through all the rounds.
    Orvo::shared_ptr<cActorCoin> coin(new cActorCoin());
    // The order covers a change of file in both directions and then the same file twice running,
    // where a kept model may be used again.
    const struct {
        const char* file;  // null: the coin's own files (nameCoinFiles)
        int model;
    } uses[] = {{nullptr, coinModel}, {cActorJumper::kModel, rampModel}, {nullptr, coinModel}, {nullptr, coinModel}};
    for (const auto& use : uses) {
        SCOPED_TRACE(use.file ? use.file : "coin files");
        // Each round renews, names the files, adds, releases and steps once. Renewing comes before
        // the naming, and the step after the release brings the coin to Purged, ready for the next
        // round.
        ASSERT_TRUE(coin->renew());
        if (use.file) {
            coin->setRenderModelFilename(use.file);
        } else {
            coin->nameCoinFiles();
        }
        ASSERT_TRUE(w->addActor(coin.get()));
        ASSERT_NE(coin->getRenderNode(), nullptr);
        EXPECT_EQ(coin->getRenderNode()->getModelResource(), use.model);
        EXPECT_STREQ(coin->getRenderModelFilename(), use.file ? use.file : cActorCoin::kModel);
        // A row with its own file sets only the render model, so the physics file is checked just
        // for the coin's own files.
        if (!use.file) EXPECT_STREQ(coin->getPhysicsFilename(), cActorCoin::kPhysics);
        w->releaseActor(coin.get());
        r.run.run(1);
        ASSERT_EQ(coin->getState(), Orvo::eActorState::Purged);
    }
}

// The coins and the day's letters the run lays out take the nodes the loading
// made and kept for them: as many coins as were kept at once, and each letter
// of the word, the kept count falling by one a pick-up.
TEST(RunPickups, CoinsAndTheDaysLettersTakeNodesKeptAtTheLoading) {
    cHudRun r;
    sConfig config;
    config.word = "CAR";
    std::string error;
    ASSERT_TRUE(r.start(config, &error)) << error;
    cTestWorld* w = r.world();
    Orvo::cRenderWorld* render = w->getRenderWorld();
    ASSERT_NE(render, nullptr);
    // Coins may already be out after the start and hold kept nodes, so the filling begins at that
    // number. With 8 nodes and 2 coins live, 6 are spawned and the kept count must fall by 6.
    const size_t live = w->getCoins().size();
    ASSERT_LT(live, cGameWorldVrenn::kPreFilledCoinNodes);
    const size_t kept = render->getKeptNodeCount();
    for (size_t i = live; i < cGameWorldVrenn::kPreFilledCoinNodes; ++i) {
        // Lanes go round by four and each coin lies 10 m beyond the last, so no two share a place.
        ASSERT_NE(w->spawnCoin(static_cast<int>(i % 4), w->getRunDistance() + 40.0f + 10.0f * i, 0.0f), nullptr);
    }
    EXPECT_EQ(render->getKeptNodeCount(), kept - (cGameWorldVrenn::kPreFilledCoinNodes - live));

    cWordGame* words = cWordGame::getSingleton();
    ASSERT_NE(words, nullptr);
    // One letter of each model out at once.
    const size_t before = render->getKeptNodeCount();
    for (const char* text : {"C", "A", "R"}) {
        cActorLetter* letter = cActorLetter::createWithLetter(words->getLetter(text));
        ASSERT_NE(letter, nullptr);
        ASSERT_TRUE(w->addActor(letter));
        EXPECT_NE(letter->getRenderNode(), nullptr) << text;
    }
    EXPECT_EQ(render->getKeptNodeCount(), before - 3);
}

TEST(RunPickups, ARampFromSpawnJumperThrowsTheCarOnce) {
    cHudRun r;
    std::string error;
    ASSERT_TRUE(r.start(sConfig(), &error)) << error;
    cTestWorld* w = r.world();
    const int lane = w->getPlayerCarLane();
    // This call takes a world z and not a run distance, so 25 m ahead is the player's z less 25.
    cActorJumper* ramp = w->spawnJumper(r.player()->getPosition().z - 25.0f, lane);
    ASSERT_NE(ramp, nullptr);
    EXPECT_TRUE(ramp->isArmed());
    EXPECT_NEAR(ramp->getPosition().x, cGameWorldVrenn::getLaneTableX(lane), 1e-5f);
    r.run.setScript(&throttleOnly);
    float highest = 0.0f;
    // The ramp is let go during this loop and not read after it. The greatest height is kept
    // because the car is down again by the end.
    for (int i = 0; i < 600 && !w->getJumpers().empty(); ++i) {
        r.run.step();
        highest = std::max(highest, r.player()->getJumpHeight());
    }
    // One jump sound over the whole pass shows that the ramp threw the car a single time, and the
    // run state below that the landing did not end the run.
    EXPECT_EQ(r.sounds(eSound::Jump), 1);
    EXPECT_GT(highest, 1.0f) << "the car left the ground";
    EXPECT_TRUE(w->getJumpers().empty()) << "released 10 m behind";
    EXPECT_EQ(w->getRunState(), eRunState::Running);
}

TEST(RunPickups, ALetterInThePlayersLaneIsPickedAndReported) {
    cHudRun r;
    sConfig config;
    config.word = "CAR";
    std::string error;
    ASSERT_TRUE(r.start(config, &error)) << error;
    cTestWorld* w = r.world();
    cWordGame* words = cWordGame::getSingleton();
    ASSERT_NE(words, nullptr);
    cLetter* letter = words->getLetter("A");
    ASSERT_NE(letter, nullptr);
    cActorLetter* actor = cActorLetter::createWithLetter(letter);
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(w->addActor(actor));
    // A letter is placed by run distance and lane, and here only after it has joined the world.
    // The car is given just the throttle, so it stays in that lane and reaches the letter.
    actor->setPosition(w->getRunDistance() + 30.0f, w->getPlayerCarLane());
    r.run.setScript(&throttleOnly);
    for (int i = 0; i < 300 && !actor->isCollected(); ++i) r.run.step();
    ASSERT_TRUE(actor->isCollected());
    EXPECT_EQ(r.sounds(eSound::LetterPick), 1);
    // Letters not yet found show as underscores, so picking the middle one of CAR gives "_A_".
    EXPECT_EQ(words->getCurrentWordStatus(false), "_A_");
    actor->collect();
    EXPECT_EQ(words->getCurrentWordStatus(false), "_A_") << "a second collect reports nothing";
    // These steps start the queued letter fly-in, which empties its queue.
    r.run.run(2);
    EXPECT_EQ(w->getLetterFlyInCount(), 0u);
    EXPECT_NE(w->getHudWidget(cGameWorldVrenn::eHudTag::WordLabel), nullptr) << "the word label was rebuilt";
}

TEST(RunPickups, FirstLetterMarkAndFreeRideWithoutPickups) {
    {
        // The inner block ends the first run before the second is made, so two runs never share
        // the progress singletons.
        cHudRun r;
        sConfig config;
        config.word = "CAR";
        std::string error;
        ASSERT_TRUE(r.start(config, &error)) << error;
        const float mark = r.world()->getNextLetterMark();
        EXPECT_GE(mark, 250.0f);
        EXPECT_LT(mark, 500.0f);
    }
    cHudRun r;
    sConfig config;
    config.freeRide = true;
    config.word = "CAR";
    std::string error;
    ASSERT_TRUE(r.start(config, &error)) << error;
    cTestWorld* w = r.world();
    r.run.setScript(&throttleOnly);
    int letters = 0;
    // 600 m lies past the 200 m of the first coin row and the 500 m below which the first letter
    // mark falls, so a normal run would have laid out both by then.
    for (int frame = 0; frame < 6000 && w->getRunDistance() < 600.0f; ++frame) {
        r.run.step();
        ASSERT_TRUE(w->getCoins().empty());
        // Keeps the most letters seen in any frame, so one that came and went before the end would
        // still count.
        letters = std::max(letters, static_cast<int>(w->getLetters().size()));
    }
    ASSERT_GE(w->getRunDistance(), 600.0f);
    EXPECT_EQ(letters, 0);
    // A negative mark means none was drawn. The word is set just as in the first run, so the
    // difference comes from free ride alone.
    EXPECT_LT(w->getNextLetterMark(), 0.0f) << "free ride draws no letter mark";
    EXPECT_GT(r.user()->mRunScore, 0) << "the seconds still count";
}
