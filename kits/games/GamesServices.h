// The games service as the game's wrapper uses it: the operations of the
// online games SDK that the wrapper calls, in our own terms. Answers and
// events arrive on the service's own threads through the callbacks; the
// wrapper copies what it needs and hands it to the main thread.
//
// Java objects (activity, bundle, intent) and the Java VM pass through as
// opaque handles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace games {

using JavaHandle = void*;

struct eAuthOperation {
    enum Enum : int32_t { SignIn = 1, SignOut = 2 };
};

// Status codes: positive values are successes.
struct eStatus {
    enum Enum : int32_t {
        Valid = 1,
        ValidButStale = 2,
        ErrorInternal = -2,
        ErrorNotAuthorized = -3,
        ErrorTimeout = -5,
        ErrorCanceled = -6,
    };
};
inline bool isSuccess(int32_t status) { return status > 0; }

struct sPlayer {
    bool valid = false;
    std::string id;
    std::string name;
};

// One participant of a turn-based match; `status` and `outcome` are the
// service's own codes.
struct sParticipant {
    std::string id;
    std::string playerId;
    std::string name;
    std::string avatarUrl;
    int32_t status = 0;
    bool hasResult = false;
    int32_t outcome = 0;
};

// A turn-based match; `status` is the service's own code.
struct sMatch {
    bool valid = false;
    std::string id;
    int32_t status = 0;
    std::vector<sParticipant> participants;
    std::string pendingParticipantId;  // whose turn it is; empty when nobody's
    std::vector<uint8_t> data;
};

// A participant's result when a match is finished.
struct sParticipantResult {
    std::string participantId;
    int32_t outcome = 0;
};

using MatchAnswer = std::function<void(int32_t status, const sMatch&)>;

struct sMatchList {
    std::vector<sMatch> myTurn;
    std::vector<sMatch> theirTurn;
};

// Handles of an open snapshot; 0 is none.
using SnapshotHandle = uint64_t;

struct sHandlers {
    std::function<void(eAuthOperation::Enum)> authStarted;
    std::function<void(eAuthOperation::Enum, int32_t status)> authFinished;
    std::function<void(int32_t event, const std::string& matchId, const sMatch&)> matchEvent;
    std::function<void(int32_t event, const std::string& invitationId, const sMatch&)> invitationEvent;
};

struct sSnapshotUi {
    bool allowCreate = false;
    bool allowDelete = false;
    int32_t maxSnapshots = 0;
    std::string title;
};

class IServices {
public:
    virtual ~IServices() = default;

    virtual bool isAuthorized() = 0;
    virtual void startAuthorizationUI() = 0;
    virtual void signOut() = 0;
    virtual void fetchSelf(std::function<void(int32_t status, const sPlayer&)> done) = 0;

    virtual void submitScore(const std::string& boardId, uint64_t score) = 0;
    virtual void unlockAchievement(const std::string& id) = 0;
    virtual void incrementAchievement(const std::string& id, uint32_t steps) = 0;
    virtual void showAllLeaderboardsUI(std::function<void(int32_t status)> done) = 0;
    virtual void showAchievementsUI(std::function<void(int32_t status)> done) = 0;

    virtual void showSnapshotSelectUI(const sSnapshotUi& ui, std::function<void(int32_t status)> done) = 0;
    virtual void openSnapshot(const std::string& name, int32_t conflictPolicy,
                              std::function<void(int32_t status, SnapshotHandle)> done) = 0;
    virtual void commitSnapshot(SnapshotHandle snapshot, std::vector<uint8_t> bytes, const std::string& description,
                                std::function<void(int32_t status)> done) = 0;

    virtual void fetchMatches(std::function<void(int32_t status, const sMatchList&)> done) = 0;
    virtual void showPlayerSelectUI(int32_t minOpponents, int32_t maxOpponents, bool automatch) = 0;
    virtual void showMatchInboxUI() = 0;
    virtual void confirmPendingCompletion(const std::string& matchId) = 0;
    // The match as the service holds it now (data and participants).
    virtual void fetchMatch(const std::string& matchId, MatchAnswer done) = 0;
    // Takes this player's turn with the data and gives the turn to the next participant.
    virtual void takeTurn(const std::string& matchId, std::vector<uint8_t> data, const std::string& nextParticipantId,
                          MatchAnswer done) = 0;
    virtual void finishMatch(const std::string& matchId, std::vector<uint8_t> data,
                             std::vector<sParticipantResult> results, MatchAnswer done) = 0;
    // A new match with the same participants (for a completed one).
    virtual void rematch(const std::string& matchId, MatchAnswer done) = 0;

    virtual void flush(std::function<void(int32_t status)> done) = 0;
};

// The Android glue: the VM hand-over and the activity's life-cycle.
namespace android {
void onLoad(JavaHandle vm);
void onActivityCreated(JavaHandle activity, JavaHandle bundle);
void onActivityDestroyed(JavaHandle activity);
void onActivityPaused(JavaHandle activity);
void onActivityResumed(JavaHandle activity);
void onActivitySaveInstanceState(JavaHandle activity, JavaHandle bundle);
void onActivityStarted(JavaHandle activity);
void onActivityStopped(JavaHandle activity);
void onActivityResult(JavaHandle activity, int32_t requestCode, int32_t resultCode, JavaHandle intent);
}  // namespace android

// Builds the services for an activity with a log level and the four
// handlers; creating them starts a silent sign-in, whose result arrives
// through the handlers. Null when they cannot be built.
std::unique_ptr<IServices> build(JavaHandle activity, int32_t logLevel, sHandlers handlers);

}  // namespace games
