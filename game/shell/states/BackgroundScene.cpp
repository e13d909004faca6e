/*
 * Draws a menu backdrop: a single model placed at the target of a fixed camera and turned to the
 * camera's rotation. setup creates the camera, viewport and model and then applies the
 * environment; each update sets the view again and realigns the model to it.
 */
#include "game/shell/states/BackgroundScene.h"

#include "Core/world/Actor.h"
#include "game/shell/app/Application.h"
#include "game/shell/level/EnvironmentParams.h"
#include "game/shell/level/ResourceProject.h"
#include "gui/GuiManager.h"
#include "gui/widgets/Viewport3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <algorithm>
#include <cmath>

using namespace Orvo;

const char* const cGameWorldBackground::kModel = "models/etc/menu_background.h3d";
const char* const cGameWorldBackground::kEnvironment = "menu";

namespace {

// The fixed view.
const vec3 kEye(1.383f, 3.597f, -3.6f);
const vec3 kTarget(0.16f, 1.78f, 1.542f);
const vec3 kUp(0.0f, 1.0f, 0.0f);

}  // namespace

// The viewport refers to the camera, so it leaves the GUI before the camera is deleted.
cGameWorldBackground::~cGameWorldBackground() {
    delete mSunLight;
    mSunLight = nullptr;
    if (mViewport) mViewport->removeFromParent();
    mViewport = nullptr;
    delete mCamera;
    mCamera = nullptr;
}

void cGameWorldBackground::setup() {
    createCamera();
    setupEnv();
}

void cGameWorldBackground::createCamera() {
    cApplication* app = cApplication::getSingleton();
    cRenderResPipeline pipeline(app ? app->mPipelineFileName.c_str() : "forward_coloring.pipeline");
    mCamera = new cRenderNodeCamera(getRenderWorld(), pipeline, 14);
    mCamera->setProjection(50.0f, 1.5f, 1.0f, 2000.0f, 0.0f, 0.0f);
    mCamera->setViewport(0.0f, 0.0f, 1.0f, 1.0f);
    // This transform and the projection above hold only until the first updateCamera, which
    // replaces both. Lasting changes to the view belong there or in the constants.
    mCamera->setTransform(0.0f, 5.0f, 2.0f, -0.5235988f, -0.017453292f, 0.0f, 1.0f, 1.0f, 1.0f);
    mViewport = new cViewport3D(mCamera);
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        if (cWidget* root = gui->getRootWidget()) root->addChild(mViewport, 0);
    }

    cActorMesh* actor = new cActorMesh();
    actor->setRenderModelFilename(kModel);
    // updateCamera later overwrites x, y and the orientation but reads z back from the render node
    // and reuses it, so the depth is chosen here.
    actor->setPosition(vec3(0.0f, 0.0f, 1.0f));
    actor->setOrientation(quat(vec3(0.0f, 1.0f, 0.0f), 3.14159265f));
    if (addActor(actor)) {
        actor->setScale(7.5f);
        mBackground = actor;
    }
}

void cGameWorldBackground::setupEnv() {
    cResourceProject* project = cResourceProject::getSingleton();
    sEnvironmentParams* env = project ? project->getEnvironmentParams(kEnvironment) : nullptr;
    // Without the project or the named environment the render world is left as it is.
    if (!env) return;
    // The scene has no sun: the environment's light goes at once.
    delete env->setup(getRenderWorld());
}

void cGameWorldBackground::update(float dt) {
    cGameWorld::update(dt);
    updateCamera();
}

void cGameWorldBackground::updateCamera() {
    if (!mCamera) return;
    matrix4 view;
    matrix4SetLookAtTransform(view, kEye.x, kEye.y, kEye.z, kTarget.x, kTarget.y, kTarget.z, kUp.x, kUp.y, kUp.z);
    // Must come before the getTransform call below, which reads the rotation that results from
    // this view.
    mCamera->setViewTransform(view);
    mCamera->setProjection(60.0f, 1.5f, 1.0f, 1000.0f, 0.0f, 0.0f);
    if (!mBackground || !mBackground->getRenderNode()) return;
    float qx = 0, qy = 0, qz = 0, qw = 1;
    mCamera->getTransform(nullptr, nullptr, nullptr, &qx, &qy, &qz, &qw, nullptr, nullptr, nullptr);
    float tz = 0.0f;
    mBackground->getRenderNode()->getTransform(nullptr, nullptr, &tz, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr);
    // The camera's rotation through axis and angle.
    const float w = std::min(1.0f, std::max(-1.0f, qw));
    // For a unit quaternion this is the squared sine of half the angle. The clamp above keeps
    // rounding, such as qw = 1.0000001, from making it negative or giving acos an invalid
    // argument.
    const float s2 = 1.0f - w * w;
    vec3 axis(1.0f, 0.0f, 0.0f);
    // Below this limit the rotation is within about 0.13 degrees of none or of a full turn.
    // Dividing by s would be unstable, and the default axis does no harm. A quarter turn about y
    // has qy = qw = 0.7071, so s is 0.7071, the axis (0, 1, 0) and the angle 1.5708.
    if (s2 >= 1.1920929e-6f) {
        const float s = std::sqrt(s2);
        axis = vec3(qx / s, qy / s, qz / s);
    }
    const float angle = 2.0f * std::acos(w);
    mBackground->setPosition(vec3(kTarget.x, kTarget.y, tz));
    mBackground->setOrientation(quat(axis, angle));
}
