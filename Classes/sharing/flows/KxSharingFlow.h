#pragma once

// One way of sharing: a flow per service and content type, walked by the
// sharing screen's state machine through the stages convert, edit message,
// authorize, publish and after-publish. For each stage a flow answers
// whether it applies and runs it, reporting on a task feedback. Main thread.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/sharing/feedback/KxTaskFeedback.h"

class KxViewController;

// What a flow shares.
enum KxShareType : unsigned {
    KxShareTypeImage = 0,
    KxShareTypeVideo = 1,
    KxShareTypeLink = 2,
};

// Flow identifiers (a flow's id).
namespace KxSharingFlowId {
inline constexpr const char* kPhotos = "PHOTOS";
inline constexpr const char* kMail = "MAIL";
inline constexpr const char* kFacebook = "FB";
inline constexpr const char* kTwitter = "TW";
inline constexpr const char* kYouTube = "YT";
inline constexpr const char* kRenren = "RR";
inline constexpr const char* kSinaWeibo = "SW";
inline constexpr const char* kTest = "TEST";
}  // namespace KxSharingFlowId

class KxSharingFlow {
public:
    virtual ~KxSharingFlow() = default;

    // The flow's class name as the saved data and the recorded classes know
    // it ("KxMailVideoSharingFlow"); see KxSharingClasses.
    virtual const char* className() const = 0;

    // Saved data: the persistent properties in a dictionary of
    // "<class name>.<key>" entries.
    virtual void saveDataToDictionary(nlohmann::json& dictionary) const = 0;
    virtual void restoreDataFromDictionary(const nlohmann::json& dictionary) = 0;

    virtual const std::optional<std::string>& id() const = 0;
    // The id, empty when the flow has none.
    std::string idOrEmpty() const { return id().value_or(""); }
    virtual unsigned shareType() const = 0;
    virtual bool isAvailable() const = 0;

    virtual bool shouldConvert() const = 0;
    virtual void convertWithFeedback(KxTaskFeedbackPtr feedback) = 0;
    virtual void cancelConverting() = 0;

    virtual bool shouldAuthorize() const = 0;
    virtual bool shouldSaveData() const = 0;
    virtual bool shouldShowAuthorizingView() const = 0;
    virtual void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) = 0;
    virtual bool canCancelAuthorization() const = 0;
    virtual void cancelAuthorizing() = 0;

    virtual void setShareFile(const std::optional<std::string>& path) = 0;

    virtual bool shouldEditMessage() const = 0;
    virtual const std::optional<std::string>& message() const = 0;
    virtual void setMessage(const std::optional<std::string>& message) = 0;

    virtual bool shouldShowPublishingView() const = 0;
    virtual void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) = 0;
    virtual bool canCancelPublishing() const = 0;
    virtual void cancelPublishing() = 0;

    virtual bool shouldOpenLinkSharing() const = 0;
    // The published item's link, as absolute URL text.
    virtual std::optional<std::string> shareLink() const = 0;
};

using KxSharingFlowPtr = std::shared_ptr<KxSharingFlow>;
