#pragma once

// The social compose sheet: a popup showing the service's name, the text to
// post, what is attached (the link, "Image attached") and the buttons
// "Cancel" and "Post". Post sends the status (form fields "status" and, per
// attached link, "url"; an attached image as the file part "media") to the
// service's status endpoint ("/accounts/<service>/statusURL") in the name of
// the service's first configured account (see SignedRequest). The result is
// Done only when the endpoint answered 2xx; a cancel, a refused or failed
// post, an endpoint that is neither https nor the loopback, or a missing
// credential is Cancelled. The result arrives once, later, on the main run
// loop. A Facebook sheet dismisses itself before it reports; the others are
// dismissed by whoever presented them. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/UploadRequest.h"
#include "platform/services/ui/AccountStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NamedTouchTargets.h"
#include "platform/ui/ViewController.h"

namespace services {

enum class ComposeResult { Cancelled = 0, Done = 1 };

class ComposeViewController : public ui::ViewController, public ui::NamedTouchTargets {
public:
    static constexpr const char* kPostTitle = "Post";
    static constexpr const char* kCancelTitle = "Cancel";
    static constexpr double kTimeout = 15.0;

    // Whether the service has a status endpoint and at least one account.
    static bool isAvailableForServiceType(AccountService service);
    // A new sheet, or none when the service is not available.
    static std::shared_ptr<ComposeViewController> composeViewControllerForServiceType(AccountService service);

    AccountService serviceType() const { return service_; }
    bool dismissesItself() const { return service_ == AccountService::Facebook; }

    bool setInitialText(const std::string& text);
    const std::string& initialText() const { return text_; }
    bool addImage(ui::ImagePtr image);
    bool removeAllImages();
    bool addURL(const std::string& url);
    bool removeAllURLs();
    const std::vector<ui::ImagePtr>& images() const { return images_; }
    const std::vector<std::string>& urls() const { return urls_; }

    using CompletionHandler = std::function<void(ComposeResult)>;
    void setCompletionHandler(CompletionHandler handler) { completion_ = std::move(handler); }

    // What the buttons do.
    void post();
    void cancel();
    bool isPosting() const { return request_ != nullptr; }

    void loadView() override;
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override;

    explicit ComposeViewController(AccountService service) : service_(service) {}

private:
    class Sender;
    void finish(ComposeResult result);
    void refreshLabels();

    AccountService service_;
    std::string text_;
    std::vector<ui::ImagePtr> images_;
    std::vector<std::string> urls_;
    CompletionHandler completion_;
    bool finished_ = false;
    std::shared_ptr<net::UploadRequest> request_;
    std::shared_ptr<Sender> sender_;
    std::shared_ptr<ui::Button> postButton_, cancelButton_;
    std::shared_ptr<ui::Label> titleLabel_, textLabel_, attachmentLabel_;
};

}  // namespace services
