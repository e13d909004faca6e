/*
 * Carries match requests to the games service and brings the answers back to the main thread,
 * where matches, photos and delegates are touched. A request parks its context in gPending under a
 * number, and the service's callback posts that number with the answer to onMatchAnswer, which
 * updates or creates the match and calls the delegate. Photo downloads fill one shared entry list,
 * which pollDownloads watches until it can copy the photos into the match. A newer batch replaces
 * that list, so two photo downloads cannot run side by side. The leaderboard query at the end only
 * runs a timed poll and raises its event.
 */
#include "platform/android/jni/services/TurnBasedMatch.h"

#include "Core/GameEngine.h"
#include "platform/android/jni/services/MainThread.h"
#include "platform/android/jni/services/SocialGaming.h"

#include <android/log.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

using namespace Orvo;

namespace {

const char* const kTag = "game";

// A service answer about a match, waiting on the main thread for its token.
struct sPendingAnswer {
    // Null for a rematch, whose answer then creates a new match; otherwise this reference keeps
    // the match alive until the answer is handled.
    shared_ptr<cTurnBasedMatch> match;
    TurnBasedMatchDelegate delegate;
    weak_ptr<cWeakPtrBase> target;
    // Kept beside the weak pointer because a null pointer alone cannot tell "no target was given"
    // from "the target has died".
    bool hasTarget = false;
    bool thenPhotos = false;  // downloadDataAndPlayers: the photos follow the data
};

// Main thread only. The service's threads see only the tokens.
std::map<uint64_t, sPendingAnswer> gPending;
uint64_t gNextToken = 0;

// Without a target the delegate may be called at any time; with one, only while that object still
// lives.
bool targetAlive(bool hasTarget, const weak_ptr<cWeakPtrBase>& target) { return !hasTarget || target.get(); }

void startPhotos(const shared_ptr<cTurnBasedMatch>& match, TurnBasedMatchDelegate delegate, cWeakPtrBase* target,
                 bool hasTarget);

// The answer's main-thread half: the match is updated and handed on.
void onMatchAnswer(uint64_t token, int32_t status, const games::sMatch& answer) {
    auto it = gPending.find(token);
    if (it == gPending.end()) return;
    sPendingAnswer pending = it->second;
    // The entry leaves the map before anything is called, so a second answer with the same token
    // finds nothing, and a delegate may start a new request that adds to the map.
    gPending.erase(it);
    if (!games::isSuccess(status) || !answer.valid) {
        __android_log_print(ANDROID_LOG_WARN, kTag, "Turn-based answer for match %s refused (%d): dropped",
                            pending.match ? pending.match->getID().c_str() : "?", static_cast<int>(status));
        return;
    }
    // The delegate is not called yet: it travels on to the photo poll, which calls it once the
    // downloads are done.
    if (pending.thenPhotos) {
        pending.match->setMatch(answer);
        startPhotos(pending.match, pending.delegate, pending.target.get(), pending.hasTarget);
        return;
    }
    shared_ptr<cTurnBasedMatch> result(pending.match);
    if (!result || result->getID() != answer.id) {
        result = new cTurnBasedMatch(answer);  // a rematch is a new match
    } else {
        result->setMatch(answer);
    }
    // The local pointer holds a new match only for the length of this call, so a delegate that
    // wants to keep a rematch must take its own reference.
    if (targetAlive(pending.hasTarget, pending.target) && !pending.delegate.empty()) pending.delegate(result.get());
}

// A function for the service's answer: it carries only the token over.
games::MatchAnswer answerFor(sPendingAnswer pending) {
    const uint64_t token = ++gNextToken;
    gPending[token] = std::move(pending);
    return [token](int32_t status, const games::sMatch& match) {
        ServiceMainThread::post([token, status, match] { onMatchAnswer(token, status, match); }, "match answer");
    };
}

// ---- avatar photos ----

std::vector<AvatarPhotos::sEntry> gEntries;  // main thread
// Goes up with every beginBatch; a poll that remembers an older number knows that gEntries now
// belongs to another download.
uint32_t gBatch = 0;

void freeEntries() { gEntries.clear(); }

// Runs about once a second and schedules itself again while its batch is current, downloads are
// pending and the limit is not reached. With kTimeOutPolls at 30, polls 1 to 29 may wait, and poll
// 30 goes on with whatever has arrived.
void pollDownloads(float, cSmartPtrBase* parameter) {
    cEventParamDownload* p = static_cast<cEventParamDownload*>(parameter);
    if (!p || !p->mMatch) return;
    ++p->mPolls;
    const bool replaced = p->mBatch != gBatch;
    if (!replaced && AvatarPhotos::pending() > 0 && p->mPolls < AvatarPhotos::kTimeOutPolls) {
        if (cGameEngine* engine = cGameEngine::getSingleton()) {
            engine->getFirstQueue().scheduleNonManaged(cEventQueue::CallWithParameter(&pollDownloads), 1.0f, true,
                                                       p);
        }
        return;
    }
    // The entries now describe another request, so none of their photos may be copied into this
    // match. The delegate below is still called, so the caller gets its match back without new
    // photos.
    if (replaced) {
        __android_log_print(ANDROID_LOG_WARN, kTag, "Photos of match %s replaced by a newer download: none kept",
                            p->mMatch->getID().c_str());
    } else {
        if (AvatarPhotos::pending() > 0) {
            __android_log_print(ANDROID_LOG_WARN, kTag, "Photos of match %s: %d downloads timed out",
                                p->mMatch->getID().c_str(), static_cast<int>(AvatarPhotos::pending()));
        }
        for (const AvatarPhotos::sEntry& e : gEntries) {
            // The match gets its own copy, because it deletes its photos itself while the entry's
            // photo goes with the next batch.
            if (e.photo) p->mMatch->setPhoto(e.playerId, new sPlayerPhoto(*e.photo));
        }
    }
    if (targetAlive(p->mHasTarget, p->mTarget) && !p->mDelegate.empty()) p->mDelegate(p->mMatch.get());
}

// The batch must begin before the requests go out, because a result is accepted only if an entry
// is already waiting for its URL. The first poll comes a second later, even when no participant
// has an avatar.
void startPhotos(const shared_ptr<cTurnBasedMatch>& match, TurnBasedMatchDelegate delegate, cWeakPtrBase* target,
                 bool hasTarget) {
    cGameEngine* engine = cGameEngine::getSingleton();
    if (!engine) return;
    uint32_t batch = 0;
    const std::vector<std::string> urls = AvatarPhotos::beginBatch(match->getMatch(), &batch);
    for (const std::string& url : urls) cSocialGaming::requestProfilePic(url);
    shared_ptr<cEventParamDownload> p(new cEventParamDownload());
    p->mMatch = match;
    p->mDelegate = delegate;
    p->mTarget = target;
    p->mHasTarget = hasTarget;
    p->mBatch = batch;
    engine->getFirstQueue().scheduleNonManaged(cEventQueue::CallWithParameter(&pollDownloads), 1.0f, true, p.get());
}

}  // namespace

// ------------------------------------------------------------ cTurnBasedMatch

cTurnBasedMatch::cTurnBasedMatch(const games::sMatch& match) : mMatch(match) { mData.bytes = match.data; }

cTurnBasedMatch::~cTurnBasedMatch() {
    for (auto& p : mPhotos) delete p.second;
}

// Both turn states become Active, so the status does not tell whose turn it is; getCurrentPlayerID
// does. The three ways a match can end all become Finished.
int32_t cTurnBasedMatch::statusOf(int32_t s) {
    switch (s) {
        case eServiceMatchStatus::Invited: return eTurnBasedMatchStatus::Invited;
        case eServiceMatchStatus::TheirTurn:
        case eServiceMatchStatus::MyTurn: return eTurnBasedMatchStatus::Active;
        case eServiceMatchStatus::PendingCompletion: return eTurnBasedMatchStatus::PendingCompletion;
        case eServiceMatchStatus::Completed:
        case eServiceMatchStatus::Canceled:
        case eServiceMatchStatus::Expired: return eTurnBasedMatchStatus::Finished;
        default: return eTurnBasedMatchStatus::Unknown;
    }
}

// A code without a case here, such as 1, comes out as Unknown.
int32_t cTurnBasedMatch::playerStatusOf(int32_t s) {
    switch (s) {
        case 6: return eTurnBasedPlayerStatus::Finished;
        case 7: return eTurnBasedPlayerStatus::Unresponsive;
        case 2: return eTurnBasedPlayerStatus::Joined;
        default: return eTurnBasedPlayerStatus::Unknown;
    }
}

int32_t cTurnBasedMatch::playerOutcomeOf(int32_t s) {
    switch (s) {
        case 3: return eTurnBasedPlayerOutcome::Lost;
        case 6: return eTurnBasedPlayerOutcome::Won;
        default: return eTurnBasedPlayerOutcome::None;
    }
}

// The one range check behind the getters that take an index: with two participants, 0 and 1 are
// valid, while -1 and 2 give null. The pointer leads into mMatch, so it must not be kept across
// setMatch.
const games::sParticipant* cTurnBasedMatch::participant(int32_t index) const {
    if (index < 0 || index >= getPlayerCount()) return nullptr;
    return &mMatch.participants[static_cast<size_t>(index)];
}

// The service names the turn by participant id, which differs from the player id callers compare
// with, so it is looked up here. An id that no participant has also gives an empty string.
std::string cTurnBasedMatch::getCurrentPlayerID() const {
    if (mMatch.pendingParticipantId.empty()) return std::string();
    for (const games::sParticipant& p : mMatch.participants) {
        if (p.id == mMatch.pendingParticipantId) return p.playerId;
    }
    return std::string();
}

std::string cTurnBasedMatch::getPlayerID(int32_t index) const {
    const games::sParticipant* p = participant(index);
    return p ? p->playerId : std::string();
}

std::string cTurnBasedMatch::getPlayerName(int32_t index) const {
    const games::sParticipant* p = participant(index);
    return p ? p->name : std::string();
}

int32_t cTurnBasedMatch::getPlayerStatus(int32_t index) const {
    const games::sParticipant* p = participant(index);
    return p ? playerStatusOf(p->status) : 0;
}

int32_t cTurnBasedMatch::getPlayerOutcome(int32_t index) const {
    const games::sParticipant* p = participant(index);
    // The outcome code is read only when the service has set a result; before that the answer is
    // 0, the same as None.
    return p && p->hasResult ? playerOutcomeOf(p->outcome) : 0;
}

const sPlayerPhoto* cTurnBasedMatch::getPlayerPhoto(int32_t index) const {
    const games::sParticipant* p = participant(index);
    if (!p) return nullptr;
    // Photos are found by player id and not by index, so they still fit after setMatch brings the
    // participants in another order. The match keeps ownership, and a later setPhoto for the same
    // player deletes the photo returned here.
    for (const auto& photo : mPhotos) {
        if (photo.first == p->playerId) return photo.second;
    }
    return nullptr;
}

// Replaces the data as well, so bytes stored by updateData give way to the service's copy when its
// answer arrives. Photos stay, as they are not part of the service's record.
void cTurnBasedMatch::setMatch(const games::sMatch& match) {
    mMatch = match;
    mData.bytes = match.data;
}

void cTurnBasedMatch::setPhoto(const std::string& playerId, sPlayerPhoto* photo) {
    for (auto& p : mPhotos) {
        if (p.first == playerId) {
            // At most one photo is kept per player, so the old one is freed before its pointer is
            // overwritten.
            delete p.second;
            p.second = photo;
            return;
        }
    }
    mPhotos.emplace_back(playerId, photo);
}

bool cTurnBasedMatch::rematch(TurnBasedMatchDelegate delegate, cWeakPtrBase* target) {
    games::IServices* s = cSocialGaming::signedInServices();
    if (!s || mMatch.status != eServiceMatchStatus::Completed) return false;
    // The pending match stays null on purpose: onMatchAnswer then builds a new object and leaves
    // this completed match as it is.
    sPendingAnswer pending;
    pending.delegate = delegate;
    pending.target = target;
    pending.hasTarget = target != nullptr;
    s->rematch(mMatch.id, answerFor(pending));
    return true;
}

bool cTurnBasedMatch::updateData(int32_t mode, const void* data, int32_t size, int32_t count,
                                 const int32_t* outcomes) {
    games::IServices* s = cSocialGaming::signedInServices();
    if (!s) return false;
    // Empty data are allowed: size 0 with a null pointer passes and clears the stored bytes.
    if (size < 0 || (size > 0 && !data)) {
        __android_log_print(ANDROID_LOG_WARN, kTag, "updateData with %d bytes and no data: refused",
                            static_cast<int>(size));
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    mData.bytes.assign(bytes, bytes + size);
    sPendingAnswer pending;
    // Holds a reference until the answer arrives, so the caller may drop the match meanwhile. No
    // delegate is set: the answer only refreshes this object.
    pending.match = this;
    if (mode == 0 || mode == 1) {
        std::string next = mMatch.pendingParticipantId;
        if (mode == 1 && !mMatch.participants.empty()) {
            // The participant after the one whose turn it is.
            size_t at = 0;
            for (size_t i = 0; i < mMatch.participants.size(); ++i) {
                if (mMatch.participants[i].id == mMatch.pendingParticipantId) at = i + 1;
            }
            // The modulo wraps from the last participant to the first. With A, B and C and C's
            // turn, `at` is 3 and 3 % 3 gives 0, so A is next; with B's turn it is 2, so C is
            // next. If no participant holds the turn, `at` stays 0 and the first one gets it.
            next = mMatch.participants[at % mMatch.participants.size()].id;
        }
        s->takeTurn(mMatch.id, mData.bytes, next, answerFor(pending));
        return true;
    }
    if (mode != 2) return false;
    const int32_t players = getPlayerCount();
    // The loop below indexes the participants by count, so it must not exceed them: 5 outcomes for
    // 2 players become 2, and -1 becomes 0.
    if (count < 0 || count > players) {
        __android_log_print(ANDROID_LOG_WARN, kTag, "updateData: %d outcomes for %d participants: %d used",
                            static_cast<int>(count), static_cast<int>(players),
                            static_cast<int>(count < 0 ? 0 : players));
        count = count < 0 ? 0 : players;
    }
    // Checked after the count was limited, so null outcomes are accepted when no outcome is to be
    // sent.
    if (count > 0 && !outcomes) {
        __android_log_write(ANDROID_LOG_WARN, kTag, "updateData: outcomes missing: refused");
        return false;
    }
    std::vector<games::sParticipantResult> results;
    for (int32_t i = 0; i < count; ++i) {
        games::sParticipantResult r;
        // Results pair up by position: outcomes[i] belongs to participant i in the order of the
        // match's list.
        r.participantId = mMatch.participants[static_cast<size_t>(i)].id;
        r.outcome = outcomes[i];
        results.push_back(r);
    }
    s->finishMatch(mMatch.id, mData.bytes, std::move(results), answerFor(pending));
    return true;
}

// Uses the avatar URLs already in the match and fetches nothing about the match itself, unlike
// downloadDataAndPlayers.
bool cTurnBasedMatch::downloadPlayerNames(TurnBasedMatchDelegate delegate, cWeakPtrBase* target) {
    if (!cSocialGaming::signedInServices()) return false;
    startPhotos(shared_ptr<cTurnBasedMatch>(this), delegate, target, target != nullptr);
    return true;
}

bool cTurnBasedMatch::downloadDataAndPlayers(TurnBasedMatchDelegate delegate, cWeakPtrBase* target) {
    games::IServices* s = cSocialGaming::signedInServices();
    if (!s) return false;
    sPendingAnswer pending;
    pending.match = this;
    pending.delegate = delegate;
    pending.target = target;
    pending.hasTarget = target != nullptr;
    // Makes onMatchAnswer store the fetched match first and then start the photos, so the avatar
    // URLs come from the fresh copy.
    pending.thenPhotos = true;
    s->fetchMatch(mMatch.id, answerFor(pending));
    return true;
}

// ------------------------------------------------------- lists and event info

cTurnBasedMatchList::cTurnBasedMatchList(const games::sMatchList& list) {
    // Each list entry becomes an object of its own; it is not shared with a match of the same id
    // that a caller already holds.
    for (const games::sMatch& m : list.myTurn) mMyTurn.emplace_back(new cTurnBasedMatch(m));
    for (const games::sMatch& m : list.theirTurn) mTheirTurn.emplace_back(new cTurnBasedMatch(m));
}

cTurnBasedMatchEventInfo::cTurnBasedMatchEventInfo(const games::sMatch& match, int32_t serviceEvent,
                                                   const std::string& localPlayerId)
    : mMatch(new cTurnBasedMatch(match)) {
    switch (match.status) {
        case eServiceMatchStatus::PendingCompletion:
        case eServiceMatchStatus::Completed:
        case eServiceMatchStatus::Canceled:
        case eServiceMatchStatus::Expired: mKind = Over; break;
        default: {
            const std::string current = mMatch->getCurrentPlayerID();
            // The empty check matters: with no turn pending, an empty local player id would
            // otherwise compare equal and count as this player's turn. In the other cases mKind
            // stays OthersTurn and mFlag 0.
            if (!current.empty() && current == localPlayerId) {
                mKind = MyTurn;
                mFlag = serviceEvent;
            }
        }
    }
}

// --------------------------------------------------------------- AvatarPhotos

namespace AvatarPhotos {

// Results of an earlier batch still under way are matched by URL alone, so they are dropped unless
// the new list waits for the same URL.
std::vector<std::string> beginBatch(const games::sMatch& match, uint32_t* batch) {
    freeEntries();
    ++gBatch;
    if (batch) *batch = gBatch;
    std::vector<std::string> urls;
    for (const games::sParticipant& p : match.participants) {
        sEntry e;
        e.playerId = p.playerId;
        e.name = p.name;
        e.url = p.avatarUrl;
        // A participant without an avatar gets an entry that never waits, so it does not hold up
        // the poll. Two participants with the same URL give two entries and two requests, one
        // result for each.
        e.waiting = !p.avatarUrl.empty();
        if (e.waiting) urls.push_back(p.avatarUrl);
        gEntries.push_back(std::move(e));
    }
    return urls;
}

uint32_t currentBatch() { return gBatch; }

int32_t pending() {
    int32_t n = 0;
    for (const sEntry& e : gEntries) n += e.waiting ? 1 : 0;
    return n;
}

const std::vector<sEntry>& entries() { return gEntries; }

void clear() { freeEntries(); }

namespace {

// Returns the first entry still waiting for the URL. With two entries for one URL, the first
// result goes to the first, the second to the second, and a third gets null with `known` set,
// which marks it as a duplicate. The pointer holds only until the list changes.
sEntry* waitingFor(const std::string& url, bool* known) {
    *known = false;
    for (sEntry& e : gEntries) {
        if (e.url != url) continue;
        *known = true;
        if (e.waiting) return &e;
    }
    return nullptr;
}

// Returns false in every case, so that callers can log and leave in one statement.
bool refuseUnmatched(const std::string& url, bool known) {
    __android_log_print(ANDROID_LOG_WARN, kTag, "Profile photo %s: %s download: dropped", url.c_str(),
                        known ? "a duplicate" : "an unknown");
    return false;
}

}  // namespace

bool onDownloaded(const std::string& url, int32_t width, int32_t height, std::vector<uint8_t> pixels) {
    bool known = false;
    sEntry* e = waitingFor(url, &known);
    if (!e) return refuseUnmatched(url, known);
    size_t need = 0;
    // Cleared before the size check, so a record that does not fit counts as answered and does not
    // keep the poll waiting until its time-out.
    e->waiting = false;
    if (!checkRecord(width, height, static_cast<int64_t>(pixels.size()), &need)) {
        __android_log_print(ANDROID_LOG_WARN, kTag, "Profile photo %s: %dx%d does not fit %zu bytes: dropped",
                            url.c_str(), static_cast<int>(width), static_cast<int>(height), pixels.size());
        return false;
    }
    // Cuts off surplus bytes: a 64 x 64 photo needs 16384, so a buffer of 20000 is shortened to
    // that.
    pixels.resize(need);
    e->photo.reset(new sPlayerPhoto{std::move(pixels), width, height});
    return true;
}

bool onFailed(const std::string& url) {
    bool known = false;
    sEntry* e = waitingFor(url, &known);
    if (!e) return refuseUnmatched(url, known);
    // The entry stays without a photo, and the poll skips it when it copies.
    e->waiting = false;
    return true;
}

bool checkRecord(int64_t width, int64_t height, int64_t length, size_t* bytes) {
    if (width <= 0 || height <= 0 || length < 0) return false;
    const int64_t limit = std::numeric_limits<int32_t>::max();  // what a Java array can hold
    // Dividing instead of multiplying keeps the test itself from overflowing. For height 20000 the
    // bound is 536870911 / 20000 = 26843: that width needs 2147440000 bytes and fits, while 26844
    // would need 2147520000, above the limit.
    if (width > limit || height > limit || width > limit / 4 / height) return false;
    const int64_t need = width * height * 4;
    if (need > length) return false;
    if (bytes) *bytes = static_cast<size_t>(need);
    return true;
}

void post(const std::string& url, int32_t width, int32_t height, const uint8_t* pixels, size_t length, bool failed) {
    std::shared_ptr<std::vector<uint8_t>> copy;
    // The pixels are copied at once, because the caller's buffer need not outlive this call. Held
    // through a shared pointer, the copy can still be moved out inside the lambda, whose own
    // captures are const.
    if (!failed && pixels) copy = std::make_shared<std::vector<uint8_t>>(pixels, pixels + length);
    ServiceMainThread::post(
        [url, width, height, copy] {
            if (copy) {
                onDownloaded(url, width, height, std::move(*copy));
            } else {
                onFailed(url);
            }
        },
        "profile photo");
}

}  // namespace AvatarPhotos

// -------------------------------------------------------- cSGLeaderboardQuery

cSGLeaderboardQuery::cSGLeaderboardQuery(const char* boardId) : mBoardId(boardId ? boardId : "") {}

// Takes the poll out of the queue so that it cannot be called on a deleted object.
cSGLeaderboardQuery::~cSGLeaderboardQuery() {
    if (cGameEngine* engine = cGameEngine::getSingleton()) {
        engine->getFirstQueue().unSchedule(cEventQueue::Call(this, &cSGLeaderboardQuery::pollQuery));
    }
}

int32_t cSGLeaderboardQuery::getState() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mState;
}

bool cSGLeaderboardQuery::start() {
    cGameEngine* engine = cGameEngine::getSingleton();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // State is tested and set under one lock, so of two starts only one gets through; the
        // other returns false and adds no reference.
        if (mState == Running || !engine) return false;
        mResults.clear();
        mState = Running;
    }
    addRef();  // alive until the poll has raised the event
    engine->getFirstQueue().schedule(cEventQueue::Call(this, &cSGLeaderboardQuery::pollQuery), this, 2.0f, false);
    return true;
}

void cSGLeaderboardQuery::pollQuery(float) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Leaves without release(), since the reference taken by start() belongs to one run and
        // must be given back just once.
        if (mState != Running) return;
        if (cGameEngine* engine = cGameEngine::getSingleton()) {
            engine->getFirstQueue().unSchedule(cEventQueue::Call(this, &cSGLeaderboardQuery::pollQuery));
        }
        // Set before the event is raised, or a handler calling start() would still find the query
        // running and be refused.
        mState = Finished;
    }
    // Raised without the lock, so that a handler may start the query again or
    // drop its reference; the query's own reference goes last.
    mFinished.raiseNow(this);
    // This may delete the query, so no member may be used after it.
    release();
}
