// The online games service: signs the player in (with a limited number of
// automatic attempts), submits scores, unlocks achievements, shows the
// service's leaderboard and achievement screens, keeps the signed-in
// player's id and name, and forwards the Java activity's life-cycle to the
// service.
//
// Threads: the service answers on its own threads; every answer is copied
// and handed to the main thread through the engine's main-thread list before
// it touches any state here. The activity's life-cycle arrives on the Java
// UI thread, which also makes the one-time initialisation; its flag and the
// services object are published with release/acquire ordering. Everything
// else is main thread only.
#pragma once

#include "Core/Event.h"
#include "Core/Singleton.h"
#include "kits/games/GamesServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct eSGScreen {
    enum Enum : int32_t { Leaderboards = 0, Achievements = 1 };
};

// Formats 0 and 1 are submitted; larger ones are not.
struct eSGLeaderboardScoreFormat {
    enum Enum : int32_t { Integer = 0, Time = 1, Currency = 2 };
};

// Increment is the only supported mode.
struct eSGAchievementProgressMode {
    enum Enum : int32_t { Absolute = 0, Increment = 1 };
};

class cTurnBasedMatchList;
class cTurnBasedMatchEventInfo;

// The screens of the turn-based layer.
struct eSGGUIMode {
    enum Enum : int32_t { PlayerSelect = 1, MatchInbox = 2 };
};

struct sTurnBasedMatchParams {
    int32_t minPlayers = 2;
    int32_t maxPlayers = 2;
};

class cSocialGaming final : public cSingleton<cSocialGaming> {
public:
    // Finds the Java service class and GPFileItem, keeps the instance,
    // registers the natives and calls setNativeInit. Either class missing:
    // nothing else happens (every operation acts as when not signed in).
    cSocialGaming();
    ~cSocialGaming();

    void signIN(bool automatic, bool byUser);
    void showDashboard(eSGScreen::Enum screen);
    void setHighScore(const char* boardId, int score, eSGLeaderboardScoreFormat::Enum format, bool unused);
    void unlockAchievement(const char* id, bool unused);
    void updateAchievement(const char* id, eSGAchievementProgressMode::Enum mode, int amount, bool unused);
    static bool isAchievementProgressModeSupported(eSGAchievementProgressMode::Enum mode) {
        return mode == eSGAchievementProgressMode::Increment;
    }

    const std::string& getLoggedInPlayerName() const { return mPlayerName; }
    const std::string& getLoggedInPlayerID() const { return mPlayerId; }
    void setPlayerInfo(const std::string& id, const std::string& name);
    void pollLocalPlayerChange(float);

    // Saved games (no game caller).
    void openSavedGamesUI();
    void saveGame(const char* name, const void* data, size_t size);
    void loadGame(const char*) {}

    // The turn-based match list, fetched after every successful sign-in.
    void loadTurnBasedMatchList();
    // How many matches the last successful fetch listed (-1 before one).
    int getLastMatchListSize() const { return mLastMatchListSize; }
    // Reloads the match list every 3 s while on.
    void refreshTurnBasedMatchList(bool on);
    void showTurnBasedMatchUI(const sTurnBasedMatchParams& params, eSGGUIMode::Enum mode);
    Orvo::cEvent<cTurnBasedMatchList*>& getMatchListEvent() { return mMatchListEvent; }
    Orvo::cEvent<cTurnBasedMatchEventInfo*>& getMatchEvent() { return mMatchEvent; }

    // The services while the player is signed in, else null.
    static games::IServices* signedInServices();
    // Asks the Java side to download a participant's photo.
    static void requestProfilePic(const std::string& url);

    // The SDK initialised, the services exist and report the player authorised.
    static bool isSignedIn();
    static bool hasJavaSide();

    // Builds the services once the SDK is initialised (the first activity creation).
    static void initGooglePlayGameServices(games::JavaHandle activity);

    // Ends the session: the services are flushed and deleted and the SDK
    // counts as not initialised (the host and tests start a fresh one).
    static void endSession();

    Orvo::cEvent<void>& getDashboardWillAppearEvent() { return mDashboardWillAppear; }
    Orvo::cEvent<void>& getDashboardDidDisappearEvent() { return mDashboardDidDisappear; }
    Orvo::cEvent<void>& getLocalUserChangedEvent() { return mLocalUserChanged; }

    // Main-thread halves of the service's answers.
    void onAuthStarted(games::eAuthOperation::Enum operation);
    void onAuthFinished(games::eAuthOperation::Enum operation, int32_t status);
    void onSelfFetched(int32_t status, const games::sPlayer& player);
    void onMatchListFetched(int32_t status, const games::sMatchList& list);
    void onMatchEvent(int32_t event, const games::sMatch& match);
    void onInvitationEvent(int32_t event, const games::sMatch& match);

    // The authorisation state (0 requested, 1 running, 2 finished, 3 retry used),
    // whether the player signed out, and the attempts left.
    static int32_t getAuthUiState();
    static bool isSignedOut();
    static int32_t getAttemptsLeft();

private:
    static void onAuthActionStarted(games::eAuthOperation::Enum) {}
    static void retry();
    static void reloadMatchList(float);

    Orvo::cEvent<void> mDashboardWillAppear;
    Orvo::cEvent<void> mDashboardDidDisappear;
    Orvo::cEvent<void> mLocalUserChanged;
    Orvo::cEvent<cTurnBasedMatchList*> mMatchListEvent;
    Orvo::cEvent<cTurnBasedMatchEventInfo*> mMatchEvent;
    int mLastMatchListSize = -1;
    std::string mPlayerName;
    std::string mPlayerId;
};
