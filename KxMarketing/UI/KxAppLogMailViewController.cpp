/*
 * Runs one mail at a time from the attached log files to the composer's answer. Between presenting
 * the composer and its finish callback the object owns itself through self_, so the caller need
 * not keep it; the callback breaks that cycle and drops the parent, which makes an instance good
 * for one shown mail.
 */
#include "KxMarketing/UI/KxAppLogMailViewController.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "KxMarketing/Utils/KxLogSystem.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/AlertView.h"

namespace {

void showError(const std::string& message) {
    auto alert = std::make_shared<ui::AlertView>(foundation::LocalizedStrings::get("Error"), message,
                                                 std::weak_ptr<ui::AlertViewDelegate>(),
                                                 foundation::LocalizedStrings::get("OK"));
    alert->show();
}

}  // namespace

std::shared_ptr<KxAppLogMailViewController> KxAppLogMailViewController::initWithParentView(
    std::weak_ptr<KxViewController> parent) {
    // The constructor is private, which rules out std::make_shared here.
    std::shared_ptr<KxAppLogMailViewController> c(new KxAppLogMailViewController());
    c->parent_ = std::move(parent);
    return c;
}

void KxAppLogMailViewController::sendMailWithLogs() {
    if (!services::MailComposeViewController::canSendMail()) {
        showError(foundation::LocalizedStrings::get("Cannot send email, your email client is not configured."));
        return;
    }
    auto parent = parent_.lock();
    // A composer already on show, or a parent that is gone, ends the call without an alert.
    if (!parent || composer_) return;

    auto composer = std::make_shared<services::MailComposeViewController>();
    composer->setMailComposeDelegate(weak_from_this());
    composer->setSubject(kSubject);
    // Regular files only: a link in the log folder is not followed.
    namespace fs = std::filesystem;
    // The error code keeps the directory walk from throwing: a missing folder gives an empty list,
    // and the composer still opens without attachments.
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(KxLogSystem::logStorePath(), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
    // Directory order is unspecified; sorting gives the attachments a stable order.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        auto data = foundation::readFile(path);
        // An unreadable file is left out and the rest still go.
        if (data.isError()) continue;
        composer->addAttachmentData(data.releaseValue(), "text/plain", path.filename().string());
    }
    composer->useFormSheetOnTabletsElseFlip();
    composer_ = composer;
    self_ = shared_from_this();
    parent->presentCompatibleViewController(composer, true);
}

void KxAppLogMailViewController::mailComposeControllerDidFinish(services::MailComposeViewController&,
                                                                services::MailComposeResult result,
                                                                const foundation::OptError& error) {
    // self_ may be the last owner, so this copy keeps the object alive until the function returns.
    auto keep = self_;
    self_.reset();
    if (auto parent = parent_.lock()) parent->dismissCompatibleViewControllerAnimated(true);
    parent_.reset();
    composer_.reset();
    // Saving, cancelling and sending end silently.
    if (result == services::MailComposeResult::Failed)
        showError(foundation::LocalizedStrings::get("Mail was not sent. Error:") + " " +
                  (error ? error->message : std::string()));
}
