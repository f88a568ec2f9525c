/*
 * Runs AdNetworkClient against scripted network answers and checks what its listener is told: a
 * fill, a failure code, or events timed after the fill. A test scripts an answer under a network
 * name, calls load, and then turns the main run loop until the reports have come. Answers marked
 * "worker" are reported from a thread of the client's own, so the tests that look at order and
 * lifetime use listeners guarded by a mutex. The last client tests destroy the client while
 * reports are queued or from within one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/foundation/RunLoop.h"
#include "platform/services/AdNetworkClient.h"
#include "support/AdNetworkScript.h"

using nlohmann::json;
using services::AdNetworkClient;
using services::AdNetworkEvent;

namespace {

// The counters and the flag are atomic because reports can come from another thread. The two
// vectors are not, so use this recorder with worker answers only when neither a failure nor an
// event is expected.
struct Recorder : services::AdNetworkListener {
    std::atomic<int> loads{0}, failures{0};
    std::vector<long> codes;
    std::vector<AdNetworkEvent> events;
    std::atomic<bool> offMain{false};
    void adNetworkDidLoad(AdNetworkClient&) override {
        // The flag is set before the counter goes up, so a test that waits for loads to reach 1
        // can read offMain at once.
        if (!foundation::isMainThread()) offMain = true;
        ++loads;
    }
    void adNetworkDidFail(AdNetworkClient&, const foundation::Error& e) override {
        if (!foundation::isMainThread()) offMain = true;
        // Stored before failures is raised, so that a test waiting on the counter finds the code
        // already there.
        codes.push_back(e.code);
        ++failures;
    }
    void adNetworkEvent(AdNetworkClient&, AdNetworkEvent e) override {
        if (!foundation::isMainThread()) offMain = true;
        events.push_back(e);
    }
};

class AdNetworkClientTest : public testing::Test {
protected:
    zbtest::AdNetworkScript script;
    Recorder recorder;
    services::AdLoadRequest request() {
        services::AdLoadRequest r;
        r.unit = "unit-1";
        r.size = "320x50";
        r.childDirected = true;
        r.keywords = "k:v";
        return r;
    }
    // Turns the main loop until the condition holds, with a limit of 10 so that a report that
    // never comes fails the test instead of hanging it.
    bool waitFor(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 10); }
};

}  // namespace

TEST_F(AdNetworkClientTest, ALoadPostsItsRequestAndAFillCarriesTheCreativeAndTimedEvents) {
    script.script("admob", {{{"result", "fill"},
                             {"image", services::encodeBase64("PNGBYTES")},
                             {"html", "<p>ad</p>"},
                             {"events", json::array({{{"after", 2}, {"type", "click"}}, {{"after", 3}, {"type", "dismiss"}}})}}});
    AdNetworkClient client("admob", &recorder);
    ASSERT_TRUE(client.load(request()));
    ASSERT_TRUE(waitFor([&] { return recorder.loads == 1; }));
    EXPECT_EQ(client.creativeImage(), "PNGBYTES");
    EXPECT_EQ(client.lastHtml(), "<p>ad</p>");
    auto body = script.bodies("admob").at(0);
    // The whole body is compared, so an extra field fails too. The request never sets
    // "personalised", yet it is posted as false.
    EXPECT_EQ(body, (json{{"unit", "unit-1"}, {"size", "320x50"}, {"childDirected", true},
                          {"personalised", false}, {"keywords", "k:v"}}));
    auto& loop = foundation::RunLoop::main();
    // Events count from the fill. At 1.99 nothing is due, at 2.01 the click set for 2 has come,
    // and at 3.01 the dismissal set for 3 has followed.
    loop.runFor(1.99);
    EXPECT_TRUE(recorder.events.empty());
    loop.runFor(0.02);
    ASSERT_EQ(recorder.events.size(), 1u);
    loop.runFor(1.0);
    EXPECT_EQ(recorder.events, (std::vector<AdNetworkEvent>{AdNetworkEvent::Click, AdNetworkEvent::Dismiss}));
}

TEST_F(AdNetworkClientTest, FailuresCarryTheNativeCodeAndCodeZeroSetsTheNoFillMark) {
    // Only a no-fill with code 0 sets the mark; one with -503 passes its code on without it. An
    // error's code 7 arrives unchanged, while an answer that is no object, or has fields of the
    // wrong type, becomes -1.
    struct Case {
        json answer;
        long code;
        bool mark;
    } cases[] = {
        {zbtest::AdNetworkScript::noFill(0), 0, true},
        {zbtest::AdNetworkScript::noFill(-503), -503, false},
        {{{"result", "error"}, {"code", 7}}, 7, false},
        {"not an object", -1, false},
        {{{"result", 12}, {"code", "x"}}, -1, false},
    };
    for (const auto& c : cases) {
        // A new recorder for each case hides nothing from earlier ones: the count of 1 and the
        // first code belong to this answer.
        Recorder r;
        script.script("mopub", {c.answer});
        AdNetworkClient client("mopub", &r);
        ASSERT_TRUE(client.load(request()));
        ASSERT_TRUE(waitFor([&] { return r.failures == 1; })) << c.answer.dump();
        EXPECT_EQ(r.codes.at(0), c.code) << c.answer.dump();
        EXPECT_EQ(client.noFillMark(), c.mark) << c.answer.dump();
        // Clearing is also done where the mark was never set, and has to leave it unset.
        client.clearNoFillMark();
        EXPECT_FALSE(client.noFillMark());
    }
}

TEST_F(AdNetworkClientTest, NothingIsReportedForASilentAnswerAndNoEndpointMeansNoLoad) {
    script.script("inmobi", {{{"result", "none"}}});
    AdNetworkClient client("inmobi", &recorder);
    ASSERT_TRUE(client.load(request()));
    // The request count alone would be too early, since the answer may still be on its way. Once
    // isLoading is false too, the silent answer has been dealt with.
    ASSERT_TRUE(waitFor([&] { return script.requests("inmobi") == 1 && !client.isLoading(); }));
    // Extra loop time gives a late report the chance to show up before the counters are checked.
    foundation::RunLoop::main().runFor(60);
    EXPECT_EQ(recorder.loads + recorder.failures, 0);

    // No answer is scripted for this name, so it has no endpoint and load refuses at once by
    // returning false.
    AdNetworkClient off("domob", &recorder);
    EXPECT_FALSE(off.load(request()));
}

TEST_F(AdNetworkClientTest, AWorkerAnswerReportsFromAnotherThread) {
    script.script("facebook", {{{"result", "fill"}, {"thread", "worker"}}});
    AdNetworkClient client("facebook", &recorder);
    ASSERT_TRUE(client.load(request()));
    ASSERT_TRUE(waitFor([&] { return recorder.loads == 1; }));
    EXPECT_TRUE(recorder.offMain);
}

// A worker answer's reports (the fill and each of its events) come in order
// from one thread of the client's, never a thread per report.
TEST_F(AdNetworkClientTest, AWorkerAnswerReportsEverythingFromOneThreadInOrder) {
    struct ThreadRecorder : services::AdNetworkListener {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> reports;
        std::set<pid_t> threads;  // kernel ids: never reused while the test runs
        void note(const std::string& what) {
            std::lock_guard lock(mutex);
            reports.push_back(what);
            threads.insert(static_cast<pid_t>(::syscall(SYS_gettid)));
            changed.notify_all();
        }
        void adNetworkDidLoad(AdNetworkClient&) override { note("load"); }
        void adNetworkDidFail(AdNetworkClient&, const foundation::Error&) override { note("fail"); }
        void adNetworkEvent(AdNetworkClient&, AdNetworkEvent e) override { note("event" + std::to_string(int(e))); }
    } listener;
    json events = json::array();
    // Events fall due at 1, 2, 3 and 4, alternating click and dismiss. As numbers these are 0 and
    // 3, hence the expected event0, event3, event0, event3 after the load.
    for (int i = 0; i < 4; ++i) events.push_back({{"after", i + 1}, {"type", i % 2 ? "dismiss" : "click"}});
    script.script("facebook", {{{"result", "fill"}, {"thread", "worker"}, {"events", events}}});
    const auto expected = std::vector<std::string>{"load", "event0", "event3", "event0", "event3"};
    {
        AdNetworkClient client("facebook", &listener);
        ASSERT_TRUE(client.load(request()));
        auto& loop = foundation::RunLoop::main();
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(listener.mutex);
            return !listener.reports.empty();
        }));
        // Runs past the last event at 4. The loop only hands the events over; the report thread
        // notes them in its own time, so their arrival is awaited separately below.
        loop.runFor(4.5);
        // Declared after the client, so the mutex is released before the client's destructor joins
        // the thread. Held any longer, it could block a report that the join is waiting for.
        std::unique_lock lock(listener.mutex);
        EXPECT_TRUE(listener.changed.wait_for(lock, std::chrono::seconds(10),
                                              [&] { return listener.reports.size() == expected.size(); }));
    }  // the client joins its thread
    // Read without the mutex, which is fine once the thread that wrote it has been joined.
    EXPECT_EQ(listener.reports, expected);
    EXPECT_EQ(listener.threads.size(), 1u) << "one report thread";
    EXPECT_EQ(listener.threads.count(static_cast<pid_t>(::syscall(SYS_gettid))), 0u) << "not the main thread";
}

// A client destroyed while its report thread still holds queued reports
// delivers them all before it is gone.
TEST_F(AdNetworkClientTest, ADestroyedClientDeliversTheReportsStillQueued) {
    // Holds the report thread inside the load report until the test opens the gate, so later
    // events have to queue behind it.
    struct GatedRecorder : services::AdNetworkListener {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::vector<std::string> reports;
        void adNetworkDidLoad(AdNetworkClient&) override {
            std::unique_lock lock(mutex);
            reports.push_back("load");
            changed.notify_all();
            // The wait gives up the mutex while it sleeps, which lets the test look at reports and
            // set open. Testing the flag covers early and spurious wake-ups.
            changed.wait(lock, [this] { return open; });  // the events queue up meanwhile
        }
        void adNetworkDidFail(AdNetworkClient&, const foundation::Error&) override {}
        void adNetworkEvent(AdNetworkClient&, AdNetworkEvent e) override {
            std::lock_guard lock(mutex);
            reports.push_back("event" + std::to_string(int(e)));
        }
    } listener;
    json events = json::array();
    for (int i = 0; i < 3; ++i) events.push_back({{"after", i + 1}, {"type", "click"}});
    script.script("facebook", {{{"result", "fill"}, {"thread", "worker"}, {"events", events}}});
    {
        AdNetworkClient client("facebook", &listener);
        ASSERT_TRUE(client.load(request()));
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(listener.mutex);
            return !listener.reports.empty();
        }));
        // The third event is due at 3, so all three have been handed over while the thread is
        // still stuck in the load report.
        foundation::RunLoop::main().runFor(3.5);  // the three events are handed to the thread
        std::lock_guard lock(listener.mutex);
        // Opened only at the end of the block: the guard is released first, then the client is
        // destroyed with events that may still be queued.
        listener.open = true;
        listener.changed.notify_all();
    }
    EXPECT_EQ(listener.reports, (std::vector<std::string>{"load", "event0", "event0", "event0"}));
}

// A listener that destroys the client from inside a report on the client's
// report thread: the process goes on and the main loop joins the thread.
TEST_F(AdNetworkClientTest, AClientDestroyedByItsOwnReportThreadLetsItEnd) {
    struct Destroyer : services::AdNetworkListener {
        std::mutex mutex;
        std::unique_ptr<AdNetworkClient> client;
        bool destroyed = false;
        void adNetworkDidLoad(AdNetworkClient&) override {
            // Held until the client is gone and the flag is set, so the test can't see destroyed
            // as true while the destructor is still at work.
            std::lock_guard lock(mutex);
            client.reset();
            destroyed = true;
        }
        void adNetworkDidFail(AdNetworkClient&, const foundation::Error&) override {}
    } listener;
    script.script("facebook", {{{"result", "fill"}, {"thread", "worker"}}});
    {
        // The report takes the same mutex, so it can't reset the client before the pointer is
        // assigned and load has returned.
        std::lock_guard lock(listener.mutex);
        listener.client = std::make_unique<AdNetworkClient>("facebook", &listener);
        ASSERT_TRUE(listener.client->load(request()));
    }
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(listener.mutex);
        return listener.destroyed;
    }));
    // The flag turns true while the thread is still inside its report. Running the loop until idle
    // gives the join its turn before the listener goes out of scope.
    foundation::RunLoop::main().runUntilIdle();
    std::lock_guard lock(listener.mutex);
    EXPECT_EQ(listener.client, nullptr);
}

TEST(AdNetworkBase64, RoundTripsAndRefusesStrangers) {
    // Lengths 0 to 4 go through each padding case: "a" needs two padding signs, "ab" one and "abc"
    // none. The last string adds a zero byte and a high byte.
    for (const std::string& s : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(services::decodeBase64(services::encodeBase64(s)), s);
    }
    // Four characters is a valid length, so only the dollar sign, which is outside the alphabet,
    // can cause the refusal.
    EXPECT_FALSE(services::decodeBase64("ab$d").has_value());
}
