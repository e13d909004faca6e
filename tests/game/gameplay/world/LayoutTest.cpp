// Where the player finds things on the run's screens, read back from the laid-out widgets at a 3:2
// and a 2:1 screen: the results' buttons along the bottom, the prize box, the missions button, the
// grown results panel (its three parts without a gap) and its free-coins button stand clear of each
// other and inside the screen; the
// missions dialog's panel with its button inside the screen; the HUD's word label, every letter's
// ink included, inside the screen and clear of the HUD's score column, before and after a pick-up, and
// the pick-up's banner with its title, word and reward one above the other.
#include "support/RunFixture.h"

#include "game/gameplay/hud/HudFixture.h"
#include "game/shell/kit/GuiGeneral.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/WordGame.h"
#include "gui/GuiManager.h"
#include "gui/resources/Font.h"
#include "gui/resources/Image.h"
#include "game/gameplay/world/RunRandom.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

typedef cGameWorldVrenn W;
using Orvo::cWidget;
using Orvo::sGuiVec2;

struct sRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Sharing an edge is not overlapping.
    bool overlaps(const sRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool inside(const sRect& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
    std::string str() const {
        char s[96];
        std::snprintf(s, sizeof s, "(%.1f, %.1f)-(%.1f, %.1f)", x0, y0, x1, y1);
        return s;
    }
};

// The rectangle of `local` (in w's own space) as it lands in `space`'s space.
sRect mapRect(cWidget* w, const sRect& local, cWidget* space) {
    const sGuiVec2 corners[] = {{local.x0, local.y0}, {local.x1, local.y0}, {local.x0, local.y1}, {local.x1, local.y1}};
    sRect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (const sGuiVec2& c : corners) {
        const sGuiVec2 p = space->convertToNodeSpace(w->convertToWorldSpace(c));
        r.x0 = std::min(r.x0, p.x), r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x), r.y1 = std::max(r.y1, p.y);
    }
    return r;
}

// A widget's content rectangle in `space`.
sRect rectIn(cWidget* w, cWidget* space) {
    const sGuiVec2 size = w->getContentSize();
    return mapRect(w, sRect{0, 0, size.x, size.y}, space);
}

// Where the glyphs of a label put ink, in `space` (false for a label without text or font).
bool inkIn(Orvo::cLabel* label, cWidget* space, sRect& ink) {
    Orvo::cFont* font = label->getFont();
    const std::string text = label->getLocalizedText();
    if (!font || text.empty()) return false;
    std::vector<Orvo::sFontVertex> quads(4 * text.size());
    font->processString(text.c_str(), quads.data(), static_cast<unsigned>(quads.size()));
    sRect local{1e9f, 1e9f, -1e9f, -1e9f};
    bool any = false;
    for (size_t q = 0; q < text.size(); ++q) {
        const Orvo::sFontVertex& lo = quads[4 * q];
        const Orvo::sFontVertex& hi = quads[4 * q + 3];
        if (hi.x <= lo.x) continue;  // a space
        any = true;
        local.x0 = std::min(local.x0, lo.x), local.y0 = std::min(local.y0, lo.y);
        local.x1 = std::max(local.x1, hi.x), local.y1 = std::max(local.y1, hi.y);
    }
    if (any) ink = mapRect(label, local, space);
    return any;
}

struct sScreen {
    int width, height;
};
const sScreen kScreens[] = {{960, 640}, {1280, 640}};

class cLayoutRun : public runfixture::cRunFixture {
public:
    bool start(const sScreen& screen, scriptedrun::sConfig config) {
        RunRandom::resetRunStatics();
        config.noTraffic = true;
        config.progress = true;
        config.windowWidth = screen.width;
        config.windowHeight = screen.height;
        config.makeWorld = [] { return new hudtest::cTestWorld(); };
        if (!startRun(config, 3)) return false;
        return isRunning();
    }
    ~cLayoutRun() { run.stop(); }
};

TEST(RunLayout, ResultsButtonsAndTheGrownPanelStandClearOfEachOther) {
    for (const sScreen& screen : kScreens) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        cLayoutRun r;
        scriptedrun::sConfig config;
        config.coins = 150;  // the prize box shows
        ASSERT_TRUE(r.start(screen, config));
        ASSERT_TRUE(r.crash());
        cWidget* layer = nullptr;
        for (int i = 0; i < 120 && !layer; ++i) {
            r.run.step();
            layer = r.world()->getResultsLayer();
        }
        ASSERT_NE(layer, nullptr);
        // The panel has grown (0.5 s from 0.5 s on); the prize box's wiggle starts only after 2 s.
        r.run.run(75);
        cWidget* panel = layer->getChildByTag(W::eRunButton::ResultsPanel);
        ASSERT_NE(panel, nullptr);
        ASSERT_FLOAT_EQ(panel->getContentSize().y, cGuiGeneral::kPanelFullHeight);
        const sRect screenRect{0, 0, layer->getContentSize().x, layer->getContentSize().y};
        const sRect panelRect = rectIn(panel, layer);

        struct sItem {
            const char* name;
            int32_t tag;
        } const bottom[] = {{"home", W::eRunButton::MainMenu},  {"share", W::eRunButton::Share},
                            {"restart", W::eRunButton::Restart}, {"missions", W::eRunButton::Missions},
                            {"prize box", W::eRunButton::PrizeBox}};
        std::vector<std::pair<std::string, sRect>> rects;
        for (const sItem& item : bottom) {
            cWidget* w = layer->getChildByTag(item.tag);
            ASSERT_NE(w, nullptr) << item.name;
            ASSERT_TRUE(w->getVisible()) << item.name;
            rects.emplace_back(item.name, rectIn(w, layer));
        }
        cWidget* freeCoins = panel->getChildByTag(W::eRunButton::FreeCoins);
        ASSERT_NE(freeCoins, nullptr);
        const sRect coinsRect = rectIn(freeCoins, layer);
        cWidget* counter = layer->getChildByTag(eGuiGeneralTag::CoinFrame);
        ASSERT_NE(counter, nullptr);

        EXPECT_TRUE(panelRect.inside(screenRect)) << "panel " << panelRect.str() << " screen " << screenRect.str();
        // Its three parts cover it from bottom to top without a gap.
        cWidget* top = panel->getChildByTag(eGuiGeneralTag::PanelTop);
        cWidget* centre = panel->getChildByTag(eGuiGeneralTag::PanelCentre);
        cWidget* base = panel->getChildByTag(eGuiGeneralTag::PanelBottom);
        ASSERT_TRUE(top && centre && base);
        const sRect topRect = rectIn(top, layer), centreRect = rectIn(centre, layer), baseRect = rectIn(base, layer);
        EXPECT_NEAR(baseRect.y0, panelRect.y0, 1.0f);
        EXPECT_GE(baseRect.y1 + 0.5f, centreRect.y0) << "bottom " << baseRect.str() << " middle " << centreRect.str();
        EXPECT_GE(centreRect.y1 + 0.5f, topRect.y0) << "middle " << centreRect.str() << " top " << topRect.str();
        EXPECT_NEAR(topRect.y1, panelRect.y1, 1.0f);
        EXPECT_TRUE(coinsRect.inside(panelRect)) << "free coins " << coinsRect.str() << " panel " << panelRect.str();
        EXPECT_FALSE(panelRect.overlaps(rectIn(counter, layer)))
            << "panel " << panelRect.str() << " coin counter " << rectIn(counter, layer).str();
        for (size_t i = 0; i < rects.size(); ++i) {
            const std::string& name = rects[i].first;
            const sRect& rect = rects[i].second;
            EXPECT_TRUE(rect.inside(screenRect)) << name << " " << rect.str();
            EXPECT_FALSE(rect.overlaps(panelRect)) << name << " " << rect.str() << " panel " << panelRect.str();
            EXPECT_FALSE(rect.overlaps(coinsRect)) << name << " " << rect.str() << " free coins " << coinsRect.str();
            for (size_t j = i + 1; j < rects.size(); ++j) {
                EXPECT_FALSE(rect.overlaps(rects[j].second)) << name << " " << rect.str() << " " << rects[j].first << " "
                                                             << rects[j].second.str();
            }
        }
    }
}

TEST(RunLayout, TheMissionsDialogStandsInsideTheScreen) {
    for (const sScreen& screen : kScreens) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        cLayoutRun r;
        scriptedrun::sConfig config;
        // Runs finished, target 1: the end of this run completes it and the dialog comes first.
        config.missionsXml = hudtest::missionsXml(eMissionTypes::RunsFinished, 5, 6, 1);
        ASSERT_TRUE(r.start(screen, config));
        ASSERT_TRUE(r.crash());
        r.run.run(60);  // grown in 0.55 s
        cWidget* layer = r.world()->getMissionsDialog();
        ASSERT_NE(layer, nullptr);
        cWidget* panel = layer->getChildByTag(eGuiGeneralTag::ScalablePanel);
        ASSERT_NE(panel, nullptr);
        ASSERT_FLOAT_EQ(panel->getContentSize().y, cGuiGeneral::kPanelFullHeight);
        cWidget* next = panel->getChildByTag(W::eRunButton::MissionsNext);
        ASSERT_NE(next, nullptr);
        const sRect screenRect{0, 0, layer->getContentSize().x, layer->getContentSize().y};
        const sRect panelRect = rectIn(panel, layer), nextRect = rectIn(next, layer);
        EXPECT_TRUE(panelRect.inside(screenRect)) << "panel " << panelRect.str() << " screen " << screenRect.str();
        EXPECT_TRUE(nextRect.inside(panelRect)) << "next " << nextRect.str() << " panel " << panelRect.str();
    }
}

// Every letter of the word label (the faint row and the found letters over it) inks inside the screen,
// and the label keeps clear of the score column above it.
void expectWordInside(W* world, const char* when) {
    SCOPED_TRACE(when);
    Orvo::cDockLayout* hud = world->getHudLayer();
    ASSERT_NE(hud, nullptr);
    cWidget* word = world->getHudWidget(W::eHudTag::WordLabel);
    ASSERT_NE(word, nullptr);
    const sRect screenRect{0, 0, hud->getContentSize().x, hud->getContentSize().y};
    const sRect wordRect = rectIn(word, hud);
    EXPECT_TRUE(wordRect.inside(screenRect)) << "word " << wordRect.str() << " screen " << screenRect.str();
    int letters = 0;
    for (const auto& child : word->getChildren()) {
        Orvo::cLabel* letter = dynamic_cast<Orvo::cLabel*>(child.get());
        sRect ink;
        if (!letter || !inkIn(letter, hud, ink)) continue;
        ++letters;
        EXPECT_TRUE(ink.inside(screenRect)) << "'" << letter->getLocalizedText() << "' inks " << ink.str();
    }
    EXPECT_GE(letters, 5) << "the faint row";
    for (int32_t tag : {W::eHudTag::ScoreTag, W::eHudTag::Score, W::eHudTag::HiSpeedIcon, W::eHudTag::Badge}) {
        cWidget* w = world->getHudWidget(tag);
        ASSERT_NE(w, nullptr) << tag;
        EXPECT_FALSE(rectIn(w, hud).overlaps(wordRect)) << tag << " " << rectIn(w, hud).str() << " word " << wordRect.str();
    }
}

// The word game's banner tag under the GUI root, or null.
Orvo::cSprite* findBannerTag(cWidget* widget) {
    if (!widget) return nullptr;
    Orvo::cSprite* sprite = dynamic_cast<Orvo::cSprite*>(widget);
    if (sprite && sprite->getImage() && sprite->getImage()->getName() == cWordGame::kTagImage) return sprite;
    for (const auto& child : widget->getChildren()) {
        if (Orvo::cSprite* found = findBannerTag(child.get())) return found;
    }
    return nullptr;
}

// On the banner's tag its title, the word and the reward stand one above the other, inside the tag.
void expectBannerInside(Orvo::cSprite* tag) {
    std::vector<std::pair<std::string, sRect>> rows;
    for (const auto& child : tag->getChildren()) {
        Orvo::cLabel* label = dynamic_cast<Orvo::cLabel*>(child.get());
        rows.emplace_back(label ? label->getLocalizedText() : "word", rectIn(child.get(), tag));
    }
    ASSERT_EQ(rows.size(), 3u);
    const sRect tagRect{0, 0, tag->getContentSize().x, tag->getContentSize().y};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i].second.inside(tagRect)) << rows[i].first << " " << rows[i].second.str();
        for (size_t j = i + 1; j < rows.size(); ++j) {
            EXPECT_FALSE(rows[i].second.overlaps(rows[j].second))
                << rows[i].first << " " << rows[i].second.str() << " " << rows[j].first << " " << rows[j].second.str();
        }
    }
}

TEST(RunLayout, TheWordLabelStandsInsideTheScreen) {
    for (const sScreen& screen : kScreens) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        cLayoutRun r;
        scriptedrun::sConfig config;
        config.word = "CRAFT";  // a round first letter, which the outline draws furthest left
        ASSERT_TRUE(r.start(screen, config));
        expectWordInside(r.world(), "as the run starts");
        cWordGame* words = cWordGame::getSingleton();
        ASSERT_NE(words, nullptr);
        words->foundLetter(words->getLetter("C"));
        r.world()->requestWordLabelRefresh();
        r.world()->updateWordGameLabel();
        r.run.run(30);  // the banner has slid in
        Orvo::cSprite* tag = findBannerTag(Orvo::cGuiManager::getSingleton()->getRootWidget());
        ASSERT_NE(tag, nullptr) << "the word game's banner";
        expectBannerInside(tag);
        r.run.run(30);  // the found letter has faded in
        expectWordInside(r.world(), "after the first letter");
    }
}

}  // namespace
