// The grid document parser: groups and items, the document notice, sharing texts,
// the parse entry and the cached file, and refused documents.
#include <filesystem>
#include <fstream>

#include "GridFixture.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using zbtest::item;
using zbtest::json;
namespace fs = std::filesystem;

// Each update notification is logged twice: its userInfo goes to jsonUpdates, and the text "json
// update" goes to the notices list of the base fixture. Sharing that list lets a test compare the
// order of document notices and update notices in one vector.
class GridParserTest : public zbtest::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        updates = foundation::NotificationCenter::defaultCenter().addObserver(
            KxAppsGrid::kGridJsonUpdateNotification, nullptr, [this](const foundation::Notification& n) {
                jsonUpdates.push_back(n.userInfo);
                notices->notices.push_back("json update");
            });
    }

    // A document of `groups` groups of `itemsEach` items, and `extra` more
    // items in the last group.
    static json gridWith(size_t groups, size_t itemsEach, size_t extra = 0) {
        // With gridWith(10, 5, 1) the first nine groups get 5 items and the tenth gets 6, which
        // makes 51. Every group starts again at "kx0", so ids repeat between groups, and a limit
        // reached with this document is a count of entries, not of distinct ids.
        json list = json::array();
        for (size_t g = 0; g < groups; ++g) {
            json items = json::array();
            size_t n = itemsEach + (g + 1 == groups ? extra : 0);
            for (size_t i = 0; i < n; ++i) items.push_back(item("kx" + std::to_string(i)));
            list.push_back({{"appGroupItems", items}});
        }
        return {{"appGroups", list}};
    }

    // The load timeout is the text "30" because the integer settings read a JSON number as 0. The
    // rate URL and this timeout serve as markers in later tests: if they still read back after a
    // refused or nil document, the old settings survived.
    static json goodDocument() {
        return {{"rateAppUrl", "http://rate.example/"},
                {"adLoadTimeout", "30"},
                {"appGroups", json::array({{{"id", "g1"}, {"appGroupItems", json::array({item("kxa"), item("kxb")})}}})}};
    }

    // The grid's analytics events as {"name", "args"}.
    std::vector<json> events() const {
        // Name and arguments are folded into one JSON object per event, so a test can compare the
        // whole recorded sequence with a literal list, order included.
        std::vector<json> out;
        for (const auto& [name, args] : gridAnalytics->events) out.push_back({{"name", name}, {"args", args}});
        return out;
    }
    std::vector<json> jsonUpdates;
    // Declared after jsonUpdates, so it is destroyed before the vector that the callback writes
    // to. The callback also captures the fixture itself, so keep this order when adding members.
    foundation::ObserverToken updates;
};

// The first group lists kxb at position "2" before kxa at position 1, so the expected order kxa,
// kxb comes from sorting by position, which may be a text or a number. The text entry between the
// groups is skipped, which leaves two groups, and the second group gives a lone object where a
// list is usual. The overall item list joins the sorted groups in turn: kxa, kxb, then kxc.
TEST_F(GridParserTest, GroupsAndAllItemsInGroupOrder) {
    parse({{"appGroups",
            json::array({{{"id", 1}, {"title", "Games"}, {"color", "#ff0000"},
                          {"appGroupItems", json::array({item("kxb", {{"position", "2"}}), item("kxa", {{"position", 1}})})}},
                         "not an object",
                         {{"id", "g2"}, {"appGroupItems", item("kxc")}}})}});
    ASSERT_TRUE(grid->appsGridGroups());
    ASSERT_EQ(grid->appsGridGroups()->size(), 2u);
    const auto& first = *(*grid->appsGridGroups())[0];
    EXPECT_EQ(first.groupId(), 1);
    EXPECT_EQ(first.title(), "Games");
    EXPECT_EQ(first.color(), "#ff0000");
    EXPECT_EQ(zbtest::ids(first.appsGridItems()), (std::vector<std::string>{"kxa", "kxb"}));
    EXPECT_EQ(zbtest::ids(grid->allGridItems()), (std::vector<std::string>{"kxa", "kxb", "kxc"}));
}

TEST_F(GridParserTest, ItemFieldsFromTheDocument) {
    parse({{"appGroups", json::array({{{"appGroupItems", json::array({
                                           item("kxother", {{"title", "Other"},
                                                            {"description", "Other, the long title"},
                                                            {"storeUrl", "http://store.example/app?id=42"},
                                                            {"gridButtonUrl", "http://cdn.example/b.png"},
                                                            {"price", "0.99"},
                                                            {"ia", "1"},
                                                            {"hidden", "1"},
                                                            {"appClassId", 5},
                                                            {"2f1d", 1}}),
                                           {{"title", "no friendId"}},
                                           item("kxnum", {{"price", 0.5}, {"position", nullptr}, {"ia", 1}}),
                                       })}}})}});
    const auto& items = grid->allGridItems();
    // Three entries went in. The one without a friendId is dropped, so index 0 is kxother and
    // index 1 is kxnum.
    ASSERT_EQ(items.size(), 2u);
    const auto& other = *items[0];
    EXPECT_EQ(other.appDeviceURL(), "kxother://");
    EXPECT_EQ(other.title(), "Other");
    EXPECT_EQ(other.getLongAppTitle(), "Other, the long title");
    EXPECT_EQ(other.appStoreURL(), "http://store.example/app?id=42");
    EXPECT_EQ(other.appGridButtonUrl(), json("http://cdn.example/b.png"));
    EXPECT_FLOAT_EQ(other.price(), 0.99f);
    EXPECT_FALSE(other.isFreeApp());
    EXPECT_TRUE(other.wasAppInstalledOnDevice());
    EXPECT_TRUE(other.isAppHidden());
    EXPECT_FALSE(other.appClassId().has_value());  // text only
    EXPECT_FALSE(other.isApp2for1Disabled());        // the text "1" only
    const auto& num = *items[1];
    // Item prices are accepted both as text ("0.99" above) and as a JSON number (0.5 here), unlike
    // the integer settings of the document, which take text alone. A null position counts as 0.
    EXPECT_FLOAT_EQ(num.price(), 0.5f);
    EXPECT_EQ(num.positionInGrid(), 0);
    // kxnum carries ia as the number 1 and kxother as the text "1"; just the text form reads as
    // installed.
    EXPECT_FALSE(num.wasAppInstalledOnDevice());
}

TEST_F(GridParserTest, NilDictionaryEmptiesTheGroupsOnly) {
    parse(goodDocument());
    // The groups are laid out before the nil call, so the preordered check below is made on a grid
    // that has been through layout and not on one that never was.
    grid->prepareGridGroups(*grid->appsGridGroups(), false);
    grid->updateAppsGridWithJSONDict(std::nullopt, true);
    ASSERT_TRUE(grid->appsGridGroups());
    EXPECT_TRUE(grid->appsGridGroups()->empty());
    EXPECT_FALSE(grid->appsGridGroupsPreordered());
    // The flat item list is held apart from the groups: it still has both items although the group
    // list is now empty. Code that reads one must not assume that the other agrees with it after a
    // nil document.
    EXPECT_EQ(zbtest::ids(grid->allGridItems()), (std::vector<std::string>{"kxa", "kxb"}));
    EXPECT_EQ(grid->rateAppUrl(), "http://rate.example/");
    EXPECT_EQ(grid->adLoadTimeoutInterval(), 30);
    EXPECT_EQ(notices->notices, std::vector<std::string>{"document"}) << "a nil dictionary is no document";
}

TEST_F(GridParserTest, RefusedDocumentsLeaveTheLastGoodSettings) {
    // The good document goes in through the text entry, so one update notice is on record before
    // the refusals start. The count is checked again after the loop to show that no refused text
    // added another.
    ASSERT_TRUE(grid->updateAppsGridWithJSONStr(goodDocument().dump(), false));
    ASSERT_EQ(jsonUpdates.size(), 1u);

    // Builds balanced brackets, so nested(3) is "[[[]]]". Put inside an object,
    // nested(kMaxDocumentDepth) is one level over the limit, and nested(kMaxDocumentDepth - 1) at
    // the end of the test lands exactly on it.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The filler alone is as long as the size limit, so the key and quotes around it push the text
    // over.
    std::string huge = R"({"promoText":")" + std::string(KxAppsGrid::kMaxDocumentBytes, 'a') + R"("})";
    // Empty groups up to just under the size limit: some 2.8 million.
    std::string emptyGroups = R"({"appGroups":[{})";
    while (emptyGroups.size() + 6 < KxAppsGrid::kMaxDocumentBytes) emptyGroups += ",{}";
    // The loop stops adding once fewer than seven bytes are left, each pass adds three, and this
    // closing adds two. The text therefore ends at least two bytes below the size limit and has to
    // be refused for its group count, not for its size.
    emptyGroups += "]}";
    struct Case {
        std::string name;
        std::string text;
        long code;
    };
    // Some texts break more than one rule, and the expected code fixes which one is reported. The
    // 100000 brackets are neither an object nor within the depth limit, and the answer is too
    // deep. The item case uses ten groups and one extra item, so it stays clear of the group
    // limit.
    std::vector<Case> cases = {
        {"not JSON", R"({"rateAppUrl": "http://other.example/",)", KxAppsGrid::kDocumentNotJSON},
        {"not UTF-8", "{\"promoText\": \"\xff\xfe\"}", KxAppsGrid::kDocumentNotJSON},
        {"empty", "", KxAppsGrid::kDocumentNotJSON},
        {"too deep", R"({"ext": )" + nested(KxAppsGrid::kMaxDocumentDepth) + "}", KxAppsGrid::kDocumentTooDeep},
        {"far too deep", nested(100000), KxAppsGrid::kDocumentTooDeep},
        {"too large", huge, KxAppsGrid::kDocumentTooLarge},
        {"millions of empty groups", emptyGroups, KxAppsGrid::kDocumentTooManyGroups},
        {"one group too many", gridWith(KxAppsGrid::kMaxGridGroups + 1, 0).dump(), KxAppsGrid::kDocumentTooManyGroups},
        {"one item too many", gridWith(10, KxAppsGrid::kMaxGridItems / 10, 1).dump(), KxAppsGrid::kDocumentTooManyItems},
        {"an array", R"([{"rateAppUrl": "x"}])", KxAppsGrid::kDocumentNotObject},
        {"a text", R"("rateAppUrl")", KxAppsGrid::kDocumentNotObject},
    };
    std::vector<std::string> log;
    foundation::Log::setSink([&](const std::string& line) { log.push_back(line); });
    for (const auto& c : cases) {
        // The static parser is called first to get the error itself. The grid is then given the
        // same text, and its log line must end in that error's message. Exactly one line is
        // expected after both calls, so a refusal must not be logged twice.
        auto refused = KxAppsGrid::gridDictionaryFromText(c.text);
        ASSERT_TRUE(refused.isError()) << c.name;
        const foundation::Error error = refused.error();
        EXPECT_EQ(error.domain, KxAppsGrid::kErrorDomain) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_FALSE(error.message.empty()) << c.name;

        // Notices pile up over the whole test, so they are cleared here to leave the grid call
        // below with just its own: one news error and no document notice.
        notices->clear();
        EXPECT_FALSE(grid->updateAppsGridWithJSONStr(c.text, false)) << c.name;
        EXPECT_EQ(notices->notices, std::vector<std::string>{"news error grid-parse"}) << c.name;
        EXPECT_EQ(grid->rateAppUrl(), "http://rate.example/") << c.name;
        EXPECT_EQ(grid->adLoadTimeoutInterval(), 30) << c.name;
        EXPECT_EQ(log, std::vector<std::string>{"Grid document refused: " + error.message}) << c.name;
        log.clear();
    }
    // The sink writes to the local log vector by reference and must not outlive it.
    foundation::Log::setSink(nullptr);
    EXPECT_EQ(jsonUpdates.size(), 1u);
    // Strings may hold brackets; the nesting limit itself is accepted.
    EXPECT_TRUE(KxAppsGrid::gridDictionaryFromText(R"({"t": "[[[[\"]]]]", "x": )" +
                                                   nested(KxAppsGrid::kMaxDocumentDepth - 1) + "}")
                    .hasValue());
}

TEST_F(GridParserTest, GroupAndItemLimitsThemselvesAreAccepted) {
    ASSERT_TRUE(grid->updateAppsGridWithJSONStr(gridWith(KxAppsGrid::kMaxGridGroups, 0).dump(), false));
    EXPECT_EQ(grid->appsGridGroups()->size(), KxAppsGrid::kMaxGridGroups);
    // Items are counted over all groups, whatever form the list takes.
    json items = gridWith(10, KxAppsGrid::kMaxGridItems / 10 - 1);
    // The ten groups so far hold ten items fewer than the limit. This eleventh group adds one as a
    // lone object, and the loop below adds one to each of the first nine groups, which brings the
    // total exactly to the limit. The sum works out because the limit is a multiple of ten.
    items["appGroups"].push_back({{"appGroupItems", item("kxsingle")}});
    for (int g = 0; g < 9; ++g) items["appGroups"][g]["appGroupItems"].push_back(item("kxmore"));
    ASSERT_TRUE(grid->updateAppsGridWithJSONStr(items.dump(), false));
    EXPECT_EQ(grid->allGridItems().size(), KxAppsGrid::kMaxGridItems);
    // Index 9 is the tenth group, the one the loop passed over. One more item anywhere takes the
    // total past the limit.
    items["appGroups"][9]["appGroupItems"].push_back(item("kxone-too-many"));
    EXPECT_TRUE(KxAppsGrid::gridDictionaryFromText(items.dump()).isError());
    // Keys of that name elsewhere are not groups or items.
    json elsewhere = {{"ext", gridWith(KxAppsGrid::kMaxGridGroups + 1, 0)},
                      {"appGroups", json::array({{{"x", gridWith(KxAppsGrid::kMaxGridGroups + 1, 0)}}})}};
    // Both inner grids are one group over the limit, but one sits under "ext" and the other under
    // "x" inside a group. The list that counts here has a single group without items.
    EXPECT_TRUE(KxAppsGrid::gridDictionaryFromText(elsewhere.dump()).hasValue());
}

TEST_F(GridParserTest, ParseEntryAfterAFreshDocument) {
    // Both flags are switched on first, so that finding them off afterwards can be put down to the
    // fresh document.
    grid->setSendRewardedPushParam(true);
    KxNewsState::shared().setWaitLongerAtStartup(true);
    std::string text = goodDocument().dump();
    EXPECT_TRUE(grid->updateAppsGridWithJSONStr(text, false));
    EXPECT_FALSE(grid->sendRewardedPushParam());
    EXPECT_FALSE(KxNewsState::shared().waitLongerAtStartup()) << "a fresh grid ends the wait for news";
    // The document notice comes before the update notice, so observers of the first run before
    // anyone is handed the raw text and the parsed dictionary.
    EXPECT_EQ(notices->notices, (std::vector<std::string>{"document", "json update"}));
    ASSERT_EQ(jsonUpdates.size(), 1u);
    EXPECT_EQ(jsonUpdates[0]["jsonStr"], text);
    EXPECT_EQ(jsonUpdates[0]["jsonDict"], goodDocument());
    EXPECT_EQ(jsonUpdates[0]["isCached"], false);

    // A cached document neither clears the flags nor passes for a fresh one.
    grid->setSendRewardedPushParam(true);
    KxNewsState::shared().setWaitLongerAtStartup(true);
    EXPECT_TRUE(grid->updateAppsGridWithJSONStr(text, true));
    EXPECT_TRUE(grid->sendRewardedPushParam());
    EXPECT_TRUE(KxNewsState::shared().waitLongerAtStartup());
    EXPECT_EQ(jsonUpdates.back()["isCached"], true);
    // A cached document that cannot be used is not reported.
    EXPECT_FALSE(grid->updateAppsGridWithJSONStr(std::string("{"), true));
    EXPECT_EQ(notices->newsErrors(), std::vector<std::string>{});
}

TEST_F(GridParserTest, EveryDocumentIsAnnouncedOnceItsKeysAreRead) {
    // What an observer finds on the grid when the document arrives.
    std::vector<json> seenOnGrid;
    // The callback reads the grid at the moment of the notice, not after the parse call has
    // returned. That is what shows that the settings and items are already in place when observers
    // run.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGrid::kGridDocumentArrivedNotification, grid.get(), [&](const foundation::Notification& n) {
            const auto& arrival = std::any_cast<const KxAppsGrid::DocumentArrival&>(n.payload);
            EXPECT_EQ(arrival.grid, grid.get());
            seenOnGrid.push_back({{"newsReportingId", arrival.grid->newsReportingId().value_or("")},
                                  {"items", arrival.grid->allGridItems().size()},
                                  {"rateAppUrl", arrival.grid->rateAppUrl().value_or("")}});
        });
    json fresh = {{"newsReportingId", "nr-1"}, {"rateAppUrl", "http://rate.example/"}, {"news", {{"newsId", "n1"}}}};
    fresh["appGroups"] = goodDocument()["appGroups"];
    ASSERT_TRUE(grid->updateAppsGridWithJSONStr(fresh.dump(), false));
    ASSERT_TRUE(grid->updateAppsGridWithJSONStr(json{{"news", {{"newsId", "cached"}}}}.dump(), true));

    EXPECT_EQ(notices->notices, (std::vector<std::string>{"document", "json update", "cached document", "json update"}));
    ASSERT_EQ(notices->documents.size(), 2u);
    EXPECT_EQ(notices->documents[0], std::make_pair(fresh, false));
    EXPECT_EQ(notices->documents[1], std::make_pair(json{{"news", {{"newsId", "cached"}}}}, true));
    ASSERT_EQ(seenOnGrid.size(), 2u);
    EXPECT_EQ(seenOnGrid[0], (json{{"newsReportingId", "nr-1"}, {"items", 2}, {"rateAppUrl", "http://rate.example/"}}));
    // The second document has no appGroups and no settings, and the grid reads as empty: an object
    // without a key clears the old value. This differs from a nil dictionary, which keeps the
    // settings and the item list.
    EXPECT_EQ(seenOnGrid[1], (json{{"newsReportingId", ""}, {"items", 0}, {"rateAppUrl", ""}}));
}

TEST_F(GridParserTest, SharingTexts) {
    json texts = KxAppsGrid::parseSharingPromoTextArray(json::array({
        {{"name", "video"}, {"list", json::array({{{"id", "YT"}, {"text", "first"}}})}},
        {{"name", "default"},
         {"list", json::array({{{"id", "default"}, {"text", "a"}},
                               {{"id", "default"}, {"text", "b"}},
                               {{"id", "FB"}},
                               {{"id", 3}, {"text", "number id"}},
                               "not an object"})}},
        {{"name", "video"}, {"list", {{"id", "FB"}, {"text", "second"}}}},
        {{"name", "videoLink"}, {"list", json::array()}},
        {{"name", "no list"}},
        {{"list", json::array({{{"id", "x"}, {"text", "no name"}}})}},
        42,
    }));
    // A later entry of the same name replaces the earlier one and is not merged with it: "video"
    // ends with FB alone, and YT is gone. Within one list the later text for an id wins, so
    // "default" gives "b". Entries lacking a name, list or text, with a number as id, or that are
    // no objects are dropped, while an empty list still leaves its name with an empty object.
    EXPECT_EQ(texts, (json{{"video", {{"FB", "second"}}}, {"default", {{"default", "b"}}}, {"videoLink", json::object()}}));
    EXPECT_EQ(KxAppsGrid::parseSharingPromoTextArray(std::nullopt), json::object());

    // A lone object is taken as a list of one at both levels here, for sharingPromoText itself and
    // for its inner list.
    parse({{"sharingPromoText", {{"name", "video"}, {"list", {{"id", "YT"}, {"text", "lone"}}}}}});
    EXPECT_EQ(grid->sharingPromoText(), (json{{"video", {{"YT", "lone"}}}}));
    parse(json::object());
    EXPECT_EQ(grid->sharingPromoText(), json::object());
}

TEST_F(GridParserTest, PushAndHTMLGridFollowTheLastDocument) {
    parse({{"pnp", "http://push.example/"}, {"gridHtmlUrl", "http://grid.example/"}}, true);
    EXPECT_TRUE(grid->arePushNotificationsEnabled());
    EXPECT_TRUE(grid->canShowHTMLGrid());
    // The empty URL is present but does not turn the HTML grid on, so a check for a present value
    // alone would not be enough. Push goes off because this document has no "pnp" key.
    parse({{"gridHtmlUrl", ""}});
    EXPECT_FALSE(grid->arePushNotificationsEnabled());
    EXPECT_FALSE(grid->canShowHTMLGrid());
}

TEST_F(GridParserTest, RewardTargetGamesFollowEveryDocument) {
    parse({{"rewardTargetGames", json::array({{{"appId", "kxgame"}, {"rate", "1.5"}}})}}, true);
    EXPECT_EQ(KxRewardTargetGame::getAllGames().size(), 1u);
    // The games are read through a static call and not from the grid, yet they are still replaced
    // by each parse: a document without the key leaves the list empty.
    parse(json::object());
    EXPECT_TRUE(KxRewardTargetGame::getAllGames().empty());
}

TEST_F(GridParserTest, CachedFileLoad) {
    const std::string path = KxAppsGrid::dataFilePath();
    EXPECT_FALSE(grid->updateAppsGridFromFile());  // missing

    zbtest::writeFile(path, goodDocument().dump());
    std::vector<json> seen;
    bool takeBytes = false;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGrid::kGridWillBeLoadedNotification, nullptr, [&](const foundation::Notification& n) {
            auto data = std::any_cast<std::shared_ptr<json>>(n.payload);
            // The JSON is copied before the erase below, so the bytes can still be checked after
            // the observer has taken them out of the shared object.
            seen.push_back(*data);
            if (takeBytes) data->erase("gData");
        });
    takeBytes = true;
    // The payload is a shared pointer to the JSON that the loader goes on to use. An observer that
    // erases "gData" therefore stops the load: the call returns false and the groups stay unset.
    // The next call leaves the bytes in place and succeeds with the same file.
    EXPECT_FALSE(grid->updateAppsGridFromFile());
    EXPECT_FALSE(grid->appsGridGroups());
    ASSERT_EQ(seen.size(), 1u);
    auto bytes = seen[0]["gData"].get_binary();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), goodDocument().dump());

    takeBytes = false;
    EXPECT_TRUE(grid->updateAppsGridFromFile());
    EXPECT_EQ(grid->rateAppUrl(), "http://rate.example/");
    EXPECT_EQ(notices->count("cached document"), 1u);
    EXPECT_EQ(notices->count("document"), 0u);
    EXPECT_EQ(jsonUpdates.back()["isCached"], true);

    // Not UTF-8, empty, and too large: nothing parsed.
    for (const std::string& content : {std::string("{\"a\":\"\xc3\x28\"}"), std::string()}) {
        zbtest::writeFile(path, content);
        EXPECT_FALSE(grid->updateAppsGridFromFile());
    }
    {
        std::ofstream big(path, std::ios::binary | std::ios::trunc);
        // Seeking past the limit and writing one byte gives a file two bytes over the maximum
        // without producing its contents in memory. The block closes the stream, so the data is on
        // file before the load below.
        big.seekp(static_cast<std::streamoff>(KxAppsGrid::kMaxDocumentBytes) + 1);
        big.put('}');
    }
    EXPECT_FALSE(grid->updateAppsGridFromFile());
    EXPECT_EQ(grid->rateAppUrl(), "http://rate.example/");

    // Valid text that is not a usable document reaches the parser as nil.
    zbtest::writeFile(path, "[1, 2]");
    // The result is true although no document was applied, so it tells that the file got as far as
    // the parser, not that the settings are new. The groups are emptied and the rate URL stays, as
    // with a nil dictionary.
    EXPECT_TRUE(grid->updateAppsGridFromFile());
    EXPECT_TRUE(grid->appsGridGroups()->empty());
    EXPECT_EQ(grid->rateAppUrl(), "http://rate.example/");
}

TEST_F(GridParserTest, ItemsAskedBeforeAnyParseComeFromTheCachedFile) {
    zbtest::writeFile(KxAppsGrid::dataFilePath(), goodDocument().dump());
    // The grid was created before the file was written and nothing has been parsed, so these items
    // can come only from a load made on demand by this call.
    auto items = grid->getGridItems();
    ASSERT_TRUE(items);
    EXPECT_EQ(zbtest::ids(*items), (std::vector<std::string>{"kxa", "kxb"}));
    EXPECT_EQ(grid->getGroupCount(), 1);
    EXPECT_EQ(zbtest::ids(*grid->getGridItemsForPage(0)), (std::vector<std::string>{"kxa", "kxb"}));
    // Pages count from 0, and the cached document has one group. Asking past the last page gives
    // none, not an empty list.
    EXPECT_FALSE(grid->getGridItemsForPage(1));
}

TEST_F(GridParserTest, CreationNotesTheCachedGrid) {
    EXPECT_FALSE(grid->didStartWithCachedGrid());
    zbtest::writeFile(KxAppsGrid::dataFilePath(), "{}");
    // The flag reflects the moment of construction: the fixture's grid was created without a file
    // and says no, while a new grid made after the write says yes.
    EXPECT_TRUE(std::make_shared<KxAppsGrid>()->didStartWithCachedGrid());
    EXPECT_TRUE(fs::is_directory(KxAppsGrid::imageCacheFilePath()));
}

TEST_F(GridParserTest, AnalyticsOfTheGrid) {
    grid->analiticsSharingEnabled(true);
    EXPECT_TRUE(events().empty());
    parse({{"asrEnabled", "true"},
           {"appGroups", json::array({{{"id", "home"}, {"appGroupItems", json::array({item("kxa")})}}})}});
    grid->analiticsSharingEnabled(true);
    grid->analiticsSharingEnabled(false);
    auto a = grid->allGridItems()[0];
    grid->didClickOnGridItemWillOpenAppOnDevice(*a);
    grid->didClickOnGridItemWillOpenAppStorePage(*a);
    grid->didClickOnGridItemGiftIcon(*a);
    grid->didShowPage(0);  // no layout yet: ignored
    grid->prepareGridGroups(*grid->appsGridGroups(), false);
    grid->didShowPage(0);
    // The layout has one page, so 1 and -1 are out of range and ignored. The expected list
    // therefore holds a single GridPageShown event, although didShowPage is called four times.
    grid->didShowPage(1);
    grid->didShowPage(-1);
    grid->didClickOnGridItemTellAFriendIcon();
    grid->didSendTellAFriendEMail();
    grid->didCloseGridView();
    std::vector<json> expected = {
        {{"name", "SharingEnabled"}, {"args", {{"enabled", "YES"}}}},
        {{"name", "SharingEnabled"}, {"args", {{"enabled", "NO"}}}},
        {{"name", "GridIconClicked"}, {"args", {{"appName", "kxa on device"}}}},
        {{"name", "GridIconClicked"}, {"args", {{"appName", "kxa in store"}}}},
        {{"name", "GridIconClicked"}, {"args", {{"GridGiftAnApp", "kxa"}}}},
        {{"name", "GridPageShown"}, {"args", {{"group", "home"}}}},
        {{"name", "GridTellAFriend"}, {"args", json::object()}},
        {{"name", "GridTellAFriendEmailSent"}, {"args", json::object()}},
        {{"name", "GridClose"}, {"args", json::object()}},
    };
    // Comparing the whole list also proves what was not recorded: the sharing call before the
    // document and the ignored page calls leave no trace. The gift click shares its event name
    // with the icon clicks and differs by its argument key.
    EXPECT_EQ(events(), expected);
}

}  // namespace
