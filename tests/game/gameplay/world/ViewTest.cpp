// What the player sees in the run: the frame of the chase camera read back from
// the run's small EGL target on the countryside theme's own road, sorted into
// colour classes by region (robust to small changes of the content's shades):
// the road running up the picture between the grass, the player's car from
// behind in the lower middle, lit, a traffic car ahead lit in its paint, and the
// speed lines drawn over all of it without hiding it.
#include "support/RunFixture.h"

#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/shell/progress/GameData.h"
#include "renderer/render_layer/RenderCamera.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace scriptedrun;

namespace {

const int kWidth = 240, kHeight = 160;

class cViewWorld : public cGameWorldVrenn {
public:
    using cGameWorldVrenn::mSpeedingTime;
};

struct sRgb {
    int r, g, b;
    int max() const { return std::max(r, std::max(g, b)); }
    int min() const { return std::min(r, std::min(g, b)); }
};

// Asphalt: grey, neither black nor white.
bool isRoad(const sRgb& p) { return p.max() - p.min() < 24 && p.max() >= 45 && p.max() <= 170; }
bool isGrass(const sRgb& p) { return p.g > p.r + 40 && p.g > p.b + 40; }
// The first car's paint, lit: far redder than anything else on the road (unlit it stays below 60).
bool isPlayerPaint(const sRgb& p) { return p.r > 120 && p.r > 3 * p.g && p.r > 3 * p.b; }

// The picture with y from the top; ORVO_RUN_VIEW_DUMP=<prefix> writes it as <prefix><name>.ppm.
class cPicture {
public:
    explicit cPicture(const char* name) : mPixels(static_cast<size_t>(kWidth * kHeight * 4)) {
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
        const char* dump = std::getenv("ORVO_RUN_VIEW_DUMP");
        if (!dump) return;
        if (FILE* f = std::fopen((std::string(dump) + name + ".ppm").c_str(), "wb")) {
            std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) std::fwrite(&mPixels[offset(x, y)], 1, 3, f);
            std::fclose(f);
        }
    }
    sRgb at(int x, int y) const {
        const size_t o = offset(x, y);
        return {mPixels[o], mPixels[o + 1], mPixels[o + 2]};
    }
    // The share of a class in a region given in fractions of the picture.
    template <class F>
    float share(float x0, float y0, float x1, float y1, F is) const {
        int hits = 0, all = 0;
        for (int y = static_cast<int>(y0 * kHeight); y < static_cast<int>(y1 * kHeight); ++y) {
            for (int x = static_cast<int>(x0 * kWidth); x < static_cast<int>(x1 * kWidth); ++x) {
                ++all;
                if (is(at(x, y))) ++hits;
            }
        }
        return all ? static_cast<float>(hits) / static_cast<float>(all) : 0.0f;
    }
    // The outermost columns of a class in a row (-1, -1 without any).
    template <class F>
    void extent(int y, F is, int& lo, int& hi) const {
        lo = hi = -1;
        for (int x = 0; x < kWidth; ++x) {
            if (!is(at(x, y))) continue;
            if (lo < 0) lo = x;
            hi = x;
        }
    }
    // The centre of a class's pixels, in fractions (-1 without any).
    template <class F>
    void centre(F is, float& cx, float& cy) const {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (!is(at(x, y))) continue;
                sx += x, sy += y, ++n;
            }
        }
        cx = n ? static_cast<float>(sx / n) / kWidth : -1.0f;
        cy = n ? static_cast<float>(sy / n) / kHeight : -1.0f;
    }

private:
    size_t offset(int x, int y) const { return static_cast<size_t>(((kHeight - 1 - y) * kWidth + x) * 4); }
    std::vector<uint8_t> mPixels;
};

class RunView : public ::testing::Test, public runfixture::cRunFixture {
protected:
    void SetUp() override {
        sConfig config;
        config.seed = 3;
        config.noTraffic = true;
        config.windowWidth = kWidth;
        config.windowHeight = kHeight;
        // The theme's own segments at their own lengths, as a played run streams them.
        config.levels = "tracks/theme_green/levels.xml";
        config.segmentLength = 0.0f;
        config.makeWorld = [] { return new cViewWorld(); };
        ASSERT_TRUE(startRun(config, 0));
        run.setScript(throttleOnly);
    }
    cViewWorld* view() const { return static_cast<cViewWorld*>(world()); }

    // The player's car from behind in the lower middle, lit, and neither a speck nor the half of
    // the picture; the road running up the picture between grass on both sides, wider below.
    void expectChaseView(const cPicture& p, const char* when) {
        float cx = 0, cy = 0;
        p.centre(isPlayerPaint, cx, cy);
        const float car = p.share(0, 0, 1, 1, isPlayerPaint);
        EXPECT_GT(car, 0.02f) << when << ": the player's car (lit red) is missing";
        EXPECT_LT(car, 0.3f) << when << ": the player's car fills the picture";
        EXPECT_GT(cy, 0.55f) << when << ": the player's car is not in the lower part";
        EXPECT_GT(cx, 0.25f) << when;
        EXPECT_LT(cx, 0.75f) << when;
        EXPECT_LT(p.share(0, 0, 1, 0.25f, isPlayerPaint), 0.01f) << when;

        const float road = p.share(0, 0, 1, 1, isRoad);
        EXPECT_GT(road, 0.2f) << when << ": no road";
        EXPECT_LT(road, 0.75f) << when << ": grey fills the picture";
        EXPECT_GT(p.share(0, 0, 1, 1, isGrass), 0.1f) << when << ": no scenery beside the road";
        // Far ahead the road is narrow between grass on both sides; nearer it is wider.
        int topLo, topHi, lowLo, lowHi;
        const int top = kHeight / 12, low = kHeight * 6 / 10;
        p.extent(top, isRoad, topLo, topHi);
        p.extent(low, isRoad, lowLo, lowHi);
        ASSERT_GE(topLo, 0) << when << ": no road at the top";
        ASSERT_GE(lowLo, 0) << when;
        EXPECT_TRUE(isGrass(p.at(2, top)) && isGrass(p.at(kWidth - 3, top))) << when << ": grass at the top corners";
        EXPECT_LT(topHi - topLo, (lowHi - lowLo) * 3 / 4) << when << ": the road does not run away from the camera";
        EXPECT_LT(lowLo, topLo) << when;
        EXPECT_GT(lowHi, topHi) << when;
    }
};

// At the start of the run and while speeding (the speed lines at full strength), the chase camera
// shows the road ahead, the car from behind and a traffic car in the next lane ahead in its colours.
TEST_F(RunView, ChaseCameraShowsTheRoadTheCarFromBehindAndLitTraffic) {
    run.run(30);
    ASSERT_TRUE(isRunning());
    expectChaseView(cPicture("start"), "at the start");

    for (int i = 0; i < 900 && view()->mSpeedingTime <= 1.2f; ++i) run.step();
    ASSERT_GT(view()->mSpeedingTime, 1.2f) << "the car never sped";
    ASSERT_FLOAT_EQ(view()->getSpeedLineIntensity(), 1.0f);

    // A traffic car of the first kind in the other middle lane, 12 ahead at the player's speed.
    const std::vector<cTrafficVehicleData*>& kinds = cGameData::getSingleton()->getTrafficVehicles();
    ASSERT_FALSE(kinds.empty());
    cActorVehicleAI* traffic = cActorVehicleAI::CreateAIVehicle(kinds[0]);
    ASSERT_NE(traffic, nullptr);
    const int lane = player()->getPosition().x > 0.0f ? 1 : 2;
    const float distance = playerDistance() + 12.0f;
    traffic->setLane(lane);
    traffic->setPosition(Orvo::vec3(cActorVehicleAI::laneX(lane), 0.0f, -distance));
    traffic->setSplinePos(distance);
    ASSERT_TRUE(world()->addActor(traffic));
    traffic->setTopSpeed(player()->getSpeed());
    traffic->setSpeed(player()->getSpeed());
    run.run(3);
    ASSERT_TRUE(isRunning());

    const cPicture p("speeding");
    expectChaseView(p, "speeding");
    // The traffic car's back, where the camera projects it: above the player's car, lit.
    const Orvo::vec3 at = traffic->getPosition();
    float sx = 0, sy = 0;
    world()->getCamera()->project(at.x, 0.75f, at.z + 0.5f * traffic->getLength(), &sx, &sy);
    const int px = static_cast<int>(sx * kWidth), py = static_cast<int>((1.0f - sy) * kHeight);
    ASSERT_TRUE(px >= 3 && px < kWidth - 3 && py >= 3 && py < kHeight / 2) << px << ", " << py;
    int brightest = 0, sum = 0;
    for (int y = py - 2; y <= py + 2; ++y) {
        for (int x = px - 2; x <= px + 2; ++x) {
            const sRgb c = p.at(x, y);
            sum += c.max();
            brightest = std::max(brightest, c.max());
        }
    }
    EXPECT_GT(sum / 25, 80) << "the traffic car ahead is dark (brightest " << brightest << ")";
    EXPECT_FALSE(isRoad(p.at(px, py))) << "no car where the traffic car is";
}

}  // namespace
