/*
 * Passes achievements and scores on through a replaceable pointer, which starts at a built-in
 * object that forwards to the games service.
 */
#include "game/shell/progress/SocialUploads.h"

#include "platform/android/jni/services/SocialGaming.h"

namespace {

class cGamesServiceUploads final : public ISocialUploads {
public:
    void unlockAchievement(const char* id) override {
        if (cSocialGaming* games = cSocialGaming::getSingleton()) games->unlockAchievement(id, false);
    }
    void setHighScore(const char* boardId, int score, int format) override {
        if (cSocialGaming* games = cSocialGaming::getSingleton()) {
            games->setHighScore(boardId, score, static_cast<eSGLeaderboardScoreFormat::Enum>(format), false);
        }
    }
};

cGamesServiceUploads gGamesService;
ISocialUploads* gTarget = &gGamesService;

}  // namespace

namespace socialuploads {

ISocialUploads& target() { return *gTarget; }

// The object is not owned and has to outlive its use as target. The fallback for null keeps
// target() free to dereference.
void setTarget(ISocialUploads* uploads) { gTarget = uploads ? uploads : &gGamesService; }

}  // namespace socialuploads
