// Where the progress classes send what the online games service should know:
// unlocked achievements and best scores. By default the calls go to the games
// service (cSocialGaming) when it exists and are dropped otherwise; a test
// sets its own recorder. Main thread only.
#pragma once

class ISocialUploads {
public:
    virtual ~ISocialUploads() = default;
    virtual void unlockAchievement(const char* id) = 0;
    virtual void setHighScore(const char* boardId, int score, int format) = 0;
};

namespace socialuploads {

// The current target (never null).
ISocialUploads& target();
// Sends to `uploads` from now on; null restores the games service.
void setTarget(ISocialUploads* uploads);

}  // namespace socialuploads
