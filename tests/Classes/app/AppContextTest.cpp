/*
 * Starts the app's context, and the app built on it, in a temporary home and checks what a launch
 * installs, in which order, and what is left after a stop or a failed start. The tests take their
 * options from the fixture, change them where a case needs it, and construct the app as a local.
 * Most objects are then reached through process-wide accessors and not through the app, so start()
 * has to succeed before they are asked. The later tests drive one installed hook each from its
 * library's side and read the result at the other end.
 */
#include "Classes/app/AppContext.h"
#include "Classes/app/ZibboApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/ads/KxPremiumAdManager.h"
#include "Classes/character/PurrvoScreenHost.h"
#include "Classes/character/RivuDodiRidi.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "Classes/character/prompts/KxChildModeInstructionsControl.h"
#include "Classes/recording/AnimRecording.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/SoundProcessing.h"
#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Analytics/KxPurrvoAnalitics.h"
#include "KxMarketing/Events/KxEventChannels.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/GridWeb/KxAppsGridUtils.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxNetworkActivityIndicator.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/audio/AudioOutputQueue.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/RemoteNotifications.h"
#include "platform/ui/Image.h"
#include "platform/ui/NamedTouchTargets.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

using json = nlohmann::json;

namespace {

// Owns the temporary folder that holds the home, the configuration and the speaker file. As a
// fixture member it outlives the app, which each test makes as a local of its body.
class AppContextTest : public testing::Test {
protected:
    // Writes config.json anew on each call and returns options that point at it. A test that wants
    // other contents must therefore overwrite the file after this call, and one that wants no file
    // must point configFile elsewhere.
    AppContextOptions options() const {
        AppContextOptions o;
        o.home = dir.path() / "home";
        o.device = "iphone-low";
        o.speakerFile = dir.path() / "speaker.wav";
        zbtest::writeFile(dir.path() / "config.json", R"({"rest": {"primaryHost": "127.0.0.1:9"}})");
        o.configFile = dir.path() / "config.json";
        return o;
    }

    zbtest::TempDir dir;
};

TEST_F(AppContextTest, StartInstallsTheProcessSettingsObjectsAndHooksInLaunchOrder) {
    // Taken before the app exists, so that the last check can tell the app's context, still
    // current after stop(), from the one that was current before.
    foundation::Context& outer = foundation::Context::current();
    AppContext app(options());
    ASSERT_TRUE(app.start().hasValue());
    EXPECT_TRUE(app.isStarted());
    EXPECT_EQ(&foundation::Context::current(), &app.context());

    // Process settings.
    EXPECT_EQ(foundation::Config::shared().string("/rest/primaryHost"), "127.0.0.1:9");
    EXPECT_EQ(foundation::DeviceProfile::current().family, foundation::DeviceFamily::PhoneLow);
    EXPECT_EQ(foundation::AppHome::home(), dir.path() / "home");
    // The record rate and the upsampling factor belong together: 11025 samples a second times 4 is
    // 44100. The factor is asked of two classes, so both are checked and a start that sets just
    // one of them fails here.
    EXPECT_EQ(appRecordSampleRate(), 11025);
    EXPECT_EQ(AQPlayer::upsampleFactor(), 4);
    EXPECT_EQ(AnimRecording::audioUpsampleFactor(), 4);
    ASSERT_TRUE(app.speakerFile());
    // Compares pointers: the default backend has to be the very object the app holds for its
    // speaker file, not another one writing to the same path.
    EXPECT_EQ(audio::OutputBackend::defaultBackend(), app.speakerFile());

    // The app's own objects.
    EXPECT_NE(dynamic_cast<RivuDodiRidi*>(&KxAppsGrid::sharedAppsGrid()), nullptr);
    // The shared accessor hands out the base type, so the cast is what shows that the app's own
    // subclass was installed.
    EXPECT_NE(std::dynamic_pointer_cast<KxPurrvoAnalitics>(KxAnalitics::sharedKxAnalitics()), nullptr);
    EXPECT_TRUE(app.context().verify().hasValue());

    // In launch order: settings and audio first, then the recorder's hooks,
    // the event channels and the grid's hooks before the grid object,
    // analytics, the network spinner.
    const auto slots = app.context().slotNames();
    // Gives a slot's position in the list of installed names. A missing name yields -1, which is
    // less than any position, so as the earlier name of a pair it would pass the comparison below;
    // the added failure is what reports it.
    auto at = [&](const std::string& name) {
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i] == name) return static_cast<int>(i);
        ADD_FAILURE() << name << " not installed";
        return -1;
    };
    // These are relative positions: other slots may lie between two of these names, so a new slot
    // needs no entry here unless its place matters.
    const std::vector<std::string> order = {
        "foundation::Config",
        "audio::OutputBackend",
        "AnimRecording::Environment",
        "AnimRecording::FrameLoader",
        "KxAppsGridDisplay",
        "KxEventChannels",
        "KxAppsGrid::AnalyticsHook",
        "KxHttpProxyHelper::Hooks",
        "RivuDodiRidi::MediaPromoUpdater",
        "services::RemoteNotifications::TokenReceiver",
        "KxAppsGrid",
        "KxAnalitics",
        "KxNetworkActivityIndicator::Spinner",
    };
    // Comparing neighbours is enough, because less-than carries over from pair to pair. The first
    // round checks that foundation::Config comes before audio::OutputBackend, the last that
    // KxAnalitics comes before the spinner.
    for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i];

    // A weak pointer does not keep the grid alive, so it expires only when the last owner lets go.
    // A shared pointer held here would make the check after stop() fail.
    std::weak_ptr<KxAppsGrid> grid = KxAppsGrid::sharedAppsGridPtr();
    app.stop();
    EXPECT_FALSE(app.isStarted());
    EXPECT_TRUE(grid.expired()) << "stop() releases what start() made";
    EXPECT_TRUE(app.context().slotNames().empty());
    EXPECT_NE(&foundation::Context::current(), &outer) << "the app's context stays current until it is gone";
}

TEST_F(AppContextTest, AMissingRequiredHookIsAClearStartUpErrorNamingIt) {
    auto o = options();
    // The callback gets the context when the hooks are already in it, so removing one has the same
    // effect as a launch that never installed it.
    o.beforeVerify = [](foundation::Context& context) { context.remove<KxAppsGrid::AnalyticsHook>(); };
    AppContext app(o);
    auto started = app.start();
    ASSERT_TRUE(started.isError());
    const foundation::Error* error = &started.error();
    EXPECT_EQ(error->domain, foundation::Context::kErrorDomain);
    // The whole message is compared, so a second name in the list would fail the test too.
    EXPECT_EQ(error->message, "Required services not installed: KxAppsGrid::AnalyticsHook");
    EXPECT_FALSE(app.isStarted());
    EXPECT_TRUE(app.context().slotNames().empty()) << "nothing half-wired is left behind";
}

TEST_F(AppContextTest, EveryRequiredHookIsNamedWhenSeveralAreMissing) {
    auto o = options();
    o.beforeVerify = [](foundation::Context& context) {
        context.remove<AnimRecording::FrameLoader>();
        context.remove<KxAppsGrid::AnalyticsHook>();
        context.remove<KxEventChannels>();
    };
    AppContext app(o);
    auto started = app.start();
    ASSERT_TRUE(started.isError());
    const foundation::Error* error = &started.error();
    // Each name is searched for by itself, which leaves the order and the separators of the list
    // open.
    EXPECT_NE(error->message.find("KxAppsGrid::AnalyticsHook"), std::string::npos) << error->message;
    EXPECT_NE(error->message.find("AnimRecording::FrameLoader"), std::string::npos) << error->message;
    EXPECT_NE(error->message.find("KxEventChannels"), std::string::npos) << error->message;
}

TEST_F(AppContextTest, AnUnreadableConfigurationStopsTheStart) {
    auto o = options();
    // options() has written a good config.json, so the path is changed to a name that was never
    // written in this folder.
    o.configFile = dir.path() / "missing.json";
    AppContext app(o);
    auto started = app.start();
    ASSERT_TRUE(started.isError());
    const foundation::Error* error = &started.error();
    // The domain is the configuration's and not the context's, which tells a failure to read the
    // file from a failed check for required services.
    EXPECT_EQ(error->domain, foundation::Config::kErrorDomain);
    EXPECT_TRUE(app.context().slotNames().empty());
}

// A value of the configuration of another kind than its readers take, or
// out of range, stops the start with a message that names the file, the
// value's pointer and what was expected, never the value itself.
TEST_F(AppContextTest, AConfigurationValueOfTheWrongKindOrRangeStopsTheStart) {
    // Part of the message for every host and address, kept in one place so that the rows below
    // differ only in the pointer, the expected form and what was found.
    const std::string hostRule = "(a host name of at most 253 characters, a port from 1 to 65535)";
    struct Case {
        std::string config;
        std::string says;  // after "<file>: "; empty: the start goes on
    };
    // Each row but the last breaks one value. Some expected texts are derived: 5 << 20 is 5242880,
    // the length reported in place of the long host name itself; the key "a/b" appears as a~1b,
    // since a JSON pointer writes a slash inside a key as ~1; and a list element is named by its
    // index, as in accounts/0. The last row collects forms that must be accepted: a bracketed IPv6
    // host, an address with a user in front, false, and an empty list.
    const Case cases[] = {
        {R"({"rest": 5})", "/rest must be an object, not a number"},
        {R"({"rest": {"primaryHost": "127.0.0.1:99999999"}})",
         "/rest/primaryHost must be host[:port] " + hostRule + ", not a port that is no number from 1 to 65535"},
        {R"({"rest": {"fallbackHost": ")" + std::string(5 << 20, 'h') + R"("}})",
         "/rest/fallbackHost must be host[:port] " + hostRule + ", not a host name of 5242880 characters"},
        {R"({"rest": {"developmentHost": ":8403"}})",
         "/rest/developmentHost must be host[:port] " + hostRule + ", not an empty host name"},
        {R"({"analytics": {"phoneKey": 12}})", "/analytics/phoneKey must be a text, not a number"},
        {R"({"analytics": {"baseURL": "127.0.0.1:8404/analytics"}})",
         "/analytics/baseURL must be an address scheme://host[:port]/... " + hostRule +
             ", not a text without a scheme:// in front"},
        {R"({"ads": {"networks": {"iad": "http://127.0.0.1:0/ads"}}})",
         "/ads/networks/iad must be an address scheme://host[:port]/... " + hostRule +
             ", not a port that is no number from 1 to 65535"},
        {R"({"ads": {"ids": {"phone": {"a/b": true}}}})", "/ads/ids/phone/a~1b must be a text, not true or false"},
        {R"({"makerHosts": ["127.0.0.1", 7]})",
         "/makerHosts must be a list of host[:port] texts " + hostRule + ", not a list that holds a number"},
        {R"({"sms": {"canSend": "yes"}})", "/sms/canSend must be true or false, not a text"},
        {R"({"accounts": {"twitter": {"accounts": [{"identifier": null}]}}})",
         "/accounts/twitter/accounts/0/identifier must be a text, not null"},
        {R"({"rest": {"primaryHost": "[::1]:8401"}, "ads": {"networks": {"iad": "http://u@127.0.0.1:8405/x"}},
             "sms": {"canSend": false}, "makerHosts": []})",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        auto o = options();
        // Has to come after options(), which has just written its own config.json to the same
        // path.
        zbtest::writeFile(*o.configFile, c.config);
        AppContext app(o);
        auto started = app.start();
        if (c.says.empty()) {
            // The streamed message is evaluated only when the expectation fails, so a successful
            // start is never asked for its error.
            EXPECT_TRUE(started.hasValue()) << started.error().message;
            continue;
        }
        ASSERT_TRUE(started.isError());
        EXPECT_EQ(started.error().domain, foundation::Config::kErrorDomain);
        // Equality over the full text, file name included, is what proves that nothing more, such
        // as the offending value, has slipped into the message.
        EXPECT_EQ(started.error().message, o.configFile->string() + ": " + c.says);
    }
}

// Child mode has one source for every library that asks: the settings'
// switch, read anew on every question (the settings screen, the delegate and
// the bubble write the item), and written by the info screens only when it
// changes.
TEST_F(AppContextTest, ChildModeIsTheSettingsSwitchForEveryLibrary) {
    AppContext app(options());
    ASSERT_TRUE(app.start().hasValue());
    int changes = 0;
    // The token is declared after the counter that the observer captures by reference, so it is
    // released before the counter goes.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        kKxSettingChangedNotification, nullptr, [&](const foundation::Notification&) { ++changes; });
    // With the age gate answered as allowed, sharing is permitted at first, and the later refusal
    // can come only from child mode.
    foundation::UserDefaults::standard().setInteger(KxAdManager::kAllowed, KxAdManager::kAgeGateResponseKey);
    auto setting = KxSettingsController::settingChildMode();

    EXPECT_FALSE(KxChildMode::isOn());
    EXPECT_TRUE(KxAdManager::mayShareUserData(false));
    setting->setValue(true);
    EXPECT_TRUE(KxChildMode::isOn());
    EXPECT_FALSE(KxAdManager::mayShareUserData(false)) << "the ad layer asks the same source";
    EXPECT_EQ(changes, 1);

    KxChildMode::set(true);
    EXPECT_EQ(changes, 1) << "an unchanged value is not written";
    // The opposite direction from setValue() above: written through the library's setter and read
    // back from the settings item. This real change takes the count from 1 to 2.
    KxChildMode::set(false);
    EXPECT_FALSE(setting->value());
    EXPECT_FALSE(KxChildMode::isOn());
    EXPECT_EQ(changes, 2);
}

// The grid's own analytics events ("SharingEnabled", the grid clicks) reach
// the analytics wrapper through the hook the app installs.
TEST_F(AppContextTest, GridAnalyticsEventsReachKxAnalitics) {
    AppContext app(options());
    ASSERT_TRUE(app.start().hasValue());
    auto sink = std::make_shared<services::RecordingAnalyticsSink>();
    // Set after the start, so events logged during the launch do not reach this sink and the exact
    // comparison below can expect just two.
    services::AnalyticsService::shared().setSink(sink);

    auto& grid = KxAppsGrid::sharedAppsGrid();
    // One group with one item is the least that makes allGridItems().at(0) valid. Its friendId
    // "kxa" comes back in the click event as "kxa in store".
    grid.updateAppsGridWithJSONDict(
        json{{"asrEnabled", "true"},
             {"appGroups", json::array({{{"id", "home"}, {"appGroupItems", json::array({{{"friendId", "kxa"}}})}}})}},
        true);
    grid.analiticsSharingEnabled(true);
    grid.didClickOnGridItemWillOpenAppStorePage(*grid.allGridItems().at(0));

    // Reduced to pairs of name and parameters, so that one comparison covers the number of events,
    // their order and their contents. The true passed to analiticsSharingEnabled() is expected as
    // the text "YES".
    std::vector<std::pair<std::string, json>> logged;
    for (const auto& e : sink->events()) logged.emplace_back(e.name, e.parameters);
    EXPECT_EQ(logged, (std::vector<std::pair<std::string, json>>{
                          {"SharingEnabled", {{"enabled", "YES"}}},
                          {"GridIconClicked", {{"appName", "kxa in store"}}},
                      }));
}

TEST_F(AppContextTest, PushTokensReachTheGridObject) {
    AppContext app(options());
    ASSERT_TRUE(app.start().hasValue());
    auto& grid = KxAppsGrid::sharedAppsGrid();
    // Push on, at a host that is not the maker's: the token is kept, not sent.
    grid.updateAppsGridWithJSONDict(json{{"pnp", "http://push.example.org/register"}}, true);
    services::RemoteNotifications::shared().setDeviceToken(services::RemoteNotifications::Token{0xAB, 0x01, 0xFF});
    grid.registerForPushNotifications();
    // Lets work queued on the main loop finish before the token is read.
    foundation::RunLoop::main().runUntilIdle();
    // Two upper-case hex digits a byte, with the leading zero kept: 0xAB, 0x01, 0xFF give AB01FF,
    // not AB1FF.
    EXPECT_EQ(grid.pushDeviceToken(), "AB01FF");
}

TEST_F(AppContextTest, RequestsShowTheNetworkSpinnerOnTheStatusBar) {
    AppContext app(options());
    ASSERT_TRUE(app.start().hasValue());
    // Switched through the static calls and read from the application object, so the test passes
    // only if the launch has connected the two.
    KxNetworkActivityIndicator::on();
    EXPECT_TRUE(ui::Application::shared().isNetworkActivityIndicatorVisible());
    KxNetworkActivityIndicator::off();
    EXPECT_FALSE(ui::Application::shared().isNetworkActivityIndicatorVisible());
}

TEST_F(AppContextTest, RecordedFramesLoadThroughTheAnimationEngine) {
    AppContext app(options());
    ASSERT_TRUE(app.start().hasValue());
    // A missing frame loads as no image, not as a missing loader.
    ui::ImagePtr frame = ui::Image::blank(1, 1);
    // The frame holds a blank image beforehand, so the null expected next must be the loader's
    // answer and not the variable's initial value.
    EXPECT_NO_THROW(frame = AnimRecording::loadCachedImageWithPath((dir.path() / "none.jpg").string()));
    EXPECT_EQ(frame, nullptr);
}

}  // namespace

namespace {

// The grid pages' questions: the app grid's shop address, and the
// child-mode gate, whose wrong entry is told from a close.
TEST_F(AppContextTest, TheGridPagesAskTheAppsGridAndGate) {
    AppContext app(options());
    ASSERT_TRUE(app.start().hasValue());
    // The same hooks object is asked before and after the grid's update, so its answer has to
    // follow the grid and cannot be fixed at launch.
    auto& hooks = KxAppsGridUtils::hooks();
    EXPECT_FALSE(hooks.hasInfoShopUrl());
    KxAppsGrid::sharedAppsGrid().updateAppsGridWithJSONDict(json{{"infoShopUrl", "http://shop.example.org/"}}, true);
    EXPECT_TRUE(hooks.hasInfoShopUrl());

    struct Case {
        const char* what;
        int answer;  // 0 pass, 1 wrong numbers, 2 close
        std::string heard;
    };
    for (const Case& c : std::vector<Case>{{"passed", 0, "passed"}, {"wrong", 1, "refused wrong"}, {"closed", 2, "refused"}}) {
        SCOPED_TRACE(c.what);
        std::string heard;
        // The two callbacks write to the same string, which starts empty in each round, so a gate
        // that calls neither fails the comparison as well.
        auto view = hooks.childModeGate([&] { heard = "passed"; },
                                        [&](bool wrong) { heard = wrong ? "refused wrong" : "refused"; });
        // The hook returns a more general view type; the cast reaches the control whose methods
        // stand in for the user's answer.
        auto gate = std::dynamic_pointer_cast<KxChildModeInstructionsControl>(view);
        ASSERT_TRUE(gate);
        if (c.answer == 0) {
            gate->gateWaySuccess();
        } else {
            // The flag has to be set before the cancel, because the cancel reports the refusal and
            // passes the flag on: answer 1 is heard as "refused wrong", answer 2 as "refused".
            gate->setNumbersDidNotMatch(c.answer == 1);
            gate->onCancel();
        }
        EXPECT_EQ(heard, c.heard);
    }
}

}  // namespace

// The app the main command runs: its delegate is the application's while the
// app lives, the screens' hooks answer from that delegate, and an app that
// cannot start makes no delegate.
TEST_F(AppContextTest, TheAppMakesItsDelegateTheApplicationsAndTheScreenHooksAnswerFromIt) {
    {
        // Lives in a block of its own, so that the check after it sees the application once this
        // app is destroyed.
        ZibboApp app(options());
        ASSERT_TRUE(app.start().hasValue());
        ASSERT_TRUE(app.delegate());
        EXPECT_EQ(ui::Application::shared().delegate(), app.delegate());
        auto& host = foundation::Context::current().require<PurrvoScreenHost>();
        // The address is set on the delegate and read through the host, then cleared through the
        // host and read on the delegate. A host with a copy of its own would fail one of the two.
        app.delegate()->setStartUrl(std::string("zibbo://grid"));
        EXPECT_EQ(host.startUrl(), "zibbo://grid");
        host.clearStartUrl();
        EXPECT_EQ(app.delegate()->startUrl(), std::nullopt);
        // No main screen yet: nothing to touch, and the premium ad's defaults.
        EXPECT_FALSE(foundation::Context::current().require<ui::NamedTouchTargets>().pointForTouchTarget("record"));
        EXPECT_TRUE(foundation::Context::current().require<KxPremiumAdManager::AppHooks>().isChildDirected());
        EXPECT_TRUE(foundation::Context::current().find<KxFacebookSsoManager>());
    }
    EXPECT_FALSE(ui::Application::shared().delegate()) << "gone with the app";

    auto o = options();
    o.configFile = dir.path() / "missing.json";
    // The first app is gone by now, so a delegate found on the application below could come only
    // from this failed start.
    ZibboApp broken(o);
    EXPECT_TRUE(broken.start().isError());
    EXPECT_FALSE(broken.delegate());
    EXPECT_FALSE(ui::Application::shared().delegate());
}
