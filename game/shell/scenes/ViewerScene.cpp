/*
 * Shows one car on a fixed stage, turned by a yaw angle that touch input and update share. While a
 * finger is down, eventHandler changes the yaw and update only measures the speed; after release,
 * update turns the car at that speed and lets it decay. setup has to create the layout before
 * createGUI, which does nothing without one. The share button only lays out the overlay and raises
 * a flag, which update then turns into the request.
 */
#include "game/shell/scenes/ViewerScene.h"

#include "Core/world/Actor.h"
#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/scenes/SceneKit.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiManager.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Sprite.h"
#include "platform/android/jni/services/DeviceServices.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"

#include <algorithm>
#include <cmath>

using namespace Orvo;

const char* const cGameWorldViewer::kShareText = "I got this beauty playing Zindle Brask!\n";

namespace {

const vec3 kEye(1.383f, 3.597f, -3.6f);
const vec3 kTarget(0.16f, 1.78f, 1.542f);
// About 3 units from the eye, roughly half way to the target and a little below the line of sight.
const vec3 kCarPosition(0.83f, 2.3f, -0.99f);

cLocalizedString text(const char* s) { return cLocalizedString(s, true); }

}  // namespace

// The viewport leaves the GUI before the camera it shows is deleted. The null tests let this run
// even when setup never did.
cGameWorldViewer::~cGameWorldViewer() {
    delete mSunLight;
    mSunLight = nullptr;
    if (mLayout) mLayout->removeFromParent();
    mLayout = nullptr;
    if (mViewport) mViewport->removeFromParent();
    mViewport = nullptr;
    delete mCamera;
    mCamera = nullptr;
}

void cGameWorldViewer::setup() {
    mCamera = scenekit::createCamera(this, &mViewport, &cGameWorldViewer::eventHandler);
    setupEnv();
    cGuiManager* gui = cGuiManager::getSingleton();
    mLayout = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960.0f, 640.0f), true);
    if (gui && gui->getRootWidget()) gui->getRootWidget()->addChild(mLayout, 5);
    if (gui && gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(false);
    createCar();
    createGUI();
}

void cGameWorldViewer::setupEnv() { scenekit::setupEnv(this, "mainmenu"); }

// Without a vehicle for the viewer car only the background is added. mCar then stays null, as it
// does when addActor refuses the actor, and update skips the turning.
void cGameWorldViewer::createCar() {
    cGameData* data = cGameData::getSingleton();
    cUserData* user = cUserData::getSingleton();
    cVehicleData* vehicle = data && user ? data->getVehicleByID(user->mViewerCar) : nullptr;
    if (vehicle) {
        cActorMesh* car = new cActorMesh();
        car->setRenderModelFilename(vehicle->getChassisMesh().c_str());
        car->setPosition(kCarPosition);
        if (addActor(car)) {
            mCar = car;
            static const char* const kHidden[] = {"brake", "soft_shadow", "special", nullptr};
            scenekit::hideSpeedLine(car->getRenderNode());
            scenekit::hideMeshesContaining(car->getRenderNode(), kHidden);
        }
    }
    mBackground = scenekit::addBackground(this, 5.0f);
}

void cGameWorldViewer::createGUI() {
    if (!mLayout) return;
    if (cGuiGeneral* general = cGuiGeneral::getSingleton()) {
        general->createFrameTop(mLayout, false, false);
        general->createFrameBottom(mLayout);
    }
    const sGuiVec2 lo = mLayout->getSafeMin(), hi = mLayout->getSafeMax();
    cButtonNormal* back = new cButtonNormal("images/general/back_button.png", text(""));
    back->setAnchorPoint(sGuiVec2(0, 0));
    back->setPosition(sGuiVec2(lo.x + 20, lo.y + 20));
    back->setKey(279);
    back->setControllerButton(2);
    // Both buttons use this handler, which tells them apart by the tag given to addChild.
    back->mOnPressed.addHandler(this, &cGameWorldViewer::onButtonPressed);
    mLayout->addChild(back, 1, eTag::Back);
    cButtonNormal* share = new cButtonNormal("images/button.png", text("SHARE"), "fonts/font_small.fnt");
    share->setAnchorPoint(sGuiVec2(0.5f, 0));
    share->setPosition(sGuiVec2(hi.x / 2, lo.y + 20));
    share->mOnPressed.addHandler(this, &cGameWorldViewer::onButtonPressed);
    cUserData* user = cUserData::getSingleton();
    cCollections* collections = cCollections::getSingleton();
    const int32_t car = user ? user->mViewerCar : -1;
    cCollection* collection = collections ? collections->getCollectionOfCar(car) : nullptr;
    // Stays hidden when the user data, the collections or the car's collection is missing.
    share->setVisible(collection && collection->isCarUnlocked(car));
    mLayout->addChild(share, 1, eTag::Share);
}

void cGameWorldViewer::onButtonPressed(cButton* button) {
    if (!button) return;
    if (button->getTag() == eTag::Back) {
        changeGameState("garage");
    } else if (button->getTag() == eTag::Share) {
        mShareRequested = 1;
        createLogoOverlay();
    }
}

void cGameWorldViewer::createLogoOverlay() {
    if (!mLayout) return;
    // A repeated share replaces the earlier overlay instead of stacking a second one.
    if (mOverlay) mOverlay->removeFromParent();
    mOverlay = new cWidget();
    mLayout->addChild(mOverlay, 0);
    const sGuiVec2 lo = mLayout->getSafeMin(), hi = mLayout->getSafeMax();
    cSprite* logo = new cSprite("images/logo.png");
    const sGuiVec2 ls = logo->getContentSize();
    // Half the size is added because the position is the sprite's centre: a logo 200 wide with
    // hi.x at 960 gets x = 855, so its right edge is 5 units inside the safe area.
    logo->setPosition(sGuiVec2(hi.x - ls.x / 2 - 5, lo.y + ls.y / 2 + 95));
    mOverlay->addChild(logo, 1);
    cSprite* name = new cSprite("images/main_menu/mainmenu_zindle_vrenn.png");
    name->setPosition(sGuiVec2(480.0f, hi.y - name->getContentSize().y / 2 - 35));
    mOverlay->addChild(name, 1);
}

bool cGameWorldViewer::eventHandler(cWidget*, sGuiEvent& event) {
    const sGuiVec2 p = event.getTouchPosition();
    switch (event.type) {
        case eGuiEventType::TouchBegin:
            mTouchID = event.getTouchSlot();
            mLastTouch[0] = p.x;
            mLastTouch[1] = p.y;
            // Both start at the touch point, so the first update after it doesn't measure a jump
            // from the previous touch as speed.
            mPreviousX = mLatestX = p.x;
            break;
        case eGuiEventType::TouchMove:
            // Other fingers must not move the car; the last finger to begin a touch owns the drag.
            if (event.getTouchSlot() != mTouchID) break;
            mLatestX = p.x;
            // A quarter degree per unit on a window 960 wide, scaled so that a drag across the
            // whole window gives 240 degrees at any width. A drag of 40 units to the right at 960
            // lowers the yaw by 10 degrees.
            mYaw -= std::trunc(p.x - mLastTouch[0]) * 0.25f * 960.0f / scenekit::windowWidth();
            mVerticalDrag -= std::trunc(p.y - mLastTouch[1]) * 0.5f;
            mLastTouch[0] = p.x;
            mLastTouch[1] = p.y;
            break;
        case eGuiEventType::TouchEnd:
        case eGuiEventType::TouchCancel:
            mLatestX = p.x;
            mTouchID = -1;
            break;
        default:
            break;
    }
    return true;
}

void cGameWorldViewer::update(float dt) {
    cGameWorld::update(dt);
    scenekit::updateCamera(mCamera, mBackground, kEye, kTarget);
    if (mTouchID >= 0) {
        // Moves the speed 40% of the way to the finger's current speed, which smooths uneven touch
        // input. From rest, 8 units in 0.016 s at width 960 is 125 degrees per second, so the
        // speed becomes 50, then 80 if the motion goes on. A finger held still lets it fade the
        // same way. A zero dt would divide by zero.
        if (dt > 0.0f)
            mSpinSpeed += 0.4f * ((mLatestX - mPreviousX) / dt * 0.25f * 960.0f / scenekit::windowWidth() - mSpinSpeed);
        mPreviousX = mLatestX;
    } else if (std::fabs(mSpinSpeed) > kIdleSpeed) {
        float s = std::min(kMaxSpeed, std::max(-kMaxSpeed, mSpinSpeed));
        mYaw -= s * dt;
        // Slows towards the idle speed without crossing it: 300 with dt 0.1 becomes 250, while 12
        // with dt 0.016 would drop to 4 and is held at 10. At exactly 10 the test above fails and
        // the idle branches take over.
        s = s > 0.0f ? std::max(kIdleSpeed, s - kDecay * dt) : std::min(-kIdleSpeed, s + kDecay * dt);
        mSpinSpeed = s;
    } else if (mSpinSpeed >= 0.0f) {
        // The stored speed keeps its sign, so the idle turn follows the direction of the last
        // flick; zero counts as positive.
        mYaw -= kIdleSpeed * dt;
    } else {
        mYaw += kIdleSpeed * dt;
    }
    // Keeps the angle small so that float precision doesn't suffer over a long stay. The sign is
    // kept: -370 becomes -10.
    mYaw = std::fmod(mYaw, 360.0f);
    if (mCar) mCar->setOrientation(quat(vec3(0.0f, -1.0f, 0.0f), mYaw * 0.017453292f));
    if (mShareRequested) {
        // Cleared before sending, so one press gives one request.
        mShareRequested = 0;
        if (cShare* share = cShare::getSingleton()) share->send(kShareText, "screenshot", "");
    }
}
