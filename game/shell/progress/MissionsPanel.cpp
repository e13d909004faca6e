// The two builders of the missions list: the panel shown by the results,
// pause and themes screens (cMissionData::ShowMissionsPanel) and the list of
// the shared missions panel (cMissionData::GetMissionsNode).
#include "game/shell/progress/MissionData.h"

#include "Core/diagnostics/Logger.h"
#include "game/shell/app/Application.h"
#include "game/shell/progress/WordGame.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include "game/shell/kit/GameActions.h"

#include <algorithm>

using namespace Orvo;

namespace {

const char* const kWindowImage = "images/results_pause_menu/results_window.png";
const char* const kFillerImage = "images/results_pause_menu/results_filler.png";
const char* const kGlowImage = "images/light.png";
const char* const kTickImage = "images/tick.png";
const char* const kDoneSound = "sounds/missiondone.wav";
const char* const kWhooshSound = "sounds/whoosh.wav";
const sGuiVec2 kBareSize(727, 219);
const float kLineScale = 0.85f;
const float kLineWidth = 900.0f;
const float kLineMaxWidth = 1280.0f;
const float kFillerWidth = 32.0f;  // the filler picture's width

cGuiSequence* sequence(std::initializer_list<cGuiFiniteTimeAction*> actions) {
    cGuiSequence* s = new cGuiSequence();
    for (cGuiFiniteTimeAction* a : actions) s->addAction(a);
    return s;
}

cGuiFiniteTimeAction* eased(cGuiFiniteTimeAction* inner) { return new cGuiEase(2.0f, inner); }

cGuiFiniteTimeAction* sound(const char* file, float volume) { return new cGuiPlaySoundAction(file, volume, 1.0f); }

cGuiFiniteTimeAction* fadeTo(float duration, float opacity) {
    return GuiLinearTo(duration, cWidget::getPropertyOpacity(), opacity);
}

cWidget* guiRoot() {
    cGuiManager* gui = cGuiManager::getSingleton();
    return gui ? gui->getRootWidget() : nullptr;
}

// One line of the list: the coloured text, anchored on its left middle.
cMultiLabel* makeLine(const cMission* mission, bool withStatus, bool dash, const sGuiVec2& at) {
    char text[cMission::kMissionStrRoom];
    mission->getMissionStr(text, sizeof text, withStatus, dash, true, mission->isCompleted());
    cMultiLabel* line = new cMultiLabel(cLocalizedString(text, true), kLineWidth, cMissionData::kFont);
    line->setAlignment(eMultiLabelAlign::Left);
    line->setMaxWidth(kLineMaxWidth);
    // Set before the line is measured, because lineWidth multiplies by this scale.
    line->setScale(kLineScale);
    line->setAnchorPoint(sGuiVec2(0, 0.5f));
    line->setPosition(at);
    return line;
}

float lineWidth(const cWidget* line) { return line->getContentSize().x * line->getScaleXY().x; }

// Every child but the fillers scaled so that the widest line fits the width less 50.
void fitToWidth(cWidget* panel, float widest) {
    // With no line made there is nothing to fit, and the division below would be by zero.
    if (widest <= 0.0f) return;
    // The 50 is the 20 left of each line plus 30 on the right. On a panel 727 wide a widest line
    // of 680 gives 677 / 680, about 0.996; a widest line of 400 gives about 1.69, so short lists
    // are enlarged too.
    const float factor = (panel->getContentSize().x - 50.0f) / widest;
    // The title and the word game labels are scaled as well. Positions stay as they are, so the
    // rows keep their spacing whatever the factor.
    for (const shared_ptr<cWidget>& c : panel->getChildren()) {
        // A filler's width was already computed from the panel or the list's parent and does not
        // depend on the text.
        if (c->getTag() == cMissionData::kFillerTag) continue;
        const sGuiVec2 s = c->getScaleXY();
        c->setScaleXY(sGuiVec2(s.x * factor, s.y * factor));
    }
}

}  // namespace

// Builds layout, content and panel, one row per filled slot, and returns the panel. The unnamed
// third flag has no effect. With animateCompleted the call also changes the mission data:
// refreshMissions runs, old lines slide out, new ones fade in and the config is saved. Otherwise
// the missions are just displayed.
cWidget* cMissionData::ShowMissionsPanel(bool animateCompleted, bool withStatus, bool, bool withWordGame, bool bare) {
    cWidget* root = guiRoot();
    if (!root) {
        cLogger::logInternal(eLogSeverity::CodeError, "cMissionData: no GUI root, the missions panel is not shown");
        return nullptr;
    }
    // A panel left by an earlier call goes first, so a second call replaces it instead of stacking
    // another.
    root->removeChildByTag(kPanelTag);
    cDockLayout* layout = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), true);
    root->addChild(layout, kPanelZOrder, kPanelTag);
    mPanelLayout = layout;
    cWidget* content = new cWidget();
    layout->addChild(content, cWidget::kAutoZ);
    mPanelContent = content;

    cWidget* panel = nullptr;
    if (bare) {
        panel = new cWidget();
        panel->setContentSize(kBareSize);
    } else {
        panel = new cSprite(kWindowImage);
    }
    panel->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    panel->setPosition(sGuiVec2(480, 320));
    content->addChild(panel, cWidget::kAutoZ);
    const sGuiVec2 size = panel->getContentSize();

    if (!bare) {
        cLabel* title = new cLabel(cLocalizedString("MISSIONS", false), kFont);
        title->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
        title->setPosition(sGuiVec2(size.x / 2, size.y - 10));
        panel->addChild(title, cWidget::kAutoZ);
    }

    float widest = 0.0f;
    float glowDelay = 0.0f;
    cWidget* lines[kSlots] = {nullptr, nullptr, nullptr};
    bool completed[kSlots] = {false, false, false};
    for (int i = 0; i < kSlots; ++i) {
        const cMission* m = mSlots[i];
        if (!m) continue;
        // The row follows the slot number, so an empty slot leaves a gap. On the bare panel, 219
        // high, the rows lie at 159, 129 and 99.
        const float y = size.y - 60 - 30.0f * i;
        if (i % 2 == 0) {
            cSprite* filler = new cSprite(kFillerImage);
            filler->setTag(kFillerTag);
            filler->setPosition(sGuiVec2(size.x / 2 - 2, y));
            filler->setScaleX((size.x - 20) / kFillerWidth);
            panel->addChild(filler, cWidget::kAutoZ);
        }
        cMultiLabel* line = makeLine(m, withStatus, false, sGuiVec2(20, y));
        panel->addChild(line, cWidget::kAutoZ);
        lines[i] = line;
        widest = std::max(widest, lineWidth(line));
        if (!m->isCompleted()) continue;
        completed[i] = true;
        cSprite* glow = new cSprite(kGlowImage);
        glow->setScale(0.8f);
        glow->setPosition(sGuiVec2(-1, 16));
        glow->setOpacity(0.0f);
        line->addChild(glow, cWidget::kAutoZ);
        // Two sequences run side by side on the glow. This one turns it for 1.5 s and removes it;
        // the other fades it in and out in 0.75 s each, so it is transparent again when it goes.
        glow->runAction(sequence({new cGuiDelay(glowDelay), GuiLinearBy(1.5f, cWidget::getPropertyRotation(), 3.14f),
                                  new cGuiRemove()}));
        glow->runAction(sequence({new cGuiDelay(glowDelay), fadeTo(0.75f, 1.0f), fadeTo(0.75f, 0.0f)}));
        cSprite* tick = new cSprite(kTickImage);
        tick->setScale(0.8f);
        tick->setPosition(sGuiVec2(-1, 16));
        line->addChild(tick, cWidget::kAutoZ);
        // Staggers the glows: three completed missions light up at 0 s, 0.3 s and 0.6 s.
        glowDelay += 0.3f;
    }

    cWordGame* words = cWordGame::getSingleton();
    if (withWordGame && words && !words->getCurrentWord().empty() && !words->isFinished()) {
        cLabel* label = new cLabel(cLocalizedString("WORD GAME:", false), kFont);
        label->setAnchorPoint(sGuiVec2(1, 0));
        label->setPosition(sGuiVec2(size.x / 2 - 10, 20));
        panel->addChild(label, cWidget::kAutoZ);
        cWidget* word = words->getWordgameLabel(false, 0.0f, 1.0f);
        word->setAnchorPoint(sGuiVec2(0, 0));
        word->setPosition(sGuiVec2(size.x / 2 + 10, 20));
        panel->addChild(word, cWidget::kAutoZ);
    }

    if (animateCompleted) {
        for (int i = 0; i < kSlots; ++i) {
            if (!completed[i]) continue;
            // Both sequences wait 1 s. The slide ends at 2 s and the fade at 2.1 s, so the removal
            // that follows the fade does not cut the slide short.
            lines[i]->runAction(sequence({new cGuiDelay(1.0f),
                                          eased(GuiLinearBy(1.0f, cWidget::getPropertyPosition(), sGuiVec2(-500, 0)))}));
            lines[i]->runAction(sequence({new cGuiDelay(1.0f), fadeTo(1.1f, 0.0f), new cGuiRemove()}));
        }
        // Runs after the old lines are built and before the loop below reads mSlots again. From
        // here on only completed[] tells which slots held a completed mission.
        refreshMissions();
        // Each emptied slot shows the mission drawn into it.
        for (int i = 0; i < kSlots; ++i) {
            if (!completed[i] || !mSlots[i]) continue;
            cMultiLabel* line = makeLine(mSlots[i], withStatus, true, sGuiVec2(20, size.y - 60 - 30.0f * i));
            line->setOpacity(0.0f);
            panel->addChild(line, cWidget::kAutoZ);
            // The old line is removed at 2.1 s, so the new one appears in an empty row.
            line->runAction(sequence({new cGuiDelay(2.5f), fadeTo(0.5f, 1.0f)}));
            widest = std::max(widest, lineWidth(line));
        }
        clearNew();
        cApplication::saveConfig();
    }

    // Done last because one factor has to cover all lines, including the new ones that are still
    // transparent.
    fitToWidth(panel, widest);
    return panel;
}

// Builds similar rows, 40 apart, in a list the caller has to attach; parent is only measured. Each
// call runs refreshMissions and clearNew, so this is more than a getter. Times count from delay:
// the lines fade in, completed ones are ticked and leave in turn, then the missions now in their
// slots slide in.
cWidget* cMissionData::GetMissionsNode(float delay, cWidget* parent) {
    cWidget* list = new cWidget();
    list->setContentSize(kBareSize);
    list->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    const sGuiVec2 size = list->getContentSize();
    const float parentWidth = parent ? parent->getContentSize().x : size.x;
    const float parentScale = parent ? parent->getScaleXY().x : 1.0f;
    const float third = 1.0f / 3.0f;

    float widest = 0.0f;
    bool completed[kSlots] = {false, false, false};
    int done = 0;
    for (int i = 0; i < kSlots; ++i) {
        const cMission* m = mSlots[i];
        if (!m) continue;
        const float y = size.y - 60 - 40.0f * i;
        if (i % 2 == 0) {
            cSprite* filler = new cSprite(kFillerImage);
            filler->setTag(kFillerTag);
            filler->setPosition(sGuiVec2(size.x / 2 - 2, y));
            // The list is 727 wide, but the filler is sized from the parent. Without a parent the
            // factor is (727 - 46) / 32, about 21.3.
            filler->setScaleXY(sGuiVec2((parentWidth - 46) * parentScale / kFillerWidth, 1.22f));
            filler->setVisible(false);
            list->addChild(filler, cWidget::kAutoZ);
            filler->runAction(sequence({new cGuiDelay(delay), GuiSet(cWidget::getPropertyVisible(), true)}));
        }
        cMultiLabel* line = makeLine(m, true, false, sGuiVec2(20, y));
        line->setOpacity(0.0f);
        list->addChild(line, cWidget::kAutoZ);
        line->runAction(sequence({new cGuiDelay(delay), fadeTo(1.0f / 6.0f, 1.0f)}));
        widest = std::max(widest, lineWidth(line));
        if (!m->isCompleted()) continue;
        completed[i] = true;
        // The moment this line leaves: 2.5 s, 2.83 s and 3.17 s for three completed missions and a
        // delay of 0. Afterwards done holds their number, which the second loop needs.
        const float at = delay + 2.5f + third * done++;
        cSprite* tick = new cSprite(kTickImage);
        tick->setScale(1.2f);
        tick->setPosition(sGuiVec2(-13, line->getContentSize().y / 2));
        tick->setVisible(false);
        line->addChild(tick, cWidget::kAutoZ);
        // The tick shows one second before its line leaves, grows and shrinks within 0.2 s, and is
        // removed 1.2 s after it appeared, while the line is fading.
        tick->runAction(sequence({new cGuiDelay(at - 1.0f), GuiSet(cWidget::getPropertyVisible(), true),
                                  sound(kDoneSound, 0.7f), GuiLinearTo(0.1f, cWidget::getPropertyScale(), 2.0f),
                                  GuiLinearTo(0.1f, cWidget::getPropertyScale(), 1.2f), new cGuiDelay(1.0f),
                                  new cGuiRemove()}));
        line->runAction(sequence({new cGuiDelay(at), sound(kWhooshSound, 1.0f), fadeTo(third, 0.0f), new cGuiRemove()}));
        line->runAction(sequence({new cGuiDelay(at), GuiLinearBy(third, cWidget::getPropertyPosition(), sGuiVec2(100, 0))}));
    }

    refreshMissions();
    int shown = 0;
    for (int i = 0; i < kSlots; ++i) {
        if (!completed[i] || !mSlots[i]) continue;
        // Waits until the last old line has gone, then 0.75 s more, then starts one line every
        // third of a second. With a delay of 0 and two completed missions the new lines start at
        // about 3.92 s and 4.25 s.
        const float at = delay + 2.5f + third * done + 0.75f + third * shown++;
        // Placed 100 too far right on purpose: the slide below brings it to 20, the column of the
        // other lines.
        cMultiLabel* line = makeLine(mSlots[i], true, false, sGuiVec2(120, size.y - 60 - 40.0f * i));
        line->setOpacity(0.0f);
        list->addChild(line, cWidget::kAutoZ);
        line->runAction(sequence({new cGuiDelay(at), sound(kWhooshSound, 1.0f), fadeTo(third, 1.0f)}));
        line->runAction(sequence({new cGuiDelay(at), GuiLinearBy(third, cWidget::getPropertyPosition(), sGuiVec2(-100, 0))}));
        widest = std::max(widest, lineWidth(line));
    }
    clearNew();

    fitToWidth(list, widest);
    return list;
}
