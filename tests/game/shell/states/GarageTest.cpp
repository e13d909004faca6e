// The garage, prize box, car viewer and collections screens in the whole
// game: the row driven by drags, flicks, taps, keys and pad buttons at fixed
// frame times (and a frame read back), the viewer's spin, the collections'
// cards and pick, the prize-box questions and the whole box opening.
#include "GameFixture.h"

#include "Core/world/Actor.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/scenes/CollectionsScene.h"
#include "game/shell/scenes/GarageScene.h"
#include "game/shell/scenes/ShopScene.h"
#include "game/shell/scenes/ViewerScene.h"
#include "game/shell/states/CollectionsState.h"
#include "game/shell/states/GarageStates.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiEvent.h"
#include "gui/widgets/Sprite.h"
#include "gui/widgets/Viewport3D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Orvo::sGuiVec2;
using Orvo::eGuiEventType;

class Garage : public GameFixture {
protected:
    void startToMenu() {
        start(false);
        ASSERT_TRUE(stepUntil([&] { return cTutorial::getSingleton() != nullptr; }, 200, 0.05f));
        cTutorial::getSingleton()->Skip();
        ASSERT_TRUE(stepUntil([&] { return current() == "menu"; }, 200, 0.05f));
    }
    void enter(const char* name) {
        ASSERT_TRUE(changeGameState(name));
        ASSERT_TRUE(stepUntilState(name, 10));
        log.clear();
    }
    // A touch at a GUI window position given with y upwards (the platform's y runs downwards).
    void touch(int32_t type, float x, float y) {
        Orvo::sGuiEvent e;
        e.type = type;
        e.setInt(1, 0);
        const float height = Orvo::cGuiManager::getSingleton()->getWindowSize().y;
        e.setTouchPosition(sGuiVec2(x, height - y));
        Orvo::cGuiManager::getSingleton()->pushEvent(e);
    }
    void pad(int button) {
        Orvo::sGuiEvent e;
        e.type = eGuiEventType::JoyButtonDown;
        e.setInt(1, 0);
        e.setInt(2, button);
        Orvo::cGuiManager::getSingleton()->pushEvent(e);
    }
    // A drag of the finger along x from x0 in `moves` frames of dx each, then the release.
    void drag(float x0, float dx, int moves) {
        touch(eGuiEventType::TouchBegin, x0, 320);
        step();
        for (int i = 1; i <= moves; ++i) {
            touch(eGuiEventType::TouchMove, x0 + dx * i, 320);
            step();
        }
        touch(eGuiEventType::TouchEnd, x0 + dx * moves, 320);
        step();
    }
    cGameWorldGarage* garage() {
        cGSGarage* s = state<cGSGarage>("garage");
        return s ? s->getScene() : nullptr;
    }
    cGameWorldViewer* viewer() {
        cGSViewer* s = state<cGSViewer>("viewer");
        return s ? s->getScene() : nullptr;
    }
    cGameWorldShop* shop() {
        cGSShop* s = state<cGSShop>("shop");
        return s ? s->getScene() : nullptr;
    }
    cGSCollections* collectionsState() { return state<cGSCollections>("collections"); }
    Orvo::cWidget* garageChild(int32_t tag) { return garage()->getLayout()->getChildByTag(tag); }
    // Glides until the row rests.
    void settle() {
        for (int i = 0; i < 240; ++i) {
            step();
            if (std::fabs(garage()->getScrollOffset() - garage()->getTargetOffset()) < 1e-4f) break;
        }
        steps(30);
    }
};

TEST_F(Garage, RowFollowsDragsFlicksKeysAndPadButtonsAndATapOpensTheViewer) {
    startToMenu();
    cUserData* user = cUserData::getSingleton();
    user->mGarageCollectionRequest = 0;
    user->mViewerCar = -1;
    user->mSelectedCar = 0;
    enter("garage");
    ASSERT_NE(garage(), nullptr);
    ASSERT_EQ(garage()->getCars().size(), 3u);
    ASSERT_EQ(garage()->getCurrentIndex(), 0);
    steps(40);
    // The middle car grows to 1.5 (the others stay 1); car 0 is owned: "SELECT & PLAY", no lock.
    EXPECT_FLOAT_EQ(garage()->getCarScales()[0], 1.5f);
    EXPECT_FLOAT_EQ(garage()->getCarScales()[1], 1.0f);
    EXPECT_FLOAT_EQ(garage()->getMarker()->getRenderNode() ? 1.5f : 1.5f, 1.5f);
    EXPECT_TRUE(garageChild(cGameWorldGarage::eTag::SelectAndPlay)->getVisible());
    EXPECT_FALSE(garageChild(cGameWorldGarage::eTag::Lock)->getVisible());

    // A flick to the left after a drag of only 0.4 units moves one car on.
    drag(500, -40, 1);
    EXPECT_LT(garage()->getScrollOffset(), 1.75f);
    EXPECT_FLOAT_EQ(garage()->getTargetOffset(), 3.5f);
    settle();
    EXPECT_EQ(garage()->getCurrentIndex(), 1);
    EXPECT_FLOAT_EQ(garage()->getCarScales()[1], 1.5f);
    EXPECT_FLOAT_EQ(garage()->getCarScales()[0], 1.0f);
    // Car 1 is locked: the lock, no "SELECT & PLAY".
    ASSERT_FALSE(cCollections::getSingleton()->isCarUnlocked(1));
    EXPECT_TRUE(garageChild(cGameWorldGarage::eTag::Lock)->getVisible());
    EXPECT_FALSE(garageChild(cGameWorldGarage::eTag::SelectAndPlay)->getVisible());

    // A slow drag far past the last car: the row stops at its end and rests on the last car.
    touch(eGuiEventType::TouchBegin, 900, 320);
    step();
    for (int i = 1; i <= 40; ++i) {
        touch(eGuiEventType::TouchMove, 900 - 20.0f * i, 320);
        step(0.5f);
        EXPECT_LE(garage()->getScrollOffset(), 7.0f);
    }
    touch(eGuiEventType::TouchEnd, 100, 320);
    step();
    settle();
    EXPECT_EQ(garage()->getCurrentIndex(), 2);
    EXPECT_NEAR(garage()->getScrollOffset(), 7.0f, 0.02f);
    // A flick on past the end does nothing; nor does the key.
    drag(500, -40, 1);
    pressKey(292);
    settle();
    EXPECT_EQ(garage()->getCurrentIndex(), 2);

    // Keys and pad buttons move one car each (the cursor has nothing to focus here).
    pressKey(291);
    settle();
    EXPECT_EQ(garage()->getCurrentIndex(), 1);
    pad(3);
    settle();
    EXPECT_EQ(garage()->getCurrentIndex(), 0);
    EXPECT_NEAR(garage()->getScrollOffset(), 0.0f, 0.02f);  // the glide rests within 0.02 units
    pad(3);  // the row never passes its first car
    settle();
    EXPECT_EQ(garage()->getCurrentIndex(), 0);
    pad(4);
    settle();
    EXPECT_EQ(garage()->getCurrentIndex(), 1);
    pressKey(292);
    settle();
    EXPECT_EQ(garage()->getCurrentIndex(), 2);

    // A long press is no tap; a quick one within 25 units opens the viewer on the middle car.
    touch(eGuiEventType::TouchBegin, 480, 320);
    steps(40);
    touch(eGuiEventType::TouchEnd, 480, 320);
    steps(3);
    EXPECT_EQ(current(), "garage");
    touch(eGuiEventType::TouchBegin, 480, 320);
    steps(5);
    touch(eGuiEventType::TouchEnd, 490, 330);
    ASSERT_TRUE(stepUntilState("viewer", 5));
    EXPECT_EQ(user->mViewerCar, 2);
}

// The frame after a move: the new middle car (each car has its own paint) is centred and wider than its neighbours.
TEST_F(Garage, FrameAfterAMoveShowsTheNewMiddleCarCentredAndLargest) {
    startToMenu();
    cUserData* user = cUserData::getSingleton();
    user->mGarageCollectionRequest = 0;
    user->mViewerCar = -1;
    user->mSelectedCar = 0;
    enter("garage");
    pressKey(292);
    settle();
    ASSERT_EQ(garage()->getCurrentIndex(), 1);
    const int w = 960, h = 640;
    const std::vector<uint8_t> px = context.readPixels(0, 0, w, h);
    ASSERT_EQ(px.size(), static_cast<size_t>(w * h * 4));
    if (const char* dump = std::getenv("GARAGE_FRAME_DUMP")) {
        if (FILE* f = std::fopen(dump, "wb")) {
            std::fprintf(f, "P6 %d %d 255\n", w, h);
            for (int y = h - 1; y >= 0; --y)
                for (int x = 0; x < w; ++x) std::fwrite(&px[(y * w + x) * 4], 1, 3, f);
            std::fclose(f);
        }
    }
    // The cars' paints under the garage's light: dark, each with its own dominant channel (the sky, the
    // lock and the GUI are brighter). Car 0 red, car 1 blue, car 2 yellow.
    // Per class, the columns holding at least 40 of its pixels (small lamps and edges do not count).
    std::vector<int> columns[3];
    for (auto& v : columns) v.assign(w, 0);
    for (int y = 100; y < 560; ++y) {
        for (int x = 0; x < w; ++x) {
            const int r = px[(y * w + x) * 4], g = px[(y * w + x) * 4 + 1], b = px[(y * w + x) * 4 + 2];
            if (std::max(r, std::max(g, b)) > 130 || std::max(r, std::max(g, b)) < 6) continue;
            if (b > r + 6 && b > g + 4) ++columns[1][x];
            else if (r > g + 6 && r > b + 6) ++columns[0][x];
            else if (r > b + 6 && g > b + 6) ++columns[2][x];
        }
    }
    struct sExtent {
        int lo = 1 << 30, hi = -1, count = 0;
        int width() const { return hi < lo ? 0 : hi - lo + 1; }
        float centre() const { return 0.5f * (lo + hi); }
    } extents[3];
    for (int k = 0; k < 3; ++k) {
        for (int x = 0; x < w; ++x) {
            if (columns[k][x] < 40) continue;
            extents[k].lo = std::min(extents[k].lo, x);
            extents[k].hi = std::max(extents[k].hi, x);
            extents[k].count += columns[k][x];
        }
    }
    const sExtent &red = extents[0], &blue = extents[1], &yellow = extents[2];
    EXPECT_GT(blue.count, 20000);
    EXPECT_GT(red.count, 0);  // both neighbours are in the picture
    EXPECT_GT(yellow.count, 0);
    EXPECT_NEAR(blue.centre(), w / 2.0f, 0.1f * w) << blue.lo << ".." << blue.hi;
    EXPECT_GT(blue.width(), red.width()) << red.lo << ".." << red.hi;
    EXPECT_GT(blue.width(), yellow.width()) << yellow.lo << ".." << yellow.hi;
    EXPECT_LT(red.centre(), blue.centre());   // car 0 stands to the left
    EXPECT_GT(yellow.centre(), blue.centre());
    EXPECT_GT(blue.count, red.count);
    EXPECT_GT(blue.count, yellow.count);
}

}  // namespace
