/*
 * Holds one loaded interstitial at a time and takes it through loading, showing and closing. A
 * fill sets loaded_, a show uses it up and puts a screen in screen_, and a close clears that
 * again; these two members decide which calls are accepted. Timed steps go through performAfter
 * under their own names, so that a new load or the destructor can drop them. The answer of the
 * last load supplies the timings and the location, and the listener hears about each stage.
 */
#include "platform/services/ui/AdNetworkClientInterstitial.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace services {

namespace {

// The network's own full-screen screen: the creative over black, a close
// button at the top right.
class InterstitialScreen : public ui::ViewController {
public:
    InterstitialScreen(std::string image, std::function<void()> onClose)
        : image_(std::move(image)), onClose_(std::move(onClose)) {}

    void viewDidLoad() override {
        auto* root = view();
        root->setBackgroundColor(ui::Color::black());
        const auto b = root->bounds();
        auto creative = std::make_shared<ui::ImageView>(ui::Rect(0, 0, b.width(), b.height()));
        creative->setContentMode(ui::ContentMode::ScaleAspectFit);
        creative->setImage(ui::Image::withData(image_, foundation::DeviceProfile::current().scale));
        root->addSubview(creative);
        // Sits 4 points from the top and right edges: on a 320 point wide screen it spans x 276 to
        // 316.
        auto close = std::make_shared<ui::Button>(ui::Rect(b.width() - 44, 4, 40, 40));
        close->setTitle("X");
        close->setTitleColor(ui::Color::white());
        close->setBackgroundColor(ui::Color::black(0.6));
        // The handler gets its own copy of the callback and so does not refer to the screen.
        auto onClose = onClose_;
        close->addTarget(ui::ControlEvent::TouchUpInside, [onClose](ui::Control&) {
            if (onClose) onClose();
        });
        root->addSubview(close);
        closeButton_ = close;
    }
    std::shared_ptr<ui::Button> closeButton() const { return closeButton_; }

private:
    std::string image_;
    std::function<void()> onClose_;
    std::shared_ptr<ui::Button> closeButton_;
};

// Reads a delay and gives -1 for "no delay": a missing key, a non-number, a negative value, or
// 86400 and above. Zero is valid, so callers must test for >= 0; 2.5 comes back as 2.5.
double seconds(const nlohmann::json& answer, const char* key) {
    auto it = answer.find(key);
    if (it == answer.end() || !it->is_number()) return -1;
    const double v = it->get<double>();
    return v >= 0 && v < 86400 ? v : -1;
}

}  // namespace

AdNetworkInterstitial::AdNetworkInterstitial(std::string family, AdNetworkInterstitialListener* listener)
    : listener_(listener), client_(std::move(family), this) {}

AdNetworkInterstitial::~AdNetworkInterstitial() {
    // The delayed calls capture this, so they must be gone before the members are. The screen is
    // then dismissed without a completion, and the listener gets no dismissal report.
    cancelAllCalls();
    if (screen_) {
        auto screen = std::move(screen_);
        screen->dismissViewController(false);
    }
}

bool AdNetworkInterstitial::load(AdLoadRequest request) {
    foundation::ensureMainThread();
    // Drops an offer still waiting from the previous fill, which would otherwise fire for the new
    // ad.
    cancelAllCalls();
    loaded_ = false;
    request.kind = kKind;
    // A position in the request wins; otherwise the last location accepted by cacheLocation is
    // used again.
    if (!location_.empty() && !request.position) request.position = location_;
    return client_.load(request);
}

bool AdNetworkInterstitial::cacheLocation(const std::string& location, AdLoadRequest request) {
    // A refusal returns before anything changes, so an ad already loaded stays ready.
    if (!listener_->interstitialShouldRequest(*this, location)) return false;
    location_ = location;
    request.position = location;
    return load(std::move(request));
}

bool AdNetworkInterstitial::hasCachedLocation(const std::string& location) const {
    // Compares with the position in the network's answer, not with the location last requested.
    return isReady() && client_.answerPosition() == location;
}

bool AdNetworkInterstitial::show(const std::shared_ptr<ui::ViewController>& parent, const std::string& location) {
    foundation::ensureMainThread();
    if (!isReady() || !parent || screen_) return false;
    // Kept before the listener is asked, so even a refused show gives a later offer a parent. The
    // weak reference does not keep that screen alive.
    lastParent_ = parent;
    if (!location.empty() && !listener_->interstitialShouldDisplay(*this, location)) return false;
    // The ad is used up from here on, even if presenting fails; another show needs a new fill.
    loaded_ = false;
    const auto& answer = client_.lastAnswer();
    if (answer.value("present", std::string()) == "fail") {
        performAfter("presentFailed", 0, [this] {
            listener_->interstitialDidFailToPresent(*this, {kPresentDomain, 1, "the ad cannot be presented"});
        });
        return true;
    }
    auto screen = std::make_shared<InterstitialScreen>(client_.creativeImage(), [this] {
        // The button's action runs inside the screen's touch handling.
        performAfter("close", 0, [this] { close(); });
    });
    screen_ = screen;
    parent->presentViewController(screen, false, [this] {
        // A close may have come before the presentation finished; then neither the appearance is
        // reported nor the timer started.
        if (!screen_) return;
        listener_->interstitialWillAppear(*this);
        client_.startShowEvents();
        if (double after = seconds(client_.lastAnswer(), "closeAfter"); after >= 0)
            performAfter("closeAfter", after, [this] { close(); });
    });
    return true;
}

void AdNetworkInterstitial::close() {
    if (!screen_) return;
    cancelPrevious("closeAfter");
    // Emptying screen_ first makes a repeated close return at the check above, so one ad gives one
    // dismissal report.
    auto screen = std::move(screen_);
    screen->dismissViewController(false, [this] { listener_->interstitialDidDismiss(*this); });
}

void AdNetworkInterstitial::adNetworkDidLoad(AdNetworkClient&) {
    loaded_ = true;
    listener_->interstitialDidLoad(*this);
    // A fill can arrive on another thread, which is why loaded_ is atomic; the offer is scheduled
    // only when this runs on the main thread.
    if (foundation::isMainThread()) {
        if (double after = seconds(client_.lastAnswer(), "offer"); after >= 0) performAfter("offer", after, [this] { offer(); });
    }
}

void AdNetworkInterstitial::adNetworkDidFail(AdNetworkClient&, const foundation::Error& error) {
    loaded_ = false;
    listener_->interstitialDidFail(*this, error);
}

void AdNetworkInterstitial::adNetworkEvent(AdNetworkClient&, AdNetworkEvent event) {
    switch (event) {
        case AdNetworkEvent::Click:
            listener_->interstitialClicked(*this);
            break;
        case AdNetworkEvent::Close:
        case AdNetworkEvent::Dismiss:
            // The network takes its screen down itself (scripted on the main thread).
            if (foundation::isMainThread()) close();
            break;
        default:
            break;
    }
}

void AdNetworkInterstitial::offer() {
    // The network wants to show what it loaded on its own.
    if (!isReady()) return;
    if (!listener_->interstitialShouldDisplay(*this, client_.answerPosition())) return;
    // Passes no location, so show does not put the display question to the listener a second time.
    // Without a living parent the ad stays loaded.
    if (auto parent = lastParent_.lock()) show(parent);
}

}  // namespace services
