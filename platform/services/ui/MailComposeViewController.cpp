/*
 * Holds a mail's recipients, subject, body and attachments, shows them on a sheet and writes them
 * out as a multipart mail file. The setters store their value and call refreshFields, which does
 * nothing until loadView has built the views and after that lays out the whole sheet again. Send
 * and Save draft go through store, which picks a file name, has messageText build the mail and
 * writes it, while cancel writes nothing. All three end in finish, which sets finished_ and tells
 * the delegate; once finished_ is set, further button presses have no effect.
 */
#include "platform/services/ui/MailComposeViewController.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"

namespace services {

namespace fs = std::filesystem;

namespace {

// An empty text passes. Tabs and line breaks fail along with bytes from 0x7f up, so a text that
// passes fits on a single header line.
bool isPlainAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7f) return false;
    return true;
}

// A header text: as it is when plain printable ASCII, else one encoded word.
std::string headerText(const std::string& text) {
    // A subject holding CR LF fails the test too and goes out Base64 encoded, so it cannot end its
    // header line early and start another.
    if (isPlainAscii(text)) return text;
    return "=?UTF-8?B?" + foundation::base64Encode(text) + "?=";
}

// A quoted parameter value (file names): quotes, backslashes and control
// characters cannot break out of it; a name that is not plain ASCII goes as
// one encoded word, as mail readers expect.
std::string quotedParameter(const std::string& text) {
    std::string kept;
    // Control characters are dropped before the ASCII test, so a stray newline alone does not
    // force the encoded form. Bytes from 0x80 up stay, which keeps UTF-8 names whole for
    // headerText.
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7f) kept += static_cast<char>(c);
    if (!isPlainAscii(kept)) return "\"" + headerText(kept) + "\"";
    std::string out;
    for (char c : kept) {
        // A backslash goes before each quote or backslash: the name a"b.txt is written as
        // "a\"b.txt", with the outer quotes added below.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return "\"" + out + "\"";
}

// A MIME type of token characters only; anything else becomes
// "application/octet-stream".
std::string safeMimeType(const std::string& type) {
    if (type.empty()) return "application/octet-stream";
    // A semicolon or space is not accepted, so a type with parameters, such as "text/plain;
    // charset=utf-8", also falls back. The unsigned char matters because isalnum is undefined for
    // negative values other than EOF.
    for (unsigned char c : type)
        if (!(std::isalnum(c) || c == '/' || c == '-' || c == '+' || c == '.')) return "application/octet-stream";
    return type;
}

// Takes seconds since 1970 and drops the fraction. The time is broken down as UTC, which is what
// makes the fixed "+0000" right: 0 gives "Thu, 01 Jan 1970 00:00:00 +0000" in the C locale.
std::string rfc5322Date(double date) {
    std::time_t t = static_cast<std::time_t>(date);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

// The bar's height has to hold the buttons that refreshFields places at y 24 with height 36: they
// end at 60, and the bar's rule takes the last unit, from 63 to 64.
constexpr double kMailBarHeight = 64;
constexpr double kMailRowHeight = 44;
constexpr double kMailInset = 12;
const ui::Color kMailTint = ui::Color::rgb(0.1, 0.4, 0.9);

// A hairline between parts of the sheet.
std::shared_ptr<ui::View> mailSheetRule() {
    auto rule = std::make_shared<ui::View>();
    rule->setBackgroundColor(ui::Color::white(0.8));
    return rule;
}

// The text of an HTML message as the sheet shows it: runs of white space as
// one space, line breaks and the ends of paragraphs as new lines, other tags
// dropped, the common entities read.
std::string mailSheetTextOfHtml(const std::string& html) {
    // One pass from left to right, where i always moves past what was read. "<p>Hi
    // <b>you</b></p><p>A &amp; B</p>" gives "Hi you", a new line, "A & B" and a last new line,
    // which the trim at the end is there for.
    std::string out;
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const std::size_t end = html.find('>', i);
            // A "<" that is never closed ends the text; what follows it is not shown.
            if (end == std::string::npos) break;
            std::string tag = foundation::asciiLower(html.substr(i + 1, end - i - 1));
            // For a closing tag the search starts after its leading slash, so "/p" stays whole,
            // while in "br/" the slash ends the name and leaves "br".
            const std::size_t nameEnd = tag.find_first_of(" \t\r\n/", tag[0] == '/' ? 1 : 0);
            const std::string name = tag.substr(0, nameEnd);
            if (name == "br" || name == "/p" || name == "/div" || name == "/li") {
                while (!out.empty() && out.back() == ' ') out.pop_back();
                out += '\n';
            }
            i = end + 1;
        } else if (html[i] == ' ' || html[i] == '\t' || html[i] == '\r' || html[i] == '\n') {
            // White space at the start, after another space or after a new line adds nothing, so
            // indented source does not indent the shown text.
            if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
            ++i;
        } else if (html[i] == '&') {
            static constexpr std::pair<const char*, const char*> kEntities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
            bool read = false;
            // i jumps past the whole entity and its replacement is not read again, so "&amp;lt;"
            // is shown as "&lt;" and not as "<".
            for (const auto& [entity, text] : kEntities)
                if (html.compare(i, std::strlen(entity), entity) == 0) {
                    out += text;
                    i += std::strlen(entity);
                    read = true;
                    break;
                }
            // An ampersand that starts none of the listed entities is kept as an ordinary
            // character.
            if (!read) out += html[i++];
        } else {
            out += html[i++];
        }
    }
    return std::string(foundation::trimmed(out));
}

}  // namespace

fs::path MailComposeViewController::outboxFolder() { return foundation::AppHome::home() / kOutboxFolder; }
fs::path MailComposeViewController::draftsFolder() { return foundation::AppHome::home() / kDraftsFolder; }

// Asking has an effect: the outbox folder is created here. A failure is logged and answered with
// false.
bool MailComposeViewController::canSendMail() {
    auto made = foundation::createFolders(outboxFolder());
    if (made.isError()) foundation::Log::write("services: no mail can be sent: " + made.error().message);
    return made.hasValue();
}

// This and the other setters may run before the sheet is loaded; the value is kept and loadView
// puts it into the fields.
void MailComposeViewController::setSubject(const std::string& subject) {
    subject_ = subject;
    refreshFields();
}

void MailComposeViewController::setToRecipients(const std::vector<std::string>& recipients) {
    to_ = recipients;
    refreshFields();
}

void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    body_ = body;
    isHTML_ = isHTML;
    refreshFields();
}

void MailComposeViewController::addAttachmentData(std::string data, const std::string& mimeType,
                                                  const std::string& fileName) {
    attachments_.push_back(Attachment{std::move(data), mimeType, fileName});
    refreshFields();
}

// The limits sit where rounding would otherwise print "1000" of a unit. 999,499 bytes give "999
// KB", while 999,500 would round to "1000 KB" and so go on as "1.0 MB". In the same way
// 999,950,000 becomes "1.0 GB".
std::string MailComposeViewController::sizeText(std::size_t bytes) {
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    char buf[32];
    const double b = static_cast<double>(bytes);
    if (b < 999.5e3) std::snprintf(buf, sizeof buf, "%.0f KB", b / 1e3);
    else if (b < 999.95e6) std::snprintf(buf, sizeof buf, "%.1f MB", b / 1e6);
    else std::snprintf(buf, sizeof buf, "%.1f GB", b / 1e9);
    return buf;
}

// Builds the mail from the current fields and changes nothing. The Message-ID is random, so two
// calls with the same date and boundary still differ in that line.
std::string MailComposeViewController::messageText(double date, const std::string& boundary) const {
    std::string m;
    const char* user = std::getenv("USER");
    // The null test has to come first, as the text is built from the pointer. A missing, empty or
    // not plain ASCII USER gives "user@localhost".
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
    // The second CRLF is the empty line that ends the mail's headers; each part below closes its
    // own headers the same way. The multipart form is used even without attachments, the body then
    // being the single part.
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += std::string("Content-Type: ") + (isHTML_ ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += foundation::base64Encode(body_, foundation::kBase64Mime);
    // No line break is added between an encoded part and the next boundary line, so the encoded
    // text has to bring its own.
    for (const auto& a : attachments_) {
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + safeMimeType(a.mimeType) + "; name=" + quotedParameter(a.fileName) + "\r\n";
        m += "Content-Disposition: attachment; filename=" + quotedParameter(a.fileName) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += foundation::base64Encode(a.data, foundation::kBase64Mime);
    }
    // The two trailing dashes mark the last boundary, after which a reader expects no more parts.
    m += "--" + boundary + "--\r\n";
    return m;
}

// Ends the composer either way: after a failed write finished_ is set as well, so another press of
// Send does not try again.
void MailComposeViewController::store(const fs::path& folder, MailComposeResult result) {
    if (finished_) return;
    const double now = foundation::Clock::now();
    // Whole seconds and then random hex, so two mails stored in the same second get different
    // names. The same clock reading goes into the Date header.
    const std::string stem = std::to_string(static_cast<long long>(now)) + "-" + foundation::randomHex(8);
    const fs::path target = folder / (stem + ".eml");
    auto written = foundation::createFolders(folder);
    // The write runs only when the folder is there, and both steps share one result, so a single
    // check below covers them. The boundary contains an underscore, which the standard Base64
    // alphabet lacks, so no encoded line can be mistaken for it.
    if (written.hasValue())
        written = foundation::writeFileAtomically(target, messageText(now, "=_zibbo_" + foundation::randomHex(24)));
    if (written.isError()) {
        foundation::Log::write("services: the mail could not be written: " + written.error().message);
        finish(MailComposeResult::Failed,
               foundation::Error{kErrorDomain, kWriteFailed, "The mail could not be written"});
        return;
    }
    // Set before finish so that the delegate can already read writtenFile() in its callback. After
    // a failure it stays empty.
    writtenFile_ = target;
    finish(result, std::nullopt);
}

void MailComposeViewController::send() { store(outboxFolder(), MailComposeResult::Sent); }
void MailComposeViewController::saveDraft() { store(draftsFolder(), MailComposeResult::Saved); }
void MailComposeViewController::cancel() {
    if (!finished_) finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposeViewController::finish(MailComposeResult result, const foundation::OptError& error) {
    // Set before the delegate is called, so a send or cancel made from inside the callback returns
    // at once and the result is not reported twice.
    finished_ = true;
    // The delegate may release this screen (dismissing it).
    auto self = shared_from_this();
    if (auto d = delegate_.lock()) d->mailComposeControllerDidFinish(*this, result, error);
}

void MailComposeViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::white());

    // The bar with the three buttons, below the status bar.
    bar_ = std::make_shared<ui::View>();
    bar_->setBackgroundColor(ui::Color::white(0.97));
    root->addSubview(bar_);
    barRule_ = mailSheetRule();
    root->addSubview(barRule_);
    auto makeButton = [&](const char* title) {
        auto b = std::make_shared<ui::Button>();
        b->setTitle(title);
        b->setTitleColor(kMailTint);
        root->addSubview(b);
        return b;
    };
    // The buttons belong to the view, which this controller holds. A strong pointer in their
    // handlers would close a cycle and keep the composer alive for good.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Makes a button handler out of a member function. The locked pointer keeps the composer alive
    // while its action runs; once the composer is gone, a press does nothing.
    auto on = [weak](void (MailComposeViewController::*action)()) {
        return [weak, action](ui::Control&) {
            if (auto vc = std::static_pointer_cast<MailComposeViewController>(weak.lock())) ((*vc).*action)();
        };
    };
    cancelButton_ = makeButton(kCancelTitle);
    draftButton_ = makeButton(kSaveDraftTitle);
    sendButton_ = makeButton(kSendTitle);
    sendButton_->titleLabel()->setFont(ui::Font::boldSystemFont(17));
    cancelButton_->addTarget(ui::ControlEvent::TouchUpInside, on(&MailComposeViewController::cancel));
    draftButton_->addTarget(ui::ControlEvent::TouchUpInside, on(&MailComposeViewController::saveDraft));
    sendButton_->addTarget(ui::ControlEvent::TouchUpInside, on(&MailComposeViewController::send));

    // What is sent, scrolling below the bar: the recipients and the subject
    // in rows of their own, each a caption, its value and a rule below, then
    // the message and the attachments.
    fields_ = std::make_shared<ui::ScrollView>();
    fields_->setScrollEnabled(true);
    root->addSubview(fields_);
    // The order of the captions fixes the order of rows_: the lines after the loop take row 0 as
    // the recipients and row 1 as the subject.
    for (const char* caption : {kToCaption, kSubjectCaption}) {
        auto captionLabel = std::make_shared<ui::Label>();
        captionLabel->setFont(ui::Font::systemFont(15));
        captionLabel->setTextColor(ui::Color::gray());
        captionLabel->setText(caption);
        auto value = std::make_shared<ui::Label>();
        value->setFont(ui::Font::systemFont(15));
        auto rule = mailSheetRule();
        // The list's type is spelled out because labels and a plain view are mixed, from which no
        // common element type can be deduced.
        for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{captionLabel, value, rule})
            fields_->addSubview(v);
        rows_.push_back(Row{captionLabel, value, rule});
    }
    toLabel_ = rows_[0].value;
    subjectLabel_ = rows_[1].value;
    bodyLabel_ = std::make_shared<ui::Label>();
    bodyLabel_->setNumberOfLines(0);
    bodyLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    bodyLabel_->setFont(ui::Font::systemFont(15));
    fields_->addSubview(bodyLabel_);
    attachmentsView_ = std::make_shared<ui::View>();
    fields_->addSubview(attachmentsView_);
    // The view must be set before the refresh, which takes its width and height from view().
    setView(root);
    refreshFields();
}

void MailComposeViewController::viewWillAppear(bool) {
    // A form sheet has its own size by now.
    refreshFields();
}

// Safe to repeat: frames and texts are set afresh, and the old attachment rows are removed before
// new ones are made. They are removed through a copy of the list, since removing a view changes
// the list itself.
void MailComposeViewController::refreshFields() {
    // fields_ is null until loadView has run, and the other views used below are made in that same
    // call.
    if (!fields_) return;
    const ui::Size size = view()->bounds().size;
    const double w = size.width;
    bar_->setFrame(ui::Rect{{0, 0}, {w, kMailBarHeight}});
    barRule_->setFrame(ui::Rect{{0, kMailBarHeight - 1}, {w, 1}});
    cancelButton_->setFrame(ui::Rect{{8, 24}, {90, 36}});
    draftButton_->setFrame(ui::Rect{{w / 2 - 55, 24}, {110, 36}});
    // For a width of 320 the buttons span 8 to 98, 105 to 215 and 222 to 312, leaving 8 at either
    // edge.
    sendButton_->setFrame(ui::Rect{{w - 98, 24}, {90, 36}});
    fields_->setFrame(ui::Rect{{0, kMailBarHeight}, {w, std::max(0.0, size.height - kMailBarHeight)}});

    double y = 0;
    for (const Row& row : rows_) {
        const double captionWidth = row.caption->sizeThatFits({w, kMailRowHeight}).width;
        row.caption->setFrame(ui::Rect{{kMailInset, y}, {captionWidth, kMailRowHeight}});
        // The value starts 6 after its caption. With a caption 24 wide and a sheet of 320, x is 42
        // and the value gets 320 - 42 - 12 = 266.
        const double x = kMailInset + captionWidth + 6;
        row.value->setFrame(ui::Rect{{x, y}, {std::max(0.0, w - x - kMailInset), kMailRowHeight}});
        row.rule->setFrame(ui::Rect{{kMailInset, y + kMailRowHeight - 1}, {std::max(0.0, w - kMailInset), 1}});
        y += kMailRowHeight;
    }
    std::string to;
    for (const auto& r : to_) to += (to.empty() ? "" : ", ") + r;
    toLabel_->setText(to);
    subjectLabel_->setText(subject_);
    bodyLabel_->setText(isHTML_ ? mailSheetTextOfHtml(body_) : body_);
    const double bodyTop = y + 10;
    const double bodyWidth = std::max(0.0, w - 2 * kMailInset);
    // The huge height lets the text take all the lines it needs at this width. An empty body
    // counts as 0 so that it leaves no blank line's height above the attachments.
    const double bodyHeight = bodyLabel_->text().empty() ? 0 : bodyLabel_->sizeThatFits({bodyWidth, 1e6}).height;
    bodyLabel_->setFrame(ui::Rect{{kMailInset, bodyTop}, {bodyWidth, bodyHeight}});

    // One row an attachment: a document with its kind on it, its name and
    // its size.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>(attachmentsView_->subviews())) v->removeFromSuperview();
    constexpr double kIconW = 34, kIconH = 42, kRow = 54;
    double rowY = 0;
    for (const auto& a : attachments_) {
        // The icon is centred in its row: (54 - 42) / 2 = 6 from the top, so the second row's icon
        // is at 60. The kind label inside is placed relative to the icon, not the row.
        auto icon = std::make_shared<ui::View>(ui::Rect{{0, rowY + (kRow - kIconH) / 2}, {kIconW, kIconH}});
        icon->setBackgroundColor(kMailTint);
        auto kind = std::make_shared<ui::Label>(ui::Rect{{0, kIconH - 18}, {kIconW, 14}});
        kind->setFont(ui::Font::boldSystemFont(9));
        kind->setTextColor(ui::Color::white());
        kind->setTextAlignment(ui::TextAlignment::Center);
        kind->setAdjustsFontSizeToFitWidth(true);
        kind->setMinimumScaleFactor(0.5);
        const std::string ext = fs::path(a.fileName).extension().string();
        // "report.pdf" gives "PDF". A name without an extension, or one ending in a bare dot,
        // gives "FILE".
        kind->setText(foundation::asciiUpper(ext.size() > 1 ? ext.substr(1) : "file"));
        icon->addSubview(kind);
        attachmentsView_->addSubview(icon);
        const double x = kIconW + 10;
        auto name = std::make_shared<ui::Label>(ui::Rect{{x, rowY + 8}, {std::max(0.0, bodyWidth - x), 20}});
        name->setFont(ui::Font::boldSystemFont(15));
        name->setText(a.fileName);
        attachmentsView_->addSubview(name);
        auto sizeLabel = std::make_shared<ui::Label>(ui::Rect{{x, rowY + 28}, {std::max(0.0, bodyWidth - x), 18}});
        sizeLabel->setFont(ui::Font::systemFont(13));
        sizeLabel->setTextColor(ui::Color::gray());
        sizeLabel->setText(sizeText(a.data.size()));
        attachmentsView_->addSubview(sizeLabel);
        rowY += kRow;
    }
    // After two caption rows the body starts at 98. With a body 100 high the attachments start at
    // 98 + 100 + 14 = 212, and two of them make the content 212 + 108 + 20 = 340 high; without a
    // body they start at 102.
    const double attachmentsTop = bodyTop + bodyHeight + (bodyHeight > 0 ? 14 : 4);
    attachmentsView_->setFrame(ui::Rect{{kMailInset, attachmentsTop}, {bodyWidth, rowY}});
    fields_->setContentSize({w, attachmentsTop + rowY + 20});
}

std::optional<ui::Point> MailComposeViewController::pointForTouchTarget(const std::string& name) const {
    // Points at the member instead of copying it, so one check below covers an unknown name, a
    // sheet not yet loaded and a button that is in no window.
    const std::shared_ptr<ui::Button>* button = nullptr;
    if (name == kSendTitle) button = &sendButton_;
    else if (name == kSaveDraftTitle) button = &draftButton_;
    else if (name == kCancelTitle) button = &cancelButton_;
    if (!button || !*button || !(*button)->window()) return std::nullopt;
    const ui::Rect f = (*button)->bounds();
    return (*button)->convertPointToView({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2}, nullptr);
}

}  // namespace services
