/*
 * Shows the garage with the selected car and lets the camera orbit it. setup makes the camera and
 * viewport, the environment, then the two actors. Touches on the viewport change mOrbitAngle and
 * mSpinSpeed in eventHandler; update carries the spin on after release, and updateCamera turns the
 * angle into a view.
 */
#include "game/shell/states/MainMenuScene.h"

#include "Core/world/Actor.h"
#include "game/shell/app/Application.h"
#include "game/shell/level/EnvironmentParams.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/states/ProgressHooks.h"
#include "gui/GuiManager.h"
#include "gui/widgets/Viewport3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Orvo;

const char* const cGameWorldMainMenu::kGarageModel = "models/theme_green/garage.h3d";
const char* const cGameWorldMainMenu::kEnvironment = "mainmenu";

namespace {

float guiToBase() {
    cGuiManager* gui = cGuiManager::getSingleton();
    const float width = gui ? gui->getWindowSize().x : 960.0f;
    return width > 0.0f ? 960.0f / width : 1.0f;
}

// Zero counts as positive, so a spin speed of 0 still yields a direction.
float signOf(float v) { return v < 0.0f ? -1.0f : 1.0f; }

}  // namespace

cGameWorldMainMenu::~cGameWorldMainMenu() {
    delete mSunLight;
    mSunLight = nullptr;
    // The viewport was built on the camera, so it leaves the GUI before the camera is deleted.
    if (mViewport) mViewport->removeFromParent();
    mViewport = nullptr;
    delete mCamera;
    mCamera = nullptr;
}

void cGameWorldMainMenu::setup() {
    createCamera();
    setupEnv();
    hooks::setFocusCursorEnabled(true);
    createWorld();
    createCar();
}

void cGameWorldMainMenu::createCamera() {
    cApplication* app = cApplication::getSingleton();
    cRenderResPipeline pipeline(app ? app->mPipelineFileName.c_str() : "forward_coloring.pipeline");
    mCamera = new cRenderNodeCamera(getRenderWorld(), pipeline, 14);
    mCamera->setProjection(50.0f, 1.5f, 1.0f, 2000.0f, 0.0f, 0.0f);
    mCamera->setViewport(0.0f, 0.0f, 1.0f, 1.0f);
    // A starting pose: updateCamera sets the view and the projection anew on every update.
    mCamera->setTransform(0.0f, 5.0f, 2.0f, -0.5235988f, -0.017453292f, 0.0f, 1.0f, 1.0f, 1.0f);
    mViewport = new cViewport3D(mCamera);
    mViewport->setActive(true);
    mViewport->setEventHandler(this, &cGameWorldMainMenu::eventHandler);
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        if (cWidget* root = gui->getRootWidget()) root->addChild(mViewport, 0);
    }
}

void cGameWorldMainMenu::setupEnv() {
    cResourceProject* project = cResourceProject::getSingleton();
    sEnvironmentParams* env = project ? project->getEnvironmentParams(kEnvironment) : nullptr;
    if (!env) return;
    // The object returned by setup is deleted at once instead of being kept.
    delete env->setup(getRenderWorld());
}

void cGameWorldMainMenu::createWorld() {
    cActorMesh* garage = new cActorMesh();
    garage->setRenderModelFilename(kGarageModel);
    if (addActor(garage)) mGarage = garage;
}

void cGameWorldMainMenu::createCar() {
    cGameData* data = cGameData::getSingleton();
    cUserData* user = cUserData::getSingleton();
    // Without user data the car with ID 0 is looked up; an unknown ID leaves the garage empty.
    cVehicleData* vehicle = data ? data->getVehicleByID(user ? user->mSelectedCar : 0) : nullptr;
    if (!vehicle) return;
    cActorMesh* car = new cActorMesh();
    car->setRenderModelFilename(vehicle->getChassisMesh().c_str());
    if (!addActor(car)) return;
    mCar = car;
    cRenderNodeModel* node = car->getRenderNode();
    if (!node) return;
    // The run's effects and lamps stay hidden in the garage.
    for (int mesh : node->getSubMeshIDs(node->getHandle(), true)) {
        const char* name = node->getMeshName(mesh);
        if (!name) continue;
        // The first name must match in full, while the other two match anywhere, so "brake_left"
        // is hidden as well.
        if (std::strcmp(name, "speed_lines_car") == 0 || std::strstr(name, "brake") || std::strstr(name, "special"))
            node->setMeshFlags(mesh, 15, false);
    }
}

bool cGameWorldMainMenu::eventHandler(cWidget*, sGuiEvent& event) {
    switch (event.type) {
        case eGuiEventType::TouchBegin: {
            const sGuiVec2 p = event.getTouchPosition();
            mTouching = 1;
            mPreviousTouch[0] = mLastTouch[0] = p.x;
            mPreviousTouch[1] = mLastTouch[1] = p.y;
            mTouchPointer = event.getTouchSlot();
            // Drops to the slowest spin but keeps the direction, so a tap without a move stops a
            // fast spin.
            mSpinSpeed = kMinSpinSpeed * signOf(mSpinSpeed);
            break;
        }
        case eGuiEventType::TouchMove: {
            // Moves of other fingers are ignored; the slot taken at the last TouchBegin counts.
            if (!mTouching || event.getTouchSlot() != mTouchPointer) break;
            const sGuiVec2 p = event.getTouchPosition();
            const float scale = guiToBase();
            // In a window 1920 wide, a move from x = 400 to 380 gives a speed of 20 * 0.5 * 10 =
            // 100 and turns the angle by 20 * 0.25 * 0.5 = 2.5. Both are positive for a drag to
            // the left, so the spin continues the drag.
            mSpinSpeed = (mLastTouch[0] - p.x) * scale * 10.0f;
            const float dx = p.x - mPreviousTouch[0], dy = p.y - mPreviousTouch[1];
            const float distance = std::sqrt(dx * dx + dy * dy) * 0.25f * scale;
            mOrbitAngle += dx > 0.0f ? -distance : distance;
            mPreviousTouch[0] = mLastTouch[0] = p.x;
            mPreviousTouch[1] = mLastTouch[1] = p.y;
            break;
        }
        case eGuiEventType::TouchEnd:
        case eGuiEventType::TouchCancel:
            mTouching = 0;
            mTouchPointer = -1;
            break;
        default:
            break;
    }
    return true;
}

void cGameWorldMainMenu::update(float dt) {
    cGameWorld::update(dt);
    // Runs before the angle advances, so the spin added below is seen on the next update.
    updateCamera();
    if (!mTouching) {
        float s;
        // This step uses the clamped speed, while the decayed one is stored for the next. The
        // decay stops at kMinSpinSpeed, so the camera keeps turning slowly in the last direction.
        if (std::fabs(mSpinSpeed) > kMinSpinSpeed) {
            s = std::min(kMaxSpinSpeed, std::max(-kMaxSpinSpeed, mSpinSpeed));
            const float decayed = std::fabs(s) - kSpinDecay * dt;
            mSpinSpeed = signOf(s) * std::max(kMinSpinSpeed, decayed);
        } else {
            s = kMinSpinSpeed * signOf(mSpinSpeed);
        }
        mOrbitAngle += s * dt;
    }
    // Keeps the angle between -360 and 360 with its sign, so -370 becomes -10 and precision does
    // not fade over time.
    mOrbitAngle = std::fmod(mOrbitAngle, 360.0f);
}

void cGameWorldMainMenu::updateCamera() {
    if (!mCamera) return;
    matrix4 view;
    matrix4SetObjectViewTransform(view, 0.0f, 0.56f, 0.0f, 21.6f, -mOrbitAngle, 2.8f);
    mCamera->setViewTransform(view);
    mCamera->setProjection(60.0f, 1.5f, 1.0f, 1000.0f, 0.0f, 0.0f);
}
