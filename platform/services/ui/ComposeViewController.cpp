/*
 * Shows a small panel with text, links and images and sends them as one signed POST to the
 * service's configured status URL. Content can be set before the view exists; it is kept in
 * members and copied to the labels by refreshLabels. Posting leaves the sheet waiting for its
 * Sender, which turns the network's reply into a result. Success, failure and cancelling all end
 * in finish, which lets only the first result through and reports it on the main task runner.
 */
#include "platform/services/ui/ComposeViewController.h"

#include <algorithm>

#include "platform/foundation/Config.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/net/URLParts.h"
#include "platform/services/ui/SignedRequest.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"

namespace services {

namespace {

// An empty setting counts as a missing one, so callers need to test only the optional.
std::optional<std::string> statusURL(AccountService service) {
    auto url = foundation::Config::shared().string(std::string("/accounts/") + AccountStore::identifierOf(service) +
                                                   "/statusURL");
    if (url && url->empty()) return std::nullopt;
    return url;
}

}  // namespace

// The post's reports, back to a sheet that may be gone.
class ComposeViewController::Sender : public net::UploadRequestDelegate {
public:
    // The sheet owns its sender through sender_, so a strong reference back would form a cycle and
    // keep both alive.
    explicit Sender(std::weak_ptr<ComposeViewController> sheet) : sheet_(std::move(sheet)) {}
    void requestFinished(net::UploadRequest& request) override {
        const int status = request.responseStatusCode();
        if (auto s = sheet_.lock())
            s->finish(status >= 200 && status <= 299 ? ComposeResult::Done : ComposeResult::Cancelled);
    }
    void requestFailed(net::UploadRequest&) override {
        if (auto s = sheet_.lock()) s->finish(ComposeResult::Cancelled);
    }

private:
    std::weak_ptr<ComposeViewController> sheet_;
};

bool ComposeViewController::isAvailableForServiceType(AccountService service) {
    auto accounts = AccountStore::configuredAccounts(service);
    return statusURL(service) && accounts && !accounts->empty();
}

std::shared_ptr<ComposeViewController> ComposeViewController::composeViewControllerForServiceType(
    AccountService service) {
    // Callers must handle null, which means the service lacks a status URL or a usable account.
    if (!isAvailableForServiceType(service)) return nullptr;
    return std::make_shared<ComposeViewController>(service);
}

bool ComposeViewController::setInitialText(const std::string& text) {
    // The text is fixed once the sheet is in a window. Images and links have no such check and can
    // still change then.
    if (isViewLoaded() && view()->window()) return false;
    text_ = text;
    refreshLabels();
    return true;
}

// A null image is refused here, so post can use each stored one without checking.
bool ComposeViewController::addImage(ui::ImagePtr image) {
    if (!image) return false;
    images_.push_back(std::move(image));
    refreshLabels();
    return true;
}

bool ComposeViewController::removeAllImages() {
    images_.clear();
    refreshLabels();
    return true;
}

bool ComposeViewController::addURL(const std::string& url) {
    if (url.empty()) return false;
    urls_.push_back(url);
    refreshLabels();
    return true;
}

bool ComposeViewController::removeAllURLs() {
    urls_.clear();
    refreshLabels();
    return true;
}

void ComposeViewController::post() {
    // A running request blocks a second one, so tapping twice posts once; after a result nothing
    // more is sent.
    if (finished_ || request_) return;
    const auto url = statusURL(service_);
    const auto accounts = AccountStore::configuredAccounts(service_);
    auto parts = url ? net::URLParts::parse(*url) : std::nullopt;
    // The configuration is read again here, so settings changed since the sheet was created end in
    // a cancelled result and not in a request. The URL must also be secure or point to the local
    // machine.
    if (!parts || !parts->isSecureOrLoopback() || !accounts || accounts->empty()) return finish(ComposeResult::Cancelled);
    SignedRequest signing(service_, "POST", *url);
    // The first configured account is used; the sheet offers no choice between several.
    signing.setAccount(accounts->front());
    const auto authorization = signing.preparedAuthorizationHeader();
    // Without an authorization header nothing is sent.
    if (!authorization) return finish(ComposeResult::Cancelled);

    request_ = net::UploadRequest::create(*url);
    request_->setRequestMethod("POST");
    request_->addRequestHeader("Authorization", *authorization);
    request_->setPostValue(text_, "status");
    for (const auto& link : urls_) request_->setPostValue(link, "url");
    int n = 0;
    for (const auto& image : images_)
        request_->addData(image->pngData(), "image" + std::to_string(n++) + ".png", "image/png", "media");
    request_->setTimeOutSeconds(kTimeout);
    // Needs the sheet to be owned by a shared_ptr, as the factory method makes it. The delegate is
    // set before the start so that no report is missed.
    sender_ = std::make_shared<Sender>(std::static_pointer_cast<ComposeViewController>(shared_from_this()));
    request_->setDelegate(sender_);
    // The controls exist only after loadView, and post can be called without it.
    if (postButton_) postButton_->setEnabled(false);
    if (attachmentLabel_) attachmentLabel_->setText("Posting...");
    request_->startAsynchronous();
}

void ComposeViewController::cancel() {
    if (finished_) return;
    if (request_) {
        auto running = std::move(request_);
        // Detached before cancelling, so a report caused by the cancel cannot reach this sheet;
        // the result comes from the finish call below.
        running->setDelegate({});
        running->cancel();
    }
    finish(ComposeResult::Cancelled);
}

void ComposeViewController::finish(ComposeResult result) {
    if (finished_) return;
    // Set before anything else happens, so a late reply or a second tap during the dismissal is
    // ignored.
    finished_ = true;
    request_.reset();
    // Moved out of the sheet, so whatever the callback captured is no longer held by it, and the
    // callback can still run once the sheet is gone.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    auto report = [completion, result] {
        foundation::TaskRunner::main().post([completion, result] {
            if (completion) completion(result);
        });
    };
    // When the sheet dismisses itself, the report waits for the dismissal to end; otherwise it is
    // posted at once. Either way the completion runs from the task runner, not inside this call.
    if (dismissesItself() && presentingViewController())
        dismissViewController(true, report);
    else
        report();
}

void ComposeViewController::refreshLabels() {
    if (textLabel_) textLabel_->setText(text_);
    if (!attachmentLabel_) return;
    std::string attached;
    // Each link gets its own line, with a break only between entries. Two links and three images
    // give three lines, since "Image attached" appears once for any number of images.
    for (const auto& link : urls_) attached += (attached.empty() ? "" : "\n") + link;
    if (!images_.empty()) attached += std::string(attached.empty() ? "" : "\n") + "Image attached";
    attachmentLabel_->setText(attached);
}

void ComposeViewController::loadView() {
    const ui::Rect bounds = ui::Screen::bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(ui::Color::black(0.4));
    // Leaves 12 points at each side up to a width of 440: a 320 point screen gives a 296 point
    // panel at x 12.
    const double w = std::min(bounds.size.width - 24, 440.0);
    const double h = 250;
    auto panel = std::make_shared<ui::View>(
        ui::Rect{{(bounds.size.width - w) / 2, std::max(30.0, bounds.size.height / 2 - h / 2 - 60)}, {w, h}});
    panel->setBackgroundColor(ui::Color::white(0.97));
    root->addSubview(panel);

    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Builds a button handler from a member function. The sheet owns the buttons, so the handler
    // holds it weakly to avoid a cycle, and does nothing if it is gone.
    auto on = [weak](void (ComposeViewController::*action)()) {
        return [weak, action](ui::Control&) {
            if (auto vc = std::static_pointer_cast<ComposeViewController>(weak.lock())) ((*vc).*action)();
        };
    };
    auto makeButton = [&](const char* title, double x) {
        auto b = std::make_shared<ui::Button>(ui::Rect{{x, 6}, {80, 32}});
        b->setTitle(title);
        b->setTitleColor(ui::Color::rgb(0.1, 0.4, 0.9));
        panel->addSubview(b);
        return b;
    };
    cancelButton_ = makeButton(kCancelTitle, 6);
    postButton_ = makeButton(kPostTitle, w - 86);
    cancelButton_->addTarget(ui::ControlEvent::TouchUpInside, on(&ComposeViewController::cancel));
    postButton_->addTarget(ui::ControlEvent::TouchUpInside, on(&ComposeViewController::post));

    // Fits between the buttons with a gap of 4 points on each side: Cancel ends at 86 and Post
    // starts at w - 86.
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{{90, 6}, {w - 180, 32}});
    titleLabel_->setFont(ui::Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setText(AccountStore::displayNameOf(service_));
    panel->addSubview(titleLabel_);

    textLabel_ = std::make_shared<ui::Label>(ui::Rect{{12, 46}, {w - 24, 120}});
    textLabel_->setNumberOfLines(0);
    panel->addSubview(textLabel_);

    attachmentLabel_ = std::make_shared<ui::Label>(ui::Rect{{12, 172}, {w - 24, 70}});
    attachmentLabel_->setNumberOfLines(0);
    attachmentLabel_->setFont(ui::Font::systemFont(13));
    attachmentLabel_->setTextColor(ui::Color::darkGray());
    panel->addSubview(attachmentLabel_);
    // Fills the new labels with whatever was set before the view was loaded.
    refreshLabels();
    setView(root);
}

std::optional<ui::Point> ComposeViewController::pointForTouchTarget(const std::string& name) const {
    const std::shared_ptr<ui::Button>* button = nullptr;
    if (name == kPostTitle) button = &postButton_;
    else if (name == kCancelTitle) button = &cancelButton_;
    // Gives no point for an unknown name, before the view is loaded, or while the button is not in
    // a window.
    if (!button || !*button || !(*button)->window()) return std::nullopt;
    const ui::Rect f = (*button)->bounds();
    // Takes the middle of the button in its own coordinates and converts that; a null target
    // stands for no particular view.
    return (*button)->convertPointToView({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2}, nullptr);
}

}  // namespace services
