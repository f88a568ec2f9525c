#include "platform/services/ui/MessageComposer.h"

#include <fstream>
#include <system_error>

#include <unistd.h>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

namespace services {

std::filesystem::path MessageComposer::outbox() { return foundation::AppHome::home() / kOutboxFolder; }

MessageComposeResult MessageComposer::send() {
    if (!canSendText()) return finish(MessageComposeResult::Failed);
    std::error_code ec;
    const auto dir = outbox();
    std::filesystem::create_directories(dir, ec);
    std::string text = "To: ";
    for (size_t i = 0; i < recipients_.size(); ++i) text += (i ? ", " : "") + recipients_[i];
    text += "\n\n" + body_;
    // A new name each time; written beside it and renamed, so the outbox
    // never holds half a message.
    for (int n = 1; n < 100000; ++n) {
        auto file = dir / ("sms-" + std::to_string(n) + ".txt");
        if (std::filesystem::exists(file, ec)) continue;
        auto temp = dir / (".sms-" + std::to_string(n) + ".txt.tmp");
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << text;
            out.flush();
            if (!out) break;
        }
        if (::link(temp.c_str(), file.c_str()) != 0) {
            std::filesystem::remove(temp, ec);
            if (errno == EEXIST) continue;
            break;
        }
        std::filesystem::remove(temp, ec);
        sentFile_ = file;
        return finish(MessageComposeResult::Sent);
    }
    foundation::Log::write("services: the text message could not be written to the outbox");
    return finish(MessageComposeResult::Failed);
}

MessageComposeResult MessageComposer::cancel() { return finish(MessageComposeResult::Cancelled); }

MessageComposeResult MessageComposer::finish(MessageComposeResult result) {
    if (auto d = delegate_.lock()) d->messageComposeDidFinish(*this, result);
    return result;
}

void MessageComposer::loadView() {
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
