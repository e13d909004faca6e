// The games service's turn-based layer and its leaderboard query: matches
// with their participants, data and photos, the match list fetched after
// every sign-in, the match events the service reports, the participants'
// avatar downloads and a leaderboard query object. Nothing in the game uses
// them; they are kept so that the service's answers are handled in full.
//
// Threads: the service's answers and the photo downloads arrive on other
// threads and reach this layer through the engine's main-thread list; every
// object here belongs to the main thread.
#pragma once

#include "Core/ClassManager.h"
#include "Core/Event.h"
#include "Core/FastDelegate.h"
#include "Core/SmartPtr.h"
#include "kits/games/GamesServices.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// RGBA pixels of a participant's photo.
struct sPlayerPhoto {
    std::vector<uint8_t> pixels;  // width x height x 4
    int32_t width = 0;
    int32_t height = 0;
};

// The match data of the last update.
struct sTurnBasedMatchData {
    std::vector<uint8_t> bytes;
    int32_t size() const { return static_cast<int32_t>(bytes.size()); }
};

// The system's codes of a match's and a participant's state.
struct eTurnBasedMatchStatus {
    enum Enum : int32_t { Unknown = 0, Invited = 1, Finished = 2, Active = 3, PendingCompletion = 4 };
};
struct eTurnBasedPlayerStatus {
    enum Enum : int32_t { Unknown = 0, Unresponsive = 1, Joined = 2, Finished = 3 };
};
struct eTurnBasedPlayerOutcome {
    enum Enum : int32_t { None = 0, Won = 1, Lost = 2 };
};

// The service's codes the tables read.
struct eServiceMatchStatus {
    enum Enum : int32_t {
        Invited = 1,
        TheirTurn = 2,
        MyTurn = 3,
        PendingCompletion = 4,
        Completed = 5,
        Canceled = 6,
        Expired = 7
    };
};

class cTurnBasedMatch;
// A match handed to its caller on the main thread (null when the service refused).
using TurnBasedMatchDelegate = fastdelegate::FastDelegate1<cTurnBasedMatch*, void>;

class cTurnBasedMatch : public Orvo::cObject {
public:
    explicit cTurnBasedMatch(const games::sMatch& match);
    ~cTurnBasedMatch() override;
    cTurnBasedMatch(const cTurnBasedMatch&) = delete;
    cTurnBasedMatch& operator=(const cTurnBasedMatch&) = delete;

    const std::string& getID() const { return mMatch.id; }
    int32_t getStatus() const { return statusOf(mMatch.status); }
    int32_t getPlayerCount() const { return static_cast<int32_t>(mMatch.participants.size()); }
    // The player id of the participant whose turn it is; empty when none.
    std::string getCurrentPlayerID() const;
    // Out of range: "" (ids, names), 0 (codes), null (photos).
    std::string getPlayerID(int32_t index) const;
    std::string getPlayerName(int32_t index) const;
    int32_t getPlayerStatus(int32_t index) const;
    int32_t getPlayerOutcome(int32_t index) const;
    const sPlayerPhoto* getPlayerPhoto(int32_t index) const;

    // Only for a completed match: the new match goes to the delegate on the
    // main thread, unless `target` (null: none) has died by then.
    bool rematch(TurnBasedMatchDelegate delegate, Orvo::cWeakPtrBase* target);
    // Mode 0 takes the turn with the data, mode 1 also gives it to the next
    // participant, mode 2 finishes the match with `outcomes` for the first
    // `count` participants (at most as many as there are). The data are kept
    // as the match's data. False when nothing was sent.
    bool updateData(int32_t mode, const void* data, int32_t size, int32_t count, const int32_t* outcomes);
    // Asks for every participant's photo; once none is pending (or after a
    // time-out) the photos are copied into the match and the match goes to
    // the delegate. downloadDataAndPlayers first fetches the match's data.
    bool downloadPlayerNames(TurnBasedMatchDelegate delegate, Orvo::cWeakPtrBase* target);
    bool downloadDataAndPlayers(TurnBasedMatchDelegate delegate, Orvo::cWeakPtrBase* target);

    const sTurnBasedMatchData& getData() const { return mData; }
    const games::sMatch& getMatch() const { return mMatch; }
    // Main thread: the service's newer copy of the match.
    void setMatch(const games::sMatch& match);
    // Takes over the photo of a player (owned from then on).
    void setPhoto(const std::string& playerId, sPlayerPhoto* photo);

    // The tables from the service's codes to the system's.
    static int32_t statusOf(int32_t serviceStatus);
    static int32_t playerStatusOf(int32_t serviceStatus);
    static int32_t playerOutcomeOf(int32_t serviceOutcome);

private:
    const games::sParticipant* participant(int32_t index) const;

    games::sMatch mMatch;
    sTurnBasedMatchData mData;
    std::vector<std::pair<std::string, sPlayerPhoto*>> mPhotos;  // owned
};

class cTurnBasedMatchList : public Orvo::cObject {
public:
    explicit cTurnBasedMatchList(const games::sMatchList& list);
    std::vector<Orvo::shared_ptr<cTurnBasedMatch>> mMyTurn;
    std::vector<Orvo::shared_ptr<cTurnBasedMatch>> mTheirTurn;
};

class cTurnBasedMatchEventInfo : public Orvo::cObject {
public:
    // 1 the match is over or waiting for its completion, 2 it is this
    // player's turn, 0 it is another's.
    enum eKind : int32_t { OthersTurn = 0, Over = 1, MyTurn = 2 };
    cTurnBasedMatchEventInfo(const games::sMatch& match, int32_t serviceEvent, const std::string& localPlayerId);
    Orvo::shared_ptr<cTurnBasedMatch> mMatch;
    int32_t mKind = OthersTurn;
    int32_t mFlag = 0;  // the service's event code, only when it is this player's turn
};

// The parameter of the photo-download poll.
class cEventParamDownload : public Orvo::cSmartPtrBase {
public:
    Orvo::shared_ptr<cTurnBasedMatch> mMatch;
    TurnBasedMatchDelegate mDelegate;
    Orvo::weak_ptr<Orvo::cWeakPtrBase> mTarget;
    bool mHasTarget = false;
    uint32_t mBatch = 0;
    int32_t mPolls = 0;
};

// The participants' avatar downloads (one list for the process, main thread).
// Each entry waits for its own download; a result for a URL that no waiting
// entry has is logged and dropped, so the pending count never goes below 0.
namespace AvatarPhotos {

struct sEntry {
    std::string playerId;
    std::string name;
    std::string url;
    bool waiting = false;
    std::unique_ptr<sPlayerPhoto> photo;
};

// Seconds the poll waits for pending downloads before it goes on without them.
static const int32_t kTimeOutPolls = 30;

// Replaces the list by the match's participants; a new batch number. The
// URLs to download (the entries now waiting) are returned.
std::vector<std::string> beginBatch(const games::sMatch& match, uint32_t* batch);
uint32_t currentBatch();
int32_t pending();
const std::vector<sEntry>& entries();
void clear();

// Main thread: a downloaded photo of `url`: attached to the first entry
// waiting for it (the bytes must hold width x height x 4). False, logged, for
// an unknown or duplicate URL.
bool onDownloaded(const std::string& url, int32_t width, int32_t height, std::vector<uint8_t> pixels);
// Main thread: the download of `url` failed.
bool onFailed(const std::string& url);

// Whether a record of width x height (RGBA) fits `length` bytes: 0 < width,
// height, no overflow and enough bytes. `*bytes` is the count to take.
bool checkRecord(int64_t width, int64_t height, int64_t length, size_t* bytes);

// Any thread: hands a download's result to the main thread. `pixels` null:
// a failed download.
void post(const std::string& url, int32_t width, int32_t height, const uint8_t* pixels, size_t length, bool failed);

}  // namespace AvatarPhotos

// A leaderboard query; on this platform its results are always empty.
class cSGLeaderboardQuery : public Orvo::cObject {
public:
    struct sEntry {
        std::string playerId;
        std::string playerName;
        std::string formattedScore;
        int64_t score = 0;
        int64_t rank = 0;
    };
    enum eState : int32_t { New = 0, Running = 1, Finished = 2 };

    explicit cSGLeaderboardQuery(const char* boardId);
    ~cSGLeaderboardQuery() override;

    void setPlayerScope(bool scope) { mPlayerScope = scope; }
    void setRange(int32_t start, int32_t count, bool flag) {
        mRangeStart = start;
        mRangeCount = count;
        mRangeFlag = flag;
    }
    // False while running; otherwise the query keeps itself alive until its
    // poll, 2 s later, raises the finished event.
    bool start();
    void pollQuery(float);
    void finishQuery() {}

    int32_t getState();
    const std::vector<sEntry>& getResults() const { return mResults; }
    Orvo::cEvent<cSGLeaderboardQuery*>& getFinishedEvent() { return mFinished; }
    const std::string& getBoardId() const { return mBoardId; }

private:
    std::string mBoardId;
    Orvo::cEvent<cSGLeaderboardQuery*> mFinished;
    int32_t mRangeStart = 1;
    int32_t mRangeCount = 25;
    bool mPlayerScope = false;
    bool mRangeFlag = false;
    int32_t mState = New;
    std::vector<sEntry> mResults;
    std::mutex mMutex;
};
