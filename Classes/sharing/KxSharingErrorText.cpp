/*
 * Puts together the titles and messages of the error alerts from plain strings. The views pass the
 * texts they have, and ownOrGeneric() decides between those and the generic pair.
 */
#include "Classes/sharing/KxSharingErrorText.h"

#include <utility>

#include "Classes/sharing/flows/KxSharingFlow.h"
#include "KxMarketing/Utils/KxLogSystem.h"

std::string KxSharingErrorText::alertMessage(const std::string& message, const foundation::Error& error) {
    // Message "Failed", domain "Net" and code 5 give "Failed", an empty line, then "Error: Net
    // (5)".
    return message + "\n\nError: " + error.domain + " (" + std::to_string(static_cast<int>(error.code)) + ")";
}

std::string KxSharingErrorText::testMessage(const foundation::Error& error) {
    // The domain stands in when the error has no message, so the text after the colon still says
    // something.
    return "Error " + std::to_string(error.code) + ": " + (error.message.empty() ? error.domain : error.message);
}

std::string KxSharingErrorText::genericMessage(unsigned shareType) {
    switch (shareType) {
    case KxShareTypeImage: return "Image was not uploaded. Please try again.";
    case KxShareTypeLink: return "Link was not posted. Please try again.";
    // Any type other than image or link, known or not, gets the video text.
    default: return "Video was not uploaded. Please try again.";
    }
}

KxSharingErrorText::Texts KxSharingErrorText::ownOrGeneric(std::optional<std::string> title,
                                                           std::optional<std::string> message,
                                                           const KxSharingFlow& flow, const std::string& what) {
    // Both texts must be present. A lone title or message is dropped, so the alert does not mix a
    // specific text with a generic one.
    if (title && message) return {std::move(*title), std::move(*message)};
    KxLogSystem::LogToFile("Sharing: generic " + what + " error alert: no texts for flow " + flow.idOrEmpty());
    return {kGenericTitle, genericMessage(flow.shareType())};
}
