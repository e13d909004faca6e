/*
 * Plays the games service inside the process: requests are recorded as text lines and answered
 * from a script instead of a network. A method that answers copies its scripted values under
 * gMutex on the calling thread, then posts a closure to one worker thread, which calls back in
 * posting order. A later setScript therefore leaves queued answers as they were. The handlers and
 * the sign-in state sit in a shared block, so answers still run after the services are destroyed.
 * The usual order is setScript, build, the calls under test, waitIdle, then a look at calls or
 * count.
 */
#include "kits/games/LocalGames.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace games {
namespace local {
namespace {

std::mutex gMutex;  // guards everything below
sScript gScript;
std::vector<std::string> gCalls;
// Atomic because the constructor and destructor change it without holding gMutex.
std::atomic<int> gLive{0};
// Sum of the sizes of committed snapshots whose answers the worker has not reached yet.
size_t gHeldBytes = 0;
// Not owning: the caller of build holds the object, and its destructor clears this pointer.
IServices* gLatest = nullptr;  // the services built last, while alive

// Takes gMutex, which is not recursive, so callers must not hold it. That is why the methods below
// record first and open their own locked block afterwards.
void record(std::string line) {
    std::lock_guard<std::mutex> lock(gMutex);
    gCalls.push_back(std::move(line));
}

// The service's own thread: runs queued answers in order.
class cWorker {
public:
    cWorker() : mThread([this] { run(); }) {}
    // The thread ends only when the queue is empty, so work posted before the stop still runs
    // before join returns.
    ~cWorker() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mCv.notify_all();
        mThread.join();
    }
    void post(std::function<void()> work) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back(std::move(work));
            ++mPending;
        }
        mCv.notify_all();
    }
    // Returns when nothing is queued or running. Work that a callback posts is counted before that
    // callback ends, so chains of answers are waited for as well. Must not be called from the
    // worker's own thread: the running callback counts as pending, so the wait would never end.
    void waitIdle() {
        std::unique_lock<std::mutex> lock(mMutex);
        mIdle.wait(lock, [this] { return mPending == 0; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (true) {
            // The condition is tested before sleeping, so a post or stop signalled while the
            // thread was busy is not missed.
            mCv.wait(lock, [this] { return mStop || !mQueue.empty(); });
            if (mQueue.empty()) return;  // stopping with nothing left
            std::function<void()> work = std::move(mQueue.front());
            mQueue.pop_front();
            // The work runs unlocked, so a callback can make further service calls, which post to
            // this same queue.
            lock.unlock();
            work();
            lock.lock();
            --mPending;
            if (mPending == 0) mIdle.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mCv;
    std::condition_variable mIdle;
    std::deque<std::function<void()>> mQueue;
    // Queued plus running work. With two items posted and the first one running, the queue holds 1
    // but this is 2, so waitIdle keeps waiting.
    int mPending = 0;
    bool mStop = false;
    std::thread mThread;  // last: starts after the rest exists
};

// The first call starts the thread. The object is never deleted, so nothing joins the thread or
// drains its queue at process exit.
cWorker& worker() {
    static cWorker* w = new cWorker();  // lives with the process
    return *w;
}

class cLocalServices final : public IServices {
public:
    // The handlers must be in the shared block before signIn, whose closure reads them on the
    // worker. This sign-in adds no line to the calls; only startAuthorizationUI does.
    explicit cLocalServices(sHandlers handlers) : mShared(std::make_shared<sShared>()) {
        mShared->handlers = std::move(handlers);
        ++gLive;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            gLatest = this;
        }
        signIn();  // the silent sign-in
    }
    ~cLocalServices() override {
        --gLive;
        std::lock_guard<std::mutex> lock(gMutex);
        // With A built before B, destroying A leaves the pointer at B; destroying B clears it even
        // if A still lives.
        if (gLatest == this) gLatest = nullptr;
    }

    // Turns true only when the worker runs a successful sign-in answer, so it is still false if
    // asked before that.
    bool isAuthorized() override { return mShared->authorized.load(); }

    void startAuthorizationUI() override {
        record("startAuthorizationUI");
        signIn();
    }

    void signOut() override {
        record("signOut");
        // Takes effect at once on the calling thread, while the handler hears of it later from the
        // worker.
        mShared->authorized = false;
        // Captures the shared block and not this, so the closure stays valid if the services are
        // destroyed first.
        worker().post([shared = mShared] {
            if (shared->handlers.authFinished) shared->handlers.authFinished(eAuthOperation::SignOut, eStatus::Valid);
        });
    }

    void fetchSelf(std::function<void(int32_t, const sPlayer&)> done) override {
        record("fetchSelf");
        int32_t status;
        sPlayer player;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            status = gScript.fetchSelfStatus;
            player = gScript.player;
        }
        worker().post([done = std::move(done), status, player] {
            if (done) done(status, player);
        });
    }

    void submitScore(const std::string& boardId, uint64_t score) override {
        record("submitScore:" + boardId + "," + std::to_string(score));
    }
    void unlockAchievement(const std::string& id) override { record("unlockAchievement:" + id); }
    void incrementAchievement(const std::string& id, uint32_t steps) override {
        record("incrementAchievement:" + id + "," + std::to_string(steps));
    }
    void showAllLeaderboardsUI(std::function<void(int32_t)> done) override {
        record("showAllLeaderboardsUI");
        answer(std::move(done), eStatus::Valid);
    }
    void showAchievementsUI(std::function<void(int32_t)> done) override {
        record("showAchievementsUI");
        answer(std::move(done), eStatus::Valid);
    }

    void showSnapshotSelectUI(const sSnapshotUi& ui, std::function<void(int32_t)> done) override {
        // Creation allowed, deletion not, at most 3 and the title "Saves" give
        // "showSnapshotSelectUI:create,3,Saves".
        record("showSnapshotSelectUI:" + std::string(ui.allowCreate ? "create," : "") +
               (ui.allowDelete ? "delete," : "") + std::to_string(ui.maxSnapshots) + "," + ui.title);
        answer(std::move(done), eStatus::Valid);
    }
    void openSnapshot(const std::string& name, int32_t conflictPolicy,
                      std::function<void(int32_t, SnapshotHandle)> done) override {
        record("openSnapshot:" + name + "," + std::to_string(conflictPolicy));
        int32_t status;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            status = gScript.openSnapshotStatus;
        }
        // Raised before use, so the first handle is 1 and 0 keeps meaning none. A failed open gets
        // 0 and uses up no number.
        const SnapshotHandle handle = isSuccess(status) ? ++mNextSnapshot : 0;
        worker().post([done = std::move(done), status, handle] {
            if (done) done(status, handle);
        });
    }
    // The bytes are not stored, only their number is recorded and counted, and the handle is not
    // checked against earlier opens. Commits of 100 and 50 bytes hold 150 until the worker reaches
    // the first answer, then 50.
    void commitSnapshot(SnapshotHandle snapshot, std::vector<uint8_t> bytes, const std::string& description,
                        std::function<void(int32_t)> done) override {
        record("commitSnapshot:" + std::to_string(snapshot) + "," + std::to_string(bytes.size()) + "," +
               description);
        int32_t status;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            status = gScript.commitSnapshotStatus;
            gHeldBytes += bytes.size();
        }
        const size_t size = bytes.size();
        worker().post([done = std::move(done), status, size] {
            {
                std::lock_guard<std::mutex> lock(gMutex);
                gHeldBytes -= size;
            }
            if (done) done(status);
        });
    }

    void fetchMatches(std::function<void(int32_t, const sMatchList&)> done) override {
        record("fetchMatches");
        int32_t status;
        sMatchList list;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            status = gScript.fetchMatchesStatus;
            list = gScript.matches;
        }
        worker().post([done = std::move(done), status, list] {
            if (done) done(status, list);
        });
    }
    void showPlayerSelectUI(int32_t minOpponents, int32_t maxOpponents, bool automatch) override {
        record("showPlayerSelectUI:" + std::to_string(minOpponents) + "," + std::to_string(maxOpponents) + "," +
               (automatch ? "true" : "false"));
    }
    void showMatchInboxUI() override { record("showMatchInboxUI"); }
    void confirmPendingCompletion(const std::string& matchId) override {
        record("confirmPendingCompletion:" + matchId);
    }

    // The id only goes into the recorded line; the answer is the scripted match whatever id was
    // asked for. The same holds for takeTurn, finishMatch and rematch.
    void fetchMatch(const std::string& matchId, MatchAnswer done) override {
        record("fetchMatch:" + matchId);
        answerMatch(std::move(done));
    }
    void takeTurn(const std::string& matchId, std::vector<uint8_t> data, const std::string& next,
                  MatchAnswer done) override {
        record("takeTurn:" + matchId + "," + std::to_string(data.size()) + "," + next);
        answerMatch(std::move(done));
    }
    void finishMatch(const std::string& matchId, std::vector<uint8_t> data, std::vector<sParticipantResult> results,
                     MatchAnswer done) override {
        std::string line = "finishMatch:" + matchId + "," + std::to_string(data.size());
        // Match "m1" with 3 bytes and the outcome 1 for "p1" gives "finishMatch:m1,3,p1=1".
        for (const sParticipantResult& r : results) line += "," + r.participantId + "=" + std::to_string(r.outcome);
        record(line);
        answerMatch(std::move(done));
    }
    void rematch(const std::string& matchId, MatchAnswer done) override {
        record("rematch:" + matchId);
        answerMatch(std::move(done));
    }

    // Runs with gMutex held by its callers, so it must not call record. Posting is fine, because
    // the handler runs later on the worker and not inside this call. The match is copied into the
    // closure, and its id serves as the invitation id too.
    void raiseMatchEvent(int32_t event, const sMatch& match, bool invitation) {
        worker().post([shared = mShared, event, match, invitation] {
            auto& handler = invitation ? shared->handlers.invitationEvent : shared->handlers.matchEvent;
            if (handler) handler(event, match.id, match);
        });
    }

    void flush(std::function<void(int32_t)> done) override {
        record("flush");
        answer(std::move(done), eStatus::Valid);
    }

private:
    void answerMatch(MatchAnswer done) {
        int32_t status;
        sMatch match;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            status = gScript.matchStatus;
            match = gScript.match;
        }
        worker().post([done = std::move(done), status, match] {
            if (done) done(status, match);
        });
    }

    void answer(std::function<void(int32_t)> done, int32_t status) {
        worker().post([done = std::move(done), status] {
            if (done) done(status);
        });
    }

    // Uses up one scripted result per attempt, and reports ErrorNotAuthorized when none is left.
    // With the results -3 and 1, the silent sign-in fails and the next startAuthorizationUI
    // succeeds.
    void signIn() {
        int32_t result = eStatus::ErrorNotAuthorized;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (!gScript.signInResults.empty()) {
                result = gScript.signInResults.front();
                gScript.signInResults.pop_front();
            }
        }
        worker().post([shared = mShared, result] {
            if (shared->handlers.authStarted) shared->handlers.authStarted(eAuthOperation::SignIn);
            // Set between the two handlers, so authFinished already sees the new state through
            // isAuthorized.
            shared->authorized = isSuccess(result);
            if (shared->handlers.authFinished) shared->handlers.authFinished(eAuthOperation::SignIn, result);
        });
    }

    // What queued answers still reach after the services are gone.
    struct sShared {
        // Written once in the constructor before anything is posted and only read afterwards, so
        // the worker needs no lock. Handlers can fire after the services are gone, so whatever
        // they capture must live until the queue is idle.
        sHandlers handlers;
        std::atomic<bool> authorized{false};
    };
    std::shared_ptr<sShared> mShared;
    SnapshotHandle mNextSnapshot = 0;
};

}  // namespace

// Replaces the whole script, including sign-in results not used yet. It must come before build to
// affect the silent sign-in or to make the build fail.
void setScript(const sScript& script) {
    std::lock_guard<std::mutex> lock(gMutex);
    gScript = script;
}

std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gCalls;
}

void clearCalls() {
    std::lock_guard<std::mutex> lock(gMutex);
    gCalls.clear();
}

size_t count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(gMutex);
    size_t n = 0;
    for (const std::string& c : gCalls) {
        // Lines shorter than the prefix do not match, and an empty prefix counts all lines. For
        // "fetchMatch:m1" and "fetchMatches", the prefix "fetchMatch" gives 2 and "fetchMatch:"
        // gives 1.
        if (c.compare(0, prefix.size(), prefix) == 0) ++n;
    }
    return n;
}

// One worker serves all services in the process, so this waits for the answers of each of them.
void waitIdle() { worker().waitIdle(); }

void playerSignsOut() {
    IServices* latest;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        latest = gLatest;
    }
    // Called after the lock is released, because signOut records its line and so takes gMutex
    // itself. The recorded line is the same as for a sign-out by the wrapper.
    if (latest) latest->signOut();
}

void raiseMatchEvent(int32_t event, const sMatch& match) {
    std::lock_guard<std::mutex> lock(gMutex);
    // The lock is held throughout, so the destructor, which also takes it, cannot finish while the
    // object is in use. The cast holds because only the cLocalServices constructor sets gLatest.
    if (gLatest) static_cast<cLocalServices*>(gLatest)->raiseMatchEvent(event, match, false);
}

void raiseInvitationEvent(int32_t event, const sMatch& match) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gLatest) static_cast<cLocalServices*>(gLatest)->raiseMatchEvent(event, match, true);
}

int liveServices() { return gLive.load(); }

size_t heldSnapshotBytes() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gHeldBytes;
}

}  // namespace local

namespace android {
// The life-cycle functions ignore their Java handles and leave only a line in the calls, which
// shows their order among the service requests.
void onLoad(JavaHandle) { local::record("onLoad"); }
void onActivityCreated(JavaHandle, JavaHandle) { local::record("onActivityCreated"); }
void onActivityDestroyed(JavaHandle) { local::record("onActivityDestroyed"); }
void onActivityPaused(JavaHandle) { local::record("onActivityPaused"); }
void onActivityResumed(JavaHandle) { local::record("onActivityResumed"); }
void onActivitySaveInstanceState(JavaHandle, JavaHandle) { local::record("onActivitySaveInstanceState"); }
void onActivityStarted(JavaHandle) { local::record("onActivityStarted"); }
void onActivityStopped(JavaHandle) { local::record("onActivityStopped"); }
void onActivityResult(JavaHandle, int32_t requestCode, int32_t resultCode, JavaHandle) {
    // Request code 7 and result code -1 give "onActivityResult:7,-1".
    local::record("onActivityResult:" + std::to_string(requestCode) + "," + std::to_string(resultCode));
}
}  // namespace android

// The attempt is recorded even when the script makes it fail. In that case no services exist, so
// no sign-in result is used up and no handler is called. The log level has no effect beyond the
// recorded line.
std::unique_ptr<IServices> build(JavaHandle, int32_t logLevel, sHandlers handlers) {
    bool fails;
    {
        std::lock_guard<std::mutex> lock(local::gMutex);
        fails = local::gScript.buildFails;
    }
    local::record("build:" + std::to_string(logLevel));
    if (fails) return nullptr;
    return std::unique_ptr<IServices>(new local::cLocalServices(std::move(handlers)));
}

}  // namespace games
