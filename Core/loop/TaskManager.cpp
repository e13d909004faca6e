/*
 * Tasks live in pool slots. beginAdd() fills a slot, processTask() picks a waiting body and runs
 * it with the mutex released, and close() gives back one unit of the task's open count; at zero
 * the slot is freed and the parent loses a unit too. Workers call processTask() for any task,
 * threads in wait() only for work under the awaited task or its predecessor. Whoever finds nothing
 * to run sleeps until an add or a close wakes it. Thread numbers are kept apart, in a process-wide
 * table with its own mutex.
 */
#include "Core/loop/TaskManager.h"

#include "Core/diagnostics/Logger.h"

#include <algorithm>
#include <system_error>

namespace Orvo {

namespace {

// Installed as the body of a bodiless task that follows an open one, so that
// the task (and its children, through it) waits for its predecessor.
void doNothing() {}

// The thread-number table, one per process; position = thread number.
struct sThreadTable {
    std::mutex mutex;
    std::vector<std::thread::id> ids;
};

sThreadTable& threadTable() {
    static sThreadTable* table = new sThreadTable();  // never destroyed: threads may ask during exit
    return *table;
}

}  // namespace

cTaskMutex::cTaskMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
#if defined(PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP)
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
    pthread_mutex_init(&mMutex, &attr);
    pthread_mutexattr_destroy(&attr);
    pthread_cond_init(&mCondition, nullptr);
    pthread_cond_init(&mWork, nullptr);
}

cTaskMutex::~cTaskMutex() {
    pthread_cond_destroy(&mWork);
    pthread_cond_destroy(&mCondition);
    pthread_mutex_destroy(&mMutex);
}

cTaskManager::cTaskManager(int workerCount) : cSingleton<cTaskManager>(this) {
    mPool.reserve(kReservedSlots);
    mFreeList.reserve(kReservedSlots);
    // The reserves take no lock, so they must come before the first worker starts. 128 slots need
    // (128 + 63) / 64 = 2 words.
    mRunnableBits.reserve((kReservedSlots + 63) / 64);
    mPriorityCounts.reserve(16);
    setCurrentThreadAsMainThread();

    if (workerCount < 0) {
        // One worker fewer than the online processors; none on a single core
        // (or when the count is unknown), where waiting threads do the work.
        workerCount = static_cast<int>(std::thread::hardware_concurrency()) - 1;
        if (workerCount < 0) workerCount = 0;
    }
    mWorkers.reserve(static_cast<size_t>(workerCount));
    for (int i = 0; i < workerCount; ++i) {
        try {
            mWorkers.emplace_back(&cTaskManager::workerMain, this);
        } catch (const std::system_error& e) {
            cLogger::logInternal(eLogSeverity::CodeError, "cTaskManager: could not start worker %d of %d (%s)", i + 1,
                                 workerCount, e.what());
            break;
        }
    }
}

cTaskManager::~cTaskManager() {
    {
        Lock lock(mSync);
        // Set under the mutex, so a worker either sees it before sleeping or is already asleep and
        // gets the broadcast. The lock ends before join(), as a worker needs the mutex to wake and
        // leave. Bodies not yet taken may be dropped.
        mQuit = true;
        mSync.broadcastWork();
        mSync.broadcast();
    }
    for (std::thread& t : mWorkers) {
        if (t.joinable()) t.join();
    }
    mWorkers.clear();
    mPool.clear();
    mFreeList.clear();
}

unsigned int cTaskManager::beginAdd(fastdelegate::FastDelegate0<void> body, unsigned int parent, unsigned int after) {
    Lock lock(mSync);

    uint32_t slot;
    if (!mFreeList.empty()) {
        slot = mFreeList.back();
        mFreeList.pop_back();
    } else if (mPool.size() >= kMaxSlots) {
        // Another slot would not fit in a handle.
        cLogger::logInternal(eLogSeverity::CodeError, "cTaskManager: %u tasks are open, no room for another",
                             static_cast<unsigned>(kMaxSlots));
        return 0;
    } else {
        slot = static_cast<uint32_t>(mPool.size());
        mPool.emplace_back();
        // Growing may move the pool, so a cTask reference must not be used across an unlock. The
        // 65th slot adds the second word.
        mRunnableBits.resize((mPool.size() + 63) / 64, 0);
    }

    if (parent && !isOpenLocked(parent)) {
        // Holding a unit of a closed task would close it a second time.
        cLogger::logInternal(eLogSeverity::CodeError, "Already processed??");
        parent = 0;
    }

    const bool afterOpen = after && isOpenLocked(after);

    cTask& t = mPool[slot];
    // A new generation makes older handles to the slot stale. Slot 0 gives handle 0x00010001 at
    // generation 1 and 0x00020001 at generation 2; the slot is stored plus 1, so a valid handle is
    // not 0.
    t.generation = (t.generation + 1) & 0xFFFF;
    if (!body && afterOpen) {
        t.body = fastdelegate::FastDelegate0<void>(&doNothing);
    } else {
        t.body = body;
    }
    t.parent = parent;
    t.after = after;
    // One unit for the adding phase and one for the body. Two children raise the count to 4, and
    // the task closes when finishAdd(), the body and both children have given theirs back.
    t.openCount = t.body.empty() ? 1 : 2;

    if (after) {
        const uint32_t a = slotOf(after);
        // A successor ranks one below its predecessor, so a chain that starts at 0 gets 0, -1, -2.
        // This wins over the parent's priority when both are given.
        t.priority = (a < mPool.size() ? mPool[a].priority : 0) - 1;
        if (parent) ++mPool[slotOf(parent)].openCount;
    } else if (parent) {
        cTask& p = mPool[slotOf(parent)];
        t.priority = p.priority;
        ++p.openCount;
    } else {
        t.priority = 0;
    }

    const uint32_t handle = makeHandle(slot, t.generation);
    if (!t.body.empty()) {
        // The bit says that a body waits, not that it may start: a blocked task has it too, and
        // processTask() passes over it through isBlocked(). Bit and priority count must change
        // together.
        setRunnable(slot, true);
        countPriority(t.priority, +1);
    }
    wakeForNewTask(slot);
    return handle;
}

void cTaskManager::wakeForNewTask(uint32_t slot) {
    // A task without a body, or one whose predecessor is open, can be run by
    // nobody yet: the close that frees it wakes the threads.
    if (mPool[slot].body.empty() || isBlocked(slot)) return;
    // A thread asleep in wait() may have no right to run the new task and
    // would swallow a single signal, so every such thread hears of it; one
    // idle worker wakes.
    if (mSleepingWaiters > 0) mSync.broadcast();
    if (mSleepingWorkers > 0) mSync.signalWork();
}

// The count starts from all waiting bodies, blocked ones included. Example: of 5 bodies the
// awaited task needs one do-nothing and two real ones, so 5 - 1 - 1 = 3 remain; with 2 workers
// asleep, 2 signals go out.
void cTaskManager::wakeAfterClose(uint32_t awaited) {
    if (mSleepingWaiters > 0) mSync.broadcast();
    if (mSleepingWorkers == 0) return;
    int bodies = 0;
    for (const std::pair<int32_t, int32_t>& p : mPriorityCounts) bodies += p.second;
    if (awaited && bodies > 0) {
        // The closing thread waits next and runs what it may: a worker woken for the
        // first of its bodies, or for a body that does nothing, would only take it
        // from a thread that is already there, with cold caches and a wake-up's delay.
        const fastdelegate::FastDelegate0<void> nothing(&doNothing);
        bool ownBody = false;
        for (size_t w = 0; w < mRunnableBits.size(); ++w) {
            uint64_t bits = mRunnableBits[w];
            while (bits) {
                const uint32_t slot = static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
                bits &= bits - 1;
                const cTask& t = mPool[slot];
                if (!needToCloseBeforeLocked(makeHandle(slot, t.generation), awaited)) continue;
                if (t.body == nothing) {
                    --bodies;
                } else if (!ownBody) {
                    ownBody = true;
                    --bodies;
                }
            }
        }
    }
    for (int i = 0; i < bodies && i < mSleepingWorkers; ++i) mSync.signalWork();
}

void cTaskManager::finishAdd(unsigned int handle) {
    Lock lock(mSync);
    // Only a full close can free a successor or end a wait, so giving back a lesser unit wakes
    // nobody.
    if (close(handle)) wakeAfterClose();
}

// The task can run and even close before this returns. A 0 from a full pool skips finishAdd(),
// which would log an error for it.
unsigned int cTaskManager::add(fastdelegate::FastDelegate0<void> body, unsigned int parent, unsigned int after) {
    const unsigned int handle = beginAdd(body, parent, after);
    if (handle) finishAdd(handle);
    return handle;
}

void cTaskManager::finishAddAndWait(unsigned int handle, unsigned int awaited) {
    Lock lock(mSync);
    // The lock is kept from the close to the choice of the first body in waitLocked(), so no
    // worker can take that body in between.
    if (close(handle)) wakeAfterClose(awaited);
    waitLocked(lock, awaited);
}

void cTaskManager::wait(unsigned int handle) {
    Lock lock(mSync);
    waitLocked(lock, handle);
}

// The handle is tested again after each body and each wake-up, since the mutex was released
// meanwhile. A zero or stale handle returns at once. A body must not wait for its own task or an
// ancestor, which its own unit keeps open.
void cTaskManager::waitLocked(Lock& lock, uint32_t handle) {
    while (isOpenLocked(handle)) {
        if (processTask(lock, handle)) continue;
        ++mSleepingWaiters;
        mSync.wait();
        --mSleepingWaiters;
    }
    ORVO_CHECK_INVARIANTS("cTaskManager", validateLocked);
}

bool cTaskManager::isOpen(unsigned int handle) {
    Lock lock(mSync);
    return isOpenLocked(handle);
}

bool cTaskManager::needToCloseBefore(unsigned int task, unsigned int awaited) {
    Lock lock(mSync);
    return needToCloseBeforeLocked(task, awaited);
}

bool cTaskManager::isOpenLocked(uint32_t handle) const {
    if (!handle) return false;
    const uint32_t s = slotOf(handle);
    if (s >= mPool.size()) return false;
    const cTask& t = mPool[s];
    // Both tests are needed: a closed slot keeps its generation until it is handed out again, and
    // a reused one is open under another generation.
    return t.generation == (handle >> 16) && t.openCount > 0;
}

// Climbs from the task through its parents until it meets the awaited task or that task's
// predecessor. If B comes after A, and A1 is a child of A, waiting for B accepts A1, because the
// climb reaches A. Awaited 0, which workers pass, accepts any task.
bool cTaskManager::needToCloseBeforeLocked(uint32_t task, uint32_t awaited) const {
    if (awaited == 0 || task == awaited) return true;
    const uint32_t as = slotOf(awaited);
    const uint32_t awaitedAfter = (as < mPool.size() && mPool[as].generation == (awaited >> 16)) ? mPool[as].after : 0;
    uint32_t cur = task;
    // Parent chains are short and acyclic; the bound only guards stale handles.
    for (uint32_t steps = 0; steps < kMaxSlots; ++steps) {
        if (awaitedAfter && cur == awaitedAfter) return true;
        const uint32_t s = slotOf(cur);
        if (s >= mPool.size()) return false;
        const uint32_t parent = mPool[s].parent;
        if (parent == awaited) return true;
        if (!parent) return false;
        cur = parent;
    }
    return false;
}

// Predecessors of ancestors count too: if B waits for A, B's child B1 is blocked although its own
// `after` is 0. Parent slots are read without a generation check, as an open child keeps its
// parent open.
bool cTaskManager::isBlocked(uint32_t slot) const {
    for (uint32_t steps = 0; steps < kMaxSlots; ++steps) {
        const cTask& t = mPool[slot];
        if (t.after && isOpenLocked(t.after)) return true;
        if (!t.parent) return false;
        slot = slotOf(t.parent);
        if (slot >= mPool.size()) return false;
    }
    return false;
}

bool cTaskManager::processTask(Lock& lock, uint32_t awaited) {
    if (mPriorityCounts.empty()) return false;  // no body waits to be taken
    const int32_t top = topRunnablePriority();

    // Index order; a later candidate replaces the choice only with a strictly
    // higher priority, so the first eligible task of the top priority wins.
    uint32_t best = kMaxSlots;
    int32_t bestPriority = 0;
    const size_t words = mRunnableBits.size();
    for (size_t w = 0; w < words && !(best != kMaxSlots && bestPriority == top); ++w) {
        uint64_t bits = mRunnableBits[w];
        while (bits) {
            const uint32_t slot = static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
            bits &= bits - 1;
            const cTask& t = mPool[slot];
            // Example: slots 0, 3 and 5 wait with priorities -1, 0 and 0, all eligible. Slot 0 is
            // chosen, slot 3 replaces it and matches the top, and slot 5 is not looked at.
            if (best != kMaxSlots && t.priority <= bestPriority) continue;
            if (!needToCloseBeforeLocked(makeHandle(slot, t.generation), awaited)) continue;
            if (isBlocked(slot)) continue;
            best = slot;
            bestPriority = t.priority;
            if (bestPriority == top) break;
        }
    }
    if (best == kMaxSlots) return false;

    cTask& t = mPool[best];
    fastdelegate::FastDelegate0<void> body = t.body;
    // Cleared before the unlock so that no other thread takes the same body. After the unlock only
    // the local copy and the handle are used, because the body may add tasks and move the pool.
    t.body.clear();
    setRunnable(best, false);
    countPriority(t.priority, -1);
    // The generation cannot change while the task is open.
    const uint32_t handle = makeHandle(best, t.generation);

    lock.unlock();
    // Without the mutex held, a body may itself add tasks and wait for others. It must not throw:
    // the close below would be skipped and the task would stay open.
    body();
    lock.lock();

    if (close(handle)) wakeAfterClose();
    return true;
}

bool cTaskManager::close(uint32_t handle) {
    const uint32_t s = slotOf(handle);
    if (!handle || s >= mPool.size() || mPool[s].generation != (handle >> 16)) {
        cLogger::logInternal(eLogSeverity::CodeError, "Already processed??");
        return false;
    }
    cTask& t = mPool[s];
    if (t.openCount < 1) {
        cLogger::logInternal(eLogSeverity::CodeError, "work_item_count is too small");
        return false;
    }
    if (--t.openCount > 0) return false;
    if (!t.body.empty()) {
        // Closed by surplus finishAdd calls before its body ran: the body is dropped.
        t.body.clear();
        setRunnable(s, false);
        countPriority(t.priority, -1);
    }
    mFreeList.push_back(s);
    // The parent may close in turn, and so on up the chain. Its result is not needed, because the
    // caller wakes threads once, after the whole chain is done.
    if (t.parent) close(t.parent);
    return true;
}

void cTaskManager::setRunnable(uint32_t slot, bool runnable) {
    // Slot 70 is bit 6 of word 1. The 1 must be 64 bits wide, since the shift can reach 63.
    const uint64_t bit = uint64_t(1) << (slot & 63);
    if (runnable) {
        mRunnableBits[slot >> 6] |= bit;
    } else {
        mRunnableBits[slot >> 6] &= ~bit;
    }
}

void cTaskManager::countPriority(int32_t priority, int delta) {
    // Highest priority first; few distinct priorities exist at a time.
    auto it = mPriorityCounts.begin();
    while (it != mPriorityCounts.end() && it->first > priority) ++it;
    if (it != mPriorityCounts.end() && it->first == priority) {
        it->second += delta;
        // An entry at zero must go: processTask() takes an empty list to mean that no body waits,
        // and the first entry to be the highest priority present.
        if (it->second <= 0) mPriorityCounts.erase(it);
    } else if (delta > 0) {
        mPriorityCounts.insert(it, std::make_pair(priority, delta));
    }
}

int32_t cTaskManager::topRunnablePriority() const { return mPriorityCounts.front().first; }

void cTaskManager::workerMain(cTaskManager* self) {
    Lock lock(self->mSync);
    while (!self->mQuit) {
        // The mutex is held throughout the loop except while a body runs or the worker sleeps, so
        // mQuit is read under it.
        if (!self->processTask(lock, 0)) {
            ++self->mSleepingWorkers;
            self->mSync.waitForWork();
            --self->mSleepingWorkers;
        }
    }
}

#if ORVO_VALIDATE
bool cTaskManager::validate(std::string* why) {
    Lock lock(mSync);
    return validateLocked(why);
}

bool cTaskManager::validateLocked(std::string* why) const {
    auto broken = [why](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    const size_t slots = mPool.size();
    if (mRunnableBits.size() != (slots + 63) / 64) return broken("the runnable bits do not cover the pool");

    std::vector<uint8_t> onFreeList(slots, 0);
    for (uint32_t s : mFreeList) {
        if (s >= slots) return broken("free list entry " + std::to_string(s) + " is past the pool");
        if (onFreeList[s]) return broken("slot " + std::to_string(s) + " is twice on the free list");
        onFreeList[s] = 1;
    }

    // Open children per slot, and the runnable tasks per priority.
    std::vector<int32_t> openChildren(slots, 0);
    std::vector<std::pair<int32_t, int32_t>> runnable;
    size_t runnableTotal = 0;
    for (uint32_t s = 0; s < slots; ++s) {
        const cTask& t = mPool[s];
        const std::string name = "slot " + std::to_string(s);
        const bool bit = (mRunnableBits[s >> 6] >> (s & 63)) & 1;
        if (t.openCount < 0) return broken(name + " has a negative open count");
        if ((t.openCount == 0) != (onFreeList[s] != 0))
            return broken(name + (t.openCount == 0 ? " is closed but not on the free list"
                                                   : " is open but on the free list"));
        if (bit != !t.body.empty()) return broken(name + "'s runnable bit does not match its body");
        if (t.openCount == 0) {
            if (!t.body.empty()) return broken(name + " is closed with a body waiting");
            continue;
        }
        if (t.parent) {
            const uint32_t p = slotOf(t.parent);
            if (!isOpenLocked(t.parent)) return broken(name + " is open below a closed parent");
            ++openChildren[p];
        }
        if (bit) {
            ++runnableTotal;
            auto it = runnable.begin();
            while (it != runnable.end() && it->first != t.priority) ++it;
            if (it == runnable.end()) {
                runnable.emplace_back(t.priority, 1);
            } else {
                ++it->second;
            }
        }
    }
    for (size_t w = 0; w < mRunnableBits.size(); ++w) {
        const size_t first = w * 64;
        // With 70 slots, word 1 has 6 valid bits, mask 0x3F. A full word is handled apart because
        // shifting by 64 is undefined.
        const uint64_t valid = slots - first >= 64 ? ~uint64_t(0) : ((uint64_t(1) << (slots - first)) - 1);
        if (mRunnableBits[w] & ~valid) return broken("a runnable bit is set past the pool");
    }

    for (uint32_t s = 0; s < slots; ++s) {
        const cTask& t = mPool[s];
        if (t.openCount == 0) continue;
        // Adding phase (0 or 1) + body not done (0 or 1) + open children.
        const int32_t least = openChildren[s] + (t.body.empty() ? 0 : 1);
        // A running body is already cleared but still holds its unit. With 2 open children the
        // count may be 3 or 4 while the body waits, and 2 to 4 once it is taken.
        if (t.openCount < least || t.openCount > openChildren[s] + 2)
            return broken("slot " + std::to_string(s) + "'s open count " + std::to_string(t.openCount) +
                          " does not fit its " + std::to_string(openChildren[s]) + " open children");
    }

    size_t counted = 0;
    for (size_t i = 0; i < mPriorityCounts.size(); ++i) {
        const std::pair<int32_t, int32_t>& c = mPriorityCounts[i];
        if (i > 0 && mPriorityCounts[i - 1].first <= c.first)
            return broken("the priority counts are not in falling order");
        auto it = runnable.begin();
        while (it != runnable.end() && it->first != c.first) ++it;
        if (c.second <= 0 || it == runnable.end() || it->second != c.second)
            return broken("priority " + std::to_string(c.first) + " counts " + std::to_string(c.second) +
                          " runnable tasks, the pool holds " +
                          std::to_string(it == runnable.end() ? 0 : it->second));
        counted += static_cast<size_t>(c.second);
    }
    // The entries checked above are distinct and match the pool, so a differing sum means a
    // priority is missing from the list.
    if (counted != runnableTotal) return broken("a runnable priority has no count");
    return true;
}
#endif

int cTaskManager::getThreadID() {
    sThreadTable& table = threadTable();
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (size_t i = 0; i < table.ids.size(); ++i) {
        if (table.ids[i] == self) return static_cast<int>(i);
    }
    table.ids.push_back(self);
    return static_cast<int>(table.ids.size() - 1);
}

void cTaskManager::setCurrentThreadAsMainThread() {
    sThreadTable& table = threadTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.ids.empty()) {
        table.ids.push_back(std::this_thread::get_id());
    } else {
        // The former main thread gets a new number when it next asks. A caller that already had
        // number 3 now gets 0, as the search meets entry 0 first.
        table.ids[0] = std::this_thread::get_id();
    }
}

}  // namespace Orvo
