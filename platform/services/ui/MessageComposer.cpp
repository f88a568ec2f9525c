/*
 * Shows a text message with Cancel and Send buttons and, on Send, writes it as a numbered text
 * file into the outbox. send builds the text and hands it to writeToOutbox, and both actions end
 * in finish, which tells the delegate and returns the result to the caller. Recipients and body
 * are read from the members when send runs.
 */
#include "platform/services/ui/MessageComposer.h"

#include <cerrno>
#include <system_error>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

namespace services {

std::filesystem::path MessageComposer::outbox() { return foundation::AppHome::home() / kOutboxFolder; }

MessageComposeResult MessageComposer::send() {
    // Refusal goes through finish too, so the delegate hears of it and nothing is written.
    if (!canSendText()) return finish(MessageComposeResult::Failed);
    std::string text = "To: ";
    // Recipients "a" and "b" with the body "hi" give "To: a, b", an empty line and "hi". Without
    // recipients the "To: " line is still written.
    for (size_t i = 0; i < recipients_.size(); ++i) text += (i ? ", " : "") + recipients_[i];
    text += "\n\n" + body_;
    if (auto written = writeToOutbox(text); written.isError()) {
        foundation::Log::write("services: the text message could not be written to the outbox: " +
                               written.error().message);
        return finish(MessageComposeResult::Failed);
    }
    return finish(MessageComposeResult::Sent);
}

foundation::ErrorOr<void> MessageComposer::writeToOutbox(const std::string& text) {
    const auto dir = outbox();
    ZB_TRY(foundation::createFolders(dir));
    // Written whole beside the outbox's names, then given the first free
    // one, so the outbox never holds half a message and no message is
    // written over another.
    const auto written = foundation::uniqueSibling(dir / "sms.txt", "writing");
    ZB_TRY(foundation::writeFileAtomically(written, text));
    std::error_code ec;
    // Tries sms-1.txt up to sms-99999.txt. The exists test only skips names known to be taken;
    // another writer may still claim one before the next step, which then answers EEXIST, and the
    // loop moves on with the working file still in place.
    for (int n = 1; n < 100000; ++n) {
        auto file = dir / ("sms-" + std::to_string(n) + ".txt");
        if (std::filesystem::exists(file, ec)) continue;
        auto named = foundation::secondName(written, file, foundation::NoSecondName::Move);
        if (named.isError() && named.error().code == EEXIST) continue;
        // The working file is removed before giving up, and also when secondName answers false.
        // The removal reports into ec, so it cannot throw or hide the naming error returned next.
        if (named.isError() || !*named) std::filesystem::remove(written, ec);
        if (named.isError()) return named.releaseError();
        // Set only once the message has its final name, so a failed send leaves the earlier value.
        sentFile_ = file;
        return {};
    }
    std::filesystem::remove(written, ec);
    return foundation::Error{foundation::kFilesErrorDomain, EEXIST, "every name in " + dir.string() + " is taken"};
}

MessageComposeResult MessageComposer::cancel() { return finish(MessageComposeResult::Cancelled); }

MessageComposeResult MessageComposer::finish(MessageComposeResult result) {
    if (auto d = delegate_.lock()) d->messageComposeDidFinish(*this, result);
    return result;
}

void MessageComposer::loadView() {
    // The base class's call must come first, as the lines below work on view(). The text is taken
    // from body_ once, so setBody has to be called before loading for the sheet to show it.
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::white());
    ui::Rect b = view()->bounds();
    auto text = std::make_shared<ui::TextView>(ui::Rect{{10, 60}, {std::max(0.0, b.size.width - 20), 160}});
    text->setText(body_);
    view()->addSubview(text);
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto add = [&](const std::string& title, ui::Rect frame, bool isSend) {
        auto button = std::make_shared<ui::Button>(frame);
        button->setTitle(title);
        button->setTitleColor(ui::Color::rgb(0, 0.48, 1));
        // Holds the composer weakly, since it owns the view with the button. The locked pointer
        // then keeps it alive through the delegate's callback.
        button->addTarget(ui::ControlEvent::TouchUpInside, [weak, isSend](ui::Control&) {
            auto self = std::static_pointer_cast<MessageComposer>(weak.lock());
            if (!self) return;
            if (isSend) self->send();
            else self->cancel();
        });
        view()->addSubview(button);
    };
    add("Cancel", {{10, 20}, {70, 30}}, false);
    add("Send", {{std::max(0.0, b.size.width - 80), 20}, {70, 30}}, true);
}

}  // namespace services
