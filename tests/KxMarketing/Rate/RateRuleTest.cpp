// When the user may be asked to rate the app, how answers are stored, and
// the pop-up clock that spaces every pop-up of the app.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RateFixture.h"

using zbtest::RateTest;

namespace {

// The first answer's date is compared with this value, so the clock must stand here when a test
// begins.
constexpr double kStart = 1700000000.0;  // the tests' wall clock (seconds since 1970)

// Moves only the clock's reading and does not run the run loop. A negative value sets the clock
// back.
void advance(double seconds) { foundation::Clock::setNow(foundation::Clock::now() + seconds); }

}  // namespace

// Walks one user through three declines. Two distances apply together: more than 64800 s since the
// last pop-up and at least 57600 s since the last answer. The first stretch shows the longer one
// deciding, the second removes the pop-up time to show the answer's own, and the last shows the
// count of 3 ending it for good.
TEST_F(RateTest, DeclinesComeBackAfterBothDistancesAtMostThreeTimesAndAPositiveAnswerEndsIt) {
    EXPECT_FALSE(KxRateThisApp::hasUserRatedApplication()) << "first run: no clock, no file, no stars";

    KxRateThisApp::userWasAskedToRateApplication(false);
    nlohmann::json p = properties();
    EXPECT_EQ(p["didUserRateApp"], 1);
    EXPECT_DOUBLE_EQ(p["didUserRateAppDateAtDate"].get<double>(), kStart);
    // The two stored times have different origins: the properties file holds seconds since 1970,
    // popupTime the same moment less kReferenceDate1970. Convert before comparing one with the
    // other.
    EXPECT_DOUBLE_EQ(foundation::UserDefaults::standard().doubleForKey("popupTime"),
                     kStart - KxRateThisApp::kReferenceDate1970);
    EXPECT_TRUE(KxRateThisApp::hasUserRatedApplication());

    // The pop-up clock (64800 s) holds after the answer's 57600 s have passed.
    advance(64800);
    EXPECT_TRUE(KxRateThisApp::hasUserRatedApplication()) << "the pop-up clock needs more than 64800 s";
    advance(1);
    EXPECT_FALSE(KxRateThisApp::hasUserRatedApplication());

    // The answer's own distance, with the pop-up clock out of the way.
    KxRateThisApp::userWasAskedToRateApplication(false);
    EXPECT_EQ(properties()["didUserRateApp"], 2);
    // Answering also restarted the pop-up clock, which would hide the shorter distance: at 57600 s
    // it would still say no.
    foundation::UserDefaults::standard().removeObjectForKey("popupTime");
    advance(57599);
    EXPECT_TRUE(KxRateThisApp::hasUserRatedApplication());
    // 57599 + 1 = 57600 s is enough here, whereas the pop-up clock still refuses at exactly 64800
    // s.
    advance(1);
    EXPECT_FALSE(KxRateThisApp::hasUserRatedApplication()) << "asked again at 57600 s";

    KxRateThisApp::userWasAskedToRateApplication(false);
    EXPECT_EQ(properties()["didUserRateApp"], 3);
    // Ten days are 864000 s, far beyond both distances, so only the stored count can still say no.
    advance(10 * 86400.0);
    EXPECT_TRUE(KxRateThisApp::hasUserRatedApplication()) << "never after the third decline";

    // With the file gone the count starts from nothing, so the 3 read below comes from the
    // positive answer and not from the declines before it.
    std::filesystem::remove(KxRateThisApp::documentsPath("properties.plist"));
    KxRateThisApp::userWasAskedToRateApplication(true);
    EXPECT_EQ(properties()["didUserRateApp"], 3) << "a positive answer stores 3 at once";
    advance(10 * 86400.0);
    EXPECT_TRUE(KxRateThisApp::hasUserRatedApplication());
}

TEST_F(RateTest, TheRuleAnswersYesOrNoForEachCondition) {
    struct Case {
        const char* what;
        std::function<void(RateTest&)> arrange;
        // The expected result of hasUserRatedApplication(). True means "do not ask now", which
        // covers being offline or having no link as well as a real rating.
        bool dontAsk;
    };
    const Case cases[] = {
        {"stars alone stop it", [](RateTest&) { foundation::UserDefaults::standard().setInteger(2, "kxrta_stars"); },
         true},
        {"a one-character link disables it", [](RateTest& t) { t.grid->setRateAppUrl(std::string("x")); }, true},
        {"a one-character multi-byte link disables it",
         [](RateTest& t) { t.grid->setRateAppUrl(std::string("\xE2\x82\xAC")); }, true},
        {"no link", [](RateTest& t) { t.grid->setRateAppUrl(std::nullopt); }, true},
        {"a two-character link", [](RateTest& t) { t.grid->setRateAppUrl(std::string("xy")); }, false},
        {"offline",
         [](RateTest&) { net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable); }, true},
        {"debug mode skips the clock and the stars",
         [](RateTest& t) {
             // The stars and the fresh pop-up time set next would each say no outside debug mode.
             t.setNewsDebugMode(true);
             foundation::UserDefaults::standard().setInteger(5, "kxrta_stars");
             KxRateThisApp::resetPopUpAlertTime();
         },
         false},
        {"a recent pop-up", [](RateTest&) { KxRateThisApp::resetPopUpAlertTime(); }, true},
        {"an unreadable file reads as no count",
         [](RateTest&) {
             // The directory must exist first, as opening an output stream does not create it. The
             // stream is a temporary, so the text is written and closed before the rule reads it.
             std::filesystem::create_directories(std::filesystem::path(KxRateThisApp::documentsPath("x")).parent_path());
             std::ofstream(KxRateThisApp::documentsPath("properties.plist")) << "not a property list";
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& defaults = foundation::UserDefaults::standard();
        // Back to a state in which asking is allowed, so that the one condition arranged
        // afterwards decides. Debug mode is reset too, or the case that turns it on would carry
        // over into the next ones.
        defaults.removeObjectForKey("kxrta_stars");
        defaults.removeObjectForKey("popupTime");
        std::filesystem::remove(KxRateThisApp::documentsPath("properties.plist"));
        setNewsDebugMode(false);
        grid->setRateAppUrl(std::string("https://store.example/review?id=%@"));
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        c.arrange(*this);
        EXPECT_EQ(KxRateThisApp::hasUserRatedApplication(), c.dontAsk);
    }
}

TEST_F(RateTest, ThePopUpClockCountsSixtyFourThousandEightHundredSecondsNinetyInDebugMode) {
    auto& defaults = foundation::UserDefaults::standard();
    EXPECT_TRUE(KxRateThisApp::canShowPopUpAlert()) << "absent";
    // Values below 100 count as no time at all, so 99 allows a pop-up just as a missing key does.
    defaults.setDouble(99, "popupTime");
    EXPECT_TRUE(KxRateThisApp::canShowPopUpAlert()) << "below 100: never set";
    KxRateThisApp::resetPopUpAlertTime();
    advance(64800);
    EXPECT_FALSE(KxRateThisApp::canShowPopUpAlert());
    advance(1);
    EXPECT_TRUE(KxRateThisApp::canShowPopUpAlert());

    setNewsDebugMode(true);
    KxRateThisApp::resetPopUpAlertTime();
    // The same strict comparison with the shorter distance: 90 s still refuse, 91 s allow.
    advance(90);
    EXPECT_FALSE(KxRateThisApp::canShowPopUpAlert());
    advance(1);
    EXPECT_TRUE(KxRateThisApp::canShowPopUpAlert());
}

TEST_F(RateTest, TimesAfterNowAfterTheClockWasSetBackCountAsPassed) {
    KxRateThisApp::userWasAskedToRateApplication(false);
    EXPECT_TRUE(KxRateThisApp::hasUserRatedApplication());
    // Thirty days back puts both stored times in the future. Taken at face value, they would block
    // the question for those thirty days and the usual distance on top.
    advance(-30 * 86400.0);
    EXPECT_TRUE(KxRateThisApp::canShowPopUpAlert()) << "a pop-up time in the future";
    EXPECT_FALSE(KxRateThisApp::hasUserRatedApplication()) << "an answer date in the future";
}

TEST_F(RateTest, TheReviewLinkReplacesThePlaceholderLiterallyAndNothingElse) {
    auto& rate = KxRateThisApp::sharedRateApp();
    rate.setApplicationIdString("123456");
    struct Case {
        std::optional<std::string> link;
        std::string opened;
    };
    // The second link holds %d, %s and %%, which a printf-style call would consume; they must come
    // through untouched while both %@ are filled. An empty link selects the built-in one.
    const Case cases[] = {
        {"https://store.example/review?id=%@", "https://store.example/review?id=123456"},
        {"https://store.example/r?a=%d%s%%&id=%@&again=%@", "https://store.example/r?a=%d%s%%&id=123456&again=123456"},
        {"https://store.example/fixed", "https://store.example/fixed"},
        {"", std::string("itms-apps://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews"
                         "?type=Purple+Software&id=123456")},
    };
    for (const auto& c : cases) {
        grid->setRateAppUrl(c.link);
        opened->clear();
        rate.openRateAppUrl();
        ASSERT_EQ(opened->size(), 1u) << c.link.value_or("");
        EXPECT_EQ(opened->front(), c.opened);
    }
}
