#include "Classes/app/AppContext.h"

#include "Classes/app/ZibboApp.h"
#include "Classes/character/KxSettingsViewController.h"
#include "Classes/character/PurrvoGalleryPromoSurfaces.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/character/ReplayAnimationMaker.h"
#include "Classes/character/prompts/KxParentalGateView.h"
#include "Classes/promo/KxAboutScreenHost.h"
#include "Classes/character/RivuDodiRidi.h"
#include "Classes/character/SoundAnimation.h"
#include "Classes/character/prompts/KxChildModeInstructionsControl.h"
#include "Classes/character/settings/KxSettingsChildMode.h"
#include "Classes/promo/KxMediaPromo.h"
#include "Classes/recording/AnimRecording.h"
#include "Classes/character/replay/RecordingAnimation.h"
#include "Classes/sharing/KxVideoSharingOpener.h"
#include "Classes/sharing/device/KxSystemAccountSharing.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/SoundProcessing.h"
#include "KxAds/BannerAds/KxAdDebugView.h"
#include "KxAds/KxPremiumAdsController.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Analytics/KxPurrvoAnalitics.h"
#include "KxMarketing/Events/KxEventChannels.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxPushTokenReceiver.h"
#include "KxMarketing/GridUI/KxAppsGridUIDisplay.h"
#include "KxMarketing/GridWeb/KxAppsGridUtils.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxNetworkActivityIndicator.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/NullOutputBackend.h"
#include "platform/audio/SdlOutputBackend.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/RemoteNotifications.h"
#include "platform/ui/Window.h"

using json = nlohmann::json;

namespace {

// What each value of the configuration that the app reads must be (the
// readers name the pointers; config/example.json sets them all). A value
// of another kind or out of range stops the start rather than leaving a
// service silently unconfigured.
const std::vector<foundation::Config::Expected>& configurationValues() {
    using K = foundation::Config::Kind;
    static const std::vector<foundation::Config::Expected> values = {
        {"/rest", K::Object}, {"/rest/*", K::Host},
        {"/analytics", K::Object}, {"/analytics/baseURL", K::Url}, {"/analytics/*", K::Text},
        {"/reward", K::Object}, {"/reward/*", K::Text},
        {"/device", K::Object}, {"/device/installedAppSchemes", K::Texts},
        {"/signing", K::Object}, {"/signing/*", K::Text},
        {"/youtube", K::Object}, {"/youtube/oauthBaseURL", K::Url}, {"/youtube/apiBaseURL", K::Url},
        {"/youtube/uploadBaseURL", K::Url}, {"/youtube/watchBaseURL", K::Url}, {"/youtube/mobileBaseURL", K::Url},
        {"/youtube/redirectURI", K::Url}, {"/youtube/phone", K::Object}, {"/youtube/phone/*", K::Text},
        {"/youtube/tablet", K::Object}, {"/youtube/tablet/*", K::Text},
        {"/gallery", K::Object}, {"/gallery/*", K::Text},
        {"/about", K::Object}, {"/about/makerSite", K::Url}, {"/about/*", K::Text},
        {"/makerHosts", K::Hosts},
        {"/news", K::Object}, {"/news/*", K::Text},
        {"/ads", K::Object}, {"/ads/networks", K::Object}, {"/ads/networks/*", K::Url},
        {"/ads/ids", K::Object}, {"/ads/ids/*", K::Object}, {"/ads/ids/*/*", K::Text},
        {"/store", K::Object}, {"/store/baseURL", K::Url}, {"/store/*", K::Text},
        {"/sms", K::Object}, {"/sms/canSend", K::Flag},
        {"/accounts", K::Object}, {"/accounts/*", K::Object}, {"/accounts/*/statusURL", K::Url},
        {"/accounts/*/accounts", K::Objects}, {"/accounts/*/accounts/*/identifier", K::Text},
        {"/accounts/*/accounts/*/username", K::Text},
        {"/accounts/*/consumerKey", K::Text}, {"/accounts/*/consumerSecret", K::Text},
        {"/twitter", K::Object}, {"/twitter/*", K::Url},
        {"/vazod", K::Object}, {"/vazod/*", K::Url},
        {"/facebook", K::Object}, {"/facebook/appId", K::Text}, {"/facebook/dialogBaseURL", K::Url},
        {"/facebook/graphBaseURL", K::Url}, {"/facebook/siteBaseURL", K::Url}, {"/facebook/graphVideoBaseURL", K::Url},
        {"/facebook/siteURL", K::Url},
        {"/renren", K::Object}, {"/renren/loginBaseURL", K::Url}, {"/renren/apiBaseURL", K::Url},
        {"/renren/redirectBaseURL", K::Url}, {"/renren/*", K::Text},
    };
    return values;
}

// --- the app's answers to the hooks of the libraries ---

// The ad debug overlay's settings reach the interstitial controller and the
// premium ad.
class AdDebugActions : public KxAdDebugView::Actions {
public:
    void reloadInterstitials(const std::vector<std::string>& providers) override {
        auto& controller = KxInterstitialAdsController::sharedController();
        controller.setAdProviders(providers);
        controller.startLoadingNewAd();
    }
    void disablePremiumAds() override { KxPremiumAdsController::disablePremiumAds(true); }
};

// The character screen's replay of the session recording.
class SessionReplayMaker : public ReplayAnimationMaker {
public:
    SoundAnimationPtr makeReplayAnimation() override {
        return std::make_shared<RecordingAnimation>(AnimRecording::sharedRecording());
    }
};

// The recorder's frames load through the animation engine: its frame cache,
// and files at the screen's scale for the export.
class EngineFrameLoader : public AnimRecording::FrameLoader {
public:
    ui::ImagePtr loadCachedImage(const std::string& path) const override {
        return SoundAnimation::loadCachedImageWithPath(path);
    }
    ui::ImagePtr loadImageFromPathRetina(const std::string& path) const override {
        return SoundAnimation::loadImageFromPathRetina(path);
    }
};

// The recorder's questions about the main screen, answered by the animation
// engine's class-wide state: the app id the screen was built for and its
// rest frame. Video writing is what the video converter's probe says, unless
// the device was started without a video encoder.
class EngineRecordingEnvironment : public AnimRecording::Environment {
public:
    explicit EngineRecordingEnvironment(bool videoEncoder) : videoEncoder_(videoEncoder) {}
    bool deviceSupportsVideoEncoding() const override {
        return videoEncoder_ && AnimRecording::Environment::deviceSupportsVideoEncoding();
    }
    std::string currentAppID() const override { return SoundAnimation::defaultAppID(); }
    std::string animationStartImagePath() const override { return SoundAnimation::animationStartImagePath(); }

private:
    bool videoEncoder_;
};

// The grid's analytics events go to the app's analytics wrapper.
class KxAnaliticsGridHook : public KxAppsGrid::AnalyticsHook {
public:
    void analyticsEvent(const std::string& name, const json& args) override { KxAnalitics::event(name, args); }
};

// The grid's promo keys go to the shared promo-video state.
class SharedMediaPromoUpdater : public RivuDodiRidi::MediaPromoUpdater {
public:
    void updateKxMediaPromo(const json& document) override {
        KxMediaPromo::sharedKxMediaPromo().updateKxMediaPromo(document);
    }
};

// The status bar's network spinner. Requests may finish on other threads;
// the status bar is changed on the main thread.
class StatusBarSpinner : public KxNetworkActivityIndicator::Spinner {
public:
    void setSpinnerVisible(bool visible) override {
        auto& loop = foundation::RunLoop::main();
        if (loop.isLoopThread()) {
            ui::Application::shared().setNetworkActivityIndicatorVisible(visible);
            return;
        }
        loop.post([visible] { ui::Application::shared().setNetworkActivityIndicatorVisible(visible); });
    }
};

// The grid pages ask the app: the app grid's shop address, and the grown-up
// gate laid over a page.
class AppGridPageHooks : public KxAppsGridUtils::Hooks {
public:
    bool hasInfoShopUrl() const override {
        auto* grid = RivuDodiRidi::sharedAppGrid();
        return grid && grid->infoShopUrl() && !grid->infoShopUrl()->empty();
    }
    std::shared_ptr<ui::View> childModeGate(std::function<void()> passed,
                                            std::function<void(bool numbersDidNotMatch)> refused) override {
        auto control = KxChildModeInstructionsControl::initWithUniversalSettings();
        std::weak_ptr<KxChildModeInstructionsControl> weak = control;
        control->setOnConfirmBlock(std::move(passed));
        control->setOnCancelBlock([weak, refused = std::move(refused)] {
            auto gate = weak.lock();
            refused(gate && gate->numbersDidNotMatch());
        });
        return control;
    }
};

// The info screens' questions: the animation engine's app id, the settings
// screen, the parental gate, the app grid's info addresses and the main
// screen's background.
class AppAboutScreenHost : public KxAboutScreenHost {
public:
    std::string currentAppID() const override { return SoundAnimation::defaultAppID(); }
    std::shared_ptr<ui::ViewController> makeSettingsViewController() override {
        return std::make_shared<KxSettingsViewController>();
    }
    std::shared_ptr<ui::View> makeParentalGate(ui::Size size, std::function<void(bool passed)> answer) override {
        auto holder = std::make_shared<GateHolder>(size, std::move(answer));
        holder->gate->viewSetUp();
        return holder;
    }
    std::optional<std::string> infoShopUrl() const override {
        auto* grid = RivuDodiRidi::sharedAppGrid();
        return grid ? grid->infoShopUrl() : std::nullopt;
    }
    std::optional<std::string> infoWebsiteUrl() const override {
        auto* grid = RivuDodiRidi::sharedAppGrid();
        return grid ? grid->infoWebsiteUrl() : std::nullopt;
    }
    ui::ImagePtr mainScreenBackgroundImage() const override {
        auto screen = ZibboApp::mainScreen();
        return screen ? screen->getBackgroundImage() : nullptr;
    }

private:
    // The gate on a view of its size that keeps its one answer alive.
    class GateAnswer : public KxParentalGateViewDelegate {
    public:
        explicit GateAnswer(std::function<void(bool)> fn) : fn_(std::move(fn)) {}
        void gateWaySuccess() override { answer(true); }
        void gateWayFailiure() override { answer(false); }
        bool answersGateWayFailiure() const override { return true; }

    private:
        void answer(bool passed) {
            if (auto fn = std::exchange(fn_, nullptr)) fn(passed);
        }
        std::function<void(bool)> fn_;
    };
    class GateHolder : public ui::View {
    public:
        GateHolder(ui::Size size, std::function<void(bool)> fn)
            : ui::View(ui::Rect(0, 0, size.width, size.height)),
              answer(std::make_shared<GateAnswer>(std::move(fn))),
              gate(std::make_shared<KxParentalGateView>(ui::Rect(0, 0, size.width, size.height))) {
            gate->setDelegate(answer);
        }
        void didMoveToSuperview() override {
            if (gate->superview() != this) addSubview(gate);
        }
        std::shared_ptr<GateAnswer> answer;
        std::shared_ptr<KxParentalGateView> gate;
    };
};

}  // namespace

AppContext::AppContext(AppContextOptions options) : options_(std::move(options)) {
    scope_.emplace(options_.over ? std::make_shared<foundation::Context>(options_.over)
                                 : std::make_shared<foundation::Context>());
}

AppContext::~AppContext() {
    stop();
    scope_.reset();
}

foundation::Context& AppContext::context() const { return scope_->context(); }

foundation::ErrorOr<void> AppContext::start() {
    if (started_) return {};
    auto fail = [this](foundation::Error error) -> foundation::ErrorOr<void> {
        stop();
        return error;
    };
    for (LaunchStep step : kLaunchOrder) {
        if (!isRootLaunchStep(step)) continue;
        if (auto started = startPart(step); started.isError()) return fail(started.releaseError());
    }

    auto& ctx = context();
    KxAppsGrid::declareRequiredHooks(ctx);
    AnimRecording::declareRequiredHooks(ctx);
    // Without the event channels the grid's session starts and news errors
    // would go nowhere.
    ctx.declareRequired<KxEventChannels>();
    if (options_.beforeVerify) options_.beforeVerify(ctx);
    if (auto verified = ctx.verify(); verified.isError()) return fail(verified.error());
    started_ = true;
    return {};
}

void AppContext::stop() {
    speaker_.reset();
    speakerDevice_.reset();
    // Newest first: the grid object goes before the hooks it calls, the hooks
    // before the settings they were made with.
    context().clear();
    started_ = false;
}

foundation::ErrorOr<void> AppContext::startPart(LaunchStep step) {
    switch (step) {
        // Program entry: what the process runs with.
        case LaunchStep::ProcessSettings: return startProcessSettings();
        // Before any audio object exists.
        case LaunchStep::Audio: startAudio(); break;
        case LaunchStep::RecorderHooks: startRecorderHooks(); break;
        case LaunchStep::GridClient: startGridClient(); break;
        case LaunchStep::Analytics: startAnalytics(); break;
        case LaunchStep::NetworkActivity: startNetworkActivity(); break;
        case LaunchStep::InfoScreens: startInfoScreens(); break;
        case LaunchStep::ScreenHooks: startScreenHooks(); break;
        default: break;  // the application delegate's
    }
    return {};
}

foundation::ErrorOr<void> AppContext::startProcessSettings() {
    auto& config = foundation::Config::shared();
    ZB_TRY(options_.configFile ? config.loadFile(*options_.configFile) : config.loadFromArguments(0, nullptr));
    ZB_TRY(config.check(configurationValues()));
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset(options_.device));
    homeFolderError_ = foundation::errorOf(options_.home.empty() ? foundation::AppHome::ensureFolders()
                                                                 : foundation::AppHome::setHome(options_.home));
    return {};
}

void AppContext::startAudio() {
    // The main screen's record rate and playback upsample factor.
    setAppRecordSampleRate(kRecordSampleRate);
    AQPlayer::setUpsampleFactor(kPlaybackUpsampleFactor);

    audio::InputConfig input;
    if (options_.microphoneFile) {
        input.source = audio::InputSource::WavFile;
        input.wavPath = *options_.microphoneFile;
        input.paced = options_.pacedMicrophone;
        input.clock = options_.microphoneClock;
    }
    audio::setInputConfig(input);
    audio::rewindInputFile();

    std::shared_ptr<audio::OutputBackend> speaker;
    if (options_.speakerFile) {
        speaker_ = audio::WavSink::create(*options_.speakerFile, options_.pacedSpeaker
                                                                     ? audio::WavSink::Pacing::RealTime
                                                                     : audio::WavSink::Pacing::AsFastAsPossible,
                                            options_.speakerClock);
        speaker = speaker_;
    } else {
        // Where the machine has no sound device, the app plays on to none,
        // on the app's clock, as a device would take it.
        speakerDevice_ = std::make_shared<audio::SdlOutputBackend>(
            std::string(), audio::NullOutputBackend::create(options_.speakerClock));
        speaker = speakerDevice_;
    }
    context().provide<audio::OutputBackend>(speaker);
}

void AppContext::startRecorderHooks() {
    context().provide<AnimRecording::Environment>(std::make_shared<EngineRecordingEnvironment>(options_.videoEncoder));
    context().provide<AnimRecording::FrameLoader>(std::make_shared<EngineFrameLoader>());
    context().provide<ReplayAnimationMaker>(std::make_shared<SessionReplayMaker>());
    // The sharing screen that follows a recording.
    context().provide<MewzieSharingScreens>(std::make_shared<KxVideoSharingOpener>());
    // The flows over the device's own accounts and compose sheets.
    KxSystemAccountSharing::registerFlows();
}

void AppContext::startGridClient() {
    context().provide<KxAppsGridDisplay>(std::make_shared<KxAppsGridUIDisplay>());
    // The event channels observe the grid load sequence from here on.
    KxEventChannels::sharedChannels();
    context().provide<KxAppsGrid::AnalyticsHook>(std::make_shared<KxAnaliticsGridHook>());
    context().provide<KxHttpProxyHelper::Hooks>(std::make_shared<KxAppsGrid::ProxyHooks>());
    context().provide<RivuDodiRidi::MediaPromoUpdater>(std::make_shared<SharedMediaPromoUpdater>());
    // Child mode, for every library that asks: the settings' switch.
    context().provide<KxChildMode>(std::make_shared<KxSettingsChildMode>());
    context().provide<services::RemoteNotifications::TokenReceiver>(std::make_shared<KxPushTokenReceiver>());
    context().provide<KxAdDebugView::Actions>(std::make_shared<AdDebugActions>());
    context().provide<KxAppsGridUtils::Hooks>(std::make_shared<AppGridPageHooks>());
    RivuDodiRidi::sharedRivuDodiRidi();
}

void AppContext::startAnalytics() { KxAnalitics::setSharedKxAnalitics(std::make_shared<KxPurrvoAnalitics>()); }

void AppContext::startInfoScreens() {
    context().provide<KxAboutScreenHost>(std::make_shared<AppAboutScreenHost>());
    context().provide<PurrvoPromoSurfaces>(std::make_shared<PurrvoGalleryPromoSurfaces>());
}

void AppContext::startNetworkActivity() {
    context().provide<KxNetworkActivityIndicator::Spinner>(std::make_shared<StatusBarSpinner>());
    KxNetworkActivityIndicator::init();
}
