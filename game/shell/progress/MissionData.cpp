/*
 * Moves missions through three owning places: the pool filled from the XML, the slots being played
 * and the completed list, from which they return to the pool. The missions file has to be read
 * before the saved blob, because saved ids are looked up in the pool. Progress reports change the
 * slots, and update() announces and pays a finished mission while it still sits there. A refresh
 * then moves finished missions out and draws replacements. The mAnnounced flag is shared by both
 * steps, so a mission paid by the banner is not paid again by the refresh.
 */
#include "game/shell/progress/MissionData.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"
#include "game/shell/progress/DataFile.h"
#include "game/shell/progress/ProgressBlob.h"
#include "game/shell/progress/Rewards.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/UserData.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Orvo;

namespace {

// Written by writeBlob and looked for by loadFromBlob, so changing it leaves saved progress
// unread.
const unsigned kCMIS = makeChunkId('C', 'M', 'I', 'S');

// Slide, wait and fade add up to 3.0 s, just under kBannerTime (3.1 s), when the layer is removed.
// Lengthening one of them without raising kBannerTime cuts the fade short.
const float kBannerSlide = 0.5f;
const float kBannerWait = 2.0f;
const float kBannerFade = 0.5f;
const float kBannerLabelScale = 0.5f;

// Text written into a buffer of fixed room: past the room the text is cut, and it always ends
// with its terminator.
class cTextOut {
public:
    // With room 0 nothing is written, not even the terminator.
    cTextOut(char* out, size_t room) : mOut(out), mRoom(room) {
        if (room != 0) out[0] = 0;
    }
    void put(char c) {
        // One byte is held back for the terminator: a room of 4 takes 3 characters and drops the
        // rest.
        if (mLength + 1 >= mRoom) return;
        mOut[mLength++] = c;
        mOut[mLength] = 0;
    }
    void put(const char* text) {
        while (*text) put(*text++);
    }
    void putInt(int value) {
        // The longest int, -2147483648, needs 11 characters and a terminator, so 16 is enough.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", value);
        put(digits);
    }
    // A text format of the missions file with its %d filled in order by the
    // values (0 past the last one) and %% as %, upper-cased. Anything else stays
    // as written: the file's texts never reach a printf.
    void putFormatUpper(const std::string& format, std::initializer_list<int> values) {
        // Remembers where this text starts, so that the upper-casing below leaves alone what was
        // put before it.
        const size_t from = mLength;
        const int* next = values.begin();
        for (size_t i = 0; i < format.size(); ++i) {
            const char c = format[i];
            // The length test keeps a '%' at the very end as a plain character. For example "%d of
            // %d, 5%%" with 3 and 10 becomes "3 OF 10, 5%".
            if (c == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
                putInt(next != values.end() ? *next++ : 0);
                ++i;
            } else if (c == '%' && i + 1 < format.size() && format[i + 1] == '%') {
                put('%');
                ++i;
            } else {
                put(c);
            }
        }
        for (size_t i = from; i < mLength; ++i) {
            // toupper is undefined for negative values other than EOF, hence the cast to unsigned
            // char first.
            mOut[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mOut[i])));
        }
    }

private:
    char* mOut;
    size_t mRoom;
    size_t mLength = 0;
};

// The case of the text does not matter. A missing attribute arrives as null and, like an unknown
// word, gives Medium.
int32_t difficultyOf(const char* text) {
    const std::string d = [text] {
        std::string s = text ? text : "";
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    if (d == "easy") return eMissionDifficulty::Easy;
    if (d == "hard") return eMissionDifficulty::Hard;
    return eMissionDifficulty::Medium;
}

cGuiFiniteTimeAction* waitThenFade(float wait, float fade) {
    return new cGuiSequence(new cGuiDelay(wait), GuiLinearTo(fade, cWidget::getPropertyOpacity(), 0.0f),
                            static_cast<cGuiFiniteTimeAction*>(nullptr));
}

}  // namespace

const char* const cMissionData::kBannerImage = "images/HUD/HUD_mission_completed.png";
const char* const cMissionData::kFont = "fonts/font_small.fnt";

// ---- cMission ----

// Progress stays between 0 and the target (a damaged blob may hold any value).
bool cMission::increase(int32_t value) {
    // Summed in 64 bits, so a large value cannot overflow before the clamp. With progress 90 and
    // target 100, adding 20 gives 110 and is stored as 100.
    const long long sum = static_cast<long long>(mProgress) + value;
    mProgress = static_cast<int32_t>(std::max<long long>(0, std::min<long long>(mTarget, sum)));
    return isCompleted();
}

bool cMission::setToValue(int32_t value) {
    mProgress = std::max(0, std::min(mTarget, value));
    return isCompleted();
}

void cMission::reset() {
    mProgress = 0;
    mAnnounced = false;
}

void cMission::resetIfOneRunMission() {
    // A finished one-run mission keeps its progress, so it still counts as completed when the
    // banner or the refresh comes to it.
    if (mOneRun && mProgress < mTarget) reset();
}

const char* cMission::getMissionStr(char* out, size_t room, bool withStatus, bool dash, bool coloured,
                                   bool done) const {
    cTextOut text(out, room);
    cMissionData* data = cMissionData::getSingleton();
    const cMissionText* texts = data ? data->getMissiontextForType(mType) : nullptr;
    if (!texts) {
        text.put("!!Unknown");
        return out;
    }
    // The difference is taken in 64 bits and held at INT32_MIN, since mProgress is a public field
    // and may lie outside the usual range.
    const int left = static_cast<int>(std::max<long long>(INT32_MIN, static_cast<long long>(mTarget) - mProgress));
    const char* const d = dash ? "-" : "";
    if (coloured && !done) text.put("#FFFFFF");
    text.put(d);
    text.put(' ');
    // In the plain form, a text "Drive %d m" with target 500 and reward 50 gives " DRIVE 500 M
    // o50". The "o" stays lower case because it is put outside putFormatUpper.
    text.putFormatUpper(texts->mText, {mTarget});
    text.put(coloured && !done ? " #FFFF80" : " ");
    if (withStatus) text.putFormatUpper(texts->mStatus, {left, mTarget});
    // A done line in the coloured form ends here and shows no reward.
    if (coloured && done) {
        text.put(" #FFFF80(DONE)");
        return out;
    }
    text.put(coloured ? " #FFFFFFo" : " o");
    text.putInt(mReward ? mReward->mValue : 0);
    return out;
}

// ---- cMissionData ----

cMissionData::cMissionData() : cSingleton<cMissionData>(this) {
    // The sound data has to exist before this object for the slot to be filled here. Without a
    // slot, update() announces missions silently.
    if (cSoundData* sounds = cSoundData::getSingleton()) {
        if (!sounds->getSoundInstance(eSound::MissionDone)) {
            sounds->createSoundInstanceWithSoundsByAlias(eSound::MissionDone, "missiondone",
                                                         static_cast<const char*>(nullptr))
                ->cache();
        }
    }
}

cMissionData::~cMissionData() {
    // Brings the completed missions back to the pool first, so the pool loop below deletes them
    // too. The pending rewards belong to the missions and are only forgotten.
    clearCompleted();
    for (cMission*& m : mSlots) {
        delete m;
        m = nullptr;
    }
    for (cMission* m : mPool) delete m;
    for (cMissionReward* r : mAllRewards) delete r;
    for (cMissionText* t : mTexts) delete t;
    mPool.clear();
    mNewMissions.clear();
    mPendingRewards.clear();
    mAllRewards.clear();
    mTexts.clear();
}

bool cMissionData::initWithFile(const char* path) {
    shared_ptr<cFile> file = datafile::load(path);
    if (!file) return false;
    return initWithMemory(file->getData(), file->getSize(), path);
}

// Appends to the texts and the pool without emptying them, so it should run once per object.
bool cMissionData::initWithMemory(const void* data, unsigned size, const char* name) {
    pugi::xml_document doc;
    if (!datafile::parse(doc, data, size, name)) return false;
    pugi::xml_node root = doc.child("MissionsXML");
    if (!root) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: no \"MissionsXML\" element", name ? name : "");
        return false;
    }
    // Set as soon as the root element is found, even if it lists no missions. From then on
    // saveToConfig may replace the stored blob.
    mDataLoaded = true;
    for (pugi::xml_node e = root.child("Texts").child("Text"); e; e = e.next_sibling()) {
        // next_sibling() also returns comments and other non-element nodes, which are skipped
        // here.
        if (e.type() != pugi::node_element) continue;
        cMissionText* t = new cMissionText();
        t->mType = e.attribute("missionType").as_int();
        t->mText = e.attribute("str").as_string();
        t->mStatus = e.attribute("statusStrFormat").as_string();
        mTexts.push_back(t);
    }
    for (pugi::xml_node e = root.child("Missions").child("Mission"); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        cMission* m = new cMission();
        m->mId = e.attribute("id").as_int();
        m->mType = e.attribute("type").as_int();
        m->mTarget = e.attribute("targetValue").as_int();
        m->mOneRun = e.attribute("oneRound").as_int() > 0;
        m->mDifficulty = difficultyOf(e.attribute("difficulty").as_string(nullptr));
        if (pugi::xml_node r = e.child("Reward")) {
            cMissionReward* reward = new cMissionReward();
            reward->mType = r.attribute("type").as_int();
            reward->mValue = r.attribute("value").as_int();
            addReward(reward);
            // The mission gets its own copy, and mAllRewards owns the other one. The pending list
            // later points at the mission's copy. Without a Reward element the pointer stays null:
            // the mission pays nothing and its line shows "o0".
            m->mReward.reset(new cMissionReward(*reward));
        }
        mPool.push_back(m);
    }
    return true;
}

void cMissionData::addReward(cMissionReward* reward) {
    if (reward) mAllRewards.push_back(reward);
}

// The chunk holds the slot count 3 and then three pairs of id and progress. loadFromBlob reads in
// the same order, so both must change together.
std::vector<unsigned char> cMissionData::writeBlob() const {
    cChunkWriter w;
    w.writeInt32(0);
    w.writeChunkBegin(kCMIS);
    w.writeInt32(kSlots);
    // One pair per slot, an empty one as id -1, so every mission reloads in its own slot.
    for (const cMission* m : mSlots) {
        w.writeInt32(m ? m->mId : -1);
        w.writeInt32(m ? m->mProgress : 0);
    }
    w.writeChunkEnd();
    return progressblob::bytesOf(w);
}

void cMissionData::saveToConfig() {
    if (!mDataLoaded) {
        // Without the file no mission is known: writing would wipe the saved ones.
        cLogger::logInternal(eLogSeverity::AssetError, "cMissionData: no missions file read, \"%s\" kept", kBlobName);
        return;
    }
    progressblob::storeInConfig(kBlobName, writeBlob());
}

void cMissionData::loadFromBlob(const void* data, unsigned size) {
    progressblob::readBlob(kBlobName, data, size, {kCMIS}, [this](unsigned, cChunkReader& r) {
        // The 8 is the size of one pair, two 32-bit values, by which the stored count is checked.
        const int n = progressblob::boundedCount(kBlobName, r, r.readInt32(), 8);
        for (int i = 0; i < n; ++i) {
            const int32_t id = r.readInt32();
            const int32_t progress = r.readInt32();
            if (i >= kSlots) continue;  // read and ignored
            // The old mission goes back to the pool before the lookup, because getMissionById
            // searches only there. Otherwise a saved id equal to the one in this slot would not be
            // found.
            if (mSlots[i]) {
                mPool.push_back(mSlots[i]);
                mSlots[i] = nullptr;
            }
            cMission* m = id == -1 ? nullptr : getMissionById(id);
            // An id no longer in the file, or one already placed in an earlier slot, leaves this
            // slot empty for the next refresh to fill.
            if (!m) continue;
            mPool.erase(std::find(mPool.begin(), mPool.end(), m));
            mSlots[i] = m;
            m->setToValue(progress);
            // Unfinished one-run progress does not survive a reload: 300 of 500 becomes 0, while
            // 500 of 500 stays completed.
            m->resetIfOneRunMission();
        }
    });
}

void cMissionData::loadFromConfig() {
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    // With no blob the slots stay as they are and no refresh runs, so on a first start the caller
    // has to draw the missions with refreshMissions().
    if (!config || !config->getBlob(kBlobName, &data, &size)) return;
    loadFromBlob(data, size);
    // Whether a completed mission was announced and paid before the restart
    // is not saved: this refresh moves it out without paying again.
    refresh(false);
}

void cMissionData::updateMission(int32_t type, int32_t value, eUpdateMissionType::Enum mode) {
    for (cMission* m : mSlots) {
        // Completed missions are passed over, so a later Set with a smaller value cannot undo a
        // completion that still waits for its banner.
        if (!m || m->mType != type || m->isCompleted()) continue;
        if (mode == eUpdateMissionType::Increase) {
            m->increase(value);
        } else {
            m->setToValue(value);
        }
    }
}

void cMissionData::resetOnRoundMissions() {
    for (cMission* m : mSlots) {
        if (m) m->resetIfOneRunMission();
    }
}

bool cMissionData::hasCompletedMissions() const {
    for (const cMission* m : mSlots) {
        if (m && m->isCompleted()) return true;
    }
    return false;
}

// Searches the pool alone: a mission in a slot or in the completed list is not found.
cMission* cMissionData::getMissionById(int32_t id) const {
    for (cMission* m : mPool) {
        if (m->mId == id) return m;
    }
    return nullptr;
}

cMission* cMissionData::getMission(int index) const { return index >= 0 && index < kSlots ? mSlots[index] : nullptr; }

// The first text of the type wins. A null result makes getMissionStr write "!!Unknown".
cMissionText* cMissionData::getMissiontextForType(int32_t type) const {
    for (cMissionText* t : mTexts) {
        if (t->mType == type) return t;
    }
    return nullptr;
}

bool cMissionData::typeIsActive(int32_t type) const {
    for (const cMission* m : mSlots) {
        if (m && m->mType == type) return true;
    }
    return false;
}

// Types are compared with the slots as they stand now, so while a refresh fills them one by one,
// each draw also avoids the types drawn just before it.
cMission* cMissionData::getRandomMission(int32_t difficulty) {
    std::vector<cMission*> candidates;
    for (cMission* m : mPool) {
        if (m->mDifficulty == difficulty) candidates.push_back(m);
    }
    bool any = false;
    for (const cMission* m : candidates) any = any || !typeIsActive(m->mType);
    // This test is what guarantees that the loop below ends and that the modulo is never by zero.
    if (!any) return nullptr;  // also for no candidates
    cMission* pick = nullptr;
    do {
        // lrand48 is never negative, so the remainder is a valid index: 10 with 4 candidates picks
        // index 2. A pick whose type is active is thrown again.
        pick = candidates[static_cast<size_t>(lrand48()) % candidates.size()];
    } while (typeIsActive(pick->mType));
    mPool.erase(std::find(mPool.begin(), mPool.end(), pick));
    return pick;
}

void cMissionData::refreshMissions() { refresh(true); }

// Empties all finished slots before drawing, so the type of a mission that just left is free
// again. The mission itself cannot be drawn until clearCompleted() puts it back in the pool.
void cMissionData::refresh(bool payUnannounced) {
    for (cMission*& m : mSlots) {
        if (!m || !m->isCompleted()) continue;
        // Completed where no banner runs (a run counted after the crash settled).
        if (payUnannounced && !m->mAnnounced) pay(m);
        m->mAnnounced = true;
        // Borrowed from the mission, which lives on in the completed list and later the pool, so
        // the pointer outlasts clearCompleted().
        if (m->mReward) mPendingRewards.push_back(m->mReward.get());
        mCompleted.push_back(m);
        m = nullptr;
    }
    for (int i = 0; i < kSlots; ++i) {
        if (mSlots[i]) continue;
        // The slot index doubles as the difficulty. When nothing fits, null is stored in the slot
        // and also added to the new missions, so readers of that list must check for it.
        mSlots[i] = getRandomMission(i);
        mNewMissions.push_back(mSlots[i]);
    }
}

// Leaves the slots empty; new missions come only with the next refresh.
void cMissionData::DebugMissionReset() {
    for (cMission*& m : mSlots) {
        if (!m) continue;
        m->reset();
        mPool.push_back(m);
        m = nullptr;
    }
}

void cMissionData::clearCompleted() {
    for (cMission* m : mCompleted) {
        m->reset();
        mPool.push_back(m);
    }
    mCompleted.clear();
}

// Adds the value to both the total and the run's coins, whatever the reward's mType. It does not
// touch mAnnounced: the caller marks the mission, or it could be paid twice.
void cMissionData::pay(cMission* mission) {
    if (!mission->mReward) return;
    const int32_t value = mission->mReward->mValue;
    if (cUserData* user = cUserData::getSingleton()) {
        user->mCoins += value;
        user->mRunCoins += value;
    }
    if (cRewards* rewards = cRewards::getSingleton()) rewards->addMissionReward(eRewardTypes::Coins, value);
}

void cMissionData::update(float dt) {
    // A frame of no time (or a clock that went back) checks at once and leaves the timer.
    if (dt > 0.0f) {
        // With frames of 0.016 s a check comes after about 188 frames. The timer restarts from 0
        // and drops what ran past the interval.
        mBannerTimer += dt;
        if (mBannerTimer < kBannerInterval) return;
        mBannerTimer = 0.0f;
    }
    cMission* mission = nullptr;
    // Takes one mission per check, so three finished together are announced at three successive
    // checks, slot 2 first.
    for (int i = kSlots - 1; i >= 0 && !mission; --i) {
        if (mSlots[i] && mSlots[i]->isCompleted() && !mSlots[i]->mAnnounced) mission = mSlots[i];
    }
    if (!mission) return;
    // Marked before the banner is shown, so the mission is paid once even when there is no GUI
    // root and showBanner returns early.
    mission->mAnnounced = true;
    showBanner(mission);
    if (cSoundData* sounds = cSoundData::getSingleton()) {
        if (cSoundInstance* slot = sounds->getSoundInstance(eSound::MissionDone)) slot->addDelay(kSoundDelay);
    }
    pay(mission);
}

cMissionData::sBanner cMissionData::makeBanner() {
    sBanner b;
    b.layer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), true);
    b.layerAction =
        new cGuiSequence(new cGuiDelay(kBannerTime), new cGuiRemove(), static_cast<cGuiFiniteTimeAction*>(nullptr));

    b.picture = new cSprite(kBannerImage);
    // Anchored at its far edge, the picture lies just outside the layer at y 0, where showBanner
    // puts it. The slide to y = size.y brings it exactly inside.
    b.picture->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    b.layer->addChild(b.picture.get(), cWidget::kAutoZ);
    const sGuiVec2 size = b.picture->getContentSize();
    b.pictureAction = new cGuiSequence(GuiLinearTo(kBannerSlide, cWidget::getPropertyPosition(), sGuiVec2(480, size.y)),
                                       new cGuiDelay(kBannerWait),
                                       GuiLinearTo(kBannerFade, cWidget::getPropertyOpacity(), 0.0f),
                                       static_cast<cGuiFiniteTimeAction*>(nullptr));

    b.title = new cLabel(cLocalizedString("MISSION COMPLETED:", false), kFont);
    b.title->setScale(kBannerLabelScale);
    b.title->setAnchorPoint(sGuiVec2(0.5f, 0.0f));
    // The two lines sit 5 units to either side of the picture's middle: for a height of 100, the
    // title starts at 55 and the mission text ends at 45.
    b.title->setPosition(sGuiVec2(size.x / 2, size.y / 2 + 5));
    b.picture->addChild(b.title.get(), cWidget::kAutoZ);
    // Waits 2.5 s, the picture's slide and wait together, so the text fades in step with the
    // picture.
    b.titleAction = waitThenFade(kBannerSlide + kBannerWait, kBannerFade);

    b.line = new cLabel(cLocalizedString("", false), kFont);
    b.line->reserveText(cMission::kMissionStrRoom);
    b.line->setScale(kBannerLabelScale);
    b.line->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    b.line->setPosition(sGuiVec2(size.x / 2, size.y / 2 - 5));
    b.picture->addChild(b.line.get(), cWidget::kAutoZ);
    b.lineAction = waitThenFade(kBannerSlide + kBannerWait, kBannerFade);
    for (cWidget* w : {static_cast<cWidget*>(b.layer.get()), static_cast<cWidget*>(b.picture.get()),
                       static_cast<cWidget*>(b.title.get()), static_cast<cWidget*>(b.line.get())}) {
        w->reserveActions(1);
    }
    return b;
}

void cMissionData::keepBanners() {
    cGuiManager* gui = cGuiManager::getSingleton();
    // Without a root nothing is made, and showBanner later builds each banner when it is needed.
    if (!gui || !gui->getRootWidget()) return;
    mBanners.reserve(kSlots);
    while (mBanners.size() < static_cast<size_t>(kSlots)) mBanners.push_back(makeBanner());
}

void cMissionData::dropBanners() { mBanners.clear(); }

cMissionData::sBanner* cMissionData::idleBanner() {
    for (sBanner& b : mBanners) {
        // Off the screen, and every action finished: nothing but this list holds them.
        if (b.layer->getParent() || b.layer->getRefCount() != 1) continue;
        // The layer may already be free while an action is still held by the widget that ran it.
        // Each action is checked too, so none is started again while in use.
        bool running = false;
        for (const cGuiFiniteTimeAction* a : {b.layerAction.get(), b.pictureAction.get(), b.titleAction.get(),
                                              b.lineAction.get()}) {
            running = running || a->getRefCount() != 1;
        }
        if (!running) return &b;
    }
    return nullptr;
}

void cMissionData::showBanner(const cMission* mission) {
    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (!root) {
        cLogger::logInternal(eLogSeverity::CodeError, "cMissionData: no GUI root, the mission banner is not shown");
        return;
    }
    // Past the kept ones (or without them) a banner is made for this showing alone.
    sBanner made;
    sBanner* kept = idleBanner();
    if (!kept) made = makeBanner();
    const sBanner& b = kept ? *kept : made;
    char text[cMission::kMissionStrRoom];
    b.line->setLocalizedText(mission->getMissionStr(text, sizeof text, false, false, false, false));
    // The last showing left a kept banner slid in and faded out. Position and opacity go back to
    // their starting values before the actions run again.
    b.picture->setPosition(sGuiVec2(b.layer->getContentSize().x / 2, 0));
    for (cWidget* w : {static_cast<cWidget*>(b.picture.get()), static_cast<cWidget*>(b.title.get()),
                       static_cast<cWidget*>(b.line.get())}) {
        w->setOpacity(1.0f);
    }
    root->addChild(b.layer.get(), kPanelZOrder);
    // All four actions start together; their separate timings line up only because of that.
    b.layer->runAction(b.layerAction.get());
    b.picture->runAction(b.pictureAction.get());
    b.title->runAction(b.titleAction.get());
    b.line->runAction(b.lineAction.get());
}

void cMissionData::setDockLayout(cDockLayout* layout) {
    // Has to come before the assignment, since hiding also clears mPanelLayout.
    HideMissionPanel();
    mPanelLayout = layout;
}

void cMissionData::HideMissionPanel() {
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        if (cWidget* root = gui->getRootWidget()) root->removeChildByTag(kPanelTag);
    }
    // Cleared even without a GUI, so the getters return null after this call.
    mPanelLayout = nullptr;
    mPanelContent = nullptr;
}
