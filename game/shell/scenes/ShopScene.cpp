/*
 * Runs the prize-box screen, where the player taps one of a row of boxes and gets the car inside.
 * mPhase drives it: 0 waits for a tap, 1 shrinks the chosen box, 3 grows its car, 4 swaps the
 * other boxes for cars, 5 builds the closing GUI and 6 waits for a tap on a car or a button.
 * Touches and buttons start a step, and update() carries it on. The prize is drawn and unlocked at
 * the tap, so the animation only shows a settled result. The per-slot vectors share one index and
 * must stay the same length.
 */
#include "game/shell/scenes/ShopScene.h"

#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "Core/diagnostics/Logger.h"
#include "Core/world/Actor.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GameActions.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/scenes/SceneKit.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiManager.h"
#include "gui/particles/Particle2D.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "gui/widgets/Viewport3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Orvo;

const char* const cGameWorldShop::kBoxModel = "models/car_win_box/car_win_box.h3d";

namespace {

// From eye to target the view drops 2.742 over a depth of 10.387, so it looks down by about 15
// degrees.
const vec3 kEye(0.0f, 1.442f, -6.057f);
const vec3 kTarget(0.0f, -1.3f, 4.33f);

cLocalizedString text(const char* s) { return cLocalizedString(s, true); }

cRenderNodeModel* newModelNode(cRenderWorld* world, const char* file) {
    cRenderResModel model(file, 0);
    model.loadWithGeometry();
    return new cRenderNodeModel(world, model);
}

void placeNode(cRenderNode* node, const vec3& p, float angleDegrees, float scale) {
    if (!node) return;
    const quat q(vec3(0.0f, 1.0f, 0.0f), angleDegrees * 0.017453292f);
    node->setTransform(p.x, p.y, p.z, q.x, q.y, q.z, q.w, scale, scale, scale);
}

bool isCarUnlocked(int32_t id) {
    cCollections* collections = cCollections::getSingleton();
    return collections && collections->isCarUnlocked(id);
}

}  // namespace

cGameWorldShop::cGameWorldShop() {
    mPrizeMinimum = countPrizeMinimum();
    if (cSoundData* sounds = cSoundData::getSingleton()) {
        // Caches the prize-box sound early; createCar later fetches the same instance and plays
        // it.
        if (cSoundInstance* slot = sounds->createSoundInstanceWithSoundsByAlias(eSound::PrizeBox, "prizebox", nullptr))
            slot->cache();
    }
}

// Mission data is told to forget the layout before the layout goes, and the viewport leaves the
// GUI before the camera it was built on is deleted. The box and car nodes belong to this scene and
// are deleted here; emptied slots hold null, which delete accepts.
cGameWorldShop::~cGameWorldShop() {
    cApplication::saveConfig();
    delete mSunLight;
    mSunLight = nullptr;
    if (cMissionData* missions = cMissionData::getSingleton()) missions->setDockLayout(nullptr);
    if (mLayout) mLayout->removeFromParent();
    mLayout = nullptr;
    if (mViewport) mViewport->removeFromParent();
    mViewport = nullptr;
    for (cRenderNodeModel* n : mBoxNodes) delete n;
    for (cRenderNodeModel* n : mCarNodes) delete n;
    mBoxNodes.clear();
    mCarNodes.clear();
    delete mCamera;
    mCamera = nullptr;
}

// Collects the ids of all collections that pass the filters, then picks one evenly. `count`
// returns the size of that pool, and -1 means it was empty. onlyRare works only together with
// allowRare, because rare cars are dropped first without it. A negative exclude value excludes
// nothing, and id 0 is never drawn. Without game data no car counts as rare.
int32_t cGameWorldShop::getRandomCarID(int32_t& count, bool onlyLocked, bool allowRare, int32_t excludeA,
                                       int32_t excludeB, bool onlyRare) {
    count = 0;
    cCollections* collections = cCollections::getSingleton();
    if (!collections) return -1;
    cGameData* data = cGameData::getSingleton();
    std::vector<int32_t> candidates;
    for (int c = 0; c < collections->getNumCollections(); ++c) {
        cCollection* collection = collections->getCollectionByIndex(c);
        if (!collection) continue;
        for (int32_t id : collection->getCarsInCollections()) {
            cVehicleData* vehicle = data ? data->getVehicleByID(id) : nullptr;
            if (vehicle && vehicle->mSpecial) {
                if (!allowRare) continue;
            } else if (onlyRare) {
                continue;
            }
            if (onlyLocked && collection->isCarUnlocked(id)) continue;
            if (id == 0) continue;
            if ((excludeA >= 0 && id == excludeA) || (excludeB >= 0 && id == excludeB)) continue;
            candidates.push_back(id);
        }
    }
    count = static_cast<int32_t>(candidates.size());
    if (candidates.empty()) return -1;
    return candidates[static_cast<size_t>(lrand48() % count)];
}

// Counts the locked cars, rare ones included, up to 3. With 2 cars left to win the minimum is 2;
// with none left it is 0, which turns off the fallback in drawPrizes.
int32_t cGameWorldShop::countPrizeMinimum() {
    int32_t count = 0;
    getRandomCarID(count, true, true, -1, -1, false);
    return count < 3 ? count : 3;
}

// Draws without unlocking or charging anything; generatePrizes applies the result. firstPool keeps
// the pool that was rolled and pool the one used in the end. With fewer than 4 unlocked cars no
// dice are rolled and the draw starts from locked, non-rare cars.
sPrizeDraw cGameWorldShop::drawPrizes(int32_t box, int32_t prizeMinimum) {
    sPrizeDraw draw;
    cCollections* collections = cCollections::getSingleton();
    const int n = collections ? collections->getNumberOfUnlockedCars() : 0;
    const int r = collections ? collections->getNumberOfUnlockedRares() : 0;
    const int c = collections ? collections->getNumCollections() : 0;
    bool onlyLocked = true, rareDraw = false;
    if (n >= 4) {
        const long x = lrand48() % 100;
        const long y = lrand48() % 100;
        // x and y run from 0 to 99, so a locked car has a chance of about 15 in 100, and a rare
        // one about a quarter of that, 3.75 in 100, while fewer rares are unlocked than there are
        // collections. x = 10 with y = 30 gives the locked pool; x = 50 gives any non-rare car.
        onlyLocked = x <= 14;
        rareDraw = x <= 14 && y <= 24 && r < c;
        // Overrides the dice: at exactly 9 unlocked cars with no rare among them, the draw starts
        // from the locked rares.
        if (n == 9 && r <= 0) onlyLocked = rareDraw = true;
    }
    draw.firstPool = rareDraw ? ePrizePool::LockedRare : (onlyLocked ? ePrizePool::Locked : ePrizePool::Any);
    draw.pool = draw.firstPool;
    int32_t count = 0;
    int32_t prize = getRandomCarID(count, onlyLocked, rareDraw, -1, -1, rareDraw);
    // A pool smaller than the minimum is replaced by all non-rare cars, owned ones included. With
    // 1 locked ordinary car and 5 locked rares the minimum is 3, so a roll for the locked pool
    // finds 1 car and falls back.
    if (count < prizeMinimum) {
        prize = getRandomCarID(count, false, false, -1, -1, false);
        draw.pool = ePrizePool::Any;
    }
    draw.count = count;
    if (box < 0 || box >= kSlots) return draw;
    draw.prizes[box] = prize;
    if (count != 0) {
        int32_t previous = -1;
        // The other boxes show locked cars the player missed. Each draw leaves out the prize and
        // the car drawn just before, so slots 0 and 2 differ when box 1 was chosen. When no locked
        // car is left the slot gets -1, and createCar picks a car for show.
        for (int32_t i = 0; i < kSlots; ++i) {
            if (i == box) continue;
            int32_t other = 0;
            draw.prizes[i] = getRandomCarID(other, true, true, prize, previous, false);
            previous = draw.prizes[i];
        }
    }
    return draw;
}

// The layout goes in at z 5, over the viewport at z 0. It must exist before createGUI, which fills
// it and switches the focus handler back on.
void cGameWorldShop::setup() {
    mCamera = scenekit::createCamera(this, &mViewport, &cGameWorldShop::eventHandler);
    setupEnv();
    cGuiManager* gui = cGuiManager::getSingleton();
    mLayout = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    if (gui && gui->getRootWidget()) gui->getRootWidget()->addChild(mLayout, 5);
    if (cMissionData* missions = cMissionData::getSingleton()) missions->setDockLayout(mLayout);
    if (gui && gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(false);
    createGUI();
    createBoxes();
}

void cGameWorldShop::setupEnv() { scenekit::setupEnv(this, "raffle"); }

void cGameWorldShop::createGUI() {
    cGuiManager* gui = cGuiManager::getSingleton();
    if (gui && gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(true);
    if (!mLayout) return;
    const sGuiVec2 lo = mLayout->getSafeMin(), hi = mLayout->getSafeMax();
    cGuiGeneral* general = cGuiGeneral::getSingleton();
    if (general) {
        general->createFrameTop(mLayout, true, false);
        general->createFrameBottom(mLayout);
    }
    cButtonNormal* back = new cButtonNormal("images/general/back_button.png", text(""));
    back->setAnchorPoint(sGuiVec2(0, 0));
    back->setPosition(sGuiVec2(lo.x + 20, lo.y + 20));
    back->setKey(279);
    back->setControllerButton(2);
    back->mOnPressed.addHandler(this, &cGameWorldShop::onButtonPressed);
    mLayout->addChild(back, 2147483647, eTag::Back);
    cLabel* title = new cLabel(text("CHOOSE A BOX TO OPEN"), "fonts/font_big.fnt");
    title->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    title->setPosition(sGuiVec2(hi.x / 2, hi.y - 50));
    mLayout->addChild(title, 1);
    if (general) {
        cButtonNormal* prize = general->createRaffleButton(true);
        if (prize) {
            const sGuiVec2 size = prize->getContentSize();
            prize->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
            // The anchor is the button's centre, hence the half sizes. With a safe right edge of
            // 960 and a width of 200 the centre is at 845 and the right side at 945, 15 short of
            // the edge.
            prize->setPosition(sGuiVec2(hi.x - 15 - size.x / 2, lo.y + 20 + size.y / 2));
            prize->setVisible(false);
            prize->mOnPressed.addHandler(this, &cGameWorldShop::onButtonPressed);
            mLayout->addChild(prize, 1, eTag::PrizeBox);
        }
    }
}

// Appends one entry per slot, so the slot vectors must be empty on entry; reset() clears them
// first.
void cGameWorldShop::createBoxes() {
    for (int32_t i = 0; i < kSlots; ++i) {
        const vec3 position(3.0f - 3.0f * i, -0.6f, 0.0f);
        cRenderNodeModel* node = newModelNode(getRenderWorld(), kBoxModel);
        const float angle = 180.0f + 45.0f * i;
        // Uses the same sum as update(), base angle plus slot angle, so the boxes don't jump on
        // the first frame. Slot 1 has 225 + 225 = 450 degrees, which shows as 90.
        placeNode(node, position, 180.0f + 45.0f * i + angle, 1.0f);
        mBoxNodes.push_back(node);
        mCarNodes.push_back(nullptr);
        mSlotScales.push_back(1.0f);
        mSlotPositions.push_back(position);
        mSlotAngles.push_back(angle);
    }
    mPrizes.assign(kSlots, -1);
    mBackground = scenekit::addBackground(this, 7.5f);
}

// Needs mChosenBox set and the price already paid. It unlocks the car, points the viewer and the
// garage at it and saves, all before the animation starts, so leaving the scene early doesn't lose
// the prize.
void cGameWorldShop::generatePrizes() {
    if (mChosenBox < 0 || mChosenBox >= kSlots) return;
    mLastDraw = drawPrizes(mChosenBox, mPrizeMinimum);
    for (int32_t i = 0; i < kSlots; ++i) mPrizes[i] = mLastDraw.prizes[i];
    mSlotAngles[mChosenBox] = 180.0f;
    const int32_t p = mPrizes[mChosenBox];
    cCollections* collections = cCollections::getSingleton();
    cCollection* collection = collections && p >= 0 ? collections->getCollectionOfCar(p) : nullptr;
    if (!collection) {
        // No car qualified (or it belongs to no collection): the box held nothing, so the price goes back.
        cLogger::logInternal(eLogSeverity::CodeWarning, "prize box: no car to give for box %d; the %d coins are returned", mChosenBox, kPrice);
        scenekit::giveCoins(kPrice);
        cApplication::saveConfig();
        return;
    }
    // Both states are read before unlockCar changes them; read afterwards, the car would never
    // count as new nor the collection as just completed.
    const bool wasUnlocked = collection->isCarUnlocked(p);
    const bool wasComplete = collection->isCollectionCompleted();
    collections->unlockCar(p);
    if (cUserData* user = cUserData::getSingleton()) {
        user->mViewerCar = p;
        user->mGarageCollectionRequest = collection->mID;
    }
    if (!wasComplete && collection->isCollectionCompleted()) {
        if (cAnnouncer* announcer = cAnnouncer::getSingleton()) {
            char title[256];
            std::snprintf(title, sizeof title, "Collection completed: '%s'!", collection->mName.c_str());
            announcer->addAnnouncement(title, "Congratulations! You've just completed it!", false);
        }
    }
    if (!wasUnlocked) newCarAnnouncement(mChosenBox);
    if (cAchievements* achievements = cAchievements::getSingleton()) achievements->updateCollectionAchievements();
    cApplication::saveConfig();
}

// Fills each slot that has neither a box nor a car, so it can be called again after every box
// removed. update() deletes the box first, then calls this, and in the same frame places the car
// again with the slot's own scale, so the scale of 1 given here doesn't show.
void cGameWorldShop::createCar() {
    if (cSoundData* sounds = cSoundData::getSingleton()) {
        if (cSoundInstance* slot = sounds->getSoundInstance(eSound::PrizeBox)) slot->play(false, false, 1.0f);
    }
    cGameData* data = cGameData::getSingleton();
    static const char* const kHidden[] = {"soft_shadow", "brake", "special", nullptr};
    for (int32_t i = 0; i < kSlots; ++i) {
        if (mBoxNodes[i] || mCarNodes[i]) continue;
        int32_t car = mPrizes[i];
        if (car < 0) {
            int32_t count = 0;
            car = getRandomCarID(count, false, true, -1, -1, false);
        }
        cVehicleData* vehicle = data ? data->getVehicleByID(car) : nullptr;
        if (!vehicle) continue;
        cRenderNodeModel* node = newModelNode(getRenderWorld(), vehicle->getChassisMesh().c_str());
        placeNode(node, mSlotPositions[i], mSlotAngles[i], 1.0f);
        scenekit::hideSpeedLine(node);
        mCarNodes[i] = node;
        scenekit::hideMeshes(node, [](const char* name) {
            const size_t n = std::strlen(name);
            // The length test keeps the pointer from starting before the name. "car_shadow" has 10
            // characters, so the comparison starts at 3 and matches; "car_shadow_2" doesn't.
            return n >= 7 && std::strcmp(name + n - 7, "_shadow") == 0;
        });
        scenekit::hideMeshesContaining(node, kHidden);
    }
}

bool cGameWorldShop::slotWindowPoint(int32_t slot, float& x, float& y) const {
    x = y = 0.0f;
    if (!mCamera || slot < 0 || slot >= static_cast<int32_t>(mSlotPositions.size())) return false;
    const vec3& p = mSlotPositions[slot];
    float fx = 0, fy = 0;
    if (!mCamera->project(p.x, p.y, p.z, &fx, &fy)) return false;
    x = fx * scenekit::windowWidth();
    y = fy * scenekit::windowHeight();
    return true;
}

// Turns the slot's window point into layout coordinates. If the projection fails, the window point
// is (0, 0) and the conversion goes on from there.
void cGameWorldShop::layoutPoint(int32_t slot, float& x, float& y) const {
    float wx = 0, wy = 0;
    slotWindowPoint(slot, wx, wy);
    const sGuiVec2 p = mLayout ? mLayout->convertToNodeSpace(sGuiVec2(wx, wy)) : sGuiVec2(wx, wy);
    x = p.x + (slot == 0 ? -15.0f : (slot == 2 ? 15.0f : 0.0f));
    y = p.y;
}

void cGameWorldShop::newCarAnnouncement(int32_t box) {
    if (box < 0 || box >= kSlots || !mLayout) return;
    float x = 0, y = 0;
    layoutPoint(box, x, y);
    // Windows wider than 3:2 put the sign closer to the car: 1920 by 1080 gives 150 * 0.8 = 120
    // units, while 960 by 640 is exactly 1.5 and keeps 150.
    const float s = scenekit::windowWidth() / scenekit::windowHeight() > 1.5f ? 0.8f : 1.0f;
    cSprite* sign = new cSprite("images/new.png");
    sign->setOpacity(0.0f);
    sign->setPosition(sGuiVec2(x, y + 150 * s));
    // The 2 seconds cover the animation, as the box takes about one second to shrink and the car
    // about one to grow. The fireworks below wait just as long, so a change of speed in update()
    // has to be matched here.
    sign->runAction(scenekit::seq({new cGuiDelay(2.0f), scenekit::fadeTo(0.2f, 1.0f)}));
    sign->runAction(new cGuiRepeat(1000, scenekit::seq({scenekit::fadeBy(0.3f, -0.6f), scenekit::fadeBy(0.3f, 0.6f)})));
    mLayout->addChild(sign, 3);
    // The layout holds the sign as its child; reset() clears this pointer when it replaces the
    // layout.
    mNewCarSign = sign;
    cParticle2D* fireworks = new cParticle2D("particles/fireworks.pyro", nullptr);
    fireworks->setRemoveOnFinish(true);
    fireworks->setPaused(true);
    fireworks->setScale(2.0f);
    fireworks->setPosition(sGuiVec2(sign->getContentSize().x / 2, sign->getContentSize().y / 2));
    fireworks->runAction(scenekit::seq({new cGuiDelay(2.0f), new cParticle2dStart()}));
    sign->addChild(fireworks, 1);
    cGameData* data = cGameData::getSingleton();
    cVehicleData* vehicle = data ? data->getVehicleByID(mPrizes[mChosenBox >= 0 ? mChosenBox : box]) : nullptr;
    if (vehicle && vehicle->mSpecial) {
        cSprite* rare = new cSprite("images/rare.png");
        rare->setOpacity(0.0f);
        rare->setPosition(sGuiVec2(x, y - 155));
        rare->runAction(scenekit::seq({new cGuiDelay(2.5f), scenekit::fadeTo(0.2f, 1.0f)}));
        rare->runAction(
            new cGuiRepeat(1000, scenekit::seq({scenekit::fadeBy(0.32f, -0.6f), scenekit::fadeBy(0.3f, 0.6f)})));
        mLayout->addChild(rare, 3);
    }
}

void cGameWorldShop::createGUI2() {
    if (!mLayout) return;
    cGameData* data = cGameData::getSingleton();
    const int32_t prize = mChosenBox >= 0 ? mPrizes[mChosenBox] : -1;
    cVehicleData* vehicle = prize >= 0 && data ? data->getVehicleByID(prize) : nullptr;
    if (vehicle) {
        char line[256];
        std::snprintf(line, sizeof line, "YOU WON THE #FFE51F%s#FFFFFF", vehicle->getName().c_str());
        cMultiLabel* label = new cMultiLabel(text(line), 200.0f, "fonts/font_small_shadow.fnt");
        label->setAlignment(static_cast<eMultiLabelAlign::Enum>(1));
        float x = 0, y = 0;
        layoutPoint(mChosenBox, x, y);
        label->setPosition(sGuiVec2(x, y - 100));
        mLayout->addChild(label, 3);
    }
    if (cWidget* back = mLayout->getChildByTag(eTag::Back)) back->setVisible(true);
    // The button is shown only when the coins cover the price, and this is the check that a
    // further purchase relies on, since onMessageBoxFinished takes the coins without asking again.
    if (scenekit::coins() >= kPrice) {
        if (cWidget* button = mLayout->getChildByTag(eTag::PrizeBox)) {
            button->setVisible(true);
            if (cGuiGeneral* general = cGuiGeneral::getSingleton()) general->animateButton(button);
        }
    }
}

// The phase tests stand before the turning loops, so a phase set in a loop is acted on in the next
// frame. Phase 1 ends in the box loop, the next update swaps box for car, and phase 4 follows when
// the car reaches full size. Phase 5 lasts one update, so the closing GUI and the tutorial call
// come once per box.
void cGameWorldShop::update(float dt) {
    cGameWorld::update(dt);
    scenekit::updateCamera(mCamera, mBackground, kEye, kTarget);
    if (mPhase == 5) {
        createGUI2();
        if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->Tutorial(0, nullptr);
        mPhase = 6;
    }
    if (mPhase == 3 && mChosenBox >= 0 && mBoxNodes[mChosenBox]) {
        delete mBoxNodes[mChosenBox];
        mBoxNodes[mChosenBox] = nullptr;
        createCar();
        mCarsTurning = 1;
    }
    if (mPhase == 4) {
        for (int32_t i = 0; i < kSlots; ++i) {
            if (i == mChosenBox || !mBoxNodes[i]) continue;
            delete mBoxNodes[i];
            mBoxNodes[i] = nullptr;
            // createCar runs after each deletion and fills just the slot emptied, because the
            // remaining box still blocks its own.
            createCar();
        }
    }
    if (mCarsTurning) {
        for (int32_t i = 0; i < kSlots; ++i) {
            if (!mCarNodes[i]) continue;
            mSlotAngles[i] += 20.0f * dt;
            // Starts again from 0 and drops the excess, so a turn may jump by a few degrees.
            if (mSlotAngles[i] > 360.0f) mSlotAngles[i] = 0.0f;
            if (mPhase == 3 && i == mChosenBox) {
                mSlotScales[i] += dt;
                if (mSlotScales[i] >= 1.0f) {
                    mSlotScales[i] = 1.0f;
                    mPhase = 4;
                }
            } else if (mPhase == 4 && i != mChosenBox) {
                // These slots never shrank, so their scale is still 1 and the first car reached
                // ends phase 4 in the frame it began.
                mSlotScales[i] += dt;
                if (mSlotScales[i] >= 1.0f) {
                    mSlotScales[i] = 1.0f;
                    mPhase = 5;
                }
            }
            placeNode(mCarNodes[i], mSlotPositions[i], 180.0f + 45.0f * i + mSlotAngles[i], mSlotScales[i]);
        }
    }
    if (mBoxesTurning) {
        for (int32_t i = 0; i < kSlots; ++i) {
            if (!mBoxNodes[i]) continue;
            // The chosen box spins fifty times faster. At 60 frames per second that is about 16.7
            // degrees a frame against 0.33.
            mSlotAngles[i] += (i == mChosenBox ? 1000.0f : 20.0f) * dt;
            if (mSlotAngles[i] > 360.0f) mSlotAngles[i] = 0.0f;
            if (mPhase == 1 && i == mChosenBox) {
                mSlotScales[i] -= dt;
                if (mSlotScales[i] < 0.01f) {
                    mSlotScales[i] = 0.01f;
                    mPhase = 3;
                }
            }
            placeNode(mBoxNodes[i], mSlotPositions[i], 180.0f + 45.0f * i + mSlotAngles[i], mSlotScales[i]);
        }
    }
    if (cAchievements* achievements = cAchievements::getSingleton()) achievements->update(dt);
}

// A pick can return a sub-mesh instead of the whole model, so the handle is compared with the
// model and all its sub-meshes. Null nodes and emptied slots are skipped, and -1 means no slot was
// hit.
int32_t cGameWorldShop::slotOfNode(cRenderNode* node, bool cars) const {
    if (!node) return -1;
    const int handle = node->getHandle();
    const std::vector<cRenderNodeModel*>& nodes = cars ? mCarNodes : mBoxNodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
        cRenderNodeModel* model = nodes[i];
        if (!model) continue;
        if (model->getHandle() == handle) return static_cast<int32_t>(i);
        for (int mesh : model->getSubMeshIDs(model->getHandle(), true)) {
            if (mesh == handle) return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Only phase 0 accepts a box, so a second tap can't draw again. mChosenBox is set before
// generatePrizes, which reads it.
void cGameWorldShop::chooseBox(int32_t box) {
    if (mPhase != 0 || box < 0 || box >= kSlots || !mBoxNodes[box]) return;
    mChosenBox = box;
    generatePrizes();
    mPhase = 1;
    if (cAudioEngine* audio = cAudioEngine::getSingleton()) {
        if (cSoundSource* source = audio->playSound2D("sounds/boxopen.wav", 0)) source->setVolume(0.9f);
    }
}

// The won car opens the garage. The other slots were drawn from locked cars, so a tap on one does
// nothing while that car stays locked; a car put in for show has prize -1 and is refused too.
void cGameWorldShop::chooseCar(int32_t slot) {
    if (mPhase != 6 || slot < 0 || slot >= kSlots || !mCarNodes[slot]) return;
    const int32_t car = mPrizes[slot];
    const bool won = slot == mChosenBox && car >= 0;
    if (!won && (car < 0 || !isCarUnlocked(car))) return;
    cCollections* collections = cCollections::getSingleton();
    cCollection* collection = collections ? collections->getCollectionOfCar(car) : nullptr;
    if (cUserData* user = cUserData::getSingleton()) {
        user->mViewerCar = car;
        if (collection) user->mGarageCollectionRequest = collection->mID;
    }
    if (cAchievements* achievements = cAchievements::getSingleton()) achievements->updateCollectionAchievements();
    changeGameState("garage");
}

bool cGameWorldShop::eventHandler(cWidget*, sGuiEvent& event) {
    if (event.type != eGuiEventType::TouchBegin) return false;
    if (!mCamera) return true;
    const sGuiVec2 p = event.getTouchPosition();
    float hx = 0, hy = 0, hz = 0;
    // pickNode takes fractions of the window, the reverse of slotWindowPoint: a touch at x = 480
    // in a window 960 wide becomes 0.5. Hits count only in phases 0 and 6.
    cRenderNode* node = mCamera->pickNode(p.x / scenekit::windowWidth(), p.y / scenekit::windowHeight(), &hx, &hy, &hz);
    if (mPhase == 0) {
        const int32_t box = slotOfNode(node, false);
        if (box >= 0) chooseBox(box);
    } else if (mPhase == 6) {
        const int32_t slot = slotOfNode(node, true);
        if (slot >= 0) chooseCar(slot);
    }
    return true;
}

void cGameWorldShop::onButtonPressed(cButton* button) {
    if (!button) return;
    if (button->getTag() == eTag::Back) {
        // A box is still owed to the player until one is chosen, so Back asks for the choice
        // first. After that the prize is saved and Back may leave even during the animation.
        if (mChosenBox < 0) {
            cMessageBox* box = new cMessageBox(text("PRIZE BOX"), text("PLEASE CHOOSE A BOX FIRST!"),
                                               eMessageBoxType::Centred, 0.0f);
            box->show();
        } else {
            changeGameState("garage");
        }
        return;
    }
    if (button->getTag() != eTag::PrizeBox) return;
    cCollections* collections = cCollections::getSingleton();
    if (collections && collections->isAllCollectionComplete()) {
        cMessageBox* box = new cMessageBox(text("PRIZE BOX"), text("YOU UNLOCKED ALL THE CARS! WAIT FOR AN UPDATE TO GET MORE!"),
                                           eMessageBoxType::Centred, 0.0f);
        box->show();
        return;
    }
    char body[128];
    std::snprintf(body, sizeof body, "ARE YOU SURE YOU WANT TO OPEN A PRIZE BOX FOR o%d? ", kPrice);
    cMessageBox* box = new cMessageBox(text("PRIZE BOX"), text(body), eMessageBoxType::Centred, 0.0f);
    box->addButton(eTag::No, text("NO"));
    cButton* yes = box->addButton(eTag::Yes,
                                  new cButtonNormal("images/button_small_green.png", text("YES"), "fonts/font_small.fnt"),
                                  cMessageBox::kKeepKey);
    box->mOnClosed.addHandler(this, &cGameWorldShop::onMessageBoxFinished);
    box->show();
    if (yes) yes->focus();
}

// "YES" starts another round in this same scene, without a change of state. Any other result
// leaves the coins and the screen as they are.
void cGameWorldShop::onMessageBoxFinished(cMessageBox* box) {
    if (!box || box->getResult() != eTag::Yes) return;
    scenekit::giveCoins(-kPrice);
    reset();
}

// Brings the scene back to phase 0 with a new layout and new boxes; camera, viewport and lighting
// stay. The minimum is counted again because the last prize may have unlocked a car. Mission data
// lets go of the old layout before it is removed and gets the new one afterwards, and the vectors
// are cleared because createBoxes appends to them.
void cGameWorldShop::reset() {
    mBoxesTurning = 1;
    mCarsTurning = 0;
    mChosenBox = -1;
    mPhase = 0;
    mNewCarSign = nullptr;
    mLastDraw = sPrizeDraw();
    mPrizeMinimum = countPrizeMinimum();
    cMissionData* missions = cMissionData::getSingleton();
    if (missions) missions->setDockLayout(nullptr);
    if (mLayout) mLayout->removeFromParent();
    mLayout = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    cGuiManager* gui = cGuiManager::getSingleton();
    if (gui && gui->getRootWidget()) gui->getRootWidget()->addChild(mLayout, 5);
    if (missions) missions->setDockLayout(mLayout);
    for (cRenderNodeModel* n : mBoxNodes) delete n;
    for (cRenderNodeModel* n : mCarNodes) delete n;
    mBoxNodes.clear();
    mCarNodes.clear();
    mSlotScales.clear();
    mSlotPositions.clear();
    mSlotAngles.clear();
    mPrizes.clear();
    createGUI();
    createBoxes();
}
