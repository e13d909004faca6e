/*
 * Builds what a menu scene shows and charges, as free functions that keep no state of their own. A
 * scene calls createCamera and addBackground once, keeps the two pointers and passes them to
 * updateCamera, which aims the camera and then copies its rotation to the background. Coins live
 * in cUserData. The singletons are looked up on each call and may be null: coins() then gives 0,
 * payments do nothing and the window size falls back to 960 by 640.
 */
#include "game/shell/scenes/SceneKit.h"

#include "Core/world/Actor.h"
#include "Core/world/GameWorld.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/level/EnvironmentParams.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/states/StateChange.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/Viewport3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Orvo;

namespace scenekit {

cRenderNodeCamera* createCamera(cGameWorld* world, cViewport3D** viewport) {
    cApplication* app = cApplication::getSingleton();
    cRenderResPipeline pipeline(app ? app->mPipelineFileName.c_str() : "forward_coloring.pipeline");
    cRenderNodeCamera* camera = new cRenderNodeCamera(world->getRenderWorld(), pipeline, 14);
    // This projection and the transform below hold until the first updateCamera, which sets its
    // own projection and a look-at view. The angles are in radians: -0.5235988 is -30 degrees.
    camera->setProjection(50.0f, 1.5f, 1.0f, 2000.0f, 0.0f, 0.0f);
    camera->setViewport(0.0f, 0.0f, 1.0f, 1.0f);
    camera->setTransform(0.0f, 5.0f, 2.0f, -0.5235988f, -0.017453292f, 0.0f, 1.0f, 1.0f, 1.0f);
    cViewport3D* view = new cViewport3D(camera);
    view->setActive(true);
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        if (cWidget* root = gui->getRootWidget()) root->addChild(view, 0);
    }
    if (viewport) *viewport = view;
    return camera;
}

void setupEnv(cGameWorld* world, const char* environment) {
    cResourceProject* project = cResourceProject::getSingleton();
    sEnvironmentParams* env = project ? project->getEnvironmentParams(environment) : nullptr;
    if (!env) return;
    delete env->setup(world->getRenderWorld());
}

cActorMesh* addBackground(cGameWorld* world, float scale) {
    cActorMesh* actor = new cActorMesh();
    actor->setRenderModelFilename("models/etc/menu_background.h3d");
    actor->setPosition(vec3(0.0f, 0.0f, 1.0f));
    actor->setOrientation(quat(vec3(0.0f, 1.0f, 0.0f), 3.14159265f));
    if (!world->addActor(actor)) return nullptr;
    actor->setScale(scale);
    return actor;
}

void updateCamera(cRenderNodeCamera* camera, cActorMesh* background, const vec3& eye, const vec3& target) {
    if (!camera) return;
    matrix4 view;
    matrix4SetLookAtTransform(view, eye.x, eye.y, eye.z, target.x, target.y, target.z, 0.0f, 1.0f, 0.0f);
    camera->setViewTransform(view);
    camera->setProjection(60.0f, 1.5f, 1.0f, 1000.0f, 0.0f, 0.0f);
    if (!background || !background->getRenderNode()) return;
    float qx = 0, qy = 0, qz = 0, qw = 1;
    camera->getTransform(nullptr, nullptr, nullptr, &qx, &qy, &qz, &qw, nullptr, nullptr, nullptr);
    // The depth is read back from the render node, so the move below changes only the background's
    // x and y.
    float tz = 0.0f;
    background->getRenderNode()->getTransform(nullptr, nullptr, &tz, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr);
    // Turns the camera's quaternion into the axis and angle that quat() takes. The clamp keeps
    // acos from giving NaN when rounding pushes qw just past 1. With qw = 0.866, s is 0.5 and the
    // angle 2 * acos(0.866), about 60 degrees. Near no rotation s tends to 0, so the division is
    // skipped and the x axis stands in.
    const float w = std::min(1.0f, std::max(-1.0f, qw));
    const float s2 = 1.0f - w * w;
    vec3 axis(1.0f, 0.0f, 0.0f);
    if (s2 >= 1.1920929e-6f) {
        const float s = std::sqrt(s2);
        axis = vec3(qx / s, qy / s, qz / s);
    }
    background->setPosition(vec3(target.x, target.y, tz));
    background->setOrientation(quat(axis, 2.0f * std::acos(w)));
}

void hideMeshes(cRenderNodeModel* model, const std::function<bool(const char*)>& hide) {
    if (!model) return;
    for (int mesh : model->getSubMeshIDs(model->getHandle(), true)) {
        const char* name = model->getMeshName(mesh);
        if (name && hide(name)) model->setMeshFlags(mesh, 15, true);
    }
}

void hideSpeedLine(cRenderNodeModel* model) {
    if (!model) return;
    for (int mesh : model->getSubMeshIDs(model->getHandle(), true)) {
        const char* name = model->getMeshName(mesh);
        if (name && std::strcmp(name, "speed_lines_car") == 0) {
            model->setMeshFlags(mesh, 15, true);
            return;
        }
    }
}

void hideMeshesContaining(cRenderNodeModel* model, const char* const* words) {
    hideMeshes(model, [words](const char* name) {
        // The match is case-sensitive and may lie anywhere in the name: "brake" hides
        // "front_brake_l" but not "Brake_l". An empty word would match every name.
        for (const char* const* w = words; *w; ++w) {
            if (std::strstr(name, *w)) return true;
        }
        return false;
    });
}

// The result is always above zero, because a missing GUI or a zero width gives 960, so callers can
// divide by it.
float windowWidth() {
    cGuiManager* gui = cGuiManager::getSingleton();
    return gui && gui->getWindowSize().x > 0 ? gui->getWindowSize().x : 960.0f;
}

float windowHeight() {
    cGuiManager* gui = cGuiManager::getSingleton();
    return gui && gui->getWindowSize().y > 0 ? gui->getWindowSize().y : 640.0f;
}

float windowScale() { return windowWidth() / 960.0f; }

cGuiFiniteTimeAction* seq(std::initializer_list<cGuiFiniteTimeAction*> actions) {
    cGuiSequence* s = new cGuiSequence();
    for (cGuiFiniteTimeAction* a : actions) s->addAction(a);
    return s;
}

cGuiFiniteTimeAction* fadeTo(float duration, float opacity) {
    return GuiLinearTo(duration, cWidget::getPropertyOpacity(), opacity);
}

cGuiFiniteTimeAction* fadeBy(float duration, float delta) {
    return GuiLinearBy(duration, cWidget::getPropertyOpacity(), delta);
}

// The steps of each loop add up to zero, so the widget doesn't drift: rotation 0.2 - 0.4 + 0.2,
// scale 0.2 - 0.2. Both loops last 2.8 seconds (0.8 + 2.0 and 0.2 + 2.6), which keeps wiggle and
// pulse in step; change one delay and the other must follow.
void wiggleAndPulse(cWidget* widget) {
    if (!widget) return;
    const cWidget::FloatProperty* rotation = cWidget::getPropertyRotation();
    const cWidget::FloatProperty* scale = cWidget::getPropertyScale();
    widget->runAction(seq({new cGuiDelay(2.0f),
                           new cGuiRepeat(10000, seq({GuiLinearBy(0.2f, rotation, 0.2f), GuiLinearBy(0.4f, rotation, -0.4f),
                                                      GuiLinearBy(0.2f, rotation, 0.2f), new cGuiDelay(2.0f)}))}));
    widget->runAction(seq({new cGuiDelay(2.0f),
                           new cGuiRepeat(10000, seq({GuiLinearBy(0.1f, scale, 0.2f), GuiLinearBy(0.1f, scale, -0.2f),
                                                      new cGuiDelay(2.6f)}))}));
}

int32_t coins() {
    cUserData* user = cUserData::getSingleton();
    return user ? user->mCoins : 0;
}

// There is no lower bound here, so code that charges a price has to check coins() beforehand. A
// charge lowers the run coins as well.
void giveCoins(int32_t amount) {
    if (cUserData* user = cUserData::getSingleton()) {
        user->mCoins += amount;
        user->mRunCoins += amount;
    }
}

// The tags in `answers` must differ, since the first match wins; a result that matches none does
// nothing. "GET COINS" pays nothing by itself: the coins come when a box closes with the
// videoReward tag.
void answerPrizeBox(int32_t result, const sPrizeBoxAnswers& answers, int32_t videoReward, cDockLayout* layout) {
    if (result == answers.yes) {
        changeGameState("shop");
        giveCoins(-cGuiGeneral::kPrizeBoxPrice);
    } else if (result == answers.getCoins) {
        if (cApplication* app = cApplication::getSingleton()) app->showRewardedVideoAd(eRewardedVideoAd::Either, false);
    } else if (result == answers.videoReward) {
        giveCoins(videoReward);
        if (cGuiGeneral* general = cGuiGeneral::getSingleton()) general->updateCoinCounter(layout);
    }
}

// The caller adds the closing handler and shows the box. For answerPrizeBox to pay the reward,
// okTag has to be the videoReward tag of its answers. The longest number makes a text of 27
// characters, well within the buffer.
cMessageBox* videoRewardBox(int32_t videoReward, int32_t okTag) {
    char body[64];
    std::snprintf(body, sizeof body, "YOU RECEIVED o%d !", videoReward);
    cMessageBox* box = new cMessageBox(cLocalizedString("CONGRATULATIONS", true), cLocalizedString(body, true),
                                       eMessageBoxType::Centred, 0.0f);
    box->addButton(okTag, cLocalizedString("OK", true));
    return box;
}

}  // namespace scenekit
