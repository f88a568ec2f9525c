#include "platform/services/ui/MailComposeViewController.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Window.h"

namespace services {

namespace fs = std::filesystem;

namespace {

bool isPlainAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7f) return false;
    return true;
}

// A header text: as it is when plain printable ASCII, else one encoded word.
std::string headerText(const std::string& text) {
    if (isPlainAscii(text)) return text;
    return "=?UTF-8?B?" + foundation::base64Encode(text) + "?=";
}

// A quoted parameter value (file names): quotes, backslashes and control
// characters cannot break out of it; a name that is not plain ASCII goes as
// one encoded word, as mail readers expect.
std::string quotedParameter(const std::string& text) {
    std::string kept;
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7f) kept += static_cast<char>(c);
    if (!isPlainAscii(kept)) return "\"" + headerText(kept) + "\"";
    std::string out;
    for (char c : kept) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return "\"" + out + "\"";
}

// A MIME type of token characters only; anything else becomes
// "application/octet-stream".
std::string safeMimeType(const std::string& type) {
    if (type.empty()) return "application/octet-stream";
    for (unsigned char c : type)
        if (!(std::isalnum(c) || c == '/' || c == '-' || c == '+' || c == '.')) return "application/octet-stream";
    return type;
}

std::string rfc5322Date(double date) {
    std::time_t t = static_cast<std::time_t>(date);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

}  // namespace

fs::path MailComposeViewController::outboxFolder() { return foundation::AppHome::home() / kOutboxFolder; }
fs::path MailComposeViewController::draftsFolder() { return foundation::AppHome::home() / kDraftsFolder; }

bool MailComposeViewController::canSendMail() {
    std::error_code ec;
    fs::create_directories(outboxFolder(), ec);
    return fs::is_directory(outboxFolder(), ec);
}

void MailComposeViewController::setSubject(const std::string& subject) {
    subject_ = subject;
    if (subjectLabel_) subjectLabel_->setText(subject_);
}

void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    body_ = body;
    isHTML_ = isHTML;
    if (bodyLabel_) bodyLabel_->setText(body_);
}

void MailComposeViewController::addAttachmentData(std::string data, const std::string& mimeType,
                                                  const std::string& fileName) {
    attachments_.push_back(Attachment{std::move(data), mimeType, fileName});
}

std::string MailComposeViewController::messageText(double date, const std::string& boundary) const {
    std::string m;
    const char* user = std::getenv("USER");
    m += "From: <" + std::string(user && isPlainAscii(user) && *user ? user : "user") + "@localhost>\r\n";
    if (!to_.empty()) {
        m += "To: ";
        for (std::size_t i = 0; i < to_.size(); ++i) m += (i ? ", " : "") + headerText(to_[i]);
        m += "\r\n";
    }
    m += "Subject: " + headerText(subject_) + "\r\n";
    m += "Date: " + rfc5322Date(date) + "\r\n";
    m += "Message-ID: <" + foundation::randomHex(24) + "@localhost>\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += std::string("Content-Type: ") + (isHTML_ ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += foundation::base64Encode(body_, foundation::kBase64Mime);
    for (const auto& a : attachments_) {
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + safeMimeType(a.mimeType) + "; name=" + quotedParameter(a.fileName) + "\r\n";
        m += "Content-Disposition: attachment; filename=" + quotedParameter(a.fileName) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += foundation::base64Encode(a.data, foundation::kBase64Mime);
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

void MailComposeViewController::store(const fs::path& folder, MailComposeResult result) {
    if (finished_) return;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const double now = foundation::Clock::now();
    const std::string stem = std::to_string(static_cast<long long>(now)) + "-" + foundation::randomHex(8);
    const fs::path target = folder / (stem + ".eml");
    if (foundation::writeFileAtomically(target, messageText(now, "=_zibbo_" + foundation::randomHex(24))).isError()) {
        finish(MailComposeResult::Failed,
               foundation::Error{kErrorDomain, kWriteFailed, "The mail could not be written"});
        return;
    }
    writtenFile_ = target;
    finish(result, std::nullopt);
}

void MailComposeViewController::send() { store(outboxFolder(), MailComposeResult::Sent); }
void MailComposeViewController::saveDraft() { store(draftsFolder(), MailComposeResult::Saved); }
void MailComposeViewController::cancel() {
    if (!finished_) finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposeViewController::finish(MailComposeResult result, const foundation::OptError& error) {
    finished_ = true;
    // The delegate may release this screen (dismissing it).
    auto self = shared_from_this();
    if (auto d = delegate_.lock()) d->mailComposeControllerDidFinish(*this, result, error);
}

void MailComposeViewController::loadView() {
    const ui::Rect bounds = ui::Screen::bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(ui::Color::white());
    const double w = bounds.size.width;
    auto makeButton = [&](const char* title, double x, double width) {
        auto b = std::make_shared<ui::Button>(ui::Rect{{x, 24}, {width, 36}});
        b->setTitle(title);
        b->setTitleColor(ui::Color::rgb(0.1, 0.4, 0.9));
        root->addSubview(b);
        return b;
    };
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto on = [weak](void (MailComposeViewController::*action)()) {
        return [weak, action](ui::Control&) {
            if (auto vc = std::static_pointer_cast<MailComposeViewController>(weak.lock())) ((*vc).*action)();
        };
    };
    cancelButton_ = makeButton(kCancelTitle, 8, 90);
    draftButton_ = makeButton(kSaveDraftTitle, w / 2 - 55, 110);
    sendButton_ = makeButton(kSendTitle, w - 98, 90);
    cancelButton_->addTarget(ui::ControlEvent::TouchUpInside, on(&MailComposeViewController::cancel));
    draftButton_->addTarget(ui::ControlEvent::TouchUpInside, on(&MailComposeViewController::saveDraft));
    sendButton_->addTarget(ui::ControlEvent::TouchUpInside, on(&MailComposeViewController::send));
    subjectLabel_ = std::make_shared<ui::Label>(ui::Rect{{12, 72}, {w - 24, 30}});
    subjectLabel_->setFont(ui::Font::boldSystemFont(17));
    subjectLabel_->setText(subject_);
    root->addSubview(subjectLabel_);
    bodyLabel_ = std::make_shared<ui::Label>(ui::Rect{{12, 110}, {w - 24, bounds.size.height - 130}});
    bodyLabel_->setNumberOfLines(0);
    bodyLabel_->setText(body_);
    root->addSubview(bodyLabel_);
    setView(root);
}

std::optional<ui::Point> MailComposeViewController::pointForTouchTarget(const std::string& name) const {
    const std::shared_ptr<ui::Button>* button = nullptr;
    if (name == kSendTitle) button = &sendButton_;
    else if (name == kSaveDraftTitle) button = &draftButton_;
    else if (name == kCancelTitle) button = &cancelButton_;
    if (!button || !*button || !(*button)->window()) return std::nullopt;
    const ui::Rect f = (*button)->bounds();
    return (*button)->convertPointToView({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2}, nullptr);
}

}  // namespace services
