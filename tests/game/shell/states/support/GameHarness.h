// The whole game in one process without a VM: the real cApplication with the
// game's states over an EGL pbuffer (Mesa), the generated content package,
// fixed frame times, and input through the platform's event queue. Every
// carried-out state change is logged as (frame, from, to). The singletons the
// boot state makes are deleted when it stops (the game never deletes them).
// Used by the state tests and the screens' golden frames.
#pragma once

#include "Core/GameEngine.h"
#include "Core/files/Config.h"
#include "Core/files/FileManager.h"
#include "game/gameplay/actors/TrafficPatterns.h"
#include "game/shell/app/Application.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/kit/MessageBox.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/Achievements.h"
#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/DailyReward.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/Rewards.h"
#include "game/shell/progress/Tutorial.h"
#include "game/shell/progress/WordGame.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/states/GameStates.h"
#include "game/shell/states/Splash.h"
#include "gui/GuiManager.h"
#include "gui/Widget.h"
#include "gui/widgets/Label.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "platform/android/jni/AppDirector.h"
#include "platform/android/jni/AppGlView.h"
#include "platform/android/jni/services/AdNetworks.h"
#include "platform/android/jni/services/DeviceServices.h"
#include "platform/android/jni/services/SocialGaming.h"

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

struct sStateChange {
    int frame;
    std::string from, to;
    bool operator==(const sStateChange& o) const { return frame == o.frame && from == o.from && to == o.to; }
};

inline std::ostream& operator<<(std::ostream& out, const sStateChange& c) {
    return out << "(" << c.frame << ", " << c.from << " -> " << c.to << ")";
}

class cGameHarness {
public:
    static constexpr float kDt = 1.0f / 60.0f;

    // The states the factory made, deleted after the application.
    static std::vector<std::unique_ptr<Orvo::IBaseState>>& madeStates() {
        static std::vector<std::unique_ptr<Orvo::IBaseState>> states;
        return states;
    }
    static Orvo::IBaseState* recordingFactory(const char* name) {
        Orvo::IBaseState* state = createGameState(name);
        if (state) madeStates().emplace_back(state);
        return state;
    }

    ~cGameHarness() { stop(); }

    // Starts the game over the package (the generated one when empty): a stored fill rate (a second
    // start) unless `firstStart`. False, with the reason in `error`, when it cannot.
    bool launch(bool firstStart, int width, int height, const std::string& package, std::string* error) {
        if (!context.create(width, height)) {
            if (error) *error = context.error();
            return false;
        }
        AppGlView::sharedOpenGLView()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        AppDirector::sharedDirector()->clearEvents();
        cApplication::msStateFactory = &recordingFactory;
        app = new cApplication();
        if (!app->applicationDidFinishLaunching()) {
            if (error) *error = "the start-up failed";
            return false;
        }
        Orvo::cFileManager::getSingleton()->loadPackage(package.empty() ? ORVO_CONTENT_PACKAGE : package.c_str(),
                                                        Orvo::ePackageMode::Stream);
        config()->clear();
        if (!firstStart) config()->setFloat(cGSSplash::kFillRateKey, 1440.0f);
        return true;
    }

    // Ends the game (it may be started again).
    void stop() {
        if (!app) return;
        AppDirector::sharedDirector()->clearEvents();
        // The states end first: a run's world still reads the singletons as it goes.
        if (Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton()) engine->getStateManager().term();
        delete cGameData::getSingleton();
        delete cUserData::getSingleton();
        delete cCollections::getSingleton();
        delete cSoundData::getSingleton();
        delete cThemeData::getSingleton();
        delete cAnnouncer::getSingleton();
        delete cGuiGeneral::getSingleton();
        delete cResourceProject::getSingleton();
        delete cChartboost::getSingleton();
        delete cUnityAds::getSingleton();
        delete cAdmob::getSingleton();
        delete cSocialGaming::getSingleton();
        delete cShare::getSingleton();
        delete cAppRater::getSingleton();
        delete cDeviceAndSystem::getSingleton();
        delete cDailyReward::getSingleton();
        delete cWordGame::getSingleton();
        delete cAchievements::getSingleton();
        delete cLeaderboards::getSingleton();
        delete cMissionData::getSingleton();
        delete cTutorial::getSingleton();
        delete cRewards::getSingleton();
        delete cPatterns::getSingleton();
        Orvo::cWidget::setGlobalFont(static_cast<Orvo::cFont*>(nullptr));
        Orvo::cWidget::setGlobalMaterial(static_cast<Orvo::cGuiMaterial*>(nullptr));
        delete app;
        app = nullptr;
        delete Orvo::cConfig::getSingleton();
        // The renderer outlives the engine; its GL objects die with this test's context.
        h3dRelease();
        madeStates().clear();
        cApplication::msStateFactory = nullptr;
        context.destroy();
        log.clear();
        frame = 0;
        time = 0.0f;
    }

    Orvo::cConfig* config() { return Orvo::cConfig::getSingleton(); }
    Orvo::StateManager& states() { return Orvo::cGameEngine::getSingleton()->getStateManager(); }
    std::string current() { return states().getState() ? states().getState() : ""; }
    template <class T>
    T* state(const char* name) {
        return dynamic_cast<T*>(states().getStateClass(name));
    }
    Orvo::cWidget* guiRoot() { return Orvo::cGuiManager::getSingleton()->getRootWidget(); }

    // One frame of dt; a change of the current state is logged.
    void step(float dt = kDt) {
        const std::string before = current();
        app->step(dt);
        ++frame;
        time += dt;
        const std::string after = current();
        if (after != before) log.push_back({frame, before, after});
    }
    // Steps until `done` holds (checked after each frame); false after `maxFrames`.
    bool stepUntil(const std::function<bool()>& done, int maxFrames, float dt = kDt) {
        for (int i = 0; i < maxFrames; ++i) {
            step(dt);
            if (done()) return true;
        }
        return false;
    }
    bool stepUntilState(const char* name, int maxFrames = 1200) {
        return stepUntil([&] { return current() == name; }, maxFrames);
    }
    void steps(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) step(dt);
    }

    // A key press (down and up) through the platform's queue; delivered at the next step.
    void pressKey(int key) {
        AppDirector::sharedDirector()->queueEvent(AppEvent::make(5, static_cast<uint32_t>(key)));
        AppDirector::sharedDirector()->queueEvent(AppEvent::make(6, static_cast<uint32_t>(key)));
    }

    // The message box on top of the GUI, or null.
    cMessageBox* topMessageBox() {
        cMessageBox* top = nullptr;
        for (const auto& child : guiRoot()->getChildren()) {
            if (cMessageBox* box = dynamic_cast<cMessageBox*>(child.get())) {
                if (!box->isClosing()) top = box;
            }
        }
        return top;
    }
    // Presses the button of that id on the top message box; false without one.
    bool answer(int id) {
        cMessageBox* box = topMessageBox();
        if (!box) return false;
        for (Orvo::cButton* b : box->getButtons()) {
            if (b->getTag() == id) {
                b->raiseOnPressed();
                return true;
            }
        }
        return false;
    }
    // The title of the top message box ("" without one): the box sprite's single-line label.
    std::string topMessageTitle() {
        cMessageBox* box = topMessageBox();
        if (!box || !box->getBox()) return std::string();
        for (const auto& child : box->getBox()->getChildren()) {
            if (Orvo::cLabel* label = dynamic_cast<Orvo::cLabel*>(child.get())) return label->getLocalizedText();
        }
        return std::string();
    }

    hostegl::EglContext context;
    cApplication* app = nullptr;
    std::vector<sStateChange> log;
    int frame = 0;
    float time = 0.0f;
};
