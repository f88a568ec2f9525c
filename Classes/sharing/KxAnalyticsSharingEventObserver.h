#pragma once

// Turns the sharing screen's events into analytics events: "ShareMenuClicked"
// for close, play and a flow choice, "ShareMenuCompleted" for a finished
// publish, each with one parameter {share type word: event word}. Flows with
// the identifier "TEST" send nothing. Unknown share types and identifiers
// throw KxInvalidArgumentException. Main thread.

#include <optional>
#include <string>

#include "Classes/sharing/KxSharingEventObserver.h"

class KxAnalyticsSharingEventObserver : public KxSharingEventObserver {
public:
    static constexpr const char* kClickedEvent = "ShareMenuClicked";
    static constexpr const char* kCompletedEvent = "ShareMenuCompleted";

    void onSharingClose(unsigned shareType) override;
    void onSharingPlayback(unsigned shareType) override;
    void onFlowSelect(const KxSharingFlow& flow) override;
    void onConvertFinishForFlow(const KxSharingFlow&) override {}
    void onConvertCancelForFlow(const KxSharingFlow&) override {}
    void onConvertErrorForFlor(const KxSharingFlow&) override {}
    void onAuthorizeFinishForFlow(const KxSharingFlow&) override {}
    void onAuthorizeCancelForFlow(const KxSharingFlow&) override {}
    void onAuthorizeError(const foundation::Error&, const KxSharingFlow&) override {}
    void onPublishFinishForFlow(const KxSharingFlow& flow) override;
    void onPublishCancelForFlow(const KxSharingFlow&) override {}
    void onPublishError(const foundation::Error&, const KxSharingFlow&) override {}

    // "image", "video", "link"; throws "Unknown shareType=<n>" otherwise.
    static std::string shareTypeWord(unsigned shareType);
    // The flow's event word; none for "TEST"; throws "Unknown eventName for
    // flow <flow>" for an identifier it does not know.
    static std::optional<std::string> eventWordForFlow(const KxSharingFlow& flow);
};
