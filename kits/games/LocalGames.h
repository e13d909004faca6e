// The games service on this machine: answers from a script on a thread of
// its own, so every answer reaches the game the way a phone's service
// delivers it. Tests set the script before the services are built and read
// the ordered record of calls.
#pragma once

#include "kits/games/GamesServices.h"

#include <deque>
#include <string>
#include <vector>

namespace games {
namespace local {

struct sScript {
    // One per sign-in (the silent one at build, then one per authorisation
    // screen); when used up, a sign-in fails as not authorised.
    std::deque<int32_t> signInResults;
    int32_t fetchSelfStatus = eStatus::Valid;
    sPlayer player{true, "player-1", "Local Player"};
    int32_t fetchMatchesStatus = eStatus::Valid;
    sMatchList matches;
    // Answers of fetchMatch, takeTurn, finishMatch and rematch.
    int32_t matchStatus = eStatus::Valid;
    sMatch match;
    int32_t openSnapshotStatus = eStatus::Valid;
    int32_t commitSnapshotStatus = eStatus::Valid;
    bool buildFails = false;
};

// The script of the services built next (and of those alive).
void setScript(const sScript& script);

// Every call made into the service, in order ("submitScore:board,1234").
std::vector<std::string> calls();
void clearCalls();
// How many recorded calls start with `prefix`.
size_t count(const std::string& prefix);

// Waits until the service's thread has delivered every answer queued so far.
void waitIdle();

// The player signs out in the service's own screens (the services built last).
void playerSignsOut();

// The service reports a match event (or an invitation) on its own thread
// (the services built last).
void raiseMatchEvent(int32_t event, const sMatch& match);
void raiseInvitationEvent(int32_t event, const sMatch& match);

// How many built services are alive (a leak test's count).
int liveServices();
// Bytes of snapshot data the service holds for commits not yet answered.
size_t heldSnapshotBytes();

}  // namespace local
}  // namespace games
