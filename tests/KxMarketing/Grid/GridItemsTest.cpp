// Items, groups and app classes: the own id, free and paid versions, the
// positions, the pages, the grid button and the retina rewrite.
#include "GridFixture.h"
#include "platform/ui/Image.h"

namespace {

using zbtest::item;
using zbtest::json;

// Most tests here are tables: each case sets the device, the orientation or the installed apps,
// parses a small document into the grid and compares what the grid then reports. A parse replaces
// the previous content, so the cases of a table can share one grid. Hidden items stay in the
// grid's full list, which is why visibility is checked through a filtered list of ids. A few tests
// work on single items or on an app class without a document.
class GridItemsTest : public zbtest::GridTest {
protected:
    // One group of the given items, parsed as a fresh document.
    void parseGroup(const json& items, json extra = json::object()) {
        json doc = {{"gridHtmlUrl", "http://grid.example/"},
                    {"appGroups", json::array({{{"id", "g"}, {"appGroupItems", items}}})}};
        // Keys of extra replace the defaults above, so passing an empty gridHtmlUrl gives a
        // document without a web grid.
        for (auto& [k, v] : extra.items()) doc[k] = v;
        parse(doc);
    }
    // Keeps the order of the grid, so a comparison with this list checks the sorting as well as
    // the visibility.
    std::vector<std::string> visibleIds() const {
        std::vector<std::string> out;
        for (const auto& i : grid->allGridItems())
            if (!i->isAppHidden()) out.push_back(i->appId());
        return out;
    }
};

TEST_F(GridItemsTest, OwnIdFromTheManifestsUrlSchemes) {
    struct Case {
        json types;  // CFBundleURLTypes; null: none
        std::string expected;
    };
    const std::string bundleId = foundation::Bundle::main().identifier();
    // A copy, because the cases overwrite the scheme entry of the shared bundle; it is put back
    // before the app's real manifest is checked.
    const json originalInfo = foundation::Bundle::main().info();
    // A scheme starting with "kx" wins wherever it stands in the list. Failing that, the first one
    // that does not start with "fb" is taken, and with none left the bundle id. Just the first URL
    // type counts: "kxsecond" in the second entry is ignored. Entries that are not text, like the
    // 1, are skipped.
    std::vector<Case> cases = {
        {json::array({{{"CFBundleURLSchemes", {"fb123", "kxzibbo", "third"}}}}), "kxzibbo"},
        {json::array({{{"CFBundleURLSchemes", {"fb123", "third", "kxlate"}}}}), "kxlate"},
        {json::array({{{"CFBundleURLSchemes", {"fb123", "third", "fourth"}}}}), "third"},
        {json::array({{{"CFBundleURLSchemes", {"fb123", "fbother"}}}}), bundleId},
        {json::array({{{"CFBundleURLSchemes", json::array()}}}), bundleId},
        {json::array({{{"CFBundleURLSchemes", {"fb1"}}}, {{"CFBundleURLSchemes", {"kxsecond"}}}}), bundleId},
        {json::array({{{"CFBundleURLSchemes", {1, "kxtext"}}}}), "kxtext"},
        {json::array(), bundleId},
        {nullptr, bundleId},
    };
    for (const auto& c : cases) {
        foundation::Bundle::main().setInfoValue("CFBundleURLTypes", c.types);
        EXPECT_EQ(KxAppsGridItem::getAppURLScheme(), c.expected) << c.types.dump();
    }
    foundation::Bundle::main().setInfo(originalInfo);
    EXPECT_EQ(KxAppsGridItem::getAppURLScheme(), "kxzibbo");  // the app's manifest
    EXPECT_EQ(KxAppsGridItem::getBundleID(), bundleId);
    EXPECT_EQ(KxAppsGridItem::getAppVersion(), foundation::Bundle::main().version());
}

TEST_F(GridItemsTest, InstalledMeansTheSystemCanOpenTheScheme) {
    auto other = KxAppsGridItem::initWithAppId("kxother");
    EXPECT_EQ(other->appDeviceURL(), "kxother://");
    EXPECT_FALSE(other->isAppInstalled());
    // Installed in capitals and found as "kxother", since schemes are compared without regard to
    // case.
    net::InstalledApps::install("KXOTHER");
    EXPECT_TRUE(other->isAppInstalled());
    // The fixture starts with an empty list of installed apps, so this app counts as installed
    // without being on it.
    EXPECT_TRUE(KxAppsGridItem::initWithAppId("kxzibbo")->isAppInstalled());  // this app
    EXPECT_TRUE(KxAppsGridItem::initWithAppId("kxzibbo")->isThisAppItem());
    EXPECT_FALSE(other->isThisAppItem());
    // Ids that can't form a valid URL scheme, here one with spaces and an empty one, count as not
    // installed.
    EXPECT_FALSE(KxAppsGridItem::initWithAppId("not a scheme")->isAppInstalled());
    EXPECT_FALSE(KxAppsGridItem::initWithAppId("")->isAppInstalled());
}

TEST_F(GridItemsTest, PriceDecidesFreeOrPaid) {
    struct Case {
        json price;
        bool free;
    };
    // Prices may be text or numbers. Zero is matched with a small tolerance, so 0.000001 on either
    // side is free, while -1 is not. A null, an array or a missing price counts as free.
    for (const auto& c : std::vector<Case>{{"0.99", false},
                                           {0.99, false},
                                           {"0", true},
                                           {"0.000001", true},
                                           {-0.000001, true},
                                           {"-1", false},
                                           {nullptr, true},
                                           {json::array({1}), true},
                                           {json::value_t::discarded, true}}) {
        json e = item("kxp");
        // The discarded value marks the case without a price: the key is then left out of the item
        // altogether, which differs from a null price.
        if (!c.price.is_discarded()) e["price"] = c.price;
        parseGroup(json::array({e}));
        EXPECT_EQ(grid->allGridItems()[0]->isFreeApp(), c.free) << c.price.dump();
    }
}

TEST_F(GridItemsTest, GiftIconOnlyForThisAppWithoutNegativePrice) {
    // The second item has no price at all, so it is refused for being another app and not for its
    // price.
    parseGroup(json::array({item("kxzibbo", {{"price", "0"}}), item("kxother")}));
    EXPECT_TRUE(grid->allGridItems()[0]->giftIconEnabled());
    EXPECT_FALSE(grid->allGridItems()[1]->giftIconEnabled());
    parseGroup(json::array({item("kxzibbo", {{"price", "-1"}})}));
    EXPECT_FALSE(grid->allGridItems()[0]->giftIconEnabled());
}

TEST_F(GridItemsTest, FreeAndPaidVersionsOfATitle) {
    // Another app's title: free "kxfree" and paid "kxpaid".
    struct Case {
        bool freeInstalled;
        bool paidInstalled;
        std::vector<std::string> visible;
    };
    // Exactly one of the two versions shows: the paid one as soon as it is installed, and
    // otherwise the free one, installed or not.
    for (const auto& c : std::vector<Case>{{false, false, {"kxfree"}},
                                           {true, false, {"kxfree"}},
                                           {false, true, {"kxpaid"}},
                                           {true, true, {"kxpaid"}}}) {
        std::vector<std::string> installed;
        if (c.freeInstalled) installed.push_back("kxfree");
        if (c.paidInstalled) installed.push_back("kxpaid");
        // Replaces the whole list, so nothing installed by the previous case carries over. It is
        // set before the parse so that the new items are judged by it.
        net::InstalledApps::setInstalledSchemes(installed);
        // The shared appClassId is what makes the two items versions of one title; without it each
        // would be judged alone.
        parseGroup(json::array({item("kxfree", {{"appClassId", "t"}, {"price", "0"}, {"position", "1"}}),
                                item("kxpaid", {{"appClassId", "t"}, {"price", "1.99"}, {"position", "2"}})}));
        EXPECT_EQ(visibleIds(), c.visible) << c.freeInstalled << c.paidInstalled;
    }
}

TEST_F(GridItemsTest, FreeAndPaidVersionsOfThisAppsTitle) {
    // This app is the free version (it runs, so it is installed); "kxzibbopro"
    // is the paid one.
    struct Case {
        bool paidInstalled;
        std::vector<std::string> visible;
    };
    // The free version counts as installed because it is the running app. Without the paid one
    // both show, and with it the free entry disappears even though it is this app.
    for (const auto& c : std::vector<Case>{{false, {"kxzibbo", "kxzibbopro"}}, {true, {"kxzibbopro"}}}) {
        net::InstalledApps::setInstalledSchemes(c.paidInstalled ? std::vector<std::string>{"kxzibbopro"}
                                                                : std::vector<std::string>{});
        // The paid item comes first in the document, yet the expected list starts with this app,
        // which is moved to the front.
        parseGroup(json::array({item("kxzibbopro", {{"appClassId", "z"}, {"price", "2.99"}}),
                                item("kxzibbo", {{"appClassId", "z"}, {"price", "0"}})}));
        EXPECT_EQ(visibleIds(), c.visible) << c.paidInstalled;
    }
    // As the paid version: the free one shows only while the paid one (this
    // app) is absent, which it never is.
    parseGroup(json::array({item("kxzibbo", {{"appClassId", "z"}, {"price", "2.99"}}),
                            item("kxzibbofree", {{"appClassId", "z"}, {"price", "0"}})}));
    EXPECT_EQ(visibleIds(), (std::vector<std::string>{"kxzibbo"}));
}

TEST_F(GridItemsTest, VisibilityTable) {
    // Sets the three flags by hand instead of parsing a document, which also reaches states a
    // running app can't have, such as this app's title with neither version installed.
    KxAppsGridAppClass cls;
    auto paid = KxAppsGridItem::initWithAppId("kxpaid");
    paid->setPrice(1.0f);
    // No price is set, which makes this the free version.
    auto free = KxAppsGridItem::initWithAppId("kxfree");
    struct Case {
        bool thisApp, freeInstalled, paidInstalled;
        bool showPaid, showFree;
    };
    // All eight combinations of the three flags. The free version shows exactly while the paid one
    // is not installed. The paid version shows when it is installed, or when the title is this
    // app's and the free version is installed: true, true, false gives both.
    for (const auto& c : std::vector<Case>{{true, false, false, false, true},
                                           {true, true, false, true, true},
                                           {true, false, true, true, false},
                                           {true, true, true, true, false},
                                           {false, false, false, false, true},
                                           {false, true, false, false, true},
                                           {false, false, true, true, false},
                                           {false, true, true, true, false}}) {
        cls.setThisAppClass(c.thisApp);
        cls.setFreeAppInstalled(c.freeInstalled);
        cls.setPaidAppInstalled(c.paidInstalled);
        EXPECT_EQ(cls.shouldShowAppInGrid(*paid), c.showPaid) << c.thisApp << c.freeInstalled << c.paidInstalled;
        EXPECT_EQ(cls.shouldShowAppInGrid(*free), c.showFree) << c.thisApp << c.freeInstalled << c.paidInstalled;
    }
}

TEST_F(GridItemsTest, ThisAppFirstThenItsTitleClass) {
    // Positions are given out of order and as text, and the items of class "z" are spread among
    // them, so the result shows both the renumbering and the sorting.
    parseGroup(json::array({item("kxa", {{"position", "1"}}),
                            item("kxzibbo", {{"position", "12"}, {"appClassId", "z"}}),
                            item("kxzibbohd", {{"position", "3"}, {"appClassId", "z"}}),
                            item("kxzibbohidden", {{"position", "2"}, {"appClassId", "z"}, {"hidden", "1"}}),
                            item("kxzibbolow", {{"position", "-150"}, {"appClassId", "z"}})}));
    std::vector<std::pair<std::string, int>> got;
    for (const auto& i : grid->allGridItems()) got.emplace_back(i->appId(), i->positionInGrid());
    // This app moves from 12 to -100 and the next visible item of its title from 3 to -99, ahead
    // of the other apps. The hidden one keeps its 2. The one at -150 already lies before -100 and
    // keeps its place, so it even precedes this app.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                       {"kxzibbolow", -150}, {"kxzibbo", -100}, {"kxzibbohd", -99}, {"kxa", 1}, {"kxzibbohidden", 2}}));
}

// Pages: 9 items, 8 on a phone in landscape.
TEST_F(GridItemsTest, PagesOfNineOrEightInLandscape) {
    // Makes n items in order of position. With hiddenEvery at 5 the items 1 and 6 are hidden,
    // which is two of ten and also two of nine.
    auto items = [](int n, int hiddenEvery = 0) {
        json list = json::array();
        for (int i = 0; i < n; ++i) {
            json e = item("kx" + std::to_string(i), {{"position", std::to_string(i)}});
            if (hiddenEvery && i % hiddenEvery == 1) e["hidden"] = "1";
            list.push_back(e);
        }
        return list;
    };
    struct Case {
        std::string device;
        ui::InterfaceOrientation orientation;
        json items;
        std::vector<size_t> pages;
    };
    // A group that is too long for one page is cut, and cutting drops its hidden items: 10 with 2
    // hidden become one page of 8. A group of 9 fits and is kept whole, hidden items included, so
    // its page has 9. An empty group still gives one page, with no items.
    std::vector<Case> cases = {
        {"iphone-retina", ui::InterfaceOrientation::Portrait, items(9), {9}},
        {"iphone-retina", ui::InterfaceOrientation::LandscapeLeft, items(9), {8, 1}},
        {"iphone-retina", ui::InterfaceOrientation::LandscapeRight, items(8), {8}},
        {"iphone-retina", ui::InterfaceOrientation::Portrait, items(19), {9, 9, 1}},
        {"iphone-retina", ui::InterfaceOrientation::Portrait, items(10, 5), {8}},  // 2 hidden
        {"iphone-retina", ui::InterfaceOrientation::Portrait, items(9, 5), {9}},   // as it is
        {"ipad", ui::InterfaceOrientation::LandscapeLeft, items(9), {9}},          // tablets: never landscape pages
        {"iphone-retina", ui::InterfaceOrientation::Portrait, json::array(), {0}},
    };
    for (const auto& c : cases) {
        // Device and orientation both decide the page size, so they are set before the document is
        // parsed and the pages are asked for.
        useDevice(c.device);
        ui::Application::shared().setStatusBarOrientation(c.orientation);
        parseGroup(c.items);
        std::vector<size_t> sizes;
        for (int p = 0; p < grid->getGroupCount(); ++p) sizes.push_back(grid->getGridItemsForPage(p)->size());
        EXPECT_EQ(sizes, c.pages) << c.device << " " << static_cast<int>(c.orientation) << " " << c.items.size();
        // A page number one past the end gives no list, unlike an empty page, which gives a list
        // of size 0.
        EXPECT_FALSE(grid->getGridItemsForPage(grid->getGroupCount()));
        // With -1 in place of a page number the items of the whole grid are returned, and the
        // hidden ones are among them: the case of 10 gives 10 here but 8 on its page.
        EXPECT_EQ(grid->getGridItems(true, -1)->size(), c.items.size());
    }
}

TEST_F(GridItemsTest, CutPagesCopyTheGroupAndKeepTheLayoutPerOrientation) {
    json list = json::array();
    for (int i = 0; i < 12; ++i) list.push_back(item("kx" + std::to_string(i), {{"position", std::to_string(i)}}));
    // This app makes the big group 13 items long. It is added last and without a position, so
    // finding it first on its page shows that it was moved.
    list.push_back(item("kxzibbo"));
    parse({{"appGroups", json::array({{{"id", "small"}, {"appGroupItems", json::array({item("kxs")})}},
                                      {{"id", "big"}, {"title", "Big"}, {"color", "blue"}, {"appGroupItems", list}}})}});
    // One page for the small group, and the 13 items of the big one cut into 9 and 4.
    ASSERT_EQ(grid->getGroupCount(), 3);
    auto page1 = grid->appsGridGroupForPage(1);
    EXPECT_EQ(page1->groupId(), "big");
    EXPECT_EQ(page1->title(), "Big");
    EXPECT_EQ(page1->color(), "blue");
    EXPECT_EQ(page1->appsGridItems()[0]->appId(), "kxzibbo");
    EXPECT_EQ(grid->homeGroup(), 1);
    EXPECT_FALSE(grid->landscapeMode());
    auto layout = grid->appsGridGroupsPreordered();
    // The orientation has not changed, so this second update must keep the pages it has instead of
    // cutting new ones.
    grid->updateGridItemsAccordingToOrientation();
    EXPECT_EQ((*grid->appsGridGroupsPreordered())[1], (*layout)[1]);  // kept

    ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);
    // No update is requested after the turn: asking for the count already brings the landscape
    // layout. The count is 3 in both orientations, so the size of the last page is what tells them
    // apart.
    EXPECT_EQ(grid->getGroupCount(), 3);  // 1 + 8 + 5
    EXPECT_TRUE(grid->landscapeMode());
    EXPECT_EQ(grid->appsGridGroupForPage(2)->appsGridItems().size(), 5u);
}

TEST_F(GridItemsTest, HomePage) {
    // The home page depends on the page layout, so the layout is brought up to date after each
    // parse before the page is read.
    auto pageOf = [&](const json& groups) {
        parse({{"appGroups", groups}});
        grid->updateGridItemsAccordingToOrientation();
        return grid->homeGroup();
    };
    json withIpadEntry = json::array({{{"appGroupItems", json::array({item("kxa")})}},
                                      {{"appGroupItems", json::array({item("kxzibboipad")})}}});
    EXPECT_EQ(pageOf(json::array({{{"appGroupItems", json::array({item("kxa")})}},
                                  {{"appGroupItems", json::array({item("kxzibbo")})}}})),
              1);
    EXPECT_EQ(pageOf(withIpadEntry), 0);  // a phone: the iPad entry does not count
    // An iPad model in the phone idiom is the case in which this app's id followed by "ipad"
    // stands for the app itself.
    useIPadInPhoneIdiom(1.0);
    EXPECT_EQ(pageOf(withIpadEntry), 1);
    // The previous document gave page 1, so the 0 also shows that an old home page is not kept
    // when the app is absent from the new document.
    EXPECT_EQ(pageOf(json::array({{{"appGroupItems", json::array({item("kxa")})}}})), 0);
}

TEST_F(GridItemsTest, GridButtonUrl) {
    struct Case {
        std::string name;
        json items;
        json extra;  // document keys besides the group
        std::optional<std::string> url;
        bool disabled;
    };
    // This app's own entry decides even when another item with a button comes earlier. If the
    // entry lacks the key, the first item that has one supplies it; a key with null stops that
    // search and gives no URL, without counting as disabled. The word "disabled", a blank or a
    // missing web grid does set the flag. In the first case the rewrite turns 60 into 120 in the
    // file name and leaves the host cdn60 alone.
    std::vector<Case> cases = {
        {"own entry", json::array({item("kxa", {{"gridButtonUrl", "http://c.example/a60.png"}}),
                                   item("kxzibbo", {{"gridButtonUrl", "http://cdn60.example/gridbutton60.png"}})}),
         json::object(), "http://cdn60.example/gridbutton120.png", false},
        {"first of any", json::array({item("kxa"), item("kxb", {{"gridButtonUrl", "http://c.example/b.png"}}),
                                      item("kxzibbo")}),
         json::object(), "http://c.example/b.png", false},
        {"own entry null", json::array({item("kxb", {{"gridButtonUrl", "http://c.example/b.png"}}),
                                        item("kxzibbo", {{"gridButtonUrl", nullptr}})}),
         json::object(), std::nullopt, false},
        {"disabled", json::array({item("kxzibbo", {{"gridButtonUrl", "disabled"}})}), json::object(), std::nullopt, true},
        {"blank", json::array({item("kxzibbo", {{"gridButtonUrl", " "}})}), json::object(), std::nullopt, true},
        {"no web grid", json::array({item("kxzibbo", {{"gridButtonUrl", "http://c.example/b.png"}})}),
         json{{"gridHtmlUrl", ""}}, std::nullopt, true},
        {"none", json::array({item("kxa")}), json::object(), std::nullopt, false},
    };
    for (const auto& c : cases) {
        parseGroup(c.items, c.extra);
        // Starts as the opposite of the expected value, so the check fails if the call leaves the
        // flag unwritten.
        bool disabled = !c.disabled;
        EXPECT_EQ(grid->getGridButtonUrl(grid->allGridItems(), &disabled), c.url) << c.name;
        EXPECT_EQ(disabled, c.disabled) << c.name;
        if (!c.url) {
            EXPECT_EQ(grid->getGridItemButtonImage(), nullptr) << c.name;  // nothing to fetch
        }
    }

    // An iPad in the phone idiom takes the iPad entry's button first.
    useIPadInPhoneIdiom(1.0);
    parseGroup(json::array({item("kxb", {{"gridButtonUrl", "http://c.example/b120.png"}}),
                            item("kxzibboipad", {{"gridButtonUrl", "http://c.example/pad120.png"}})}));
    // The flag argument may be null when the caller doesn't need it. At scale 1 this device takes
    // the small image, so 120 in the name becomes 60.
    EXPECT_EQ(grid->getGridButtonUrl(grid->allGridItems(), nullptr), "http://c.example/pad60.png");
}

// Only the last path component changes, and only where the first number
// occurs.
TEST_F(GridItemsTest, RetinaRewriteTable) {
    struct Case {
        std::string device;  // preset, or "ipad-phone" / "ipad-phone-retina"
        bool icons2x;
        std::string button;  // rewrite of .../gb60-120.png
        std::string icon;    // rewrite of .../i57-72.png
    };
    // The numbers appear in the host, the folder and the file name, and the name holds two of
    // them, so each expected result shows exactly which one was replaced.
    const std::string button = "http://h60.example/120/gb60-120.png";
    const std::string icon = "http://h57.example/72/i57-72.png";
    // At scale 2 the phone idiom doubles 60 to 120 and 57 to 114. An iPad in that idiom at scale 1
    // goes the other way for the button, 120 to 60, and leaves the icon. A retina tablet doubles
    // the button's 120 to 240, but the icon's 72 becomes 144 only if the document sets icons2x.
    std::vector<Case> cases = {
        {"iphone-retina", false, "http://h60.example/120/gb120-120.png", "http://h57.example/72/i114-72.png"},
        {"iphone5", false, "http://h60.example/120/gb120-120.png", "http://h57.example/72/i114-72.png"},
        {"iphone-low", false, button, icon},
        {"ipad-phone", false, "http://h60.example/120/gb60-60.png", icon},
        {"ipad-phone-retina", false, "http://h60.example/120/gb120-120.png", "http://h57.example/72/i114-72.png"},
        {"ipad", false, button, icon},
        {"ipad", true, button, icon},
        {"ipad-retina", false, "http://h60.example/120/gb60-240.png", icon},
        {"ipad-retina", true, "http://h60.example/120/gb60-240.png", "http://h57.example/72/i57-144.png"},
    };
    for (const auto& c : cases) {
        if (c.device == "ipad-phone")
            useIPadInPhoneIdiom(1.0);
        else if (c.device == "ipad-phone-retina")
            useIPadInPhoneIdiom(2.0);
        else
            useDevice(c.device);
        // The rewrite is a static method, so it finds icons2x through the shared grid, which the
        // fixture has set to this one.
        parse({{"icons2x", c.icons2x ? "true" : "false"}});
        EXPECT_EQ(KxAppsGrid::getRetinaImageUrl(button, false), c.button) << c.device << c.icons2x;
        EXPECT_EQ(KxAppsGrid::getRetinaImageUrl(icon, true), c.icon) << c.device << c.icons2x;
    }
    useDevice("iphone-retina");
    EXPECT_EQ(KxAppsGrid::getRetinaImageUrl("http://h.example/icon.png", true), "http://h.example/icon.png");
    // Both numbers in the file name are replaced, while the folder "57" stays as it is.
    EXPECT_EQ(KxAppsGrid::getRetinaImageUrl("http://h.example/57/57x57.png", true), "http://h.example/57/114x114.png");
    // Without a slash the whole text counts as the last component.
    EXPECT_EQ(KxAppsGrid::getRetinaImageUrl("i57.png", true), "i114.png");
    // This switch stops the rewrite of the grid button alone; icons still change from 57 to 114.
    grid->setRetinaGridButtonDisabled(true);
    EXPECT_EQ(KxAppsGrid::getRetinaImageUrl(button, false), button);
    EXPECT_EQ(KxAppsGrid::getRetinaImageUrl(icon, true), "http://h57.example/72/i114-72.png");

    // Items take the rewrite when their icon URL is set.
    parseGroup(json::array({item("kxa", {{"iconUrl", "http://c.example/a57.png"}}), item("kxb", {{"iconUrl", 57}})}));
    EXPECT_EQ(grid->allGridItems()[0]->iconURL(), "http://c.example/a114.png");
    EXPECT_FALSE(grid->allGridItems()[1]->iconURL());
}

TEST_F(GridItemsTest, RetinaIconsShowAtHalfTheirPixelsAboveOneHundredPoints) {
    struct Case {
        std::string device;
        int pixels;
        double points;
    };
    // On a scale 2 device an image wider than 100 is shown at half its pixels, 114 as 57 and 144
    // as 72. An image of exactly 100 is left alone, and so is 114 on the low resolution phone.
    for (const auto& c : std::vector<Case>{{"iphone-retina", 114, 57},
                                           {"iphone-retina", 100, 100},
                                           {"iphone-low", 114, 114},
                                           {"ipad-retina", 144, 72}}) {
        useDevice(c.device);
        auto it = KxAppsGridItem::initWithAppId("kxa");
        it->setIconImage(ui::Image::blank(c.pixels, c.pixels));
        EXPECT_DOUBLE_EQ(it->iconImage()->size().width, c.points) << c.device << " " << c.pixels;
    }
}

TEST_F(GridItemsTest, OpeningItemsOutsideTheApp) {
    std::vector<std::string> opened;
    // Records the URLs instead of opening them and reports success each time, so a false result
    // below comes from the item and not from the handler.
    foundation::Context::current().provide(net::ExternalURL::handler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    }));
    // The first "%@" is filled with the store id and everything else stays as it is, the second
    // "%@" and the "%s", "%d" and "%n" included, so the server's text must not be used as a format
    // string.
    parse({{"giftUrl", "http://gift.example/%s/%d/%n/gift?app=%@&again=%@"},
           {"appGroups", json::array({{{"appGroupItems",
                                        json::array({item("kxa", {{"storeUrl", "http://store.example/app?ID=123&x=1"}}),
                                                     item("kxb", {{"storeUrl", "http://store.example/app"}}),
                                                     item("kxc")})}}})}});
    // This copy of the list keeps the items alive past the later parse, which replaces the grid's
    // own.
    const auto items = grid->allGridItems();
    EXPECT_TRUE(items[0]->openAppStoreGiftUrl());
    EXPECT_FALSE(items[1]->openAppStoreGiftUrl());  // no "id="
    EXPECT_FALSE(items[2]->openAppStoreGiftUrl());  // no store link
    EXPECT_TRUE(items[0]->openAppStoreUrl());
    EXPECT_FALSE(items[2]->openAppStoreUrl());
    // Two URLs for five calls: the refused ones never reached the handler. The id was found after
    // "ID=" in capitals and ends before the "&", giving 123.
    EXPECT_EQ(opened, (std::vector<std::string>{"http://gift.example/%s/%d/%n/gift?app=123&again=%@",
                                                "http://store.example/app?ID=123&x=1"}));
    // The gift URL belongs to the grid and not to the item, so an item from the old document loses
    // it with this parse while keeping its store link.
    parse(json::object());
    EXPECT_FALSE(items[0]->openAppStoreGiftUrl());  // no gift URL any more
}

// The description serves as the long title, and the plain title stands in while the description is
// unset or empty.
TEST_F(GridItemsTest, LongTitle) {
    auto it = KxAppsGridItem::initWithAppId("kxa");
    it->setTitle("T");
    EXPECT_EQ(it->getLongAppTitle(), "T");
    it->setDescription("");
    EXPECT_EQ(it->getLongAppTitle(), "T");
    it->setDescription("Long");
    EXPECT_EQ(it->getLongAppTitle(), "Long");
}

}  // namespace
