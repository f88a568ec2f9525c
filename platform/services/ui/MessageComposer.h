#pragma once

// The text-message compose sheet. Whether this device can send texts comes
// from the deployment configuration (services::TextMessaging); a message
// the user sends is written to the outbox under the app home
// (<home>/Outbox/sms-<n>.txt: a "To:" line, an empty line, the body).
// Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/services/TextMessaging.h"
#include "platform/ui/ViewController.h"

namespace services {

class MessageComposer;

enum class MessageComposeResult { Cancelled, Sent, Failed };

// Told once when the sheet is done; held weakly.
class MessageComposeDelegate {
public:
    virtual ~MessageComposeDelegate() = default;
    virtual void messageComposeDidFinish(MessageComposer& composer, MessageComposeResult result) {}
};

class MessageComposer : public ui::ViewController {
public:
    static constexpr const char* kCanSendSetting = TextMessaging::kCanSendSetting;
    static constexpr const char* kOutboxFolder = "Outbox";

    static bool canSendText() { return TextMessaging::canSendText(); }
    static std::filesystem::path outbox();

    void setDelegate(std::weak_ptr<MessageComposeDelegate> d) { delegate_ = std::move(d); }
    void setBody(const std::string& body) { body_ = body; }
    const std::string& body() const { return body_; }
    void setRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
    const std::vector<std::string>& recipients() const { return recipients_; }

    // The user's actions (buttons of the sheet; tests and scripted runs).
    // send() writes the message to the outbox (Failed when texts cannot be
    // sent here or the file cannot be written); each tells the delegate and
    // answers the result. The file written is sentFile().
    MessageComposeResult send();
    MessageComposeResult cancel();
    const std::filesystem::path& sentFile() const { return sentFile_; }

    void loadView() override;

private:
    MessageComposeResult finish(MessageComposeResult result);
    // Writes `text` to the outbox under the first free name (sentFile_).
    foundation::ErrorOr<void> writeToOutbox(const std::string& text);

    std::weak_ptr<MessageComposeDelegate> delegate_;
    std::string body_;
    std::vector<std::string> recipients_;
    std::filesystem::path sentFile_;
};

}  // namespace services
