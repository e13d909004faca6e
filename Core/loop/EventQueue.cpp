#include "Core/loop/EventQueue.h"

#include "Core/Event.h"
#include "Core/diagnostics/Logger.h"
#include "Core/loop/TaskManager.h"

#include <utility>

namespace Orvo {

void cEventQueue::checkMainThread() const {
    // Without a task manager there is no thread table: the caller counts as the main thread.
    cTaskManager* tasks = cTaskManager::getSingleton();
    if (tasks && tasks->getThreadID() != 0) {
        cLogger::logInternal(eLogSeverity::CodeError, "cEventQueue can be called only on main thread");
    }
}

void cEventQueue::append(sScheduleCall&& record, cWeakPtrBase* target, float interval, bool once,
                         cSmartPtrBase* parameter, uint8_t flags) {
    record.target = target;
    record.interval = interval;
    record.flags = static_cast<uint8_t>(flags | (once ? eScheduleFlags::Once : 0) |
                                        (interval > 0.0f ? eScheduleFlags::Timed : 0));
    record.parameter = parameter;
    mSchedules.push_back(std::move(record));
    ++mAppends;
}

void cEventQueue::schedule(const Call& call, cWeakPtrBase* target, float interval, bool once) {
    checkMainThread();
    sScheduleCall r;
    r.call = call;
    append(std::move(r), target, interval, once, nullptr);
}

void cEventQueue::scheduleNonManaged(const Call& call, float interval, bool once) {
    checkMainThread();
    sScheduleCall r;
    r.call = call;
    append(std::move(r), &gDummyEventTarget, interval, once, nullptr);
}

void cEventQueue::schedule(const CallWithParameter& call, cWeakPtrBase* target, float interval, bool once,
                           cSmartPtrBase* parameter) {
    checkMainThread();
    sScheduleCall r;
    r.call.SetMemento(call.GetMemento());
    append(std::move(r), target, interval, once, parameter, eScheduleFlags::WithParameter);
}

void cEventQueue::scheduleNonManaged(const CallWithParameter& call, float interval, bool once,
                                     cSmartPtrBase* parameter) {
    checkMainThread();
    sScheduleCall r;
    r.call.SetMemento(call.GetMemento());
    append(std::move(r), &gDummyEventTarget, interval, once, parameter, eScheduleFlags::WithParameter);
}

void cEventQueue::unSchedule(const Call& call) {
    checkMainThread();
    if (call.empty()) return;  // names no call
    for (sScheduleCall& r : mSchedules) {
        if (r.target.get() && !(r.flags & eScheduleFlags::WithParameter) && r.call.IsEqual(call)) {
            r.target = nullptr;
            return;
        }
    }
}

void cEventQueue::unSchedule(const CallWithParameter& call) {
    checkMainThread();
    if (call.empty()) return;
    for (sScheduleCall& r : mSchedules) {
        if (r.target.get() && (r.flags & eScheduleFlags::WithParameter) && r.call.IsEqual(call.GetMemento())) {
            r.target = nullptr;
            return;
        }
    }
}

void cEventQueue::setPaused(cWeakPtrBase* target, bool paused) {
    checkMainThread();
    if (!target) return;
    for (sScheduleCall& r : mSchedules) {
        if (r.target.get() == target) {
            if (paused) {
                r.flags |= eScheduleFlags::Paused;
            } else {
                r.flags &= static_cast<uint8_t>(~eScheduleFlags::Paused);
            }
        }
    }
}

void cEventQueue::pauseSchedules(cWeakPtrBase* target) { setPaused(target, true); }

void cEventQueue::resumeSchedules(cWeakPtrBase* target) { setPaused(target, false); }

void cEventQueue::process(float dt) {
    checkMainThread();

    // Only the records present now are examined; calls may append more, which
    // wait for the next processing.
    const size_t count = mSchedules.size();
    size_t n = count;  // the examined range, less the records removed from it
    size_t j = 0;

    // The last record of the range takes the removed one's place and is examined next.
    auto removeAt = [this, &n](size_t k) {
        if (k != n - 1) mSchedules[k] = std::move(mSchedules[n - 1]);
        mSchedules[n - 1].target = nullptr;
        --n;
    };

    // Calls may schedule more and so move the records: the walk reads the
    // vector's storage again only after an append.
    sScheduleCall* records = mSchedules.data();
    unsigned int seen = mAppends;
    while (j < n) {
        sScheduleCall& r = records[j];
        const weak_ptr_ref* owner = r.target.getRef();
        if (__builtin_expect(!owner || !owner->alive, 0)) {
            removeAt(j);
            continue;
        }
        const uint8_t flags = r.flags;
        // The common record: repeating, at every processing, without a parameter.
        if (__builtin_expect(flags == 0, 1)) {
            // Called in place: a delegate reads its words before the call is made.
            if (__builtin_expect(r.call.hasFunction(), 1)) r.call(dt);
            if (__builtin_expect(mAppends != seen, 0)) {
                seen = mAppends;
                records = mSchedules.data();
            }
            ++j;
            continue;
        }
        if (flags & eScheduleFlags::Paused) {
            ++j;
            continue;
        }
        float elapsed = dt;
        if (flags & eScheduleFlags::Timed) {
            r.accumulated += dt;
            if (!(r.accumulated > r.interval)) {
                ++j;
                continue;
            }
            elapsed = r.accumulated;
            r.accumulated = 0.0f;  // starts again from 0, not reduced by the interval
        }
        if (r.call.hasFunction()) {
            if (!(flags & eScheduleFlags::WithParameter)) {
                r.call(elapsed);
            } else {
                CallWithParameter call;
                call.SetMemento(r.call.GetMemento());
                call(elapsed, r.parameter.get());
            }
        }
        if (mAppends != seen) {
            seen = mAppends;
            records = mSchedules.data();
        }
        // The run-once bit is set when the record is made and never changes.
        if (flags & eScheduleFlags::Once) {
            removeAt(j);
            continue;
        }
        ++j;
    }

    if (n < count) {
        // Records appended during the calls follow the remaining ones.
        mSchedules.erase(mSchedules.begin() + static_cast<std::ptrdiff_t>(n),
                         mSchedules.begin() + static_cast<std::ptrdiff_t>(count));
    }

    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        functions.swap(mMainThreadFunctions);
    }
    for (std::function<void()>& f : functions) {
        if (f) f();
    }
}

void cEventQueue::runOnMainThread(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(mMutex);
    mMainThreadFunctions.push_back(std::move(function));
}

}  // namespace Orvo
