// The announcer: short banners ("ACHIEVEMENT COMPLETED" with a name, the word
// game's completion, messages of the run and the prize box) shown one at a
// time at the top of the screen. Producers queue announcements; the announcer
// takes the oldest one at a fixed pace, slides its banner in, keeps it for the
// display time and fades it out. Main thread only.
#pragma once

#include "Core/Singleton.h"

#include <cstddef>
#include <string>
#include <vector>

struct sAnnouncement {
    std::string title;
    std::string text;
    bool playSound = false;

    // Upper-cases title and text (ASCII).
    void toUpper();
};

class cAnnouncer : public cSingleton<cAnnouncer> {
public:
    // Announcements queued at once, and characters of a title or a text,
    // that take no new heap buffer: a shown announcement leaves its strings'
    // room to the next one.
    static constexpr size_t kRoom = 4;
    static constexpr size_t kTextRoom = 63;
    // The banner layer's z in the GUI root, and its image.
    static constexpr int kLayerZOrder = 1000;
    static const char* const kBannerImage;  // "images/HUD/HUD_mission_completed.png"
    static const char* const kFont;         // "fonts/font_small.fnt"

    // Fills and caches the "missiondone" sound slot when the sound bank
    // exists and schedules update every 0.1 s on the engine's first queue.
    cAnnouncer();
    ~cAnnouncer();
    cAnnouncer(const cAnnouncer&) = delete;
    cAnnouncer& operator=(const cAnnouncer&) = delete;

    // Seconds between banners and seconds a banner stays (the main menu sets 4 and 2).
    void setParams(float interval, float displayTime);
    void addAnnouncement(const std::string& title, const std::string& text, bool playSound);
    // Drops what is queued; a banner already shown finishes.
    void clearQueue();
    // Accumulates dt; past the interval restarts the timer and announces.
    void update(float dt);
    // Shows the oldest announcement; nothing on an empty queue.
    void announce();

    float getTimer() const { return mTimer; }
    float getInterval() const { return mInterval; }
    float getDisplayTime() const { return mDisplayTime; }
    const std::vector<sAnnouncement>& getQueue() const { return mQueue; }

private:
    // Keeps a shown or dropped announcement's strings for the next one.
    void recycle(sAnnouncement& a);

    float mTimer = 0.0f;
    float mInterval = 0.0f;
    float mDisplayTime = 0.0f;
    std::vector<sAnnouncement> mQueue;  // oldest first
    std::vector<sAnnouncement> mSpare;  // shown ones, whose strings keep their room
    bool mScheduled = false;
};
