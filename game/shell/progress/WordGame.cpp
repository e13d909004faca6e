/*
 * Runs a daily word whose letters the player finds one at a time. mOpenPlaces has one entry per
 * character of mCurrentWord: a pointer into mLetters while that letter is missing, null once it is
 * found. foundLetter closes a place, reports a finished word to the rewards, missions and
 * leaderboard at once, and leaves a flag that the scheduled update turns into the banner and the
 * player's coins. The letters file has to be read before a saved word is loaded, because the
 * places are looked up in mLetters and a character without an entry counts as found.
 */
#include "game/shell/progress/WordGame.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"
#include "Core/files/JsonNode.h"
#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/DataFile.h"
#include "game/shell/progress/Format.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/MissionData.h"
#include "game/shell/progress/ProgressBlob.h"
#include "game/shell/progress/Rewards.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/progress/WallClock.h"
#include "gui/GuiManager.h"
#include "gui/actions/GuiAction.h"
#include "gui/actions/GuiPropertyActions.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace Orvo;

namespace {

const unsigned kWGDT = makeChunkId('W', 'G', 'D', 'T');
const float kUpdateInterval = 0.1f;
// Used only for the fallback in tomorrow; the usual path counts calendar days, which can be
// shorter or longer than this when the clocks change.
const int64_t kDay = 86400;
const int32_t kWordGameMission = 19;  // mission types counting completed word games
const int32_t kWordGamesMission = 20;
const int32_t kWordGameBoard = 7;  // "Completed Word Games"

// The constructor and the destructor both build the call here, so that what is unscheduled matches
// what was scheduled.
cEventQueue::Call updateCall(cWordGame* game) { return cEventQueue::Call(game, &cWordGame::update); }

std::string upper(char c) { return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c)))); }

// Null steps are left out, so callers pass two to four. The result is typed as the base class,
// which is why keptMove casts it back.
cGuiFiniteTimeAction* sequence(cGuiFiniteTimeAction* a, cGuiFiniteTimeAction* b, cGuiFiniteTimeAction* c = nullptr,
                               cGuiFiniteTimeAction* d = nullptr) {
    cGuiSequence* s = new cGuiSequence();
    for (cGuiFiniteTimeAction* x : {a, b, c, d}) {
        if (x) s->addAction(x);
    }
    return s;
}

}  // namespace

const char* const cWordGame::kLabelFont = "fonts/font_small_outline.fnt";
const char* const cWordGame::kBannerFont = "fonts/font_small.fnt";
const char* const cWordGame::kTagImage = "images/HUD/HUD_tag_word_game.png";

cLetter* cLetter::create(const char* letter, const char* mesh) {
    cLetter* l = new cLetter();
    l->init(letter, mesh);
    return l;
}

void cLetter::init(const char* letter, const char* mesh) {
    mLetter = letter ? letter : "";
    mMesh = mesh ? mesh : "";
}

// mScheduled records whether the engine was there, so the destructor takes back only what was
// really scheduled. Without the schedule nothing here calls update, and found letters wait
// unannounced.
cWordGame::cWordGame() : cSingleton<cWordGame>(this) {
    if (cGameEngine* engine = cGameEngine::getSingleton()) {
        engine->getFirstQueue().scheduleNonManaged(updateCall(this), kUpdateInterval, false);
        mScheduled = true;
    } else {
        cLogger::logInternal(eLogSeverity::CodeWarning, "cWordGame: no engine, its update is not scheduled");
    }
}

cWordGame::~cWordGame() {
    // The update is scheduled without a target: it must go before this object does.
    if (mScheduled) {
        if (cGameEngine* engine = cGameEngine::getSingleton()) engine->getFirstQueue().unSchedule(updateCall(this));
    }
    clear();
}

// The places go first because they point at the letters deleted next; mLetters owns those. The
// current word and its start time are kept.
void cWordGame::clear() {
    mOpenPlaces.clear();
    for (auto& l : mLetters) delete l.second;
    mLetters.clear();
    mWords.clear();
}

bool cWordGame::initWithFile(const char* path) {
    shared_ptr<cFile> file = datafile::load(path);
    return file && initWithMemory(file->getData(), file->getSize(), path);
}

bool cWordGame::initWithMemory(const void* data, unsigned size, const char* name) {
    if (!name) name = "";
    if (!data || size == 0) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: empty word game file", name);
        return false;
    }
    cJsonText doc;
    const json_node root = doc.parse(data, size);
    if (!root || root.type() != eJsonType::Object) {
        doc.logError(name, "no root object");
        return false;
    }
    // The old content goes only after the new text has parsed to an object, so a failed call
    // leaves the letters and words as they were.
    clear();
    mDefaultLetterMesh = root.child("default_letter_mesh").value_string();
    mPhysicsFile = root.child("phy").value_string();
    json_node letters = root.child("letters");
    // A missing or wrongly typed array gives an empty node, so the loop doesn't run and the list
    // stays empty without an error.
    for (json_node e = letters.type() == eJsonType::Array ? letters.first_child() : json_node(); e;
         e = e.next_sibling()) {
        json_node letter = e.child("letter");
        json_node mesh = e.child("mesh");
        if (e.type() != eJsonType::Object || letter.type() != eJsonType::String || mesh.type() != eJsonType::String) {
            cLogger::logInternal(eLogSeverity::AssetWarning, "%s: a letter without \"letter\" or \"mesh\" is skipped",
                                 name);
            continue;
        }
        // A new key gets a null slot, for which the delete does nothing. The slot is a reference,
        // so the assignment below lands in the map.
        cLetter*& slot = mLetters[letter.value_string()];
        delete slot;  // a letter given twice keeps the later entry
        slot = cLetter::create(letter.value_string(), mesh.value_string());
    }
    json_node words = root.child("words");
    for (json_node w = words.type() == eJsonType::Array ? words.first_child() : json_node(); w; w = w.next_sibling()) {
        if (w.type() == eJsonType::String) mWords.push_back(w.value_string());
    }
    mFileLoaded = true;
    // The places of a word already set point at the letters just read.
    if (!mCurrentWord.empty()) {
        const std::string status = getCurrentWordStatus(false);
        newWord(std::string(mCurrentWord).c_str());
        updateFromStatusStr(status.c_str());
    }
    return true;
}

// The match is exact, case included. Upper case is applied only to the text of the labels, so the
// words in the file have to use the letters as they are listed there.
cLetter* cWordGame::getLetter(const char* text) const {
    if (!text) return nullptr;
    auto it = mLetters.find(text);
    return it != mLetters.end() ? it->second : nullptr;
}

std::string cWordGame::getMeshForLetter(const char* text) const {
    const cLetter* l = getLetter(text);
    return l ? l->mMesh : std::string();
}

// A null word draws one at random and starts its day now. A given word keeps mWordStartTime,
// because loadFromBlob has already set it from the save. In both cases every place is looked up
// afresh, so earlier finds are gone until updateFromStatusStr closes them again.
void cWordGame::newWord(const char* word) {
    mOpenPlaces.clear();
    if (word) {
        mCurrentWord = word;
    } else {
        // No words (no file): the word stays empty.
        mCurrentWord = mWords.empty() ? std::string() : mWords[static_cast<size_t>(lrand48()) % mWords.size()];
        mWordStartTime = cWallClock::now();
    }
    mOpenPlaces.reserve(mCurrentWord.size());
    // One place per char. A character that mLetters doesn't know, such as a space, gets null and
    // so needs no finding.
    for (char c : mCurrentWord) mOpenPlaces.push_back(getLetter(std::string(1, c).c_str()));
    // Without a last found place showStatus has nothing to animate.
    mLastFoundPlace = -1;
    mRewardShown = false;
}

void cWordGame::initIfNeeded() {
    if (mCurrentWord.empty()) newWord(nullptr);
}

// An empty word has no places and counts as finished, so foundLetter ignores letters until a word
// is set.
bool cWordGame::isFinished() const {
    return std::none_of(mOpenPlaces.begin(), mOpenPlaces.end(), [](const cLetter* l) { return l != nullptr; });
}

// Closes at most one place per call, the first that matches: with "BOOK", one O closes place 1 and
// a second O closes place 2. The return for a finished word also keeps payCompletion to one call
// per word.
void cWordGame::foundLetter(const cLetter* letter) {
    if (isFinished()) return;
    mRewardShown = false;
    if (letter) {
        for (size_t i = 0; i < mOpenPlaces.size(); ++i) {
            // The text is compared as well as the pointer, so a separate cLetter object with the
            // same letter counts too.
            if (mOpenPlaces[i] && (mOpenPlaces[i] == letter || mOpenPlaces[i]->mLetter == letter->mLetter)) {
                mOpenPlaces[i] = nullptr;
                mLastFoundPlace = static_cast<int32_t>(i);
                break;
            }
        }
    }
    // Only a flag, as the banner is built later in update and not inside the caller's code.
    mLetterFound = true;
    if (isFinished()) payCompletion();
}

// Two coins per character, so a word of five pays 10. The amount goes to the rewards here; mCoins
// and mRunCoins are raised by announce, which works out the same figure and has to stay in step
// with this one.
void cWordGame::payCompletion() {
    const int32_t coins = 2 * static_cast<int32_t>(mCurrentWord.size());
    if (cRewards* rewards = cRewards::getSingleton()) rewards->addWordGameReward(0, coins);
    if (cMissionData* missions = cMissionData::getSingleton()) {
        missions->updateMission(kWordGameMission, 1, eUpdateMissionType::Increase);
        missions->updateMission(kWordGamesMission, 1, eUpdateMissionType::Increase);
    }
    if (cLeaderboards* boards = cLeaderboards::getSingleton()) {
        // The board is handed the new total, not a step of one as the missions are.
        boards->updateLeaderboard(kWordGameBoard, boards->getRecord(kWordGameBoard) + 1);
    }
}

// A letter that is open in two places is counted twice and so is twice as likely. Null means that
// nothing is left to find.
cLetter* cWordGame::getRandomLetterFromCurrentWord() const {
    // The draw picks among the open places in their order, counted rather than listed.
    size_t open = 0;
    for (cLetter* l : mOpenPlaces) open += l != nullptr;
    if (open == 0) return nullptr;
    size_t pick = static_cast<size_t>(lrand48()) % open;
    for (cLetter* l : mOpenPlaces) {
        // pick goes down only at open places, since the test of l comes first. With places null,
        // A, null, B and a pick of 1, A lowers it to 0 and B is returned.
        if (l && pick-- == 0) return l;
    }
    return nullptr;
}

// For "CAR" with the A still open this gives "C_R", or "C R" with spaces. The underscore form is
// the one saved and read back by updateFromStatusStr; the other is for the labels.
std::string cWordGame::getCurrentWordStatus(bool spaces) const {
    std::string status;
    for (size_t i = 0; i < mCurrentWord.size(); ++i) {
        const bool open = i < mOpenPlaces.size() && mOpenPlaces[i];
        status += open ? (spaces ? ' ' : '_') : mCurrentWord[i];
    }
    return status;
}

// Only closes places and never reopens one, so it belongs after newWord. "C_R" closes places 0 and
// 2 and leaves 1 as it is. A status of another length is applied up to the shorter end.
void cWordGame::updateFromStatusStr(const char* status) {
    if (!status) return;
    for (size_t i = 0; status[i] && i < mOpenPlaces.size(); ++i) {
        if (status[i] != '_') mOpenPlaces[i] = nullptr;
    }
}

namespace {

// 00:00:01 local time of the day `days` after the one holding `t`; `fallback` when out of range.
int64_t localDayStart(int64_t t, int days, int64_t fallback) {
    const time_t start = static_cast<time_t>(t);
    struct tm local;
    if (!localtime_r(&start, &local)) return fallback;
    // The day may run past the end of the month: 31 January plus 1 gives 32, which mktime turns
    // into 1 February.
    local.tm_mday += days;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 1;
    // -1 lets mktime work out whether daylight saving applies on that day, which may differ from
    // the day of t.
    local.tm_isdst = -1;
    const time_t day = mktime(&local);
    return day == static_cast<time_t>(-1) ? fallback : static_cast<int64_t>(day);
}

}  // namespace

int64_t cWordGame::today() const { return localDayStart(mWordStartTime, 0, mWordStartTime); }

int64_t cWordGame::tomorrow() const {
    const int64_t day = today();
    // The fallback is a plain day later, held at the end of int64 because the start time comes
    // from saved data and may be huge.
    return localDayStart(mWordStartTime, 1, day > INT64_MAX - kDay ? INT64_MAX : day + kDay);
}

namespace {

typedef cGuiLinearTo<cWidget::FloatProperty> tFloatTo;

// A delay and a move of a float property in a sequence, kept to run again.
struct sKeptMove {
    shared_ptr<cGuiSequence> sequence;
    // Both pointers are to steps inside the sequence and are good only as long as it is held.
    cGuiDelay* wait = nullptr;
    tFloatTo* move = nullptr;
};

// The kept sequence with new times (its end value stays), made on first use or
// while a widget still holds the kept one; `after` (up to two) follow the move.
cGuiSequence* keptMove(sKeptMove& kept, float wait, float time, const cWidget::FloatProperty* property, float to,
                       bool pauseAndRemove = false) {
    // A count of one means that only this struct holds the sequence, so no widget is running it
    // and its times may change. On this path property and pauseAndRemove are not looked at, so
    // each sKeptMove has to be used with the same two throughout.
    if (kept.sequence && kept.sequence->getRefCount() == 1) {
        kept.wait->reset(wait);
        kept.move->reset(time, to);
        kept.sequence->retime();
        return kept.sequence.get();
    }
    // A sequence still held by a widget is left to finish there; only the reference kept here
    // moves to the new one.
    kept.wait = new cGuiDelay(wait);
    kept.move = GuiLinearTo(time, property, to);
    kept.sequence = static_cast<cGuiSequence*>(pauseAndRemove
                                                   ? sequence(kept.wait, kept.move, new cGuiDelay(0.1f), new cGuiRemove())
                                                   : sequence(kept.wait, kept.move));
    return kept.sequence.get();
}

// A label of the row as a new one looks, with `text`: its actions stopped (the
// list keeps its room when none runs), and the plain state a new label has.
void lookNew(cLabel* label, char c, float x) {
    if (label->getActionCount() != 0) label->stopAllActions();
    // Upper-cased in the same way as upper, so that an unchanged letter compares equal below and
    // its text isn't set again.
    const char text[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(c))), 0};
    if (std::strcmp(label->getLocalizedText(), text) != 0) label->setLocalizedText(text);
    label->setAnchorPoint(sGuiVec2(0, 0));
    label->setPosition(sGuiVec2(x, 0));
    label->setScale(1.0f);
    label->setRotation(0.0f);
    label->setColor(sGuiColor3f(1, 1, 1));
    label->setOpacity(1.0f);
    label->setVisible(true);
}

}  // namespace

// The row getWordgameLabel makes: its labels in the order they stand in it
// (the faint row, then the status row), and the landing letter (a child only
// while it lands) with the actions, kept so that refreshWordgameLabel can show
// the next status on the same widgets without making any.
class cWordGameRow : public cWidget {
public:
    std::string mWord;
    // Children of the row, in word order, so index i is the same character in both lists and in
    // mFades.
    std::vector<cLabel*> mFaint, mStatus;
    std::vector<sKeptMove> mFades;  // one per status label
    // Held here as well as by the row, because its landing ends in a cGuiRemove and the label has
    // to outlive that to land again.
    shared_ptr<cLabel> mLander;
    sKeptMove mLanderScale, mLanderFade;
};

// Builds the two rows for the current word and lets showStatus set what is visible. An empty word
// gives a row without labels and with a size of zero.
cWidget* cWordGame::getWordgameLabel(bool animate, float delay, float speed) {
    cWordGameRow* row = new cWordGameRow();
    row->mWord = mCurrentWord;
    const std::string status = getCurrentWordStatus(true);
    float x = 0.0f;
    float height = FLT_MAX;
    // The faint row: the whole word.
    for (char c : mCurrentWord) {
        cLabel* l = new cLabel(cLocalizedString(upper(c).c_str(), true), kLabelFont);
        l->setAnchorPoint(sGuiVec2(0, 0));
        l->setPosition(sGuiVec2(x, 0));
        l->setOpacity(0.2f);
        row->addChild(l, cWidget::kAutoZ);
        row->mFaint.push_back(l);
        x += l->getContentSize().x;
        // The row is as high as its lowest label; FLT_MAX stands for no label yet and is turned
        // into 0 below.
        height = std::min(height, l->getContentSize().y);
    }
    if (height == FLT_MAX) height = 0.0f;
    row->setContentSize(sGuiVec2(x, height));
    // The status row over it: the found letters.
    for (size_t i = 0; i < status.size(); ++i) {
        cLabel* l = new cLabel(cLocalizedString(upper(status[i]).c_str(), true), kLabelFont);
        l->setAnchorPoint(sGuiVec2(0, 0));
        // The place comes from the faint label, not from this label's own width: an open place
        // shows a space here, whose width may differ from the letter's.
        l->setPosition(sGuiVec2(row->mFaint[i]->getPosition().x, 0));
        row->addChild(l, cWidget::kAutoZ);
        row->mStatus.push_back(l);
    }
    // What showing a found letter takes is made now: a later status shows on these without making any.
    row->mFades.resize(row->mStatus.size());
    for (size_t i = 0; i < row->mStatus.size(); ++i) {
        row->mStatus[i]->reserveActions(1);
        keptMove(row->mFades[i], 0.0f, 0.5f, cWidget::getPropertyOpacity(), 1.0f);
    }
    if (!mCurrentWord.empty()) {
        // The first letter is only a start text; showStatus puts in the letter that was found.
        row->mLander = new cLabel(cLocalizedString(upper(mCurrentWord[0]).c_str(), true), kLabelFont);
        row->mLander->reserveActions(2);
        keptMove(row->mLanderScale, 0.0f, 0.0f, cWidget::getPropertyScale(), 1.0f, true);
        keptMove(row->mLanderFade, 0.0f, 0.0f, cWidget::getPropertyOpacity(), 1.0f);
    }
    showStatus(row, animate, delay, speed);
    return row;
}

// Returns false, with the row untouched, when it can't be reused: it isn't a row made by
// getWordgameLabel, it still has a parent, or it was made for another word. The caller then needs
// a new row. The length checks also cover the indexing below.
bool cWordGame::refreshWordgameLabel(cWidget* widget, bool animate, float delay, float speed) {
    cWordGameRow* row = dynamic_cast<cWordGameRow*>(widget);
    if (!row || row->getParent() || row->mWord != mCurrentWord || row->mStatus.size() != mCurrentWord.size() ||
        row->mFaint.size() != mCurrentWord.size()) {
        return false;
    }
    // The row as new: no actions, the plain state (the HUD places it again).
    if (row->getActionCount() != 0) row->stopAllActions();
    row->setScale(1.0f);
    row->setRotation(0.0f);
    row->setColor(sGuiColor3f(1, 1, 1));
    row->setOpacity(1.0f);
    row->setVisible(true);
    for (size_t i = 0; i < mCurrentWord.size(); ++i) {
        cLabel* faint = row->mFaint[i];
        const float x = faint->getPosition().x;
        lookNew(faint, mCurrentWord[i], x);
        faint->setOpacity(0.2f);
        const bool open = i < mOpenPlaces.size() && mOpenPlaces[i];
        lookNew(row->mStatus[i], open ? ' ' : mCurrentWord[i], x);
    }
    // A letter still landing goes with the row it landed on, as that row would.
    if (cLabel* lander = row->mLander.get()) {
        if (lander->getActionCount() != 0) lander->stopAllActions();
        lander->removeFromParent();
    }
    showStatus(row, animate, delay, speed);
    return true;
}

// Expects every status label in its plain state at full opacity, so found letters need no change
// when nothing is animated. When a letter was just found, all the found ones fade in from zero:
// the earlier ones at once, the new one after delay, as its larger copy lands on it.
void cWordGame::showStatus(cWordGameRow* row, bool animate, float delay, float speed) {
    const bool animateFound =
        animate && mLastFoundPlace >= 0 && mLastFoundPlace < static_cast<int32_t>(mCurrentWord.size());
    for (size_t i = 0; i < row->mStatus.size(); ++i) {
        cLabel* l = row->mStatus[i];
        const bool open = i < mOpenPlaces.size() && mOpenPlaces[i];
        if (open || mCurrentWord[i] == ' ') {
            l->setOpacity(0.0f);
        } else if (animateFound) {
            l->setOpacity(0.0f);
            const float wait = static_cast<int32_t>(i) == mLastFoundPlace ? delay : 0.0f;
            l->runAction(keptMove(row->mFades[i], wait, 0.5f, cWidget::getPropertyOpacity(), 1.0f));
        }
    }
    if (!animateFound) return;
    const size_t i = static_cast<size_t>(mLastFoundPlace);
    // A higher speed shortens the landing: 2 gives 0.25 seconds. Zero or less falls back to 0.5
    // and so avoids the division.
    const float time = speed > 0.0f ? 0.5f / speed : 0.5f;
    // Not null here: animateFound needs a character in the word, and a row made for such a word
    // has a lander.
    cLabel* l = row->mLander.get();
    lookNew(l, mCurrentWord[i], row->mFaint[i]->getPosition().x);
    l->setScale(2.5f);
    l->setOpacity(0.0f);
    // Shrinks from 2.5 to 1, waits 0.1 seconds and removes itself. With a delay of 0.5 and a speed
    // of 2 it is gone after 0.85 seconds, while the status letter below fades in until 1.0.
    l->runAction(keptMove(row->mLanderScale, delay, time, cWidget::getPropertyScale(), 1.0f, true));
    l->runAction(keptMove(row->mLanderFade, delay, time, cWidget::getPropertyOpacity(), 1.0f));
    row->addChild(l, cWidget::kAutoZ);
    // The find is used up, so the next row is shown without animation until another letter is
    // found.
    mLastFoundPlace = -1;
}

// Shows the banner for each find, with the prize for the whole word on it, but credits the coins
// only when completed is true. The credit doesn't depend on the GUI, so it also happens when there
// is no root widget.
void cWordGame::announce(bool completed) {
    const int32_t coins = 2 * static_cast<int32_t>(mCurrentWord.size());
    cGuiManager* gui = cGuiManager::getSingleton();
    cWidget* root = gui ? gui->getRootWidget() : nullptr;
    if (root) {
        cDockLayout* layer = new cDockLayout(eDockLayout::FitWidth, sGuiVec2(960, 640), true);
        root->addChild(layer, kBannerZOrder);
        layer->runAction(sequence(new cGuiDelay(kBannerTime), new cGuiRemove()));

        cSprite* tag = new cSprite(kTagImage);
        tag->setAnchorPoint(sGuiVec2(0, 0.5f));
        const sGuiVec2 size = tag->getContentSize();
        // One tag width to the left of the resting place: for a width of 200 and a rest at x 0 it
        // starts at -200. It slides in, stays and slides back in 0.125 + 1.75 + 0.125 = 2 seconds.
        const sGuiVec2 away(mBannerPosition.x - size.x, mBannerPosition.y);
        tag->setPosition(away);
        tag->runAction(sequence(GuiLinearTo(0.125f, cWidget::getPropertyPosition(), mBannerPosition),
                                new cGuiDelay(1.75f), GuiLinearTo(0.125f, cWidget::getPropertyPosition(), away)));
        layer->addChild(tag, cWidget::kAutoZ);

        cLabel* title = new cLabel(cLocalizedString("WORD GAME", false), kBannerFont);
        title->setScale(0.8f);
        title->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
        title->setPosition(sGuiVec2(size.x / 2, size.y * 0.9f));
        tag->addChild(title, cWidget::kAutoZ);

        // This row takes the last found place, so a row shown elsewhere afterwards doesn't animate
        // the same letter.
        cWidget* word = getWordgameLabel(true, 0.5f, 2.0f);
        word->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
        word->setPosition(sGuiVec2(size.x / 2, size.y * 0.35f));
        tag->addChild(word, cWidget::kAutoZ);

        cLabel* prize = new cLabel(cLocalizedString(format("o%d", coins).c_str(), true), kBannerFont);
        prize->setScale(0.8f);
        prize->setAnchorPoint(sGuiVec2(0.5f, 0.0f));
        prize->setPosition(sGuiVec2(size.x / 2, size.y * 0.1f));
        tag->addChild(prize, cWidget::kAutoZ);
    } else {
        cLogger::logInternal(eLogSeverity::CodeWarning, "cWordGame: no GUI root, the banner is not shown");
    }
    if (completed) {
        if (cUserData* user = cUserData::getSingleton()) {
            user->mCoins += coins;
            user->mRunCoins += coins;
        }
        mBannerTimer = kBannerTime;
        if (cAnnouncer* announcer = cAnnouncer::getSingleton()) {
            announcer->addAnnouncement("Word Game Completed!", "Check back tomorrow for a new word game!", true);
        }
    }
}

void cWordGame::update(float dt) {
    if (mLetterFound) {
        // Several letters found between two updates share one banner, which shows the state of the
        // word at this moment.
        mLetterFound = false;
        announce(isFinished());
    }
    if (mBannerTimer > 0.0f) {
        mBannerTimer -= dt;
        if (mBannerTimer < 0.0f) mRewardShown = true;
    }
}

// The start time goes first because loadFromBlob judges the day by it before it looks at the word.
std::vector<unsigned char> cWordGame::writeBlob() const {
    cChunkWriter writer;
    writer.writeInt32(0);
    writer.writeChunkBegin(kWGDT);
    writer.writeUInt64(static_cast<unsigned long long>(mWordStartTime));
    writer.writeString(mCurrentWord.c_str());
    writer.writeString(getCurrentWordStatus(false).c_str());
    writer.writeChunkEnd();
    return progressblob::bytesOf(writer);
}

void cWordGame::saveToConfig() {
    if (!mFileLoaded) {
        // Without its letters the word would read as found: keep what was saved.
        cLogger::logInternal(eLogSeverity::CodeWarning, "cWordGame: the word game file did not load, \"%s\" is kept",
                             kBlobName);
        return;
    }
    progressblob::storeInConfig(kBlobName, writeBlob());
}

void cWordGame::loadFromConfig() {
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    if (config && config->getBlob(kBlobName, &data, &size)) loadFromBlob(data, size);
}

void cWordGame::loadFromBlob(const void* data, unsigned size) {
    progressblob::readBlob(kBlobName, data, size, {kWGDT}, [this](unsigned, cChunkReader& r) {
        // Stored at once, as today and tomorrow below work from this field and not from a
        // parameter.
        mWordStartTime = static_cast<int64_t>(r.readUInt64());
        const int64_t now = cWallClock::now();
        // The word lasts for the local day it was started on: saved on Monday at 18:00, it is kept
        // at 23:00 and replaced on Tuesday morning. The rest of the chunk is then left unread, so
        // the old finds don't reach the new word.
        if (now < today() || now >= tomorrow()) {
            // From another day (or from a day still ahead of a clock set back).
            newWord(nullptr);
            return;
        }
        const std::string word = r.readString();
        // The word comes before its status, as newWord opens the places again and would undo the
        // finds.
        if (!word.empty()) newWord(word.c_str());
        const std::string status = r.readString();
        if (!status.empty()) updateFromStatusStr(status.c_str());
    });
}
