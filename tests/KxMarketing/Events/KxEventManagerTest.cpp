/*
 * Drives the event queue end to end. Events raised through static calls gather in the shared
 * manager, are mirrored in kxer.plist, and go to a local HTTP server as one signed JSON batch once
 * more than ten wait. A session start must come first: it creates the shared manager and queues
 * the session event, which the totals below include. Server statuses, a gate that holds the first
 * reply and lifecycle notifications steer retries and overlapping batches. The last tests feed
 * damaged archives to the loader and check a single item's parameters and coding.
 */
#include "support/EventsFixture.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/Digest.h"

using nlohmann::json;
using Status = net::Reachability::Status;

namespace {

class KxEventManagerTest : public zbtest::EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        serve("POST", KxEventManager::kEventsPath);
        startMakerServer();
    }

    // Starts the channel offline, so that the session event stays queued.
    void startOffline() {
        // Only the start itself happens offline. A session start with a connection sends the
        // queue, and sums such as 1 + 10 = 11 would no longer hold.
        setReachability(Status::NotReachable);
        ASSERT_TRUE(KxEventManager::startSession());
        setReachability(Status::ReachableViaWiFi);
    }

    // Valid only after a session start: until then sharedManager is null and must not be
    // dereferenced.
    static KxEventManager& manager() { return *KxEventManager::sharedManager(); }

    // Builds and queues an event in one step. With filter left false the list of active groups
    // plays no part, so the counting tests need no grid setup.
    static void raise(const std::string& eid, const std::optional<std::string>& gid = std::nullopt, bool filter = false) {
        KxEventManager::addEvent(KxEventManager::eventWithId(eid, gid), filter);
    }

    // Reads the file afresh on each call, so expectations see what was written and not the
    // manager's memory. Without a readable file the result is a null value.
    static json archive() {
        auto plist = foundation::PropertyList::readFile(foundation::AppHome::documents() / "kxer.plist");
        return plist ? plist->value("er", json()) : json();
    }

    static std::vector<std::int32_t> queuedNumbers() {
        std::vector<std::int32_t> numbers;
        for (const auto& e : manager().eventsToSend()) numbers.push_back(e->seqNum());
        return numbers;
    }
};

// Checks the send threshold, the signature and the batch layout on one request. The eleventh
// queued event starts the sending, not the tenth.
TEST_F(KxEventManagerTest, EleventhEventSendsOneSignedBatch) {
    startOffline();
    // Nine events and the session event make ten. The condition below never becomes true, so the
    // loop runs its full 0.2 s and a premature request would show up.
    for (int i = 1; i < 10; ++i) raise("video-button", std::string("button-click"));
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(seenCount(), 0u) << "ten events wait";

    auto last = KxEventManager::eventWithId("sharing-enabled", std::string("game-features"));
    // The arguments are value first, then name. The last of these calls uses the name of a
    // built-in field on purpose, to show that parameters are merged over the fields.
    last->addStringParam(std::string("yes"), std::string("p1"));
    last->addIntParam(7, std::string("p3"));
    last->addStringParam(std::string("overridden"), std::string("eid"));
    KxEventManager::addEvent(last);
    ASSERT_TRUE(settle(1));
    ASSERT_EQ(seenCount(), 1u);
    auto req = seen()[0];

    // The query is signed over the user id and the time stamp.
    EXPECT_EQ(req.param("uid"), KxUtils::appUUID());
    EXPECT_EQ(req.param("ts"), "1700000000000");
    // The signature is the SHA-1 in hex of user id, time stamp and secret joined without
    // separators, so it holds only for the very ts sent in the query.
    EXPECT_EQ(req.param("s"), security::sha1Hex(KxUtils::appUUID() + "1700000000000" + kEventsSecret));
    EXPECT_EQ(req.param("platform"), "iphone");
    EXPECT_EQ(req.param("lv"), "2.24.5");
    EXPECT_EQ(req.param("reportingId"), "<none>");

    // The body: compact JSON, one object per event in queue order.
    EXPECT_EQ(req.body.find(' '), std::string::npos);
    auto batch = json::parse(req.body);
    ASSERT_EQ(batch.size(), 11u);
    EXPECT_EQ(batch[0]["eid"], "new-session");
    EXPECT_EQ(batch[0]["gid"], "session");
    EXPECT_FALSE(batch[0].contains("res")) << "the first launch knows no previous session";
    for (int i = 0; i < 11; ++i) EXPECT_EQ(batch[i]["seqNum"], i);
    EXPECT_EQ(batch[0]["wifi"], 0) << "raised offline";
    EXPECT_EQ(batch[1]["wifi"], 2);
    EXPECT_EQ(batch[1]["rp"], "false");
    EXPECT_EQ(batch[1]["rts"], "1700000000000");
    EXPECT_EQ(batch[1]["jb"], "false");
    EXPECT_EQ(batch[10]["p1"], "yes");
    EXPECT_EQ(batch[10]["p3"], 7);
    EXPECT_EQ(batch[10]["eid"], "overridden") << "a parameter replaces the field of its name";

    // Sent: the queue and its file are empty, the numbers go on rising.
    EXPECT_TRUE(manager().eventsToSend().empty());
    EXPECT_FALSE(manager().isSendingEvents());
    EXPECT_EQ(archive()["ea"], json::array());
    // The stored counter is the next number to hand out: 0 to 10 are used, so it stands at 11
    // although the list is empty.
    EXPECT_EQ(archive()["eseq"], 11);
}

// A failed batch is tried three times in all, 5 s apart, and failure removes nothing from the
// queue.
TEST_F(KxEventManagerTest, ThreeFailuresFiveSecondsApartKeepTheQueue) {
    setStatuses([](int) { return 503; });
    startOffline();
    for (int i = 1; i <= 10; ++i) raise("video-button");
    ASSERT_TRUE(settle(1));
    EXPECT_TRUE(manager().isSendingEvents());

    auto& loop = foundation::RunLoop::main();
    // 4.99 s stops just short of the retry and the next 0.02 s passes it, at 5.01 s, which pins
    // the delay from both sides.
    loop.runFor(4.99);
    EXPECT_EQ(seenCount(), 1u) << "the retry waits 5 s";
    loop.runFor(0.02);
    ASSERT_TRUE(settle(2));
    loop.runFor(5.0);
    ASSERT_TRUE(settle(3));
    EXPECT_FALSE(manager().isSendingEvents()) << "given up after the third attempt";
    loop.runFor(60.0);
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(seenCount(), 3u);

    // Every event is still queued, on disk as well.
    auto numbers = queuedNumbers();
    // The numbers were copied before this switch, so the archive is compared with what memory
    // held: eleven events in the same order.
    newProcess();
    auto reloaded = KxEventManager::loadEvents();
    std::vector<std::int32_t> reloadedNumbers;
    for (const auto& e : reloaded->eventsToSend()) reloadedNumbers.push_back(e->seqNum());
    EXPECT_EQ(reloadedNumbers.size(), 11u);
    EXPECT_EQ(reloadedNumbers, numbers);
    EXPECT_EQ(reloaded->currentSeqNum(), 11);

    // The next session start sends them all, its own event included.
    setStatuses([](int) { return 200; });
    ASSERT_TRUE(KxEventManager::startSession());
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(json::parse(seen()[3].body).size(), 12u);
    EXPECT_TRUE(manager().eventsToSend().empty());
}

TEST_F(KxEventManagerTest, SuccessOfAnOlderBatchKeepsTheEventsOfTheNext) {
    // The first batch is held by the server; the app goes to the background,
    // which gives it up; a second batch, with one more event, fails.
    holdFirst = true;
    // n counts requests from 0, so the held first batch ends in success and the later ones fail
    // until the statuses change.
    setStatuses([](int n) { return n == 0 ? 200 : 503; });
    startOffline();
    for (int i = 1; i <= 10; ++i) raise("video-button");
    ASSERT_TRUE(runUntil([&] { return server.gate.waiting() == 1; }));

    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kDidEnterBackgroundNotification);
    EXPECT_FALSE(manager().isSendingEvents());
    // Going to the background cleared the sending state, so this twelfth event starts a batch
    // although the first is still unanswered. Both batches now carry the first eleven events.
    raise("sharing-question", std::string("game-features"));
    ASSERT_TRUE(runUntil([&] { return seenCount() == 2; }));
    ASSERT_TRUE(runUntil([&] { return KxAsyncHttpRequest::inFlightCount() == 1; }));  // the second has failed
    EXPECT_EQ(json::parse(seen()[1].body).size(), 12u);

    server.gate.open("first");
    ASSERT_TRUE(settle(2));
    // The first batch's eleven events are gone; the twelfth, which only the
    // failed batch carried, stays, on disk too.
    ASSERT_EQ(manager().eventsToSend().size(), 1u);
    EXPECT_EQ(manager().eventsToSend()[0]->eid(), "sharing-question");
    ASSERT_EQ(archive()["ea"].size(), 1u);
    EXPECT_EQ(archive()["ea"][0]["eid"], "sharing-question");

    // The failed batch's retry sends it again.
    setStatuses([](int) { return 200; });
    // The retry is built from the queue as it stands now, so it carries one event instead of the
    // failed batch's twelve.
    foundation::RunLoop::main().runFor(5.0);
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(json::parse(seen()[2].body).size(), 1u);
    EXPECT_TRUE(manager().eventsToSend().empty());
}

TEST_F(KxEventManagerTest, EventsQueuedWhileABatchIsInFlightStay) {
    holdFirst = true;
    startOffline();
    for (int i = 1; i <= 10; ++i) raise("video-button");
    ASSERT_TRUE(runUntil([&] { return server.gate.waiting() == 1; }));
    // Queued after the batch was put together, so that batch's success must neither remove it nor
    // leave it marked as sending.
    raise("late");
    server.gate.open("first");
    ASSERT_TRUE(settle(1));
    ASSERT_EQ(manager().eventsToSend().size(), 1u);
    EXPECT_EQ(manager().eventsToSend()[0]->eid(), "late");
    EXPECT_FALSE(manager().eventsToSend()[0]->sending());
}

TEST_F(KxEventManagerTest, SessionLengthGoesWithTheNextLaunch) {
    setReachability(Status::NotReachable);
    ASSERT_TRUE(KxEventManager::startSession());
    EXPECT_FALSE(manager().eventsToSend()[0]->params().contains("res"));
    // 12.5 s of session become the text 12500, in milliseconds, stored when the app goes to the
    // background.
    foundation::RunLoop::main().runFor(12.5);
    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kDidEnterBackgroundNotification);
    EXPECT_EQ(archive()["psdur"], "12500");

    newProcess();
    ASSERT_TRUE(KxEventManager::startSession());
    ASSERT_EQ(manager().eventsToSend().size(), 2u);
    const auto& second = manager().eventsToSend()[1];
    EXPECT_EQ(second->eid(), "new-session");
    EXPECT_EQ(second->params()["res"], "12500");
    EXPECT_EQ(second->seqNum(), 1);
    EXPECT_FALSE(archive().contains("psdur")) << "used once";
}

// The mark is set before the session starts and has to last until then. An event takes the mark's
// value when it is raised, so clearing the mark in the background leaves the first event's stored
// rp true.
TEST_F(KxEventManagerTest, RewardedPushMarksEventsUntilTheAppLeaves) {
    setReachability(Status::NotReachable);
    KxEventManager::setRewardedPushInSession();
    KxEventManager::setRewardedPushInSession();
    ASSERT_TRUE(KxEventManager::startSession());
    EXPECT_TRUE(manager().eventsToSend()[0]->rp());
    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kDidEnterBackgroundNotification);
    raise("video-button");
    EXPECT_FALSE(manager().eventsToSend()[1]->rp());
    EXPECT_EQ(archive()["ea"][0]["rp"], true);
}

TEST_F(KxEventManagerTest, QueueingRules) {
    raise("before-start");
    EXPECT_EQ(KxEventManager::sharedManager(), nullptr) << "an event raised before the session start is lost";
    setReachability(Status::NotReachable);
    ASSERT_TRUE(KxEventManager::startSession());

    // Group filter: only groups the grid lists as active pass.
    raise("banner", std::string("ads"), true);
    EXPECT_EQ(manager().eventsToSend().size(), 1u) << "no list yet: a filtered event with a group is dropped";
    grid->setActiveEventGroups(json::array({"game-features"}));
    raise("banner", std::string("ads"), true);
    raise("sharing-question", std::string("game-features"), true);
    raise("banner", std::string("ads"), false);
    // Without a group there is nothing to filter on, so this event passes even with the filter
    // set.
    raise("nogroup", std::nullopt, true);
    std::vector<std::string> ids;
    for (const auto& e : manager().eventsToSend()) ids.push_back(e->eid());
    EXPECT_EQ(ids, (std::vector<std::string>{"new-session", "sharing-question", "banner", "nogroup"}));
    EXPECT_EQ(queuedNumbers(), (std::vector<std::int32_t>{0, 1, 2, 3}));

    // No event id, no event.
    KxEventManager::addEvent(KxEventManager::eventWithId("", std::nullopt));
    KxEventManager::addEvent(nullptr);
    EXPECT_EQ(manager().eventsToSend().size(), 4u);

    // At 500 queued, further events are dropped without taking a number.
    KxEventManager::ItemList full;
    for (int i = 0; i < 500; ++i) full.push_back(KxEventManager::eventWithId("x", std::nullopt));
    manager().setEventsToSend(full);
    std::int32_t before = manager().currentSeqNum();
    raise("dropped");
    EXPECT_EQ(manager().eventsToSend().size(), 500u);
    EXPECT_EQ(manager().currentSeqNum(), before);
}

TEST_F(KxEventManagerTest, OfflineOrUnsignedNothingIsSent) {
    setReachability(Status::NotReachable);
    ASSERT_TRUE(KxEventManager::startSession());
    // Twelve events and the session's make thirteen, above the sending threshold, so only the
    // missing connection or secret can hold them back.
    for (int i = 0; i < 12; ++i) raise("video-button");
    // Without a signing secret the events wait as well.
    foundation::Config::shared().setValue(KxEventManager::kSigningSecretConfig, nullptr);
    setReachability(Status::ReachableViaWiFi);
    KxEventManager::sendEventsNow();
    EXPECT_FALSE(manager().isSendingEvents());
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(seenCount(), 0u);
    EXPECT_EQ(manager().eventsToSend().size(), 13u);
}

TEST_F(KxEventManagerTest, DamagedArchivesStartEmptyOrKeepWhatIsUsable) {
    auto path = foundation::AppHome::documents() / "kxer.plist";
    std::filesystem::create_directories(path.parent_path());
    // The explicit length 3 keeps the bytes after the leading zero; without it the string would
    // end there and repeat the empty case.
    for (const std::string& bytes : {std::string("not a plist"), std::string("\x00\x01\x02", 3), std::string()}) {
        zbtest::writeFile(path, bytes);
        auto m = KxEventManager::loadEvents();
        EXPECT_TRUE(m->eventsToSend().empty());
        EXPECT_EQ(m->currentSeqNum(), 0);
    }
    // Damaged members: a list that is not one, events without a text id.
    json root = {{"er",
                  {{"eseq", "12"},
                   {"ea", json::array({json{{"eid", 5}}, json{{"eid", "ok"}, {"seqnum", 4}, {"kParams", {{"k", "v"}}}},
                                       json("junk")})},
                   {"psdur", 3}}}};
    ASSERT_TRUE(foundation::PropertyList::writeFile(root, path).hasValue());
    // Members are judged one by one: the text eseq falls back to 0, the numeric psdur is ignored,
    // and of three list entries only the one with a text eid survives.
    auto m = KxEventManager::loadEvents();
    ASSERT_EQ(m->eventsToSend().size(), 1u);
    EXPECT_EQ(m->eventsToSend()[0]->eid(), "ok");
    EXPECT_EQ(m->eventsToSend()[0]->seqNum(), 4);
    EXPECT_EQ(m->eventsToSend()[0]->params(), json({{"k", "v"}}));
    EXPECT_EQ(m->currentSeqNum(), 0);
    EXPECT_FALSE(m->prevSessionDuration());
}

TEST(KxEventItemTest, ParametersAndTexts) {
    KxEventItem item("video-button", std::string("button-click"), 3);
    item.addStringParam(std::nullopt, std::string("a"));
    item.addStringParam(std::string("v"), std::nullopt);
    // Text and whole numbers are accepted; the fraction, the nested object and the array passed
    // next are ignored. The jb entry is there from construction.
    item.addParams(json{{"p2", "online"}, {"n", 4}, {"skip", 1.5}, {"obj", json::object()}});
    item.addParams(json::array({1}));
    EXPECT_EQ(item.params(), json({{"jb", "false"}, {"p2", "online"}, {"n", 4}}));
    // 1.2346 s is 1234.6 ms, rounded to the nearest whole and not cut off.
    EXPECT_EQ(KxEventItem::timeIntervalToString(1.2346), "1235");
    EXPECT_EQ(KxEventItem::boolToString(true), "true");
    item.setWifi(2);
    item.setRp(true);
    EXPECT_EQ(item.getDescription().rfind("video-button,button-click,3,wifi=2,rp=1,rts=1700000000,params=", 0), 0u);
    auto again = KxEventItem::initWithCoder(item.encodeWithCoder());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getAllEventParameters(), item.getAllEventParameters());
}

}  // namespace
