// The loading window over the recording renderer on a fixed clock, with a
// state manager of recording states and a scripted renderer load queue: the
// timing of its three events, the queued change it leads to, the input it
// keeps from the screen beneath, its removal, and its picture on narrow and
// wide windows.
#include "game/shell/states/LoadingWindow.h"

#include "Core/loop/StateManager.h"

#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"
#include "gui/widgets/Sprite.h"
#include "tests/game/shell/kit/KitFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// Drives a real loading window frame by frame while two global hooks stand in for the renderer's
// load queue: one scripts how many polls still report work, the other records each load budget the
// window sets. A recorder hooked to the window's three events notes the frame and time of each
// and, from the init event, queues the state change that the state manager carries out on its next
// update. The first test checks that timeline and that input stays blocked; the second checks
// layout at three window widths. The hooks are static, so each test sets them up and puts them
// back.
int gPendingFrames = 0;
std::vector<float> gBudgets;
// Each true answer uses up one pending frame, so the count equals frames only while the window
// polls once per update. With 12 set, twelve polls return true and the thirteenth returns false.
bool scriptedPending() {
    if (gPendingFrames <= 0) return false;
    --gPendingFrames;
    return true;
}
void recordBudget(float seconds) { gBudgets.push_back(seconds); }

struct RecordingState : IBaseState {
    explicit RecordingState(std::vector<std::string>* log, const char* name) : mLog(log), mName(name) {}
    // Logs the transition as "previous>name", so one string proves both the state left and the
    // state entered.
    void onEnter(const char* previous, const char*) override { mLog->push_back(std::string(previous) + ">" + mName); }
    void update(float) override {}
    void onExit(const char*) override {}
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    std::vector<std::string>* mLog;
    std::string mName;
};

class LoadingWindowTest : public kittest::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        gPendingFrames = 0;
        gBudgets.clear();
        cLoadingWindow::msHasUnloadedResource = &scriptedPending;
        cLoadingWindow::msSetLoadBudget = &recordBudget;
        // The heights add up to the 640 units of the test window: 128 for the bottom, 384 for the
        // picture, 128 for the top.
        image(cLoadingWindow::kTopImage, 1136, 128);
        image(cLoadingWindow::kBottomImage, 1136, 128);
        image(cLoadingWindow::kIndicatorImage, 64, 64);
        image(cLoadingWindow::kDefaultImage, 1136, 384);
    }
    void TearDown() override {
        // The hooks are static members and outlive the fixture; without this, later tests in the
        // same process would still poll the script.
        cLoadingWindow::msHasUnloadedResource = &cLoadingWindow::renderRootHasUnloadedResource;
        cLoadingWindow::msSetLoadBudget = &cLoadingWindow::setRenderRootLoadBudget;
        KitFixture::TearDown();
    }
    // Looks at the root's direct children only and compares addresses without dereferencing the
    // argument.
    bool inTree(cWidget* w) const {
        for (const shared_ptr<cWidget>& c : root->getChildren()) {
            if (c.get() == w) return true;
        }
        return false;
    }
};

// Registered as a plain, non-managed handler target, so it must outlive the window's events. Frame
// numbers come from the test loop, which sets the frame before each step.
struct Timeline {
    int frame = 0;
    int deinitFrame = -1, initFrame = -1, finishedFrame = -1;
    float deinitTime = -1, finishedTime = -1;
    int finished = 0;
    std::vector<std::string>* enters = nullptr;
    size_t entersAtInit = 0;
    StateManager* states = nullptr;
    float* clock = nullptr;  // advanced after each GUI update: a handler runs in the frame ending at clock + dt
    void onDeinit() {
        deinitFrame = frame;
        deinitTime = *clock + kittest::KitFixture::kDt;
    }
    void onInit() {
        initFrame = frame;
        // The count is taken before the change is requested, and the test compares it with 1 to
        // show that no state was entered by then.
        entersAtInit = enters->size();
        states->changeState("game", "", 0, false);
    }
    void onFinished() {
        ++finished;
        finishedFrame = frame;
        finishedTime = *clock + kittest::KitFixture::kDt;
    }
};

TEST_F(LoadingWindowTest, EventsComeInTheirOrderTheChangeFollowsAndNothingBeneathGetsInput) {
    struct Case {
        // Zero covers an empty queue, where finishing comes on the very next update; 12 covers a
        // queue that holds the window back.
        int pendingFrames;
    } cases[] = {{0}, {12}};
    for (const Case& c : cases) {
        std::vector<std::string> enters;
        RecordingState themes(&enters, "themes"), game(&enters, "game");
        StateManager states;
        states.init();
        states.registerState("themes", &themes);
        states.registerState("game", &game);
        // The first update enters "themes", the starting state, so a second log entry can later
        // only mean the queued change.
        states.update(kDt);
        ASSERT_EQ(enters.size(), 1u);

        // The screen beneath: a button over the whole window, bound to the main key.
        cButtonNormal* beneath = new cButtonNormal(cLocalizedString("", false));
        // Centred on the point the touches hit and large enough to cover the window, so a touch
        // that leaks through is bound to land on it.
        beneath->setContentSize(sGuiVec2(2000, 2000));
        beneath->setPosition(sGuiVec2(480, 320));
        beneath->setKey(97);
        root->addChild(beneath, 5);
        struct Counter : cWeakPtrBase {
            int n = 0;
            void on(cButton*) { ++n; }
        } presses, downs;
        beneath->mOnPressed.addHandler(&presses, &Counter::on);
        // Counted apart from presses: a touch that began on the button but never completed would
        // show up only here.
        beneath->mOnTouchDown.addHandler(&downs, &Counter::on);

        Timeline tl;
        tl.enters = &enters;
        tl.states = &states;
        tl.clock = &time;
        gPendingFrames = c.pendingFrames;
        cLoadingWindow* window = new cLoadingWindow();
        window->mOnDeinit.addNonManagedHandler(cEvent<void>::Handler(&tl, &Timeline::onDeinit));
        window->mOnInit.addNonManagedHandler(cEvent<void>::Handler(&tl, &Timeline::onInit));
        window->mOnFinished.addNonManagedHandler(cEvent<void>::Handler(&tl, &Timeline::onFinished));
        const float shownAt = time;
        window->show();
        // Holds no ownership, so the loop can notice the window being destroyed as well as merely
        // detached.
        weak_ptr<cWidget> alive(window);
        ASSERT_TRUE(inTree(window));
        EXPECT_EQ(window->getZOrder(), cLoadingWindow::kZOrder);

        float goneAt = -1;
        int enteredGameFrame = -1;
        for (tl.frame = 1; tl.frame < 200 && goneAt < 0; ++tl.frame) {
            // Input every frame while the window is up.
            push(widgettest::touch(eGuiEventType::TouchBegin, 0, 480, 320));
            push(widgettest::touch(eGuiEventType::TouchEnd, 0, 480, 320));
            push(widgettest::key(97));
            // A frame: the state manager, then the GUI.
            states.update(kDt);
            // Sampled between the two updates. A change queued during one frame's GUI step is
            // therefore seen in the next frame, which gives the init frame plus one below.
            if (enteredGameFrame < 0 && enters.size() == 2) enteredGameFrame = tl.frame;
            step();
            // The clock has already advanced here, so this is the end of the frame, the same
            // convention the event times use by adding one step.
            if (!alive.get() || !inTree(window)) goneAt = time;
        }
        EXPECT_EQ(presses.n, 0) << c.pendingFrames;
        EXPECT_EQ(downs.n, 0) << c.pendingFrames;

        // Deinit 0.4 s after show (the first frame past it), init at the fifth update (four frames on).
        EXPECT_GT(tl.deinitTime - shownAt, cLoadingWindow::kFirstUpdateInterval - 1e-4f);
        EXPECT_LE(tl.deinitTime - shownAt, cLoadingWindow::kFirstUpdateInterval + kDt + 1e-4f);
        EXPECT_EQ(tl.initFrame, tl.deinitFrame + 4);
        // The change is carried out at the state manager's next update, not inside the handler.
        EXPECT_EQ(tl.entersAtInit, 1u);
        ASSERT_EQ(enters.size(), 2u);
        EXPECT_EQ(enters[1], "themes>game");
        EXPECT_EQ(enteredGameFrame, tl.initFrame + 1);
        // Finished once, at the first update with nothing left to load, gone 0.5 s later.
        EXPECT_EQ(tl.finished, 1);
        // With 12 pending frames this is 13 frames after init and 17 after deinit; with none it is
        // 1 and 5.
        EXPECT_EQ(tl.finishedFrame, tl.initFrame + 1 + c.pendingFrames) << c.pendingFrames;
        ASSERT_GT(goneAt, 0) << c.pendingFrames;
        EXPECT_GE(goneAt - tl.finishedTime, cLoadingWindow::kRemoveDelay - 1e-4f);
        EXPECT_LE(goneAt - tl.finishedTime, cLoadingWindow::kRemoveDelay + kDt + 1e-4f);
        // One budget is set for the loading phase, then -1 replaces it. The list is cleared
        // afterwards because SetUp does not run again between the two cases.
        ASSERT_EQ(gBudgets.size(), 2u);
        EXPECT_FLOAT_EQ(gBudgets[0], cLoadingWindow::kLoadBudget);
        EXPECT_FLOAT_EQ(gBudgets[1], -1.0f);
        gBudgets.clear();

        // The screen answers again, and a change to the current state's own name does nothing.
        tap(beneath);
        EXPECT_EQ(presses.n, 1);
        states.changeState("game", "", 0, false);
        states.update(kDt);
        EXPECT_EQ(enters.size(), 2u);
        EXPECT_STREQ(states.getState(), "game");
        for (int i = 0; i < 60; ++i) step();
        EXPECT_EQ(tl.finished, 1);
        // The root is shared by both cases; a button left behind would answer the same key and
        // touches in the next one.
        beneath->removeFromParent();
        step();
    }
}

TEST_F(LoadingWindowTest, PictureFollowsTheThemeAndWideWindowsGetBars) {
    // The window finds the user and theme data through their singletons, so these locals must
    // outlive every window made below.
    cUserData user;
    cThemeData themes;
    const char* xml = "<Themes><Theme id=\"3\" name=\"Desert\"><Info><Loading img=\"images/loading/desert.jpg\"/></Info>"
                      "</Theme></Themes>";
    ASSERT_TRUE(themes.initWithMemory(xml, static_cast<unsigned>(std::strlen(xml)), "themes.xml"));
    image("images/loading/desert.jpg", 1136, 384);

    // Theme 0 is not in the XML and falls back to the default picture. Widths 960 and 1136 leave
    // no excess over the base width, while 1280 leaves 144.
    struct Case {
        float windowWidth;
        int theme;
        const char* picture;
    } cases[] = {{960, 0, cLoadingWindow::kDefaultImage}, {1136, 3, "images/loading/desert.jpg"},
                 {1280, 3, "images/loading/desert.jpg"}};
    for (const Case& c : cases) {
        manager->setWindow(sGuiVec2(c.windowWidth, 640), eGuiViewportOrientation::Orientation0, 160);
        user.mSelectedTheme = c.theme;
        cLoadingWindow* window = new cLoadingWindow();
        window->show();
        // Keeps the window alive after it is removed from its parent, until the iteration ends.
        shared_ptr<cWidget> hold(window);
        auto sprite = [&](int tag) { return window->getChildByTag<cSprite>(tag); };
        ASSERT_NE(sprite(cLoadingWindow::PictureTag), nullptr);
        EXPECT_EQ(sprite(cLoadingWindow::PictureTag)->getImage()->getName(), c.picture);
        const float e = window->getSafeMax().x - cLoadingWindow::kBaseWidth;
        if (e <= 0) {
            EXPECT_EQ(sprite(cLoadingWindow::LeftBarTag), nullptr) << c.windowWidth;
            EXPECT_EQ(sprite(cLoadingWindow::RightBarTag), nullptr);
            EXPECT_EQ(sprite(cLoadingWindow::IndicatorTag)->getPosition(), sGuiVec2(200, 64));
            EXPECT_EQ(sprite(cLoadingWindow::TopTag)->getPosition(), sGuiVec2(0, 640));
        } else {
            EXPECT_FLOAT_EQ(e, c.windowWidth - 1136) << c.windowWidth;
            EXPECT_EQ(sprite(cLoadingWindow::TopTag)->getPosition(), sGuiVec2(e, 640));
            EXPECT_EQ(sprite(cLoadingWindow::BottomTag)->getPosition(), sGuiVec2(e, 0));
            EXPECT_EQ(sprite(cLoadingWindow::PictureTag)->getPosition(), sGuiVec2(e, 128));
            cSprite* left = sprite(cLoadingWindow::LeftBarTag);
            cSprite* right = sprite(cLoadingWindow::RightBarTag);
            ASSERT_TRUE(left && right);
            EXPECT_EQ(left->getPosition(), sGuiVec2(0, 0));
            EXPECT_EQ(left->getAnchorPoint(), sGuiVec2(0, 0));
            EXPECT_EQ(right->getPosition(), sGuiVec2(window->getSafeMax().x, 0));
            EXPECT_EQ(right->getAnchorPoint(), sGuiVec2(1, 0));
            // With an excess of 144 the horizontal scale is 36, and a bar image 4 units wide then
            // covers exactly 144.
            EXPECT_EQ(left->getScaleXY(), sGuiVec2(e * 0.25f, 160));
            EXPECT_FLOAT_EQ(left->getContentSize().x * left->getScaleXY().x, e);  // E units wide
            EXPECT_EQ(left->getColor().r + left->getColor().g + left->getColor().b, 0.0f);
            // The indicator does not shift by the whole excess as the other sprites do: at 144 it
            // moves only from 200 to 204.
            EXPECT_EQ(sprite(cLoadingWindow::IndicatorTag)->getPosition(), sGuiVec2(204, 64));
        }
        // Everything but the indicator fades in.
        EXPECT_EQ(sprite(cLoadingWindow::TopTag)->getOpacity(), 0.0f);
        EXPECT_EQ(sprite(cLoadingWindow::IndicatorTag)->getOpacity(), 1.0f);
        // Long enough for the fade to end, yet short of the window's first update at 0.4 s, so no
        // loading event has fired.
        stepFor(0.35f);
        EXPECT_FLOAT_EQ(sprite(cLoadingWindow::TopTag)->getOpacity(), 1.0f);
        EXPECT_GT(sprite(cLoadingWindow::IndicatorTag)->getRotation(), 0.9f);
        window->removeFromParent();
    }
}

}  // namespace
