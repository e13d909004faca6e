/*
 * Covers a state change with a picture and steps it along by counting its own updates. show builds
 * the sprites and schedules update, which raises the three events in a fixed order, so old content
 * goes before new content is made. From the sixth update on it polls the renderer, then fades out
 * and removes itself. The poll and the budget go through replaceable function pointers.
 */
#include "game/shell/states/LoadingWindow.h"

#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/Sprite.h"
#include "renderer/render_layer/RenderRoot.h"

using namespace Orvo;

const char* const cLoadingWindow::kTopImage = "images/loading/loading_top.png";
const char* const cLoadingWindow::kBottomImage = "images/loading/loading_bottom.png";
const char* const cLoadingWindow::kIndicatorImage = "images/loading/loading_indicator.png";
const char* const cLoadingWindow::kDefaultImage = "images/loading/loading_collection.jpg";

cLoadingWindow::PendingQuery cLoadingWindow::msHasUnloadedResource = &cLoadingWindow::renderRootHasUnloadedResource;
cLoadingWindow::BudgetSetter cLoadingWindow::msSetLoadBudget = &cLoadingWindow::setRenderRootLoadBudget;

namespace {

const float kIndicatorTurn = 3.0f;  // radians per second
const float kBarHeight = 160.0f;    // the white image's 4 points scaled to 640
const int32_t kLastFadedTag = 7;

cGuiFiniteTimeAction* fadeTo(float opacity, float time) {
    return GuiLinearTo(time, cWidget::getPropertyOpacity(), opacity);
}

// Takes the selected theme's own picture and falls back to the default if the data, the theme or
// its image name is missing. The returned pointer may belong to the theme's string, so it is for
// immediate use.
const char* loadingImage() {
    cThemeData* themes = cThemeData::getSingleton();
    cUserData* user = cUserData::getSingleton();
    cTheme* theme = (themes && user) ? themes->getThemeByID(user->mSelectedTheme) : nullptr;
    if (theme && !theme->mLoadingImage.empty()) return theme->mLoadingImage.c_str();
    return cLoadingWindow::kDefaultImage;
}

}  // namespace

bool cLoadingWindow::renderRootHasUnloadedResource() {
    cRenderRoot* root = cRenderRoot::getSingleton();
    // Without a render root the answer is false, so the window can still finish.
    return root && root->hasUnloadedResource();
}

void cLoadingWindow::setRenderRootLoadBudget(float seconds) {
    if (cRenderRoot* root = cRenderRoot::getSingleton()) root->loadingBudget = seconds;
}

cLoadingWindow::cLoadingWindow() : cDockLayout(eDockLayout::FitHeight, sGuiVec2(kBaseWidth, kBaseHeight), true) {}

void cLoadingWindow::show() {
    // Nothing beneath the window gets input while it is shown.
    setEventHandler(&WidgetEventHandler_ReturnTrue);

    // Starts a sprite at opacity 0 and fades it in. The indicator does not go through here and is
    // visible at once.
    auto addFaded = [this](cSprite* s, int32_t tag) {
        s->setOpacity(0);
        s->runAction(fadeTo(1.0f, kFadeInTime));
        addChild(s, 0, tag);
        return s;
    };
    cSprite* top = new cSprite(kTopImage);
    top->setAnchorPoint(sGuiVec2(0, 1));
    top->setPosition(sGuiVec2(0, kBaseHeight));
    addFaded(top, TopTag);
    cSprite* bottom = new cSprite(kBottomImage);
    bottom->setAnchorPoint(sGuiVec2(0, 0));
    bottom->setPosition(sGuiVec2(0, 0));
    addFaded(bottom, BottomTag);
    cSprite* picture = new cSprite(loadingImage());
    picture->setAnchorPoint(sGuiVec2(0, 0));
    picture->setPosition(sGuiVec2(0, 128));
    addFaded(picture, PictureTag);
    cSprite* indicator = new cSprite(kIndicatorImage);
    indicator->setPosition(sGuiVec2(200, 64));
    // At 3 radians per second a full turn takes about 2.1 seconds.
    indicator->runAction(
        new cGuiRepeatForever(GuiLinearBy(1.0f, cWidget::getPropertyRotation(), kIndicatorTurn)));
    addChild(indicator, 0, IndicatorTag);

    const float right = getSafeMax().x;
    // Handles a safe area wider than the base width. With a right edge of 1386, e is 250 and the
    // bar's horizontal scale 62.5, which stretches the 4-point white image to 250.
    if (right > kBaseWidth) {
        const float e = right - kBaseWidth;
        top->setPosition(sGuiVec2(e, kBaseHeight));
        bottom->setPosition(sGuiVec2(e, 0));
        picture->setPosition(sGuiVec2(e, 128));
        indicator->setPosition(sGuiVec2(e + 160, 64));
        cGuiManager* gui = cGuiManager::getSingleton();
        cImage* white = gui ? gui->getWhiteImage() : nullptr;
        auto bar = [&](const sGuiVec2& anchor, const sGuiVec2& position, int32_t tag) {
            cSprite* b = new cSprite(white);
            b->setColor(sGuiColor3f(0, 0, 0));
            b->setScaleXY(sGuiVec2(e * 0.25f, kBarHeight));
            b->setAnchorPoint(anchor);
            b->setPosition(position);
            return addFaded(b, tag);
        };
        cSprite* left = bar(sGuiVec2(0, 0), sGuiVec2(0, 0), LeftBarTag);
        bar(sGuiVec2(1, 0), sGuiVec2(right, 0), RightBarTag);
        indicator->setPosition(sGuiVec2(200 + left->getContentSize().x, 64));
    }

    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        if (cWidget* root = gui->getRootWidget()) root->addChild(this, kZOrder);
    }
    mUpdateCounter = 0;
    // The first interval of 0.4 s outlasts the 0.3 s fade-in, so the picture has time to become
    // opaque before the deinit handlers tear anything down.
    ScheduleGuiCall(this, &cLoadingWindow::update, kFirstUpdateInterval);
}

void cLoadingWindow::update(float) {
    ++mUpdateCounter;
    cGuiManager* gui = cGuiManager::getSingleton();
    if (mUpdateCounter == 1) {
        // From now on at every GUI update.
        if (gui) gui->getQueue().unSchedule(cEventQueue::Call(this, &cLoadingWindow::update));
        // The slower schedule is cancelled first; otherwise both would call update and the count
        // would run ahead.
        ScheduleGuiCall(this, &cLoadingWindow::update, 0.0f);
        mOnDeinit.raiseNow();
        return;
    }
    // Updates two to four do nothing, which leaves a gap between deinit and init.
    if (mUpdateCounter < 5) return;
    if (mUpdateCounter == 5) {
        // Done before mOnInit, so resources dropped since deinit can go before the new content
        // asks for its own.
        if (gui) gui->releaseUnusedResources();
        if (msSetLoadBudget) msSetLoadBudget(kLoadBudget);
        mOnInit.raiseNow();
        return;
    }
    // update stays scheduled during the closing fade; without this test the finished event would
    // be raised again and again.
    if (mFinished) return;
    if (msHasUnloadedResource && msHasUnloadedResource()) return;
    mFinished = 1;
    // Tags without a child are skipped. The fade ends 0.1 + 0.3 = 0.4 s from now, ahead of the
    // removal at 0.5 s.
    for (int32_t tag = 0; tag <= kLastFadedTag; ++tag) {
        if (cWidget* child = getChildByTag(tag)) {
            child->runAction(new cGuiSequence(new cGuiDelay(kFadeOutDelay), fadeTo(0.0f, kFadeOutTime),
                                              static_cast<cGuiFiniteTimeAction*>(nullptr)));
        }
    }
    runAction(new cGuiSequence(new cGuiDelay(kRemoveDelay), new cGuiRemove(),
                               static_cast<cGuiFiniteTimeAction*>(nullptr)));
    if (msSetLoadBudget) msSetLoadBudget(-1.0f);
    // Raised while the window still covers the screen, with the load budget already lifted.
    mOnFinished.raiseNow();
}
