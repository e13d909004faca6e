/*
 * Renders named game screens to pixel buffers by playing the real game through a harness up to the
 * wanted moment. A table pairs each scene name with a window size and a target screen; renderScene
 * looks the name up, launches a fresh game at that size, lets drive press keys and step frames
 * until the target shows, then reads the pixels back. Each call owns its game, so scenes share no
 * harness object. Failures come back as text in the frame's error.
 */
#include "golden/ScreensGolden.h"

#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/shell/states/GameState.h"
#include "game/shell/states/ThemesState.h"
#include "support/GameHarness.h"

namespace screensgolden {

namespace {

struct sScene {
    const char* name;
    // Used twice: as the launch size and as the rectangle read back, so the picture covers the
    // launched size.
    int width, height;
    enum eWhere { FirstSplash, WideSplash, Menu, Options, Collections, Themes, Modes, Loading, RunHud, Results } where;
};

// The size inside a name is typed by hand, not derived from the numbers beside it, so change both
// together.
const sScene kScenes[] = {
    {"splash_960x640", 960, 640, sScene::FirstSplash}, {"menu_960x640", 960, 640, sScene::Menu},
    {"themes_960x640", 960, 640, sScene::Themes},      {"modes_960x640", 960, 640, sScene::Modes},
    {"splash_wide_1280x640", 1280, 640, sScene::WideSplash}, {"menu_1280x640", 1280, 640, sScene::Menu},
    {"loading_1280x640", 1280, 640, sScene::Loading},   {"options_960x640", 960, 640, sScene::Options},
    {"collections_960x640", 960, 640, sScene::Collections},
    {"run_hud_960x640", 960, 640, sScene::RunHud},     {"run_hud_1280x640", 1280, 640, sScene::RunHud},
    {"results_960x640", 960, 640, sScene::Results},    {"results_1280x640", 1280, 640, sScene::Results},
};

const float kDt = 1.0f / 60.0f;

// Walks one route through the game and returns true at the stop that matches the scene, so later
// scenes pass through the earlier screens. False means a wait or check failed, with the reason in
// error.
bool drive(cGameHarness& game, const sScene& scene, std::string& error) {
    game.step();
    // Leaves before the wait for the singletons, so this picture is taken after 1 + 5 = 6 steps.
    if (scene.where == sScene::FirstSplash) {
        game.steps(5);
        return true;
    }
    if (!game.stepUntil([&] { return game.state<cGSSplash>("splash")->hasCreatedSingletons(); }, 10)) {
        error = "no creation step";
        return false;
    }
    // Asked for only after the splash reports its singletons created; a null result just means
    // there is nothing to skip.
    if (cTutorial* tutorial = cTutorial::getSingleton()) tutorial->Skip();
    if (scene.where == sScene::WideSplash) {
        // 2.2 * 60 gives about 132 steps; the cast drops any fraction.
        game.steps(static_cast<int>(2.2f / kDt));  // the second picture has faded in
        return true;
    }
    if (!game.stepUntilState("menu", 400)) {
        error = "no menu";
        return false;
    }
    if (scene.where == sScene::Menu) {
        game.steps(45);  // the scene has turned a little
        return true;
    }
    if (scene.where == sScene::Options) {
        game.pressKey(120);  // the settings button's key
        game.steps(2);
        if (game.current() != "options") {
            error = "no options screen";
            return false;
        }
        game.steps(30);
        return true;
    }
    if (scene.where == sScene::Collections) {
        game.pressKey(121);  // the car selection button's key: the loading window, then the collections
        if (!game.stepUntilState("collections", 600)) {
            error = "no collections screen";
            return false;
        }
        game.steps(60);
        return true;
    }
    // Modes, Loading, RunHud and Results all continue from the themes screen, so the checks below
    // guard them too.
    game.pressKey(97);
    game.steps(2);
    cGSTheme* themes = game.state<cGSTheme>("themes");
    if (game.current() != "themes" || !themes || !themes->getLayer()) {
        error = "no themes screen";
        return false;
    }
    if (scene.where == sScene::Themes) {
        game.steps(10);
        return true;
    }
    Orvo::cButton* first = themes->getLayer()->getChildByTag<Orvo::cButton>(cGSTheme::eTag::FirstTheme);
    if (!first) {
        error = "no theme button";
        return false;
    }
    first->raiseOnPressed();
    game.steps(10);
    if (scene.where == sScene::Modes) return true;
    game.pressKey(120);  // one way: the loading window
    game.steps(30);      // the pictures faded in, the run requested
    if (scene.where == sScene::Loading) return true;
    // Captured by reference: the poll below refreshes it on each test, and the results part uses
    // it after the wait.
    cGameWorldVrenn* world = nullptr;
    const bool running = game.stepUntil(
        [&] {
            // The run state is looked up only while it is current, so polls during loading yield
            // null and the wait goes on.
            cGSGame* run = game.current() == "game" ? game.state<cGSGame>("game") : nullptr;
            world = run ? run->getWorld() : nullptr;
            return world && world->getRunState() == eRunState::Running;
        },
        600);
    if (!running) {
        error = "no run";
        return false;
    }
    if (scene.where == sScene::RunHud) {
        game.steps(60);  // the word label, the score and the speed under way
        return true;
    }
    game.steps(900);  // the run's announcements are over
    world->PlayerDeath();
    // Without a rewarded video no revive is offered: the results follow the wreck, then build up.
    if (!game.stepUntil([&] { return world->getResultsLayer() && world->getResultsLayer()->getVisible(); }, 1200)) {
        error = "no results";
        return false;
    }
    game.steps(210);  // every item faded in
    return true;
}

}  // namespace

std::vector<std::string> sceneNames() {
    std::vector<std::string> names;
    for (const sScene& s : kScenes) names.push_back(s.name);
    return names;
}

Frame renderScene(const std::string& name) {
    Frame frame;
    const sScene* scene = nullptr;
    // The loop runs to the end, so with duplicate names the later row would win.
    for (const sScene& s : kScenes) {
        if (name == s.name) scene = &s;
    }
    if (!scene) {
        frame.error = "no scene " + name;
        return frame;
    }
    cGameHarness game;
    if (!game.launch(false, scene->width, scene->height, "", &frame.error)) return frame;
    // Seeded after launch and before the first step here, so the drand48 family starts each drive
    // from the same point.
    srand48(7);
    if (!drive(game, *scene, frame.error)) return frame;
    frame.width = scene->width;
    frame.height = scene->height;
    frame.rgba = game.context.readPixels(0, 0, scene->width, scene->height);
    // Set only once the pixels are read; every earlier return leaves it untouched.
    frame.ok = true;
    return frame;
}

}  // namespace screensgolden
