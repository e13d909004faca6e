/*
 * Moves the work into the main-thread list of the engine's first queue; true means it was queued,
 * not that it has run.
 */
#include "platform/android/jni/services/MainThread.h"

#include "Core/GameEngine.h"

#include <android/log.h>

bool ServiceMainThread::post(std::function<void()> work, const char* what) {
    Orvo::cGameEngine* engine = Orvo::cGameEngine::getSingleton();
    if (!engine) {
        __android_log_print(ANDROID_LOG_WARN, "game", "%s arrived without the engine: dropped", what ? what : "?");
        return false;
    }
    engine->getFirstQueue().runOnMainThread(std::move(work));
    return true;
}
