// Pieces the menu scenes share: the camera with its input-taking 3D viewport,
// the environment without sun, the background billboard that faces a fixed
// camera, the hiding of sub-meshes by name, a few GUI action builders and the
// coin bookkeeping of the prize box. Main thread only.
#pragma once

#include "Core/math/Math.h"
#include "gui/widgets/Viewport3D.h"
#include "gui/Widget.h"
#include "gui/actions/GuiAction.h"

#include <cstdint>
#include <functional>

namespace Orvo {
class cActorMesh;
class cGameWorld;
class cRenderNodeCamera;
class cRenderNodeModel;
class cDockLayout;
}  // namespace Orvo
class cMessageBox;

namespace scenekit {

// The scene camera over the whole window and its viewport widget, added to the
// GUI root at z 0; the viewport is active and hands its events to `handler`.
Orvo::cRenderNodeCamera* createCamera(Orvo::cGameWorld* world, Orvo::cViewport3D** viewport);
template <class T>
Orvo::cRenderNodeCamera* createCamera(T* scene, Orvo::cViewport3D** viewport,
                                      bool (T::*handler)(Orvo::cWidget*, Orvo::sGuiEvent&)) {
    Orvo::cRenderNodeCamera* camera = createCamera(scene, viewport);
    if (viewport && *viewport) (*viewport)->setEventHandler(scene, handler);
    return camera;
}
// The environment preset lit into the world; its sun light goes at once.
void setupEnv(Orvo::cGameWorld* world, const char* environment);
// The background billboard at (0, 0, 1), turned by pi about y; null when the world refuses it.
Orvo::cActorMesh* addBackground(Orvo::cGameWorld* world, float scale);
// Looks at `target` from `eye` and turns the background to face the camera at the target's x and y.
void updateCamera(Orvo::cRenderNodeCamera* camera, Orvo::cActorMesh* background, const Orvo::vec3& eye,
                  const Orvo::vec3& target);
// Hides (flags 15, recursive) each sub-mesh whose name the predicate accepts; a null model is left alone.
void hideMeshes(Orvo::cRenderNodeModel* model, const std::function<bool(const char*)>& hide);
// The first sub-mesh named exactly "speed_lines_car".
void hideSpeedLine(Orvo::cRenderNodeModel* model);
// The sub-meshes whose names contain one of the null-terminated words.
void hideMeshesContaining(Orvo::cRenderNodeModel* model, const char* const* words);

// GUI window width over the 960 base (1 without a GUI).
float windowScale();
float windowWidth();
float windowHeight();

// Actions.
Orvo::cGuiFiniteTimeAction* seq(std::initializer_list<Orvo::cGuiFiniteTimeAction*> actions);
Orvo::cGuiFiniteTimeAction* fadeTo(float duration, float opacity);
Orvo::cGuiFiniteTimeAction* fadeBy(float duration, float delta);
// The prize-box button's wiggle and pulse, untagged.
void wiggleAndPulse(Orvo::cWidget* widget);

// Coins of the user data (0 without); give adds to the coins and the run coins (negative takes).
int32_t coins();
void giveCoins(int32_t amount);

// The prize-box questions' answers, by the tags a screen gives them.
struct sPrizeBoxAnswers {
    int32_t yes, getCoins, videoReward;
};
// "YES" pays the prize box and goes to the shop, "GET COINS" starts a rewarded
// video, the video's reward is paid and shown on the coin counter of `layout`.
void answerPrizeBox(int32_t result, const sPrizeBoxAnswers& answers, int32_t videoReward,
                    Orvo::cDockLayout* layout);
// The box that tells the video's reward, with an "OK" of tag `okTag`; not shown yet.
cMessageBox* videoRewardBox(int32_t videoReward, int32_t okTag);

}  // namespace scenekit
