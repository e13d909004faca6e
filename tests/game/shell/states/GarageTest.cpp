// The garage, prize box, car viewer and collections screens in the whole
// game: the row driven by drags, flicks, taps, keys and pad buttons at fixed
// frame times (and a frame read back), the viewer's spin, the collections'
// cards and pick, the prize-box questions and the whole box opening.
#include "GameFixture.h"
#include "support/scriptedrun/RunTouches.h"

#include "Core/world/Actor.h"
#include "game/shell/progress/Announcer.h"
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
#include "gui/resources/Image.h"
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
    ASSERT_NE(garage()->getMarker(), nullptr);
    EXPECT_FLOAT_EQ(garage()->getMarker()->getScale(), 1.5f);  // under the middle car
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
    EXPECT_FLOAT_EQ(garage()->getMarker()->getScale(), 1.0f);  // its car is no longer the middle one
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
    // The cars' paints lit by the garage's environment, each far stronger in its own channels than the
    // self-lit sky board (a paler blue), floor and walls. Car 0 red, car 1 blue, car 2 yellow.
    // Per class, the columns holding at least 80 of its pixels (lamps, edges and the lock's sprite,
    // about 70 high, do not count).
    std::vector<int> columns[3];
    for (auto& v : columns) v.assign(w, 0);
    for (int y = 100; y < 520; ++y) {
        for (int x = 0; x < w; ++x) {
            const int r = px[(y * w + x) * 4], g = px[(y * w + x) * 4 + 1], b = px[(y * w + x) * 4 + 2];
            if (std::max(r, std::max(g, b)) < 6) continue;
            if (b > 3 * r && b > g + 20) ++columns[1][x];
            else if (r > 3 * g && r > 3 * b) ++columns[0][x];
            else if (r > 3 * b && g > 3 * b && 10 * g > 7 * r) ++columns[2][x];
        }
    }
    struct sExtent {
        int lo = 1 << 30, hi = -1, count = 0;
        int width() const { return hi < lo ? 0 : hi - lo + 1; }
        float centre() const { return 0.5f * (lo + hi); }
    } extents[3];
    for (int k = 0; k < 3; ++k) {
        for (int x = 0; x < w; ++x) {
            if (columns[k][x] < 80) continue;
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

TEST_F(Garage, ViewerTurnsIdleAndAfterAFlickAndSharesOnlyOwnedCars) {
    startToMenu();
    cUserData* user = cUserData::getSingleton();
    user->mViewerCar = 1;  // locked
    enter("viewer");
    ASSERT_NE(viewer(), nullptr);
    EXPECT_FALSE(viewer()->getLayout()->getChildByTag(cGameWorldViewer::eTag::Share)->getVisible());
    // Left alone: 10 degrees per second, the yaw decreasing.
    float yaw = viewer()->getYaw();
    steps(30, 0.05f);
    EXPECT_NEAR(viewer()->getYaw() - yaw, -15.0f, 1e-3f);
    // A touch and its cancel.
    touch(eGuiEventType::TouchBegin, 400, 300);
    step(0.05f);
    yaw = viewer()->getYaw();
    EXPECT_TRUE(viewer()->isTouching());
    touch(eGuiEventType::TouchCancel, 400, 300);
    step(0.05f);
    // The cancel ends the touch; only the idle turn of that frame moved the car.
    EXPECT_FALSE(viewer()->isTouching());
    EXPECT_NEAR(viewer()->getYaw() - yaw, -0.5f, 0.05f);

    // A flick that leaves 800 degrees/s: it turns 800 dt at first, slows by 500 per second to 10, same way.
    viewer()->setSpinSpeed(800.0f);
    yaw = viewer()->getYaw();
    step(0.1f);
    EXPECT_NEAR(std::remainder(viewer()->getYaw() - yaw, 360.0f), -80.0f, 1e-2f);
    EXPECT_NEAR(viewer()->getSpinSpeed(), 750.0f, 1e-3f);
    steps(20, 0.1f);
    EXPECT_NEAR(viewer()->getSpinSpeed(), 10.0f, 1e-3f);
    yaw = viewer()->getYaw();
    step(0.1f);
    EXPECT_NEAR(std::remainder(viewer()->getYaw() - yaw, 360.0f), -1.0f, 1e-3f);
    // The other way, and more than 1000 is cut to 1000.
    viewer()->setSpinSpeed(-1500.0f);
    yaw = viewer()->getYaw();
    step(0.1f);
    EXPECT_NEAR(std::remainder(viewer()->getYaw() - yaw, 360.0f), 100.0f, 1e-2f);
    steps(30, 0.1f);
    EXPECT_NEAR(viewer()->getSpinSpeed(), -10.0f, 1e-3f);
    yaw = viewer()->getYaw();
    step(0.1f);
    EXPECT_NEAR(std::remainder(viewer()->getYaw() - yaw, 360.0f), 1.0f, 1e-3f);
    EXPECT_GT(viewer()->getYaw(), -360.0f);
    EXPECT_LT(viewer()->getYaw(), 360.0f);

    // An owned car can be shared; back leads to the garage.
    user->mViewerCar = 0;
    enter("garage");
    user->mViewerCar = 0;
    enter("viewer");
    Orvo::cButton* share = viewer()->getLayout()->getChildByTag<Orvo::cButton>(cGameWorldViewer::eTag::Share);
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(share->getVisible());
    share->raiseOnPressed();
    step();
    EXPECT_NE(viewer()->getOverlay(), nullptr);
    viewer()->getLayout()->getChildByTag<Orvo::cButton>(cGameWorldViewer::eTag::Back)->raiseOnPressed();
    EXPECT_TRUE(stepUntilState("garage", 5));
}

TEST_F(Garage, ViewerDragTurnsByWholeUnits) {
    startToMenu();
    cUserData::getSingleton()->mViewerCar = 0;
    enter("viewer");
    touch(eGuiEventType::TouchBegin, 400, 300);
    step(0.05f);
    float yaw = viewer()->getYaw();
    // Ten moves of 0.9 units each from the last position: each truncates to 0.
    float x = 400;
    for (int i = 0; i < 10; ++i) {
        x += 0.9f;
        touch(eGuiEventType::TouchMove, x, 300);
        step(0.05f);
    }
    EXPECT_NEAR(viewer()->getYaw(), yaw, 1e-4f);
    // Moves of 4 units turn by 1 degree each (0.25 per unit at 960 wide).
    for (int i = 0; i < 10; ++i) {
        x += 4.0f;
        touch(eGuiEventType::TouchMove, x, 300);
        step(0.05f);
    }
    EXPECT_NEAR(viewer()->getYaw(), yaw - 10.0f, 1e-3f);
    // The drag gives a spin the same way as the finger (rightwards: yaw decreasing), kept after the release.
    EXPECT_NEAR(viewer()->getSpinSpeed(), 20.0f, 0.5f);
    touch(eGuiEventType::TouchEnd, x, 300);
    yaw = viewer()->getYaw();
    step(0.05f);
    EXPECT_LT(viewer()->getYaw(), yaw - 0.5f - 1e-3f);
}

TEST_F(Garage, CollectionsCardsFollowTheRowAndATapPicks) {
    startToMenu();
    cUserData* user = cUserData::getSingleton();
    user->mGarageCollectionRequest = 1;
    enter("collections");
    cGSCollections* s = collectionsState();
    ASSERT_NE(s, nullptr);
    cGameWorldCollections* scene = s->getScene();
    ASSERT_EQ(scene->getBoxes().size(), 2u);
    // Entered on the requested collection at once, no glide.
    EXPECT_EQ(scene->getCurrentIndex(), 1);
    EXPECT_FLOAT_EQ(scene->getScrollOffset(), 4.0f);
    step();
    ASSERT_EQ(s->getCards().size(), 2u);
    EXPECT_TRUE(s->getSelectedBits()[1]);
    EXPECT_FALSE(s->getSelectedBits()[0]);
    scene->scrollTo(0);
    EXPECT_FLOAT_EQ(scene->getScrollOffset(), 0.0f);
    EXPECT_FLOAT_EQ(scene->getTargetOffset(), 0.0f);
    step();
    EXPECT_TRUE(s->getSelectedBits()[0]);
    EXPECT_FALSE(s->getSelectedBits()[1]);
    ASSERT_NE(s->getCards()[0]->getImage(), nullptr);
    EXPECT_EQ(s->getCards()[0]->getImage()->getName(), cGSCollections::kCardSelected);
    ASSERT_NE(s->getCards()[1]->getImage(), nullptr);
    EXPECT_EQ(s->getCards()[1]->getImage()->getName(), cGSCollections::kCardNotSelected);

    // A drag is no pick; a release 2.5 units on moves to the next box.
    touch(eGuiEventType::TouchBegin, 700, 320);
    step();
    for (int i = 1; i <= 10; ++i) {
        touch(eGuiEventType::TouchMove, 700 - 50.0f * i, 320);
        step(0.25f);
    }
    touch(eGuiEventType::TouchEnd, 200, 320);
    step();
    EXPECT_FALSE(scene->getPickFlag());
    EXPECT_FLOAT_EQ(scene->getTargetOffset(), 4.0f);
    steps(120);
    EXPECT_EQ(scene->getCurrentIndex(), 1);
    EXPECT_EQ(current(), "collections");
    // A tap picks the collection in the middle: the garage opens on it.
    user->mGarageCollectionRequest = -1;
    touch(eGuiEventType::TouchBegin, 480, 320);
    step();
    touch(eGuiEventType::TouchEnd, 485, 322);
    ASSERT_TRUE(stepUntilState("garage", 5));
    EXPECT_EQ(user->mGarageCollectionRequest, 1);
    EXPECT_EQ(garage()->getCollectionIndex(), 1);
}

// The prize-box question at exactly 100 coins, the refusal at 99, and a double tap on YES paying once,
// on each of the three screens that sell a box.
TEST_F(Garage, PrizeBoxQuestionCostsOneHundredCoinsOnceOnEveryScreen) {
    startToMenu();
    cUserData* user = cUserData::getSingleton();
    struct sScreen {
        const char* state;
        int32_t prizeTag, yes;
    };
    const sScreen screens[] = {{"collections", cGSCollections::eTag::PrizeBox, cGSCollections::eAnswer::Yes},
                               {"garage", cGameWorldGarage::eTag::PrizeBox, cGameWorldGarage::eAnswer::Yes},
                               {"shop", cGameWorldShop::eTag::PrizeBox, cGameWorldShop::eTag::Yes}};
    for (const sScreen& screen : screens) {
        SCOPED_TRACE(screen.state);
        enter(screen.state);
        auto prizeButton = [&]() -> Orvo::cButton* {
            Orvo::cWidget* layer = nullptr;
            if (std::string(screen.state) == "collections") layer = collectionsState()->getLayer();
            if (std::string(screen.state) == "garage") layer = garage()->getLayout();
            if (std::string(screen.state) == "shop") layer = shop()->getLayout();
            return layer ? layer->getChildByTag<Orvo::cButton>(screen.prizeTag) : nullptr;
        };
        ASSERT_NE(prizeButton(), nullptr);
        if (std::string(screen.state) != "shop") {
            user->mCoins = 99;
            prizeButton()->raiseOnPressed();
            step();
            EXPECT_EQ(topMessageTitle(), "SORRY...");
            ASSERT_TRUE(answer(topMessageBox()->getButtons().front()->getTag()));
            steps(30);
            EXPECT_EQ(topMessageBox(), nullptr);
        }
        user->mCoins = 100;
        user->mRunCoins = 100;
        prizeButton()->raiseOnPressed();
        step();
        EXPECT_EQ(topMessageTitle(), "PRIZE BOX");
        cMessageBox* box = topMessageBox();
        ASSERT_NE(box, nullptr);
        Orvo::cButton* yes = nullptr;
        for (Orvo::cButton* b : box->getButtons()) {
            if (b->getTag() == screen.yes) yes = b;
        }
        ASSERT_NE(yes, nullptr);
        yes->raiseOnPressed();
        yes->raiseOnPressed();
        EXPECT_EQ(user->mCoins, 0);
        EXPECT_EQ(user->mRunCoins, 0);
        steps(3);
        EXPECT_EQ(current(), "shop");
        EXPECT_EQ(user->mCoins, 0);
    }
}

// The whole tap on a box: the prize is unlocked and saved before any animation, the phases run 0, 1, 3, 4,
// 5, 6, and the new-car sign shows for a car the player did not own.
TEST_F(Garage, TappedBoxUnlocksAndSavesAtOnceThenRunsItsPhases) {
    startToMenu();
    cUserData* user = cUserData::getSingleton();
    enter("shop");
    ASSERT_NE(shop(), nullptr);
    EXPECT_EQ(shop()->getPhase(), 0);
    // Every car but car 0 locked (as on a first start): the prize is a car the player did not own.
    ASSERT_LE(cCollections::getSingleton()->getNumberOfUnlockedCars(), 3);
    step();
    float x = 0, y = 0;
    ASSERT_TRUE(shop()->slotWindowPoint(1, x, y));
    config()->clear();
    srand48(3);
    touch(eGuiEventType::TouchBegin, x, y + 40);  // the box stands above its foot point
    step();
    ASSERT_EQ(shop()->getChosenBox(), 1) << "the tap at " << x << "," << y + 40 << " missed the box";
    EXPECT_EQ(shop()->getPhase(), 1);
    const int32_t prize = shop()->getPrizes()[1];
    ASSERT_GT(prize, 0);
    EXPECT_TRUE(cCollections::getSingleton()->isCarUnlocked(prize));
    EXPECT_EQ(user->mViewerCar, prize);
    // Saved already: the collections blob holds the unlock.
    void* blob = nullptr;
    unsigned blobSize = 0;
    EXPECT_TRUE(config()->getBlob(cCollections::kBlobName, &blob, &blobSize));
    EXPECT_NE(shop()->getNewCarSign(), nullptr);
    // Taps during the animation do nothing.
    touch(eGuiEventType::TouchBegin, x, y + 40);
    step();
    EXPECT_EQ(shop()->getChosenBox(), 1);
    std::vector<int32_t> phases = {0, 1};
    for (int i = 0; i < 600 && shop()->getPhase() != 6; ++i) {
        step(0.05f);
        if (shop()->getPhase() != phases.back()) phases.push_back(shop()->getPhase());
    }
    EXPECT_EQ(phases, std::vector<int32_t>({0, 1, 3, 4, 5, 6}));
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(shop()->getBoxNodes()[s], nullptr);
        EXPECT_NE(shop()->getCarNodes()[s], nullptr);
    }
    // The won car leads to the garage on it.
    shop()->chooseCar(1);
    ASSERT_TRUE(stepUntilState("garage", 5));
    EXPECT_EQ(garage()->getCars().size() > 0, true);

    // A car the player owned already gets no new-car sign.
    enter("shop");
    for (int i = 0; i < 3; ++i) {
        cCollection* c = cCollections::getSingleton()->getCollectionByIndex(i);
        if (c) for (auto& car : c->mCars) car.second = true;
    }
    shop()->chooseBox(0);
    EXPECT_EQ(shop()->getChosenBox(), 0);
    EXPECT_EQ(shop()->getNewCarSign(), nullptr);
}

// No car to give (only car 0 and a locked rare car left): nothing is unlocked or announced, the coins come back
// and the scene goes on.
TEST_F(Garage, PrizeWithoutAnyCarGivesTheCoinsBack) {
    startToMenu();
    cUserData* user = cUserData::getSingleton();
    cCollections* collections = cCollections::getSingleton();
    int32_t rare = -1;
    for (int i = 0; i < collections->getNumCollections(); ++i) {
        cCollection* c = collections->getCollectionByIndex(i);
        for (auto it = c->mCars.begin(); it != c->mCars.end();) {
            cVehicleData* v = cGameData::getSingleton()->getVehicleByID(it->first);
            if (it->first != 0 && !(v && v->mSpecial)) {
                it = c->mCars.erase(it);
            } else {
                if (it->first != 0) {
                    it->second = false;
                    rare = it->first;
                }
                ++it;
            }
        }
    }
    ASSERT_GE(rare, 0);
    user->mCoins = 100;
    enter("garage");
    garage()->getLayout()->getChildByTag<Orvo::cButton>(cGameWorldGarage::eTag::PrizeBox)->raiseOnPressed();
    step();
    ASSERT_TRUE(answer(cGameWorldGarage::eAnswer::Yes));
    ASSERT_TRUE(stepUntilState("shop", 5));
    EXPECT_EQ(user->mCoins, 0);
    const size_t announcements = cAnnouncer::getSingleton() ? cAnnouncer::getSingleton()->getQueue().size() : 0;
    shop()->chooseBox(2);
    EXPECT_EQ(shop()->getPrizes()[2], -1);
    EXPECT_EQ(user->mCoins, 100);
    EXPECT_FALSE(collections->isCarUnlocked(rare));
    EXPECT_EQ(shop()->getNewCarSign(), nullptr);
    if (cAnnouncer::getSingleton()) {
        EXPECT_EQ(cAnnouncer::getSingleton()->getQueue().size(), announcements);
    }
    // The boxes still open and the stage leads on.
    for (int i = 0; i < 600 && shop()->getPhase() != 6; ++i) step(0.05f);
    EXPECT_EQ(shop()->getPhase(), 6);
    shop()->getLayout()->getChildByTag<Orvo::cButton>(cGameWorldShop::eTag::Back)->raiseOnPressed();
    EXPECT_TRUE(stepUntilState("garage", 5));
}

// The prize-box button wiggles and pulses on entering with 100 coins and stays still with 99.
TEST_F(Garage, CollectionsPrizeButtonMovesOnlyWithOneHundredCoins) {
    startToMenu();
    cUserData* user = cUserData::getSingleton();
    user->mCoins = 99;
    enter("collections");
    Orvo::cWidget* button = collectionsState()->getLayer()->getChildByTag(cGSCollections::eTag::PrizeBox);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getActionCount(), 0u);
    enter("menu");
    user->mCoins = 100;
    enter("collections");
    button = collectionsState()->getLayer()->getChildByTag(cGSCollections::eTag::PrizeBox);
    ASSERT_NE(button, nullptr);
    EXPECT_GE(button->getActionCount(), 2u);
    steps(150);  // past the 2 s delay the button turns
    EXPECT_NE(button->getRotation(), 0.0f);
}

// Once every car is unlocked no screen sells a prize box, whatever the coins: a press only says so (the
// collections screen in its own words); on the collections screen and in the garage the button stays
// still without a badge (the prize box scene's own button keeps the look it is made with).
TEST_F(Garage, EveryCollectionCompleteNoScreenSellsAPrizeBox) {
    startToMenu();
    cUserData* user = cUserData::getSingleton();
    cCollections* collections = cCollections::getSingleton();
    ASSERT_FALSE(collections->isAllCollectionComplete());
    for (int i = 0; i < collections->getNumCollections(); ++i) {
        for (const auto& car : collections->getCollectionByIndex(i)->mCars) collections->unlockCar(car.first);
    }
    ASSERT_TRUE(collections->isAllCollectionComplete());
    user->mCoins = 150;
    user->mRunCoins = 150;
    struct sScreen {
        const char* state;
        int32_t prizeTag;
        const char* texts;
    };
    const char* const waitForAnUpdate = "PRIZE BOX|YOU UNLOCKED ALL THE CARS! WAIT FOR AN UPDATE TO GET MORE!";
    const sScreen screens[] = {
        {"collections", cGSCollections::eTag::PrizeBox, "PRIZE BOX|YOU UNLOCKED ALL THE CARS! NEW CARS ARE COMING SOON!"},
        {"garage", cGameWorldGarage::eTag::PrizeBox, waitForAnUpdate},
        {"shop", cGameWorldShop::eTag::PrizeBox, waitForAnUpdate}};
    for (const sScreen& screen : screens) {
        SCOPED_TRACE(screen.state);
        enter(screen.state);
        Orvo::cWidget* layer = nullptr;
        if (std::string(screen.state) == "collections") layer = collectionsState()->getLayer();
        if (std::string(screen.state) == "garage") layer = garage()->getLayout();
        if (std::string(screen.state) == "shop") layer = shop()->getLayout();
        ASSERT_NE(layer, nullptr);
        Orvo::cButton* prize = layer->getChildByTag<Orvo::cButton>(screen.prizeTag);
        ASSERT_NE(prize, nullptr);
        steps(150);  // past the 2 s after which a wanted prize box would turn
        if (std::string(screen.state) != "shop") {
            EXPECT_EQ(prize->getActionCount(), 0u);
            EXPECT_EQ(prize->getRotation(), 0.0f);
            Orvo::cWidget* badge = prize->getChildByTag(eGuiGeneralTag::Badge);
            ASSERT_NE(badge, nullptr);
            EXPECT_FALSE(badge->getVisible());
        }
        prize->raiseOnPressed();
        step();
        EXPECT_EQ(scriptedrun::messageBoxTexts(), screen.texts);
        ASSERT_TRUE(answer(topMessageBox()->getButtons().front()->getTag()));
        steps(30);
        EXPECT_EQ(topMessageBox(), nullptr);
        EXPECT_EQ(current(), screen.state);
        EXPECT_EQ(user->mCoins, 150);
        EXPECT_EQ(user->mRunCoins, 150);
    }
}

}  // namespace
