// Scheduled calls: delayed and repeating calls made on the main thread once
// per processing, each bound to a weak target so that a call whose owner died
// is dropped unmade. Also carries work from other threads to the main thread.
#pragma once

#include "Core/FastDelegate.h"
#include "Core/SmartPtr.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Orvo {

class cEventQueue {
public:
    using Call = fastdelegate::FastDelegate1<float, void>;
    using CallWithParameter = fastdelegate::FastDelegate2<float, cSmartPtrBase*, void>;

    struct eScheduleFlags {
        enum Enum : uint8_t {
            Once = 1,    // removed after its call
            Paused = 2,  // skipped; its accumulated time does not grow
            WithParameter = 4,  // `call` holds a CallWithParameter, made with `parameter`
            Timed = 8,          // interval above 0: the call waits for its time to gather
        };
    };

    // What every processing reads comes first.
    struct sScheduleCall {
        // The call is dropped once this yields null. Pausing matches the object
        // itself: a widget brought back from deletion keeps its calls under the
        // records it had, not only under its current one.
        weak_ptr<cWeakPtrBase> target;
        float interval = 0.0f;                // seconds; 0 = at every processing
        float accumulated = 0.0f;             // seconds gathered towards the interval
        // Made with the elapsed time when not empty: a Call, or with WithParameter the
        // words of a CallWithParameter (both have one layout).
        Call call;
        shared_ptr<cSmartPtrBase> parameter;  // passed to a CallWithParameter
        uint8_t flags = 0;                    // eScheduleFlags
    };

    cEventQueue() = default;
    ~cEventQueue() = default;
    cEventQueue(const cEventQueue&) = delete;
    cEventQueue& operator=(const cEventQueue&) = delete;

    // Main thread only (reported, not refused, elsewhere). A null target makes
    // a record that is dropped at the next processing.
    void schedule(const Call& call, cWeakPtrBase* target, float interval, bool once);
    void scheduleNonManaged(const Call& call, float interval, bool once);
    void schedule(const CallWithParameter& call, cWeakPtrBase* target, float interval, bool once,
                  cSmartPtrBase* parameter);
    void scheduleNonManaged(const CallWithParameter& call, float interval, bool once, cSmartPtrBase* parameter);

    // Ends the first live record with this delegate: it is dropped unmade at the next processing.
    void unSchedule(const Call& call);
    void unSchedule(const CallWithParameter& call);

    void pauseSchedules(cWeakPtrBase* target);
    void resumeSchedules(cWeakPtrBase* target);

    // Makes the due calls, then runs the functions queued for the main thread.
    void process(float dt);

    // Any thread: `function` runs at the end of the main thread's next processing.
    void runOnMainThread(std::function<void()> function);

    size_t getScheduleCount() const { return mSchedules.size(); }
    // Room for `count` records, so that scheduling up to that many grows nothing.
    void reserve(size_t count) { mSchedules.reserve(count); }

private:
    void checkMainThread() const;
    void append(sScheduleCall&& record, cWeakPtrBase* target, float interval, bool once, cSmartPtrBase* parameter,
                uint8_t flags = 0);
    void setPaused(cWeakPtrBase* target, bool paused);

    std::vector<sScheduleCall> mSchedules;
    unsigned int mAppends = 0;  // bumped by every append: a processing's cue to read the vector again
    std::vector<std::function<void()>> mMainThreadFunctions;  // guarded by mMutex
    std::mutex mMutex;
};

}  // namespace Orvo
