// The boot state in the whole game: the state log from the first picture to
// the menu, the GPU measurement on injected frame times (and on Mesa, where
// the overlays really draw), the creation step and the level of detail.
#include "GameFixture.h"

#include "Core/audio/AudioEngine.h"
#include "game/shell/states/MenuState.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Sprite.h"
#include "gui/widgets/Viewport3D.h"
#include "gui/resources/Image.h"
#include "game/shell/states/Splash.h"
#include "renderer/render_layer/RenderRoot.h"
#include "support/LogCapture.h"

#include <cmath>

namespace {

class Boot : public GameFixture {
protected:
    cGSSplash* splash() { return state<cGSSplash>("splash"); }
    // The frame at which the creation step ran (0 when it did not within maxFrames).
    int stepUntilCreation(int maxFrames, float dt = kDt) {
        return stepUntil([&] { return splash()->hasCreatedSingletons(); }, maxFrames, dt) ? frame : 0;
    }
};

TEST_F(Boot, SecondStartCreatesAtTheThirdUpdateAndReachesTheMenu4_5sLater) {
    start();
    ASSERT_NE(splash(), nullptr);
    step();
    EXPECT_TRUE(splash()->isSplashShown());  // the package was there at the first update
    ASSERT_NE(splash()->getSplashLayout(), nullptr);
    EXPECT_NE(splash()->getSplashLayout()->getChildByTag(cGSSplash::kFirstImageTag), nullptr);
    // Three updates after the config store loaded (it loaded within the start-up).
    const int created = stepUntilCreation(10);
    EXPECT_EQ(created, 4);
    EXPECT_FALSE(cGSSplash::isBenchmarkShown());
    ASSERT_NE(cGameData::getSingleton(), nullptr);
    EXPECT_GE(cGameData::getSingleton()->getNumVehicles(), 2);
    ASSERT_NE(cThemeData::getSingleton(), nullptr);
    EXPECT_GE(cThemeData::getSingleton()->getNumThemes(), 2);
    EXPECT_NE(cCollections::getSingleton(), nullptr);
    EXPECT_NE(cSoundData::getSingleton()->getSoundInstance(eSound::DailyBonus), nullptr);
    EXPECT_NE(cSoundData::getSingleton()->getSoundInstance(eSound::CoinWin), nullptr);
    EXPECT_NE(cGuiGeneral::getSingleton(), nullptr);
    EXPECT_NE(cAnnouncer::getSingleton(), nullptr);
    EXPECT_NE(cChartboost::getSingleton(), nullptr);
    EXPECT_NE(cSocialGaming::getSingleton(), nullptr);
    EXPECT_NE(Orvo::cWidget::getGlobalFont(), nullptr);

    ASSERT_TRUE(stepUntilState("menu", 400));
    // 4.5 s after the creation (1.5 s to the second picture, 3.0 s to the change), within two frames.
    const float seconds = static_cast<float>(frame - created) * kDt;
    EXPECT_NEAR(seconds, 4.5f, 2.5f * kDt);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].from, "splash");
    EXPECT_EQ(log[0].to, "menu");
    // The splash layout left with the state.
    EXPECT_EQ(splash()->getSplashLayout(), nullptr);
    ASSERT_NE(state<cGSMenu>("menu")->getLayer(), nullptr);
}

TEST_F(Boot, SecondPictureFollowsTheWindowShape) {
    struct Case {
        int width, height;
        const char* image;
    } cases[] = {{960, 640, "images/splash.jpg"}, {1280, 640, "images/splash_wide.jpg"}, {1550, 1000, "images/splash.jpg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        start(false, c.width, c.height);
        step();
        ASSERT_NE(stepUntilCreation(10), 0);
        steps(static_cast<int>(1.6f / kDt));  // past the second picture
        Orvo::cWidget* layout = splash()->getSplashLayout();
        ASSERT_NE(layout, nullptr);
        bool found = false;
        for (const auto& child : layout->getChildren()) {
            Orvo::cSprite* sprite = dynamic_cast<Orvo::cSprite*>(child.get());
            if (sprite && sprite->getImage() && sprite->getImage()->getName() == c.image) found = true;
        }
        EXPECT_TRUE(found);
        stop();
    }
}

TEST_F(Boot, FirstStartMeasuresTheFillRateFromTheFrameTimes) {
    testsupport::LogCapture log;
    start(true);
    step();
    // 30 benchmark updates, then three more: the 33rd update after the first picture.
    const int created = stepUntilCreation(60);
    EXPECT_EQ(created, 34);
    float stored = 0.0f;
    ASSERT_TRUE(config()->getFloat(cGSSplash::kFillRateKey, &stored));
    EXPECT_NEAR(stored, 1440.0f, 0.5f);  // 480 fills over 20 frames of 1/60 s
    EXPECT_EQ(app->mLevelOfDetail, 1);
    EXPECT_NE(app->getShaderPreamble().find("_FLAG_COLORING_AND_VIGNETTE"), std::string::npos);
    EXPECT_FALSE(cGSSplash::isBenchmarkShown());
    EXPECT_TRUE(log.contains("benchmark: 1440.0 fillscreen/sec"));
    EXPECT_TRUE(log.contains("set detail:1"));
}

TEST_F(Boot, TheStoredFillRateChoosesTheDetail) {
    struct Case {
        float stored;
        int detail;
    } cases[] = {{1000.0f, 0}, {1000.5f, 1}, {0.0f, 0}, {5000.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        start();
        config()->setFloat(cGSSplash::kFillRateKey, c.stored);
        app->mLevelOfDetail = 7;
        steps(2);
        EXPECT_EQ(app->mLevelOfDetail, c.detail);
        EXPECT_EQ(app->mPipelineFileName, "forward_coloring.pipeline");
        stop();
    }
}

// Frames that took no time measure a sum of 0: the rate stored is 0 (low detail), never infinite.
TEST_F(Boot, ZeroFrameTimesStoreARateOfZero) {
    float zero[cGSSplash::kBenchmarkFrames] = {};
    EXPECT_EQ(cGSSplash::fillRateOf(zero), 0.0f);
    start(true);
    step();
    ASSERT_NE(stepUntilCreation(60, 0.0f), 0);
    float stored = -1.0f;
    ASSERT_TRUE(config()->getFloat(cGSSplash::kFillRateKey, &stored));
    EXPECT_TRUE(std::isfinite(stored));
    EXPECT_EQ(stored, 0.0f);
    EXPECT_EQ(app->mLevelOfDetail, 0);
}

TEST_F(Boot, FillRateDropsTheFiveShortestAndLongestFrames) {
    float times[cGSSplash::kBenchmarkFrames] = {};
    for (int i = 1; i < cGSSplash::kBenchmarkFrames; ++i) times[i] = 0.02f;
    times[3] = 5.0f;  // a stall
    times[7] = 0.0001f;
    // Sorted: 0 (slot 0), 0.0001, then 27 x 0.02, then 5.0: slots 5-24 are all 0.02.
    EXPECT_NEAR(cGSSplash::fillRateOf(times), 480.0f / (20 * 0.02f), 0.01f);
}

TEST_F(Boot, OnMesaTheOverlaysReallyDraw) {
    start(true);
    step();
    steps(2);
    ASSERT_TRUE(cGSSplash::isBenchmarkShown());
    // The splash picture lies over the benchmark's viewport: take it away to see the overlays.
    splash()->getSplashLayout()->setVisible(false);
    step();
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(480, 320), hostegl::rgba(255, 255, 128, 255), 3))
        << std::hex << context.readPixel(480, 320);
    EXPECT_TRUE(hostegl::pixelsNear(context.readPixel(5, 630), hostegl::rgba(255, 255, 128, 255), 3));
    // Once measured, the benchmark's viewport has left the GUI.
    ASSERT_NE(stepUntilCreation(60), 0);
    EXPECT_FALSE(cGSSplash::isBenchmarkShown());
    for (const auto& child : guiRoot()->getChildren()) EXPECT_EQ(dynamic_cast<Orvo::cViewport3D*>(child.get()), nullptr);
    float stored = 0.0f;
    ASSERT_TRUE(config()->getFloat(cGSSplash::kFillRateKey, &stored));
    EXPECT_GT(stored, 0.0f);
}

TEST_F(Boot, ASelectedCarOutsideEveryCollectionBecomesCarZero) {
    for (int car : {99, 3}) {
        SCOPED_TRACE(car);
        start();
        cUserData* user = new cUserData();
        user->mSelectedCar = car;
        step();
        ASSERT_NE(stepUntilCreation(10), 0);
        EXPECT_EQ(user->mSelectedCar, car == 99 ? 0 : car);
        stop();
    }
}

TEST_F(Boot, EveryButtonPressClicks) {
    start();
    step();
    ASSERT_NE(stepUntilCreation(10), 0);
    Orvo::cAudioEngine* audio = Orvo::cAudioEngine::getSingleton();
    ASSERT_NE(audio, nullptr);
    const size_t before = audio->getTrackedSourceCount();
    Orvo::cButton button;
    button.raiseOnPressed();  // "sounds/button.wav" on the null device
    EXPECT_EQ(audio->getTrackedSourceCount(), before + (audio->isSilent() ? 0u : 1u));
    EXPECT_NE(audio->getCachedBufferCount(), 0u);
}

}  // namespace
