// The focus cursor over the game's own screens in the whole game: a controller
// connected through the platform's event queue (its count answered by a test
// query in place of the Java dispatcher), the arrow keys and the d-pad moving
// the focus between the real buttons of each screen, the activate key and pad
// button pressing the focused one, a message box taking the focus and giving it
// back, and a disconnect giving every colour back.
#include "GameFixture.h"

#include "game/shell/kit/ButtonNormal.h"
#include "game/shell/kit/Cursor.h"
#include "game/shell/scenes/CollectionsScene.h"
#include "game/shell/scenes/GarageScene.h"
#include "game/shell/states/CollectionsState.h"
#include "game/shell/states/GarageStates.h"
#include "game/shell/states/MenuState.h"
#include "game/shell/states/OptionsState.h"
#include "game/shell/states/ProfileWindow.h"
#include "game/shell/states/ProgressHooks.h"
#include "game/shell/states/StateChange.h"
#include "game/shell/states/ThemesState.h"
#include "gui/GuiEvent.h"
#include "gui/widgets/Button.h"
#include "platform/android/jni/AppEvent.h"

#include <cstdio>
#include <functional>
#include <map>

namespace {

using Orvo::cWidget;
using Orvo::sGuiVec2;

int gControllers = 0;

cButtonNormal::sControllerState controllers() {
    cButtonNormal::sControllerState s;
    s.dispatcher = true;
    s.count = gControllers;
    return s;
}

class Focus : public GameFixture {
public:  // the table's screen openers use them too
    void SetUp() override {
        previousQuery = cButtonNormal::msControllerQuery;
        cButtonNormal::msControllerQuery = &controllers;
        gControllers = 0;
    }
    void TearDown() override {
        GameFixture::TearDown();
        cButtonNormal::msControllerQuery = previousQuery;
    }
    void startToMenu() {
        start(false);
        ASSERT_TRUE(stepUntil([&] { return cTutorial::getSingleton() != nullptr; }, 200, 0.05f));
        cTutorial::getSingleton()->Skip();
        ASSERT_TRUE(stepUntil([&] { return current() == "menu"; }, 200, 0.05f));
        log.clear();
    }
    cCursor* cursor() {
        for (const auto& c : guiRoot()->getChildren()) {
            if (cCursor* k = dynamic_cast<cCursor*>(c.get())) return k;
        }
        return nullptr;
    }
    cWidget* focused() { return cursor() ? cursor()->getFocusedWidget() : nullptr; }
    void queue(int32_t type, int32_t a, int32_t b = 0) {
        AppDirector::sharedDirector()->queueEvent(AppEvent::make(type, AppEvent::bits(a), AppEvent::bits(b)));
    }
    void connect(int count) {
        const bool more = count > gControllers;
        gControllers = count;
        queue(more ? eAppEvent::ControllerConnected : eAppEvent::ControllerDisconnected, 0, 0);
    }
    // A key (down and up), or a pad button of controller 0, delivered at the next step.
    void key(int code) {
        queue(eAppEvent::KeyDown, code);
        queue(eAppEvent::KeyUp, code);
    }
    void pad(int button) {
        queue(eAppEvent::ControllerButtonDown, 0, button);
        queue(eAppEvent::ControllerButtonUp, 0, button);
    }
    // Focuses `w` (through the GUI's focus handler, as the game does) and lets it settle.
    void focusOn(cWidget* w) {
        ASSERT_NE(w, nullptr);
        w->focus();
        step();
        ASSERT_EQ(focused(), w);
    }
    // The reachable focusable widget of that tag on the screen, or null.
    cWidget* reachable(int32_t tag) {
        std::vector<cWidget*> list;
        cursor()->collectFocusable(list, guiRoot());
        for (cWidget* w : list) {
            if (w->getTag() == tag) return w;
        }
        return nullptr;
    }
    void toState(const char* name) {
        ASSERT_TRUE(changeGameState(name));
        ASSERT_TRUE(stepUntilState(name, 10));
        steps(30);  // the screen's fade-ins end
    }
    cGSTheme* themes() { return state<cGSTheme>("themes"); }
    void pressTheme(int32_t tag) {
        Orvo::cButton* b = themes()->getLayer()->getChildByTag<Orvo::cButton>(tag);
        ASSERT_NE(b, nullptr) << tag;
        b->raiseOnPressed();
        steps(30);
    }
    cButtonNormal::ControllerQuery previousQuery = nullptr;
};


// One row: from the start widget, a key (291 to 294) or a pad button (3 to 6, as `kPad` + button), the
// widget the focus lands on (kStays: it stays where it was, the press still taken).
const int kPad = 1000, kStays = -1;
struct sRow {
    int32_t start, input, expected;
};

// Left, right, up and down.
const int kLeft = 291, kRight = 292, kUp = 293, kDown = 294;
const int kPadLeft = kPad + 3, kPadRight = kPad + 4, kPadUp = kPad + 5, kPadDown = kPad + 6;

struct sScreen {
    const char* name;
    std::function<void(Focus&)> open;
    std::vector<sRow> rows;
};

TEST_F(Focus, OneTableOverEveryScreen) {
    using M = cGSMenu::eTag;
    using T = cGSTheme::eTag;
    using O = cGSOptions::eTag;
    const sScreen screens[] = {
        {"menu", [](Focus&) {},
         {{M::Settings, kRight, M::Profile},
          {M::Profile, kRight, M::MoreGames},
          {M::MoreGames, kPadRight, M::News},
          {M::News, kRight, M::CarSelection},
          {M::CarSelection, kRight, M::Play},
          {M::Play, kRight, kStays},
          {M::Profile, kPadLeft, M::Settings},
          {M::Settings, kLeft, kStays},
          {M::Settings, kUp, kStays},
          {M::Play, kPadDown, kStays},
          {M::Play, kLeft, M::CarSelection}}},
        {"theme selector", [](Focus& f) { f.toState("themes"); },
         {{T::FirstTheme, kRight, T::FirstTheme + 1},
          {T::FirstTheme + 1, kPadLeft, T::FirstTheme},
          {T::FirstTheme + 1, kDown, T::Missions},
          {T::FirstTheme, kDown, T::Back},  // their horizontal extents overlap
          {T::Missions, kPadUp, T::FirstTheme + 1},
          {T::Back, kRight, T::Missions},
          {T::Back, kLeft, kStays}}},
        {"mode selector", [](Focus& f) { f.pressTheme(cGSTheme::eTag::FirstTheme); },
         {{T::OneWay, kRight, T::TwoWay},
          {T::TwoWay, kPadRight, T::FreeRide},
          {T::FreeRide, kRight, kStays},
          {T::FreeRide, kLeft, T::TwoWay},
          {T::TwoWay, kPadDown, T::Missions},
          {T::OneWay, kDown, T::Back},
          {T::Back, kUp, T::OneWay}}},
        {"missions screen",
         [](Focus& f) {
             f.themes()->createThemeSelector();
             f.steps(30);
             f.pressTheme(cGSTheme::eTag::Missions);
         },
         {{T::Reroll, kDown, kStays},  // the back button lies diagonally down-left
          {T::MissionsBack, kPadRight, kStays},
          {T::MissionsBack, kUp, kStays}}},
        {"options", [](Focus& f) { f.toState("options"); },
         {{O::Touch, kRight, O::TiltTouch},
          {O::TiltTouch, kPadRight, O::Customize},
          {O::Customize, kDown, O::RateIt},
          {O::TiltTouch, kDown, O::Credits},
          {O::RateIt, kLeft, O::Credits},
          {O::RateIt, kPadUp, O::Customize},
          {O::Customize, kUp, O::SpeedUnit},
          {O::Touch, kUp, kStays},
          {O::AutoAccelerate, kRight, O::SpeedUnit},
          {O::SpeedUnit, kPadLeft, O::AutoAccelerate},
          {O::Back, kRight, O::Twitter},
          {O::Twitter, kRight, O::Facebook},
          {O::Facebook, kUp, O::RateIt},
          {O::Back, kDown, kStays}}},
        {"layout editor",
         [](Focus& f) {
             f.key(121);  // CUSTOMIZE
             f.steps(30);
         },
         {{O::Save, kRight, O::Reset}, {O::Reset, kPadLeft, O::Save}, {O::Save, kUp, kStays}, {O::Reset, kDown, kStays}}},
        {"credits", [](Focus& f) { f.toState("credits"); },
         {{O::Back, kRight, kStays}, {O::Back, kPadUp, kStays}}},
        {"message box over the menu",
         [](Focus& f) {
             f.toState("menu");
             f.key(kAppKeyBack);  // the quit question
             f.steps(30);
         },
         {{cGSMenu::eAnswer::QuitNo, kRight, cGSMenu::eAnswer::Quit},
          {cGSMenu::eAnswer::Quit, kPadLeft, cGSMenu::eAnswer::QuitNo},
          {cGSMenu::eAnswer::QuitNo, kDown, kStays}}},  // the menu under the box is out of reach
        {"profile window",
         [](Focus& f) {
             f.key(kAppKeyBack);  // the quit question goes
             f.steps(30);
             hooks::openProfileWindow();
             f.steps(30);
         },
         {{0, kRight, 1}, {1, kPadLeft, 0}, {1, kUp, kStays}}},
    };
    startToMenu();
    connect(1);
    step();
    ASSERT_NE(focused(), nullptr);
    for (const sScreen& screen : screens) {
        SCOPED_TRACE(screen.name);
        screen.open(*this);
        ASSERT_FALSE(HasFatalFailure());
        for (const sRow& row : screen.rows) {
            SCOPED_TRACE(testing::Message() << "from " << row.start << " by " << row.input);
            cWidget* from = reachable(row.start);
            ASSERT_NE(from, nullptr);
            cWidget* to = row.expected == kStays ? from : reachable(row.expected);
            ASSERT_NE(to, nullptr);
            focusOn(from);
            if (row.input > kPad) {
                pad(row.input - kPad);
            } else {
                key(row.input);
            }
            step();
            EXPECT_EQ(focused(), to) << (focused() ? focused()->getTag() : -99);
        }
    }
}

// Every widget of the tree and its colour.
void collectColours(cWidget* w, std::map<cWidget*, Orvo::sGuiColor3f>& out) {
    out[w] = w->getColor();
    for (const auto& c : w->getChildren()) collectColours(c.get(), out);
}

TEST_F(Focus, TheFocusComesWithinOneUpdateActivatePressesAndADisconnectGivesEveryColourBack) {
    startToMenu();
    toState("options");
    step();
    EXPECT_EQ(focused(), nullptr);  // idle without a controller
    std::map<cWidget*, Orvo::sGuiColor3f> colours;
    collectColours(guiRoot(), colours);

    connect(1);
    step();
    ASSERT_NE(focused(), nullptr);
    cWidget* unit = reachable(cGSOptions::eTag::SpeedUnit);
    focusOn(unit);
    steps(40);  // into the glow's pulse
    EXPECT_NE(unit->getColor().r, colours[unit].r);
    EXPECT_TRUE(unit->getActionByTag(cCursor::kGlowTag));

    cUserData* user = cUserData::getSingleton();
    const uint8_t kmh = user->mSpeedUnitKmh;
    key(278);
    step();
    EXPECT_EQ(user->mSpeedUnitKmh, kmh ? 0 : 1);
    pad(1);
    step();
    EXPECT_EQ(user->mSpeedUnitKmh, kmh);
    EXPECT_EQ(focused(), unit);

    // Another button glowing, then the last controller goes.
    focusOn(reachable(cGSOptions::eTag::Credits));
    steps(40);
    connect(0);
    step();
    EXPECT_EQ(focused(), nullptr);
    std::map<cWidget*, Orvo::sGuiColor3f> after;
    collectColours(guiRoot(), after);
    for (const auto& [w, colour] : colours) {
        auto it = after.find(w);
        if (it == after.end()) continue;  // gone with a press (the switch's new label)
        EXPECT_EQ(it->second.r, colour.r) << w->getTag();
        EXPECT_EQ(it->second.g, colour.g) << w->getTag();
        EXPECT_EQ(it->second.b, colour.b) << w->getTag();
        EXPECT_FALSE(w->getActionByTag(cCursor::kGlowTag)) << w->getTag();
    }
    steps(10);
    EXPECT_EQ(focused(), nullptr);
    // The next controller brings the focus back to the widget last focused.
    connect(1);
    step();
    EXPECT_EQ(focused(), reachable(cGSOptions::eTag::Credits));
}

TEST_F(Focus, AMessageBoxTakesTheFocusAndGivesItBack) {
    startToMenu();
    connect(1);
    step();
    ASSERT_EQ(focused(), reachable(cGSMenu::eTag::Play));  // the menu asked for its play button
    cWidget* layer = state<cGSMenu>("menu")->getLayer();
    key(kAppKeyBack);
    step();
    ASSERT_NE(topMessageBox(), nullptr);
    auto inBox = [&] {
        for (cWidget* w = focused(); w; w = w->getParent()) {
            if (w == topMessageBox()) return true;
        }
        return false;
    };
    EXPECT_TRUE(inBox());  // the update of the frame that opened it
    EXPECT_FALSE(cursor()->canGetEvents(layer->getChildByTag(cGSMenu::eTag::Play)));

    focusOn(reachable(cGSMenu::eAnswer::QuitNo));
    pad(1);  // "NO" by the activate button
    step();
    EXPECT_EQ(topMessageBox(), nullptr);  // closing at once, then fading out
    ASSERT_TRUE(stepUntil(
        [&] {
            for (const auto& c : guiRoot()->getChildren()) {
                if (dynamic_cast<cMessageBox*>(c.get())) return false;
            }
            return true;
        },
        120));
    step();
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->getParent(), layer);
    EXPECT_EQ(current(), "menu");
}

TEST_F(Focus, TheActivateKeyClosesTheProfileWindowByItsCloseButton) {
    startToMenu();
    connect(1);
    step();
    hooks::openProfileWindow();
    steps(30);
    cWidget* close = reachable(cProfileWindow::eTag::Close);
    ASSERT_NE(close, nullptr);
    focusOn(close);
    key(278);
    ASSERT_TRUE(stepUntil(
        [&] {
            for (const auto& c : guiRoot()->getChildren()) {
                if (dynamic_cast<cProfileWindow*>(c.get())) return false;
            }
            return true;
        },
        120));
    step();
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->getParent(), state<cGSMenu>("menu")->getLayer());
}

// The garage, the collections screen, the shop and the viewer: their focusable buttons and where the
// arrows and the activate button go.
TEST_F(Focus, TheGarageAndCollectionsGiveTheArrowsToTheirRowTheShopFocusesItsBackTheViewerNothing) {
    startToMenu();
    connect(1);
    step();
    auto open = [&](const char* name) {
        ASSERT_TRUE(changeGameState(name));
        ASSERT_TRUE(stepUntilState(name, 600));
        steps(60);
    };

    open("collections");
    cGameWorldCollections* collections = state<cGSCollections>("collections")->getScene();
    ASSERT_NE(collections, nullptr);
    EXPECT_EQ(focused(), nullptr);  // its buttons are "not focusable"
    const float first = collections->getTargetOffset();
    key(kRight);
    steps(60);
    EXPECT_FLOAT_EQ(collections->getTargetOffset(), first + cGameWorldCollections::kSpacing);
    pad(3);
    steps(60);
    EXPECT_FLOAT_EQ(collections->getTargetOffset(), first);
    key(278);  // activate reaches the row: the pick opens the garage
    ASSERT_TRUE(stepUntilState("garage", 600));
    open("collections");
    pad(1);
    ASSERT_TRUE(stepUntilState("garage", 600));
    steps(60);

    // The garage's buttons are all "not focusable": nothing is focused and the row takes the arrows.
    cGameWorldGarage* garage = state<cGSGarage>("garage")->getScene();
    ASSERT_NE(garage, nullptr);
    ASSERT_GE(garage->getCars().size(), 3u);
    EXPECT_EQ(focused(), nullptr);
    for (int32_t tag : {cGameWorldGarage::eTag::Back, cGameWorldGarage::eTag::SelectAndPlay, cGameWorldGarage::eTag::PrizeBox}) {
        if (cWidget* b = garage->getLayout()->getChildByTag(tag)) {
            b->focus();
            step();
            EXPECT_EQ(focused(), nullptr) << tag;  // asked for, never given
        }
    }
    const float start = garage->getTargetOffset();
    const struct {
        int input;
        float by;
    } moves[] = {{kRight, 1}, {kPadRight, 2}, {kLeft, 1}, {kPadLeft, 0}, {kLeft, 0}};
    for (const auto& m : moves) {
        if (m.input > kPad) {
            pad(m.input - kPad);
        } else {
            key(m.input);
        }
        steps(60);  // the row follows (a press moves one from the current car)
        EXPECT_FLOAT_EQ(garage->getTargetOffset(), start + m.by * cGameWorldGarage::kSpacing) << m.input;
        EXPECT_EQ(focused(), nullptr);
    }

    // The shop's back button is its only focusable one: the arrows stay with the cursor.
    open("shop");
    ASSERT_NE(focused(), nullptr);
    cWidget* back = focused();
    for (int input : {kLeft, kRight, kUp, kDown, kPadRight}) {
        if (input > kPad) {
            pad(input - kPad);
        } else {
            key(input);
        }
        step();
        EXPECT_EQ(focused(), back) << input;
    }

    // The viewer switches the cursor off: its back button is focusable, yet nothing is focused.
    open("viewer");
    EXPECT_NE(reachable(0), nullptr);
    EXPECT_EQ(focused(), nullptr);
    key(kRight);
    step();
    EXPECT_EQ(focused(), nullptr);
}

}  // namespace
