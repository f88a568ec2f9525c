#pragma once

// The defaults every flow inherits and the keyed saved data: each persistent
// property lies under "<class name>.<key>"; a property without a value
// removes its key. A class saves its base class's keys first, then its own.
// Operations a flow does not offer throw
// KxSharingFlowUnsupportedOperationException (or "Not implemented"); the
// state machine only calls what the flow's answers promise. Main thread.

#include "Classes/sharing/flows/KxSharingFlow.h"

class KxAbstractSharingFlow : public KxSharingFlow, public std::enable_shared_from_this<KxAbstractSharingFlow> {
public:
    static constexpr const char* kClassName = "KxAbstractSharingFlow";
    const char* className() const override { return kClassName; }

    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    const std::optional<std::string>& id() const override { return id_; }
    void setId(const std::optional<std::string>& id) { id_ = id; }
    unsigned shareType() const override;  // "Not implemented"
    bool isAvailable() const override { return true; }

    bool shouldConvert() const override { return false; }
    void convertWithFeedback(KxTaskFeedbackPtr feedback) override;  // unsupported
    void cancelConverting() override {}

    bool shouldAuthorize() const override { return false; }
    bool shouldSaveData() const override { return false; }
    bool shouldShowAuthorizingView() const override { return false; }
    void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool canCancelAuthorization() const override { return false; }
    void cancelAuthorizing() override;  // unsupported

    void setShareFile(const std::optional<std::string>& path) override;  // unsupported

    bool shouldEditMessage() const override { return false; }
    const std::optional<std::string>& message() const override { return message_; }
    void setMessage(const std::optional<std::string>& message) override { message_ = message; }

    bool shouldShowPublishingView() const override { return true; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool canCancelPublishing() const override { return false; }
    void cancelPublishing() override;  // unsupported

    bool shouldOpenLinkSharing() const override { return false; }
    std::optional<std::string> shareLink() const override;  // unsupported

    // Outside the flow contract; no part of the system calls them.
    bool shouldUpload() const { return false; }
    void uploadWithFeedback(KxTaskFeedbackPtr feedback);
    void cancelUploading() {}
    void setComment(const std::optional<std::string>& comment);
    void createTemplateComment();

    // The keyed storage, for subclasses, under "<this flow's class
    // name>.<key>". A null value (or none) removes the key.
    std::string savedKeyFor(const std::string& key) const;
    void saveProperty(const nlohmann::json& value, const std::string& key, nlohmann::json& dictionary) const;
    void saveProperty(const std::optional<std::string>& value, const std::string& key,
                      nlohmann::json& dictionary) const;
    // The value under the key; null when missing (or the dictionary is none).
    nlohmann::json loadPropertyForKey(const std::string& key, const nlohmann::json& dictionary) const;
    // The text under the key; none when missing or not a text.
    std::optional<std::string> loadTextForKey(const std::string& key, const nlohmann::json& dictionary) const;

private:
    std::optional<std::string> id_;
    std::optional<std::string> message_;
};
