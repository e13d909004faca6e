// What the word game, daily reward and tutorial tests share: a GUI over the
// recording renderer, an engine on its base services (its scheduled-call
// queue and state manager), a config store, a wall clock the test sets, and a
// fixed time zone (three hours east of UTC) for the word game's days.
#pragma once

#include "Core/GameEngine.h"
#include "Core/files/Config.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/progress/WallClock.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "support/LogCapture.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace dailytest {

typedef std::vector<unsigned char> Bytes;

inline int64_t& clockNow() {
    static int64_t now = 0;
    return now;
}
inline int64_t readClock() { return clockNow(); }

// Seconds of a local date and time in the fixed zone.
inline int64_t localTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

// A game state that does nothing, for the state manager's names.
class IdleState : public Orvo::IBaseState {
public:
    void onEnter(const char*, const char*) override {}
    void update(float) override {}
    void onExit(const char*) override {}
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
};

class DailyFixture : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        setenv("TZ", "<+03>-3", 1);
        tzset();
        WidgetFixture::SetUp();
        engine.reset(new Orvo::cGameEngine(0));
        config.reset(new Orvo::cConfig("config.dat", "DailyKey0123456789"));
        user.reset(new cUserData());
        clockNow() = localTime(2026, 6, 15, 12, 0, 0);
        cWallClock::setSource(&readClock);
        srand48(7);
    }
    void TearDown() override {
        cWallClock::setSource(nullptr);
        user.reset();
        config.reset();
        WidgetFixture::TearDown();
        engine.reset();
    }
    // The blob of that name in the store (empty when there is none).
    Bytes stored(const char* name) const {
        void* data = nullptr;
        unsigned size = 0;
        if (!config->getBlob(name, &data, &size)) return Bytes();
        const unsigned char* p = static_cast<const unsigned char*>(data);
        return Bytes(p, p + size);
    }
    void store(const char* name, const Bytes& b) { config->setBlob(name, b.data(), static_cast<unsigned>(b.size())); }
    // GUI frames of dt seconds (actions, deferred deletions).
    void guiFrames(float seconds, float dt = 0.1f) {
        for (float t = 0; t < seconds - 1e-4f; t += dt) manager->update(dt);
    }
    // The root's children with that tag.
    std::vector<Orvo::cWidget*> rootChildren(int32_t tag) const {
        std::vector<Orvo::cWidget*> out;
        for (const Orvo::shared_ptr<Orvo::cWidget>& c : root->getChildren()) {
            if (c->getTag() == tag) out.push_back(c.get());
        }
        return out;
    }
    Orvo::sGuiEvent touch(int type, float x, float y) const {
        Orvo::sGuiEvent e;
        e.type = type;
        e.setInt(1, 0);
        e.setTouchPosition(Orvo::sGuiVec2(x, y));
        return e;
    }

    testsupport::LogCapture log;
    std::unique_ptr<Orvo::cGameEngine> engine;
    std::unique_ptr<Orvo::cConfig> config;
    std::unique_ptr<cUserData> user;
};

// A blob by hand: the leading word and chunks of words, strings padded to 4.
class Blob {
public:
    explicit Blob(uint32_t lead = 0) { word(lead); }
    Blob& begin(const char* id) {
        bytes.insert(bytes.end(), id, id + 4);
        mSizeAt = bytes.size();
        word(0);
        return *this;
    }
    Blob& end() {
        const uint32_t size = static_cast<uint32_t>(bytes.size() - mSizeAt - 4);
        for (int i = 0; i < 4; ++i) bytes[mSizeAt + i] = static_cast<unsigned char>(size >> (8 * i));
        return *this;
    }
    Blob& word(uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(w >> (8 * i)));
        return *this;
    }
    Blob& u64(uint64_t v) { return word(static_cast<uint32_t>(v)).word(static_cast<uint32_t>(v >> 32)); }
    Blob& str(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        while (bytes.size() % 4) bytes.push_back(0);
        return *this;
    }
    Bytes bytes;

private:
    size_t mSizeAt = 0;
};

}  // namespace dailytest
