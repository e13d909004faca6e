// The task manager runs small units of work on a pool of worker threads; a
// thread that waits for a task runs the work that task depends on meanwhile.
// Tasks form trees (a task closes when its body and all its children are done)
// and may be ordered after another task. It also numbers the threads that ask:
// the main thread is number 0.
#pragma once

#include "Core/FastDelegate.h"
#include "Core/Singleton.h"
#include "Core/diagnostics/Validation.h"

#include <pthread.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Orvo {

// The task mutex and its two condition variables: one for threads that wait
// for a task, one for idle workers, so that news for the first never wakes
// every worker. The mutex spins a little before it sleeps: its locked
// sections are short and many threads want it.
class cTaskMutex {
public:
    cTaskMutex();
    ~cTaskMutex();
    cTaskMutex(const cTaskMutex&) = delete;
    cTaskMutex& operator=(const cTaskMutex&) = delete;

    void lock() { pthread_mutex_lock(&mMutex); }
    void unlock() { pthread_mutex_unlock(&mMutex); }
    // The caller holds the mutex. Threads in cTaskManager::wait:
    void wait() { pthread_cond_wait(&mCondition, &mMutex); }
    void signal() { pthread_cond_signal(&mCondition); }
    void broadcast() { pthread_cond_broadcast(&mCondition); }
    // Idle workers:
    void waitForWork() { pthread_cond_wait(&mWork, &mMutex); }
    void signalWork() { pthread_cond_signal(&mWork); }
    void broadcastWork() { pthread_cond_broadcast(&mWork); }

private:
    pthread_mutex_t mMutex;
    pthread_cond_t mCondition;
    pthread_cond_t mWork;
};

// One pool slot.
struct cTask {
    uint32_t generation = 0;                 // low 16 bits used; incremented each time the slot is handed out
    fastdelegate::FastDelegate0<void> body;  // emptied when a thread takes it, so it runs once
    int32_t priority = 0;                    // higher runs first among runnable tasks
    uint32_t parent = 0;                     // task whose open count this one holds a unit of; 0 = none
    int32_t openCount = 0;                   // adding phase + body not yet done + open children
    uint32_t after = 0;                      // predecessor: this task and its descendants start once it is closed
};

class cTaskManager : public cSingleton<cTaskManager> {
public:
    // Handles hold the slot index + 1 in their low 16 bits.
    static constexpr uint32_t kMaxSlots = 0xFFFF;
    static constexpr uint32_t kReservedSlots = 128;

    // workerCount < 0: one worker fewer than the online processors (at least 0).
    explicit cTaskManager(int workerCount);
    ~cTaskManager();

    cTaskManager(const cTaskManager&) = delete;
    cTaskManager& operator=(const cTaskManager&) = delete;

    // Creates a task in its adding phase and returns its handle (0 when the
    // pool is full). The task may start at once; it closes only after finishAdd.
    unsigned int beginAdd(fastdelegate::FastDelegate0<void> body, unsigned int parent, unsigned int after);
    // Ends the adding phase.
    void finishAdd(unsigned int handle);
    // beginAdd then finishAdd.
    unsigned int add(fastdelegate::FastDelegate0<void> body, unsigned int parent, unsigned int after);
    // Returns once the task is closed, running the work it depends on meanwhile.
    void wait(unsigned int handle);
    // finishAdd(handle) then wait(awaited), for a thread that waits right after closing: the work
    // it is about to run itself (one body, and every do-nothing body it would run) wakes no worker.
    void finishAddAndWait(unsigned int handle, unsigned int awaited);
    bool isOpen(unsigned int handle);
    // Whether `task` belongs to the work that `awaited` depends on.
    bool needToCloseBefore(unsigned int task, unsigned int awaited);

    // The calling thread's number; threads are numbered in the order they first ask.
    int getThreadID();
    void setCurrentThreadAsMainThread();

    int getWorkerCount() const { return static_cast<int>(mWorkers.size()); }

#if ORVO_VALIDATE
    // Walks the pool (validation builds): every slot is free exactly when it is on the free list, the
    // runnable bits are the slots whose body waits, the priority counts count them, every open task's
    // parent is open and its open count covers its waiting body and its open children (and at most
    // the adding phase and the body besides). False, with the first broken invariant in `why`, when
    // one is broken. wait() checks this each time it returns.
    bool validate(std::string* why = nullptr);
#endif

private:
    using Lock = std::unique_lock<cTaskMutex>;

    static uint32_t slotOf(uint32_t handle) { return (handle & 0xFFFF) - 1; }
    static uint32_t makeHandle(uint32_t slot, uint32_t generation) { return (slot + 1) | (generation << 16); }

    // All below are called with the task mutex held.
    bool isOpenLocked(uint32_t handle) const;
    bool needToCloseBeforeLocked(uint32_t task, uint32_t awaited) const;
    bool isBlocked(uint32_t slot) const;
    // Runs one eligible task for the awaited handle (0: any); releases the lock while the body runs.
    bool processTask(Lock& lock, uint32_t awaited);
    // Closes one unit; true when the task closed completely.
    bool close(uint32_t handle);
    // Wakes whoever may run the new task in `slot` (nobody while it is blocked).
    void wakeForNewTask(uint32_t slot);
    // After a task closed: every waiting thread looks again, and as many idle
    // workers as there are bodies waiting to be taken, but for those that the
    // closing thread runs itself when it waits for `awaited` (0: it does not wait).
    void wakeAfterClose(uint32_t awaited = 0);
    void waitLocked(Lock& lock, uint32_t handle);

    void setRunnable(uint32_t slot, bool runnable);
    void countPriority(int32_t priority, int delta);
    int32_t topRunnablePriority() const;

    static void workerMain(cTaskManager* self);

#if ORVO_VALIDATE
    bool validateLocked(std::string* why) const;
#endif
    friend struct TaskManagerProbe;  // the validation tests' hook

    std::vector<cTask> mPool;
    std::vector<uint32_t> mFreeList;  // last freed, first taken
    // Slots whose body is waiting to be taken, one bit each, so that the
    // selection scan visits only those.
    std::vector<uint64_t> mRunnableBits;
    // Runnable tasks per priority (highest first): the scan stops at the first
    // eligible task of the highest priority present.
    std::vector<std::pair<int32_t, int32_t>> mPriorityCounts;

    cTaskMutex mSync;  // guards the pool, the free list and the flags below
    bool mQuit = false;
    int mSleepingWaiters = 0;  // threads asleep in wait()
    int mSleepingWorkers = 0;  // workers asleep for want of work
    std::vector<std::thread> mWorkers;
};

}  // namespace Orvo
