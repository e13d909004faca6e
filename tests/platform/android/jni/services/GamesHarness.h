// The games service over the local backend without a VM: the natives are
// called as the Java side would, and the main thread's list is run as the
// next frames' first queue runs it.
#pragma once

#include "Core/GameEngine.h"
#include "kits/games/LocalGames.h"
#include "platform/android/jni/services/SocialGaming.h"
#include "platform/android/jni/services/SocialGamingNatives.h"

#include <memory>
#include <string>
#include <vector>

namespace gamestest {

struct Harness {
    explicit Harness(const games::local::sScript& script) {
        cSocialGaming::endSession();
        games::local::setScript(script);
        games::local::clearCalls();
        social.reset(new cSocialGaming());
    }
    ~Harness() {
        social.reset();
        cSocialGaming::endSession();
        settle();  // answers still queued find no wrapper
    }
    // The activity's creation, as the Java UI thread sends it.
    void createActivity() {
        SocialGamingNatives::nativeOnActivityCreated(nullptr, nullptr, nullptr, nullptr);
    }
    // Lets the service answer and the main thread act, until both are quiet.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            games::local::waitIdle();
            engine.getFirstQueue().process(0.0f);
        }
    }
    // The recorded calls that start with any of the prefixes.
    static std::vector<std::string> callsOf(std::initializer_list<const char*> prefixes) {
        std::vector<std::string> out;
        for (const std::string& c : games::local::calls()) {
            for (const char* p : prefixes) {
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c);
                    break;
                }
            }
        }
        return out;
    }

    Orvo::cGameEngine engine{0};
    std::unique_ptr<cSocialGaming> social;
};

}  // namespace gamestest
