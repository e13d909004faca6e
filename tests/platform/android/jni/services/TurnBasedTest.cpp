// The turn-based layer and the leaderboard query over scripted local
// backends (no VM): matches and their tables, the match list and events, the
// reload, match updates, the photo downloads and the query's poll.
#include "platform/android/jni/services/TurnBasedMatch.h"
#include "tests/platform/android/jni/services/GamesHarness.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using gamestest::Harness;
using games::eStatus;
using Strings = std::vector<std::string>;

namespace {

// The name is derived from the player id, so p-7 is called name-p-7. The default status 2 maps to
// player status 2 in the table tested below.
games::sParticipant participant(const char* id, const char* playerId, const char* url, int32_t status = 2) {
    games::sParticipant p;
    p.id = id;
    p.playerId = playerId;
    p.name = std::string("name-") + playerId;
    p.avatarUrl = url;
    p.status = status;
    return p;
}

// A valid match with three fixed participants. The player signed in by the tests is p-42, so a
// pending id of pa means that it is this player's turn; the default means nobody's. The third
// participant has no photo URL, so two downloads are expected for a match.
games::sMatch match(const char* id, int32_t status, const char* pending = "") {
    games::sMatch m;
    m.valid = true;
    m.id = id;
    m.status = status;
    m.participants = {participant("pa", "p-42", "http://img/a"), participant("pb", "p-7", "http://img/b", 6),
                      participant("pc", "p-9", "")};
    m.pendingParticipantId = pending;
    return m;
}

games::local::sScript signedIn() {
    games::local::sScript s;
    s.signInResults = {eStatus::Valid};
    s.player = {true, "p-42", "Kim"};
    return s;
}

// A harness already signed in when the test body begins. The first match list has been fetched by
// then too, so tests that count fetches must clear the calls first.
struct Started : Harness {
    explicit Started(const games::local::sScript& s = signedIn()) : Harness(s) {
        createActivity();
        settle();
    }
    // A frame after `seconds` (a scheduled call runs once more than its interval passed).
    void advance(float seconds) {
        // Answers already on their way are handled before the time passes, and those set off by
        // the scheduled calls afterwards.
        settle();
        engine.getFirstQueue().process(seconds);
        settle();
    }
};

// Collects the matches handed to a delegate and keeps a reference to each, so they can be examined
// after the event. The weak-pointer base lets a delegate notice that its sink has been deleted.
struct MatchSink : Orvo::cWeakPtrBase {
    std::vector<Orvo::shared_ptr<cTurnBasedMatch>> got;
    void on(cTurnBasedMatch* m) { got.emplace_back(m); }
    TurnBasedMatchDelegate delegate() { return TurnBasedMatchDelegate(this, &MatchSink::on); }
};

}  // namespace

TEST(TurnBasedTest, StatusTablesAndBoundedLookups) {
    // The index is the service's code: code 5, a completed match, gives status 2. Codes 0 and 8
    // both give 0, the same as a code outside the table.
    const int32_t statuses[] = {0, 1, 3, 3, 4, 2, 2, 2, 0};  // service codes 0 to 8
    const int32_t playerStatuses[] = {0, 0, 2, 0, 0, 0, 3, 1, 0};
    const int32_t outcomes[] = {0, 0, 0, 2, 0, 0, 1, 0};
    for (int32_t code = 0; code < 9; ++code) {
        EXPECT_EQ(cTurnBasedMatch::statusOf(code), statuses[code]) << code;
        EXPECT_EQ(cTurnBasedMatch::playerStatusOf(code), playerStatuses[code]) << code;
        // The outcome table has eight entries, so code 8 would read past its end.
        if (code < 8) {
            EXPECT_EQ(cTurnBasedMatch::playerOutcomeOf(code), outcomes[code]) << code;
        }
    }
    EXPECT_EQ(cTurnBasedMatch::statusOf(-1), 0);

    games::sMatch m = match("m1", 3, "pb");
    // Participant 1 has status 6 and outcome 6, which the tables turn into 3 and 1. Participant 0
    // has outcome 3 without a result and must give 0, not the 2 that the table holds for code 3.
    m.participants[1].hasResult = true;
    m.participants[1].outcome = 6;
    m.participants[0].outcome = 3;  // no result: not read
    Orvo::shared_ptr<cTurnBasedMatch> t(new cTurnBasedMatch(m));
    EXPECT_EQ(t->getStatus(), 3);
    EXPECT_EQ(t->getPlayerCount(), 3);
    // The pending id names a participant, pb, while the getter returns that participant's player
    // id.
    EXPECT_EQ(t->getCurrentPlayerID(), "p-7");
    EXPECT_EQ(t->getPlayerName(1), "name-p-7");
    EXPECT_EQ(t->getPlayerStatus(1), 3);
    EXPECT_EQ(t->getPlayerOutcome(1), 1);
    EXPECT_EQ(t->getPlayerOutcome(0), 0);
    // With three participants the valid indexes are 0 to 2, so 3 is the first one past the end.
    // Names and ids come back empty, numbers as 0 and the photo as null.
    for (int32_t bad : {-1, 3, 1000}) {
        EXPECT_EQ(t->getPlayerID(bad), "");
        EXPECT_EQ(t->getPlayerName(bad), "");
        EXPECT_EQ(t->getPlayerStatus(bad), 0);
        EXPECT_EQ(t->getPlayerOutcome(bad), 0);
        EXPECT_EQ(t->getPlayerPhoto(bad), nullptr);
    }
    // A pending id that fits no participant gives an empty player id.
    m.pendingParticipantId = "nobody";
    t->setMatch(m);
    EXPECT_EQ(t->getCurrentPlayerID(), "");
}

TEST(TurnBasedTest, TheMatchListAfterSignInAndTheMatchEvents) {
    games::local::sScript s = signedIn();
    s.matches.myTurn = {match("m1", 3, "pa"), match("m2", 3, "pa")};
    s.matches.theirTurn = {match("m3", 2, "pb")};
    struct ListSink {
        size_t mine = 0, theirs = 0;
        // A weak pointer, so that the sink does not itself keep the list alive and hide a missing
        // release.
        Orvo::weak_ptr<cTurnBasedMatchList> last;
        void on(cTurnBasedMatchList* l) {
            mine = l->mMyTurn.size();
            theirs = l->mTheirTurn.size();
            last = l;
        }
    } lists;
    // A plain Harness rather than Started: the handler must be attached before the activity is
    // created, or the first list would arrive unheard.
    Harness h(s);
    h.social->getMatchListEvent().addNonManagedHandler(fastdelegate::MakeDelegate(&lists, &ListSink::on));
    h.createActivity();
    h.settle();
    EXPECT_EQ(lists.mine, 2u);
    EXPECT_EQ(lists.theirs, 1u);
    EXPECT_EQ(lists.last.get(), nullptr);  // released after its event
    EXPECT_EQ(games::local::count("fetchMatches"), 1u);

    struct EventSink {
        std::vector<std::pair<int32_t, int32_t>> got;  // kind, flag
        void on(cTurnBasedMatchEventInfo* e) { got.emplace_back(e->mKind, e->mFlag); }
    } events;
    h.social->getMatchEvent().addNonManagedHandler(fastdelegate::MakeDelegate(&events, &EventSink::on));
    // A match that is over gives kind 1, this player's turn gives kind 2 with flag 3, and another
    // player's turn or nobody's gives zeros. Of the finished matches, just the one still waiting
    // for its completion, status 4, has to be confirmed to the service.
    struct Row {
        const char* what;
        int32_t event;
        games::sMatch m;
        int32_t kind, flag;
        bool confirms;
    } rows[] = {
        {"waiting for its completion: over, confirmed", 1, match("m4", 4, "pa"), 1, 0, true},
        {"completed: over", 1, match("m5", 5), 1, 0, false},
        {"canceled: over", 1, match("m6", 6), 1, 0, false},
        {"this player's turn", 3, match("m7", 3, "pa"), 2, 3, false},
        {"another's turn", 3, match("m8", 2, "pb"), 0, 0, false},
        {"nobody's turn", 3, match("m9", 3), 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        events.got.clear();
        // The log is cleared for each row, so the confirmation of the first row cannot count for a
        // later one.
        games::local::clearCalls();
        games::local::raiseMatchEvent(r.event, r.m);
        h.settle();
        // One raised event must give exactly one notification, also in the rows whose kind is 0.
        ASSERT_EQ(events.got.size(), 1u);
        EXPECT_EQ(events.got[0].first, r.kind);
        EXPECT_EQ(events.got[0].second, r.flag);
        EXPECT_EQ(Harness::callsOf({"confirmPendingCompletion"}),
                  r.confirms ? Strings{"confirmPendingCompletion:" + r.m.id} : Strings{});
    }
    // An invitation changes nothing; a match event without a match is logged.
    testsupport::LogCapture log;
    events.got.clear();
    games::local::clearCalls();
    games::local::raiseInvitationEvent(1, match("i1", 1));
    games::local::raiseMatchEvent(1, games::sMatch());
    h.settle();
    EXPECT_TRUE(events.got.empty());
    EXPECT_TRUE(games::local::calls().empty());
    EXPECT_EQ(log.count("A match event without a match: ignored"), 1u) << log.dump();
}

TEST(TurnBasedTest, TheListReloadsEveryThreeSecondsWhileOn) {
    Started h;
    // Removes the fetch made after the sign-in, so the counts below belong to the reload alone.
    games::local::clearCalls();
    h.social->refreshTurnBasedMatchList(true);
    h.social->refreshTurnBasedMatchList(true);  // still one reload
    // The fetches are running totals. After 1 + 2 = 3.0 seconds nothing has happened, and the next
    // 0.01 sets off the first. The following 3.0 is not enough either, so the time starts again
    // from zero instead of carrying the 0.01 over. At the end 1.5 + 1.6 = 3.1 gives the third.
    struct Step {
        float seconds;
        size_t fetches;
    } steps[] = {{1.0f, 0}, {2.0f, 0}, {0.01f, 1}, {3.0f, 1}, {0.01f, 2}, {1.5f, 2}, {1.6f, 3}};
    for (const Step& s : steps) {
        h.advance(s.seconds);
        EXPECT_EQ(games::local::count("fetchMatches"), s.fetches) << s.seconds;
    }
    h.social->refreshTurnBasedMatchList(false);
    // Twice more than the interval passes after switching off, and the total has to stay at 3.
    h.advance(3.1f);
    h.advance(3.1f);
    EXPECT_EQ(games::local::count("fetchMatches"), 3u);
}

TEST(TurnBasedTest, UpdatesAreBoundedByTheParticipants) {
    games::local::sScript s = signedIn();
    // The scripted answer has pb to move, while the local match starts with pa. That difference
    // shows later that the answer was taken over.
    s.match = match("m1", 2, "pb");
    Started h(s);
    Orvo::shared_ptr<cTurnBasedMatch> m(new cTurnBasedMatch(match("m1", 3, "pa")));
    const char data[4] = {1, 2, 3, 4};
    const int32_t outcomes[5] = {6, 3, 5, 6, 6};
    testsupport::LogCapture log;
    games::local::clearCalls();
    // All the updates are issued before the queue runs, so each still sees pa as the current
    // player. Mode 0 leaves the turn with pa, mode 1 passes it to pb, and mode 2 finishes the
    // match.
    EXPECT_TRUE(m->updateData(0, data, 4, 0, nullptr));
    EXPECT_TRUE(m->updateData(1, data, 2, 0, nullptr));
    EXPECT_TRUE(m->updateData(2, data, 4, 5, outcomes));   // five outcomes for three participants
    EXPECT_TRUE(m->updateData(2, data, 4, -1, outcomes));  // none
    EXPECT_TRUE(m->updateData(2, data, 4, 2, outcomes));
    // Refused: a count of 2 without outcomes, then missing data, then an unknown mode. None of the
    // three appears among the expected calls.
    EXPECT_FALSE(m->updateData(2, data, 4, 2, nullptr));
    EXPECT_FALSE(m->updateData(0, nullptr, 4, 0, nullptr));
    EXPECT_FALSE(m->updateData(7, data, 4, 0, nullptr));
    EXPECT_EQ(m->getData().size(), 4);
    h.settle();
    // Five outcomes are cut to the three participants, a count of -1 is raised to 0 and sends
    // none, and a count of 2 covers pa and pb. The outcomes go out as the service's own codes.
    EXPECT_EQ(Harness::callsOf({"takeTurn", "finishMatch"}),
              (Strings{"takeTurn:m1,4,pa", "takeTurn:m1,2,pb", "finishMatch:m1,4,pa=6,pb=3,pc=5", "finishMatch:m1,4",
                       "finishMatch:m1,4,pa=6,pb=3"}));
    EXPECT_EQ(log.count("5 outcomes for 3 participants: 3 used"), 1u) << log.dump();
    EXPECT_EQ(log.count("-1 outcomes for 3 participants: 0 used"), 1u) << log.dump();
    // The service's answer updated the match.
    EXPECT_EQ(m->getCurrentPlayerID(), "p-7");

    // A rematch only for a completed match; the new match reaches its delegate.
    MatchSink sink;
    // The match has status 3, still running, and is refused. The next one has status 5, completed,
    // and is accepted.
    EXPECT_FALSE(m->rematch(sink.delegate(), &sink));
    Orvo::shared_ptr<cTurnBasedMatch> done(new cTurnBasedMatch(match("m0", 5)));
    EXPECT_TRUE(done->rematch(sink.delegate(), &sink));
    h.settle();
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0]->getID(), "m1");
    // The rematch is a new object built from the service's answer; the finished match is left as
    // it was.
    EXPECT_NE(sink.got[0].get(), done.get());
    EXPECT_EQ(games::local::count("rematch:m0"), 1u);
}

TEST(TurnBasedTest, NothingIsSentWhileSignedOut) {
    // The script has no sign-in answer that succeeds, so the activity exists but the player stays
    // signed out.
    Harness h(games::local::sScript{});
    h.createActivity();
    h.settle();
    // A completed match, so the refused rematch below can only come from being signed out and not
    // from the match's status.
    Orvo::shared_ptr<cTurnBasedMatch> m(new cTurnBasedMatch(match("m1", 5)));
    MatchSink sink;
    const char data[1] = {1};
    games::local::clearCalls();
    EXPECT_FALSE(m->updateData(0, data, 1, 0, nullptr));
    EXPECT_FALSE(m->rematch(sink.delegate(), &sink));
    EXPECT_FALSE(m->downloadPlayerNames(sink.delegate(), &sink));
    EXPECT_FALSE(m->downloadDataAndPlayers(sink.delegate(), &sink));
    // Returns nothing to check, so the call log has to show that it sent nothing.
    h.social->loadTurnBasedMatchList();
    h.settle();
    // These are prefixes: fetchMatch covers the fetchMatches of the list as well.
    EXPECT_TRUE(Harness::callsOf({"takeTurn", "rematch", "fetchMatch"}).empty());
}

TEST(TurnBasedTest, PhotosReachTheMatchOnceNoneIsPending) {
    games::local::sScript s = signedIn();
    s.match = match("m1", 3, "pa");
    Started h(s);
    MatchSink sink;
    Orvo::shared_ptr<cTurnBasedMatch> m(new cTurnBasedMatch(match("m1", 3, "pa")));
    // The match is fetched first, and the photo downloads begin when its answer has been handled.
    // Hence the settling before pending is read.
    ASSERT_TRUE(m->downloadDataAndPlayers(sink.delegate(), &sink));
    h.settle();
    EXPECT_EQ(games::local::count("fetchMatch:m1"), 1u);
    EXPECT_EQ(AvatarPhotos::pending(), 2);  // the third participant has no photo

    testsupport::LogCapture log;
    // 2 x 2 x 4 is 16 bytes and the buffer has 19; the surplus must not end up in the pixels.
    const std::vector<uint8_t> four(2 * 2 * 4 + 3, 9);  // more than needed: only 16 are taken
    // Posts from a second thread, as the Java side does. Nothing is applied there: the records
    // wait for the main thread.
    std::thread java([&] {
        AvatarPhotos::post("http://img/a", 2, 2, four.data(), four.size(), false);
        AvatarPhotos::post("http://img/a", 2, 2, four.data(), four.size(), false);  // a duplicate
        AvatarPhotos::post("http://img/zz", 1, 1, four.data(), 4, false);           // unknown
    });
    // Once joined, all three records are in the queue before the next frame runs it.
    java.join();
    // The batch is polled about once a second, and a scheduled call needs slightly more than its
    // interval.
    h.advance(1.01f);
    EXPECT_TRUE(sink.got.empty());  // one still pending
    EXPECT_EQ(AvatarPhotos::pending(), 1);
    // 16 bytes are needed and 3 are given. The photo is lost but the download counts as finished,
    // so pending falls from 1 to 0 and the next poll can report the match.
    AvatarPhotos::post("http://img/b", 2, 2, four.data(), 3, false);  // too short: dropped, no longer pending
    h.advance(1.01f);
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(AvatarPhotos::pending(), 0);
    const sPlayerPhoto* a = m->getPlayerPhoto(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 2);
    EXPECT_EQ(a->height, 2);
    EXPECT_EQ(a->pixels, std::vector<uint8_t>(16, 9));
    // The second participant's record was too short, and the third had no URL to download.
    EXPECT_EQ(m->getPlayerPhoto(1), nullptr);
    EXPECT_EQ(m->getPlayerPhoto(2), nullptr);
    EXPECT_EQ(log.count("a duplicate download: dropped"), 1u) << log.dump();
    EXPECT_EQ(log.count("an unknown download: dropped"), 1u) << log.dump();
    EXPECT_EQ(log.count("does not fit 3 bytes: dropped"), 1u) << log.dump();
    // More results for the finished batch change nothing and never go below 0.
    AvatarPhotos::post("http://img/b", 1, 1, four.data(), 4, true);
    h.settle();
    EXPECT_EQ(AvatarPhotos::pending(), 0);
    EXPECT_EQ(log.count("a duplicate download: dropped"), 2u) << log.dump();
    // Several poll intervals pass, and the delegate must not be called a second time.
    h.advance(5.0f);
    EXPECT_EQ(sink.got.size(), 1u);
}

TEST(TurnBasedTest, PhotoDownloadsTimeOutAndNewerBatchesReplaceOlderOnes) {
    Started h;
    testsupport::LogCapture log;
    MatchSink first, second;
    // Both matches carry the same photo URLs, and the download list is shared, so the second
    // request takes the place of the first.
    Orvo::shared_ptr<cTurnBasedMatch> m1(new cTurnBasedMatch(match("m1", 3)));
    Orvo::shared_ptr<cTurnBasedMatch> m2(new cTurnBasedMatch(match("m2", 3)));
    ASSERT_TRUE(m1->downloadPlayerNames(first.delegate(), &first));
    ASSERT_TRUE(m2->downloadPlayerNames(second.delegate(), &second));  // the list now belongs to m2
    h.advance(1.01f);
    // The replaced match still reports to its own delegate at the next poll, without photos.
    // Otherwise its caller would wait for ever.
    ASSERT_EQ(first.got.size(), 1u);
    EXPECT_EQ(log.count("Photos of match m1 replaced by a newer download: none kept"), 1u) << log.dump();
    // One poll of m2 has passed above. The loop adds kTimeOutPolls - 2 and the step after it one
    // more: 1 + (k - 2) + 1 = k, so the time-out comes exactly at poll kTimeOutPolls.
    for (int i = 0; i < AvatarPhotos::kTimeOutPolls - 2; ++i) h.advance(1.01f);
    EXPECT_TRUE(second.got.empty());
    h.advance(1.01f);
    ASSERT_EQ(second.got.size(), 1u);
    EXPECT_EQ(log.count("Photos of match m2: 2 downloads timed out"), 1u) << log.dump();

    // A delegate whose object died gets nothing.
    Orvo::shared_ptr<cTurnBasedMatch> m3(new cTurnBasedMatch(match("m3", 3)));
    // Allocated on the heap so that it can be deleted while its downloads are still pending. The
    // delegate then has to find out through the weak pointer.
    MatchSink* gone = new MatchSink();
    ASSERT_TRUE(m3->downloadPlayerNames(gone->delegate(), gone));
    delete gone;
    // Posts without pixels still settle their downloads, which brings the batch to an end.
    AvatarPhotos::post("http://img/a", 0, 0, nullptr, 0, true);
    AvatarPhotos::post("http://img/b", 0, 0, nullptr, 0, true);
    h.advance(1.01f);
    EXPECT_EQ(AvatarPhotos::pending(), 0);
    AvatarPhotos::clear();
}

// A record passes when both sides are positive and its length covers width x height x 4. The last
// large one, 0x4000 x 0x8000 x 4, is exactly 2^31, one more than the length 0x7FFFFFFF, while
// smaller integer types would turn it negative.
TEST(TurnBasedTest, PhotoRecordChecks) {
    struct Row {
        int64_t w, h, length;
        bool ok;
    } rows[] = {{2, 2, 16, true},   {2, 2, 15, false}, {0, 2, 16, false},         {2, -1, 16, false},
                {1, 1, 4, true},    {0x10000, 0x10000, 0x7FFFFFFF, false},       {0x7FFFFFFF, 2, 0x7FFFFFFF, false},
                {0x4000, 0x8000, 0x7FFFFFFF, false}, {1, 1, -4, false}};
    for (const Row& r : rows) {
        size_t bytes = 0;
        EXPECT_EQ(AvatarPhotos::checkRecord(r.w, r.h, r.length, &bytes), r.ok) << r.w << "x" << r.h << " " << r.length;
        // The byte count is looked at only for accepted records; a rejected one promises nothing
        // about it.
        if (r.ok) {
            EXPECT_EQ(bytes, static_cast<size_t>(r.w * r.h * 4));
        }
    }
}

TEST(TurnBasedTest, AQueryStartedTwiceRefusesTheSecondAndReportsNothingAfterTwoSeconds) {
    // The query needs just the engine's queue for its poll; no service is set up, so its results
    // stay empty.
    Orvo::cGameEngine engine(0);
    struct Sink {
        int raised = 0;
        // Starts at a value that no run here produces, so a 0 proves that the handler read an
        // empty result list.
        size_t results = 99;
        bool restart = false;
        bool dropLast = false;
        // Points to the test's own reference, which lets the handler drop the query's last outside
        // holder during the event.
        Orvo::shared_ptr<cSGLeaderboardQuery>* hold = nullptr;
        void on(cSGLeaderboardQuery* q) {
            ++raised;
            results = q->getResults().size();
            EXPECT_EQ(q->getState(), cSGLeaderboardQuery::Finished);  // the lock is not held here
            // The state is already Finished when the event is raised, so a new start from inside
            // the handler has to be accepted.
            if (restart) {
                EXPECT_TRUE(q->start());
            }
            if (dropLast) hold->reset();
        }
    } sink;
    Orvo::shared_ptr<cSGLeaderboardQuery> query(new cSGLeaderboardQuery("board"));
    query->getFinishedEvent().addNonManagedHandler(fastdelegate::MakeDelegate(&sink, &Sink::on));
    EXPECT_TRUE(query->start());
    // Refused while the first run is still polling; a second schedule would raise the event twice.
    EXPECT_FALSE(query->start());
    // Two steps of 1.0 add up to exactly 2.0, which does not yet exceed the limit. The 0.01 after
    // them does.
    engine.getFirstQueue().process(1.0f);
    engine.getFirstQueue().process(1.0f);
    EXPECT_EQ(sink.raised, 0);
    engine.getFirstQueue().process(0.01f);
    EXPECT_EQ(sink.raised, 1);
    EXPECT_EQ(sink.results, 0u);
    EXPECT_EQ(query->getRefCount(), 1);  // its own reference is gone
    engine.getFirstQueue().process(2.01f);
    EXPECT_EQ(sink.raised, 1);  // no longer scheduled

    // Started again from its own handler, and its last holder let go there.
    sink.restart = true;
    // This run ends after 2.01 seconds with the second event, whose handler starts a third run.
    EXPECT_TRUE(query->start());
    engine.getFirstQueue().process(2.01f);
    EXPECT_EQ(sink.raised, 2);
    // The third run is already going. Its handler must now let go of the query instead of starting
    // it again.
    sink.restart = false;
    sink.dropLast = true;
    sink.hold = &query;
    // Watches the object without counting as a holder, so the deletion can be seen.
    Orvo::weak_ptr<cSGLeaderboardQuery> watch(query.get());
    // The handler resets the test's reference, and the reference of the running query alone keeps
    // the object alive until the event has returned.
    engine.getFirstQueue().process(2.01f);
    EXPECT_EQ(sink.raised, 3);
    EXPECT_EQ(watch.get(), nullptr);  // deleted after its event, by its own last reference
    // A poll still scheduled here would run on a deleted object.
    engine.getFirstQueue().process(2.01f);
    EXPECT_EQ(sink.raised, 3);
}

TEST(TurnBasedTest, APhotoWithoutTheEngineIsDropped) {
    testsupport::LogCapture log;
    // No engine exists in this test, so there is no main-thread queue to post to. The record is
    // dropped at once, without any settling.
    AvatarPhotos::post("http://img/a", 1, 1, nullptr, 0, true);
    EXPECT_TRUE(log.contains("profile photo arrived without the engine: dropped")) << log.dump();
}
