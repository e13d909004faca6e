/*
 * Runs the garage, where the cars of one collection turn slowly in a row and the player looks
 * through them, picks one to play or opens a prize box. setup makes the camera, the layout and its
 * widgets, then createCar loads the row through swapCollection. eventHandler records scrolling and
 * taps; update moves the actors, finds the car in the middle and shows or hides widgets for it.
 * cUserData carries choices between states: the requested collection and car come in through it,
 * and the viewed or selected car goes out.
 */
#include "game/shell/scenes/GarageScene.h"

#include "Core/world/Actor.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/scenes/SceneKit.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiManager.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "gui/widgets/Viewport3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Orvo;

namespace {

const vec3 kEye(0.0f, 4.9f, -7.78f);
const vec3 kTarget(0.0f, -1.3f, 4.33f);

cLocalizedString text(const char* s) { return cLocalizedString(s, true); }

// Null without cCollections or when no collection is returned for the index; both callers then
// return early.
cCollection* shownCollection(int32_t index) {
    cCollections* collections = cCollections::getSingleton();
    return collections ? collections->getCollectionByIndex(index) : nullptr;
}

}  // namespace

void hideSpeedLine(cRenderNodeModel* model) { scenekit::hideSpeedLine(model); }

cGameWorldGarage::cGameWorldGarage() {
    if (cApplication* app = cApplication::getSingleton())
        app->mRewardedVideoFinished.addHandler(this, &cGameWorldGarage::onRewardedVideoCompleted);
}

cGameWorldGarage::~cGameWorldGarage() {
    cApplication::saveConfig();
    // Undoes the registration made in the constructor; a video that finishes later must not call
    // into a deleted scene.
    if (cApplication* app = cApplication::getSingleton())
        app->mRewardedVideoFinished.removeHandler(this, &cGameWorldGarage::onRewardedVideoCompleted);
    delete mSunLight;
    mSunLight = nullptr;
    // setup handed this layout to cMissionData, so the pointer there is cleared before the layout
    // is taken away.
    if (cMissionData* missions = cMissionData::getSingleton()) missions->setDockLayout(nullptr);
    if (mLayout) mLayout->removeFromParent();
    mLayout = nullptr;
    if (mViewport) mViewport->removeFromParent();
    mViewport = nullptr;
    delete mCamera;
    mCamera = nullptr;
}

void cGameWorldGarage::setup() {
    createCamera();
    setupEnv();
    cGuiManager* gui = cGuiManager::getSingleton();
    // The layout has to exist before createGUI, which returns early without it, and update finds
    // its widgets there.
    mLayout = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    if (gui && gui->getRootWidget()) gui->getRootWidget()->addChild(mLayout, 5);
    if (cMissionData* missions = cMissionData::getSingleton()) missions->setDockLayout(mLayout);
    if (gui && gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(false);
    createGUI();
    createCar();
}

void cGameWorldGarage::createCamera() {
    mCamera = scenekit::createCamera(this, &mViewport, &cGameWorldGarage::eventHandler);
}

void cGameWorldGarage::setupEnv() { scenekit::setupEnv(this, "garage"); }

// Builds the widgets and gives them tags, which are the link to the rest of the scene: update
// looks up the lock, the name, the rare sign and the buttons by tag, and onButtonPressed tells the
// buttons apart by it. A widget added under another tag would no longer be updated or answered.
void cGameWorldGarage::createGUI() {
    cGuiManager* gui = cGuiManager::getSingleton();
    if (gui && gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(true);
    if (!mLayout) return;
    cGuiGeneral* general = cGuiGeneral::getSingleton();
    if (general) {
        general->createFrameTop(mLayout, true, false);
        general->createFrameBottom(mLayout);
    }
    const sGuiVec2 lo = mLayout->getSafeMin(), hi = mLayout->getSafeMax();
    const sGuiVec2 size = mLayout->getContentSize();
    cButtonNormal* back = new cButtonNormal("images/general/back_button.png", text(""));
    back->setAnchorPoint(sGuiVec2(0, 0));
    back->setPosition(sGuiVec2(lo.x + 20, lo.y + 20));
    back->setKey(279);
    back->setControllerButton(2);
    // The button has its own key and controller button, so it is taken out of the widgets that can
    // hold focus. The prize and play buttons are treated alike.
    back->setFlags(back->getFlags() & ~eWidgetFlags::Focusable);
    back->mOnPressed.addHandler(this, &cGameWorldGarage::onButtonPressed);
    mLayout->addChild(back, 1, eTag::Back);

    cMultiLabel* name = new cMultiLabel(text("CAR NAME"), 1000.0f, "fonts/font_big.fnt");
    name->setMaxWidthIsContentWidth(true);
    name->setAnchorPoint(sGuiVec2(0, 1));
    name->setPosition(sGuiVec2(64, hi.y - 64));
    mLayout->addChild(name, 1, eTag::CarName);

    cSprite* lock = new cSprite("images/lock.png");
    lock->setPosition(sGuiVec2(size.x / 2, size.y / 2));
    mLayout->addChild(lock, 1, eTag::Lock);
    cSprite* rare = new cSprite("images/rare.png");
    rare->setPosition(sGuiVec2(size.x / 2, size.y / 4));
    mLayout->addChild(rare, 1, eTag::Rare);

    if (general) {
        if (cButtonNormal* prize = general->createRaffleButton(true)) {
            const sGuiVec2 ps = prize->getContentSize();
            prize->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
            // The anchor is the button's centre, so half its size is added to keep margins of 15
            // and 20. For a 100 x 80 button with hi.x = 960 and lo.y = 0 the centre is at (895,
            // 60).
            prize->setPosition(sGuiVec2(hi.x - 15 - ps.x / 2, lo.y + 20 + ps.y / 2));
            prize->setKey(120);
            prize->setControllerButton(8);
            prize->setFlags(prize->getFlags() & ~eWidgetFlags::Focusable);
            prize->mOnPressed.addHandler(this, &cGameWorldGarage::onButtonPressed);
            mLayout->addChild(prize, 1, eTag::PrizeBox);
            // Checked once, when the widgets are built: from 100 coins on the button draws
            // attention to itself. Whether a box can be bought is decided on the press, against
            // kPrizeBoxPrice.
            if (scenekit::coins() > 99) scenekit::wiggleAndPulse(prize);
        }
    }
    cButtonNormal* play = new cButtonNormal("images/button.png", text("SELECT & PLAY"), "fonts/font_small.fnt");
    play->setAnchorPoint(sGuiVec2(0.5f, 0));
    play->setPosition(sGuiVec2(hi.x / 2, lo.y + 20));
    play->setKey(97);
    play->setControllerButton(1);
    play->setFlags(play->getFlags() & ~eWidgetFlags::Focusable);
    play->mOnPressed.addHandler(this, &cGameWorldGarage::onButtonPressed);
    mLayout->addChild(play, 1, eTag::SelectAndPlay);
}

void cGameWorldGarage::createCar() {
    cCollections* collections = cCollections::getSingleton();
    cUserData* user = cUserData::getSingleton();
    mCollectionIndex = 0;
    if (collections && user) {
        // The request is a collection ID, while the scene works with the index. An ID that finds
        // no collection falls back to the first one.
        cCollection* requested = collections->getCollectionByID(user->mGarageCollectionRequest);
        const int index = requested ? collections->getCollectionIdx(requested) : -1;
        mCollectionIndex = index >= 0 ? index : 0;
    }
    // A delta of 0 loads the collection just chosen without moving on.
    swapCollection(0);
    mBackground = scenekit::addBackground(this, 7.5f);
}

void cGameWorldGarage::swapCollection(int32_t delta) {
    cUserData* user = cUserData::getSingleton();
    int32_t first = 0;
    if (user) {
        // mViewerCar takes precedence over mSelectedCar and is used up here, so the row opens once
        // at the car last viewed and at the selected car after that.
        if (user->mViewerCar >= 0) {
            first = user->mViewerCar;
            user->mViewerCar = -1;
        } else {
            first = user->mSelectedCar;
        }
    }
    const int32_t index = mCollectionIndex + delta;
    cCollection* collection = shownCollection(index);
    // The index is stored only after the collection was found, so a step past either end that
    // yields null leaves the present row as it is.
    if (!collection) return;
    mCollectionIndex = index;
    mScrollOffset = 0.0f;
    // The actors are released while mCars still lists them. The four vectors share one index per
    // car and are emptied together.
    for (cActorMesh* car : mCars) releaseActor(car);
    mCars.clear();
    mCarX.clear();
    mCarScales.clear();
    mCarIDs.clear();
    cGameData* data = cGameData::getSingleton();
    static const char* const kHidden[] = {"brake", "special", nullptr};
    // Counts the cars really added, not the IDs read: an ID without a vehicle or a failed addActor
    // leaves no gap in the row.
    int32_t i = 0;
    for (int32_t id : collection->getCarsInCollections()) {
        cVehicleData* vehicle = data ? data->getVehicleByID(id) : nullptr;
        if (!vehicle) continue;
        const float x = -kSpacing * i;
        if (id == first) {
            // Both offsets are set, so the row opens on this car without a glide. For the third
            // car, i = 2, x is -2 * kSpacing and the offset 2 * kSpacing, which puts it at 0, the
            // middle.
            mScrollOffset = mTargetOffset = kSpacing * i;
            mCurrentIndex = mMarkedIndex = i;
            // The marker is made once and kept for later collections; update moves it to the
            // marked car.
            if (!mMarker) {
                cActorMesh* marker = new cActorMesh();
                marker->setRenderModelFilename("models/effects/selected_car.h3d");
                marker->setPosition(vec3(0.0f, 2.0f, -3.0f));
                if (addActor(marker)) mMarker = marker;
            }
        }
        cActorMesh* car = new cActorMesh();
        car->setRenderModelFilename(vehicle->getChassisMesh().c_str());
        car->setPosition(vec3(x, 2.0f, -3.0f));
        if (!addActor(car)) continue;
        hideSpeedLine(car->getRenderNode());
        scenekit::hideMeshesContaining(car->getRenderNode(), kHidden);
        mCarX.push_back(x);
        mCars.push_back(car);
        mCarScales.push_back(1.0f);
        mCarIDs.push_back(id);
        ++i;
    }
}

// The outputs are set to locked and -1 first, so each early return gives the caller an answer that
// selects no car.
void cGameWorldGarage::getCarInfo(int32_t index, bool& unlocked, int32_t& id) const {
    unlocked = false;
    id = -1;
    cCollection* collection = shownCollection(mCollectionIndex);
    if (!collection) return;
    const std::vector<int32_t> cars = collection->getCarsInCollections();
    if (index < 0 || index >= static_cast<int32_t>(cars.size())) return;
    id = cars[static_cast<size_t>(index)];
    unlocked = collection->isCarUnlocked(id);
}

void cGameWorldGarage::update(float dt) {
    cGameWorld::update(dt);
    if (mTouchID >= 0) mHoldTime += dt;
    scenekit::updateCamera(mCamera, mBackground, kEye, kTarget);
    const int32_t n = carCount();
    // The code below reads the car vectors by index and limits the scroll to kSpacing * (n - 1),
    // which would be negative for an empty row.
    if (n == 0) return;
    // Degrees, at 10 per second, so a full turn takes 36 seconds. The one angle is shared by the
    // marker and the cars, which keeps them turning together; it is changed to radians where the
    // quaternion is made.
    mSpinAngle += 10.0f * dt;
    if (mSpinAngle > 360.0f) mSpinAngle = 0.0f;
    const float k = scenekit::windowScale();
    if (mTouchID < 0) {
        const float d = std::fabs(mTargetOffset - mScrollOffset);
        // The glide covers 5 times the remaining distance per second, with a floor of 0.5 that
        // takes over below a distance of 0.1. With k = 1, d = 1 and dt = 0.02 the step is 0.1.
        // Closer than 0.02 * k the row rests, and while a finger is down it does not glide at all.
        if (d > 0.02f * k) {
            const float step = dt * std::max(0.5f, 5.0f * d) * k;
            mScrollOffset = mTargetOffset > mScrollOffset ? std::min(mTargetOffset, mScrollOffset + step)
                                                          : std::max(mTargetOffset, mScrollOffset - step);
        }
    } else {
        // Sampled per frame and not per move event, so a finger that stops before lifting loses
        // its speed: 5 falls to 3 and then 1.8, which is below the 2 that eventHandler takes as a
        // flick.
        if (dt > 0.0f) mDragSpeed += 0.4f * ((mLatestX - mPreviousX) / dt * k * 0.01f - mDragSpeed);
        mPreviousX = mLatestX;
    }
    mScrollOffset = std::min(kSpacing * (n - 1), std::max(0.0f, mScrollOffset));
    const quat spin(vec3(0.0f, -1.0f, 0.0f), mSpinAngle * 0.017453292f);
    // The marked index may come from a longer row shown before, so it is checked before it reads
    // mCarX. The scale uses the mCurrentIndex of the last frame, as the loop below sets the new
    // one.
    if (mMarker && mMarkedIndex < n) {
        const vec3 p = mMarker->getPosition();
        mMarker->setPosition(vec3(mCarX[mMarkedIndex] + mScrollOffset, p.y, p.z));
        mMarker->setOrientation(spin);
        mMarker->setScale(mCurrentIndex == mMarkedIndex ? 1.5f : 1.0f);
    }
    cWidget* lock = mLayout ? mLayout->getChildByTag(eTag::Lock) : nullptr;
    cWidget* play = mLayout ? mLayout->getChildByTag(eTag::SelectAndPlay) : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        cActorMesh* car = mCars[i];
        const float x = mCarX[i] + mScrollOffset;
        const vec3 p = car->getPosition();
        car->setPosition(vec3(x, p.y, p.z));
        car->setOrientation(spin);
        // A car within 1.75 of the middle is current and grows from 1 to 1.5 in a quarter of a
        // second; outside it shrinks back at the same rate. When no car is in this range,
        // mCurrentIndex keeps its last value. The lock and the play button are switched as
        // opposites.
        if (x > -1.75f && x < 1.75f) {
            if (mCarScales[i] < 1.5f) mCarScales[i] = std::min(1.5f, mCarScales[i] + 2.0f * dt);
            mCurrentIndex = i;
            bool unlocked = false;
            int32_t id = -1;
            getCarInfo(i, unlocked, id);
            if (lock) lock->setVisible(!unlocked);
            if (play) play->setVisible(unlocked);
        } else if (mCarScales[i] > 1.0f) {
            mCarScales[i] = std::max(1.0f, mCarScales[i] - 2.0f * dt);
        }
        car->setScale(mCarScales[i]);
    }
    const int32_t id = mCurrentIndex < n ? mCarIDs[mCurrentIndex] : -1;
    // The tap is acted on here, after the loop has settled which car is in the middle; that car
    // opens wherever the finger touched, locked or not. The rest of update still uses the scene
    // after changeGameState, so that call must not delete it at once.
    if (mTapFlag) {
        mTapFlag = 0;
        if (cUserData* user = cUserData::getSingleton()) user->mViewerCar = id;
        changeGameState("viewer");
    }
    cGameData* data = cGameData::getSingleton();
    cVehicleData* vehicle = data ? data->getVehicleByID(id) : nullptr;
    if (mLayout && vehicle) {
        if (cMultiLabel* name = mLayout->getChildByTag<cMultiLabel>(eTag::CarName)) {
            char line[256];
            std::snprintf(line, sizeof line, "%s", ToUpper(vehicle->getName()).c_str());
            // The label is set only when its text changes, not in each frame.
            if (std::string(line) != name->getLocalizedText()) name->setText(text(line));
        }
        if (cWidget* rare = mLayout->getChildByTag(eTag::Rare)) rare->setVisible(vehicle->mSpecial);
    }
    if (cGuiGeneral* general = cGuiGeneral::getSingleton()) {
        if (mLayout) general->updateBadge(mLayout->getChildByTag(eTag::PrizeBox));
        general->updateCoinCounter(mLayout);
    }
    if (cAchievements* achievements = cAchievements::getSingleton()) achievements->update(dt);
}

bool cGameWorldGarage::eventHandler(cWidget*, sGuiEvent& event) {
    const float w = scenekit::windowWidth();
    const int32_t c = mCurrentIndex, n = carCount();
    switch (event.type) {
        case eGuiEventType::TouchBegin: {
            if (mTouchID >= 0) break;
            const sGuiVec2 p = event.getTouchPosition();
            mTouchID = event.getTouchSlot();
            mPreviousX = mLatestX = mLastTouchX = p.x;
            mDragSpeed = 0.0f;
            mTouchDown[0] = p.x;
            mTouchDown[1] = p.y;
            mHoldTime = 0.0f;
            // Drops a tap that update has not taken yet, so a new touch starts clean.
            mTapFlag = 0;
            break;
        }
        case eGuiEventType::TouchMove: {
            if (mTouchID < 0 || event.getTouchSlot() != mTouchID) break;
            const sGuiVec2 p = event.getTouchPosition();
            // Scaled by the window width, so the same share of the window scrolls equally far: 100
            // units in a 960-wide window and 200 in a 1920-wide one both give 1. The row moves
            // against the finger's x, as a larger offset shows later cars.
            mScrollOffset += (mLastTouchX - p.x) * (960.0f / w) * 0.01f;
            mLastTouchX = mLatestX = p.x;
            break;
        }
        case eGuiEventType::TouchEnd:
        case eGuiEventType::TouchCancel: {
            const sGuiVec2 p = event.getTouchPosition();
            mTouchID = -1;
            mLatestX = p.x;
            const float dx = p.x - mTouchDown[0], dy = p.y - mTouchDown[1];
            // A tap is short and stays near its start. A move of (15, 20) is exactly 25 long and
            // no longer counts.
            if (mHoldTime < 0.5f && std::sqrt(dx * dx + dy * dy) < 25.0f) mTapFlag = 1;
            // Without a flick the row settles on the current car. At car 2 a speed of 3, a finger
            // moving right, gives car 1, and -3 gives car 3 if there is one. The outer max keeps
            // the target at 0 or above when the row is empty.
            int32_t next = c;
            if (mScrollOffset < kSpacing * c - 1.75f || mDragSpeed > 2.0f) next = std::max(0, c - 1);
            if (mScrollOffset > kSpacing * c + 1.75f || mDragSpeed < -2.0f) next = std::min(n - 1, c + 1);
            mTargetOffset = kSpacing * std::max(0, next);
            break;
        }
        case eGuiEventType::KeyDown:
        case eGuiEventType::JoyButtonDown: {
            const bool key = event.type == eGuiEventType::KeyDown;
            const int32_t code = key ? event.getInt(1) : event.getInt(2);
            // The same limits as for a swipe: at the last car a step forward stays there. Only the
            // target changes, so the row glides.
            if ((key && code == 292) || (!key && code == 4)) mTargetOffset = kSpacing * std::max(0, std::min(n - 1, c + 1));
            if ((key && code == 291) || (!key && code == 3)) mTargetOffset = kSpacing * std::max(0, c - 1);
            break;
        }
        default:
            break;
    }
    return true;
}

void cGameWorldGarage::onButtonPressed(cButton* button) {
    if (!button) return;
    switch (button->getTag()) {
        case eTag::Back:
            changeGameState("collections");
            return;
        case eTag::PrizeBox: {
            cCollections* collections = cCollections::getSingleton();
            cMessageBox* box = nullptr;
            // Comes before the coin check, so a player with all cars is not asked to pay. This box
            // has no handler, as there is no answer to act on.
            if (collections && collections->isAllCollectionComplete()) {
                box = new cMessageBox(text("PRIZE BOX"), text("YOU UNLOCKED ALL THE CARS! WAIT FOR AN UPDATE TO GET MORE!"),
                                      eMessageBoxType::Centred, 0.0f);
                box->show();
                return;
            }
            // Stays null except for the question with YES, which gets the focus after show.
            cButton* focus = nullptr;
            if (scenekit::coins() < cGuiGeneral::kPrizeBoxPrice) {
                box = new cMessageBox(text("SORRY..."), text("... BUT YOU DON'T HAVE ENOUGH o. :("),
                                      eMessageBoxType::Centred, 0.0f);
                box->addButton(eAnswer::NotEnoughOk, text("OK"));
                cApplication* app = cApplication::getSingleton();
                // The free coins button is offered only while a rewarded video is available;
                // otherwise OK is the one answer.
                if (app && app->isRewardedVideoAdAvailable(eRewardedVideoAd::Either, false)) {
                    box->addButton(eAnswer::GetCoins,
                                   new cButtonNormal("images/results_pause_menu/button_getcoin.png", text("")),
                                   cMessageBox::kKeepKey);
                    box->freeCoinsLayout();
                }
            } else {
                char body[128];
                std::snprintf(body, sizeof body, "ARE YOU SURE YOU WANT TO OPEN A PRIZE BOX FOR o%d? ",
                              cGuiGeneral::kPrizeBoxPrice);
                box = new cMessageBox(text("PRIZE BOX"), text(body), eMessageBoxType::Centred, 0.0f);
                box->addButton(eAnswer::No, text("NO"));
                focus = box->addButton(
                    eAnswer::Yes, new cButtonNormal("images/button_small_green.png", text("YES"), "fonts/font_small.fnt"),
                    cMessageBox::kKeepKey);
            }
            // Nothing is bought here. Both kinds of box report their answer to
            // onMessageBoxFinished when they close.
            box->mOnClosed.addHandler(this, &cGameWorldGarage::onMessageBoxFinished);
            box->show();
            if (focus) focus->focus();
            return;
        }
        case eTag::SelectAndPlay: {
            bool unlocked = false;
            int32_t id = -1;
            getCarInfo(mCurrentIndex, unlocked, id);
            // A locked car leaves mSelectedCar as it was.
            if (unlocked) {
                if (cUserData* user = cUserData::getSingleton()) user->mSelectedCar = id;
            }
            changeGameState("themes");
            return;
        }
        default:
            return;
    }
}

// Handles the prize box, the box for too few coins and the video reward box. Their answers have
// different values, so answerPrizeBox can tell from the result alone which step is due.
void cGameWorldGarage::onMessageBoxFinished(cMessageBox* box) {
    if (!box) return;
    scenekit::answerPrizeBox(box->getResult(), {eAnswer::Yes, eAnswer::GetCoins, eAnswer::VideoReward}, kVideoReward,
                             mLayout);
}

// Called through the handler set in the constructor. A video that was not completed shows no box.
// The same kVideoReward goes into the box here and to answerPrizeBox on closing, so the two
// amounts agree.
void cGameWorldGarage::onRewardedVideoCompleted(bool completed) {
    if (!completed) return;
    cMessageBox* box = scenekit::videoRewardBox(kVideoReward, eAnswer::VideoReward);
    box->mOnClosed.addNonManagedHandler(fastdelegate::FastDelegate1<cMessageBox*>(this, &cGameWorldGarage::onMessageBoxFinished));
    box->show();
}
