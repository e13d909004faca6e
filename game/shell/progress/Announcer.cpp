/*
 * Shows queued title and text pairs one at a time on a banner that slides in, waits and fades out.
 * Adding an announcement only queues it; a scheduled update gathers time and builds the widgets
 * for the front entry whenever the interval has passed. Entries move between a spare list and the
 * queue so that their string buffers are reused. The scheduled call targets this object, so the
 * destructor has to take it off the engine's queue.
 */
#include "game/shell/progress/Announcer.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "game/shell/progress/SoundData.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <cctype>
#include <utility>

using namespace Orvo;

namespace {

const float kUpdateInterval = 0.1f;  // seconds between the announcer's updates
const float kSlideTime = 0.5f;
const float kFadeTime = 0.5f;
const float kSoundDelay = 0.5f;
const float kLabelScale = 0.75f;
const float kTextWidth = 900.0f;

void upperCase(std::string& s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Scheduling and unscheduling both build their call here, so that they name the same object and
// method.
cEventQueue::Call updateCall(cAnnouncer* announcer) { return cEventQueue::Call(announcer, &cAnnouncer::update); }

// Waits `wait` seconds, then fades the widget out.
cGuiFiniteTimeAction* waitThenFade(float wait) {
    return new cGuiSequence(new cGuiDelay(wait), GuiLinearTo(kFadeTime, cWidget::getPropertyOpacity(), 0.0f),
                            static_cast<cGuiFiniteTimeAction*>(nullptr));
}

}  // namespace

const char* const cAnnouncer::kBannerImage = "images/HUD/HUD_mission_completed.png";
const char* const cAnnouncer::kFont = "fonts/font_small.fnt";

void sAnnouncement::toUpper() {
    upperCase(title);
    upperCase(text);
}

cAnnouncer::cAnnouncer() : cSingleton<cAnnouncer>(this) {
    mQueue.reserve(kRoom);
    // These entries get their string buffers up front, so announcing texts within kTextRoom needs
    // no new string memory while spares last.
    mSpare.resize(kRoom);
    for (sAnnouncement& a : mSpare) {
        a.title.reserve(kTextRoom);
        a.text.reserve(kTextRoom);
    }
    if (cSoundData* sounds = cSoundData::getSingleton()) {
        sounds->createSoundInstanceWithSoundsByAlias(eSound::MissionDone, "missiondone",
                                                     static_cast<const char*>(nullptr))
            ->cache();
    }
    if (cGameEngine* engine = cGameEngine::getSingleton()) {
        engine->getFirstQueue().scheduleNonManaged(updateCall(this), kUpdateInterval, false);
        mScheduled = true;
    } else {
        cLogger::logInternal(eLogSeverity::CodeWarning, "cAnnouncer: no engine, its update is not scheduled");
    }
}

cAnnouncer::~cAnnouncer() {
    if (mScheduled) {
        if (cGameEngine* engine = cGameEngine::getSingleton()) engine->getFirstQueue().unSchedule(updateCall(this));
    }
    mQueue.clear();
}

void cAnnouncer::setParams(float interval, float displayTime) {
    mInterval = interval;
    mDisplayTime = displayTime;
}

void cAnnouncer::addAnnouncement(const std::string& title, const std::string& text, bool playSound) {
    sAnnouncement a;
    // With no spare left the entry starts with fresh strings, so the queue may grow past kRoom.
    if (!mSpare.empty()) {
        a = std::move(mSpare.back());
        mSpare.pop_back();
    }
    a.title.assign(title);  // into the room the strings kept
    a.text.assign(text);
    a.playSound = playSound;
    mQueue.push_back(std::move(a));
}

void cAnnouncer::recycle(sAnnouncement& a) {
    // Extra entries from a burst are let go here. Staying within kRoom also means push_back never
    // has to reallocate the spare list.
    if (mSpare.size() >= kRoom) return;
    mSpare.push_back(std::move(a));
}

void cAnnouncer::clearQueue() {
    for (sAnnouncement& a : mQueue) recycle(a);
    mQueue.clear();
    mTimer = 0.0f;
}

void cAnnouncer::update(float dt) {
    // Time gathers even while the queue is empty, so a new entry need not wait a full interval:
    // with an interval of 3 and 2.5 already gathered, it shows about half a second later.
    mTimer += dt;
    if (mTimer > mInterval) {
        mTimer = 0.0f;
        announce();
    }
}

void cAnnouncer::announce() {
    if (mQueue.empty()) return;
    sAnnouncement a = std::move(mQueue.front());
    // Removed before the GUI is checked, so an entry that cannot be shown does not block those
    // behind it.
    mQueue.erase(mQueue.begin());
    a.toUpper();

    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (!root) {
        cLogger::logInternal(eLogSeverity::CodeError, "cAnnouncer: no GUI root, the announcement is dropped");
        recycle(a);
        return;
    }

    // The layer is held by the root and takes itself out once the banner is gone.
    cDockLayout* layer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), true);
    root->addChild(layer, kLayerZOrder);
    // Must outlast the banner, which needs 0.5 to slide, the display time, and 0.5 to fade. With a
    // display time of 3 the fade ends at 4 and the layer goes at 5.
    layer->runAction(new cGuiSequence(new cGuiDelay(mDisplayTime + 2.0f), new cGuiRemove(),
                                      static_cast<cGuiFiniteTimeAction*>(nullptr)));

    const sGuiVec2 layerSize = layer->getContentSize();
    cSprite* banner = new cSprite(kBannerImage);
    banner->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    // Anchored at 1 on y and placed at 0, a banner 100 high spans -100 to 0, just outside the
    // layer. The slide to y = 100 brings it to 0 to 100.
    banner->setPosition(sGuiVec2(layerSize.x / 2, 0));
    layer->addChild(banner, cWidget::kAutoZ);

    if (a.playSound) {
        if (cSoundData* sounds = cSoundData::getSingleton()) {
            if (cSoundInstance* slot = sounds->getSoundInstance(eSound::MissionDone)) slot->addDelay(kSoundDelay);
        }
    }

    const sGuiVec2 bannerSize = banner->getContentSize();
    cLabel* title = new cLabel(cLocalizedString(a.title.c_str(), false), kFont);
    title->setScale(kLabelScale);
    title->setAnchorPoint(sGuiVec2(0.5f, 0.0f));
    title->setPosition(sGuiVec2(bannerSize.x / 2, bannerSize.y / 2 + 5));
    banner->addChild(title, cWidget::kAutoZ);

    // Title and text are anchored at facing edges, 5 units either side of the banner's middle, so
    // the gap between them stays the same however many lines the text wraps to.
    cMultiLabel* text = new cMultiLabel(cLocalizedString(a.text.c_str(), false), kTextWidth, kFont);
    text->setScale(kLabelScale);
    text->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    text->setPosition(sGuiVec2(bannerSize.x / 2, bannerSize.y / 2 - 5));
    banner->addChild(text, cWidget::kAutoZ);

    cGuiSequence* slide = new cGuiSequence();
    slide->addAction(GuiLinearTo(kSlideTime, cWidget::getPropertyPosition(), sGuiVec2(480, bannerSize.y)));
    slide->addAction(waitThenFade(mDisplayTime));
    banner->runAction(slide);
    // The labels have no slide step of their own, so the slide time is added to their wait. With a
    // display time of 3, banner and labels all start fading at 3.5.
    title->runAction(waitThenFade(mDisplayTime + kSlideTime));
    text->runAction(waitThenFade(mDisplayTime + kSlideTime));
    // Comes last because the labels are built from these strings and recycling moves them away.
    recycle(a);
}
