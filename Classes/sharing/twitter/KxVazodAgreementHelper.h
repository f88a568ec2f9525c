#pragma once

// The video host's terms: whether the user agreed to them (a user default
// that stays until the login data are cleared), and the terms alert: "I
// Agree" (index 0) stores the agreement and answers YES, "Don't Allow"
// (index 2) answers NO and stores nothing, "View Terms" (index 1) opens the
// terms page in the browser and shows the alert again, so the completion
// runs exactly once. The idle timer runs, restarted, while the alert is up
// and is off again afterwards when it was off before. The helper lives
// until its alert is answered (held by the app context). Main thread.

#include <functional>
#include <memory>

#include "platform/ui/AlertView.h"

class KxVazodAgreementHelper : public ui::AlertViewDelegate,
                               public std::enable_shared_from_this<KxVazodAgreementHelper> {
public:
    static constexpr const char* kHasUserAgreedKey = "KxVazodAgreementHelper.hasUserAgreed";
    static constexpr const char* kMessage =
        "Your video will be uploaded to the Vazod service using your Twitter credentials and then shared to "
        "Twitter. You hereby accept these Vazod terms: %@";
    static constexpr const char* kAgreeTitle = "I Agree";
    static constexpr const char* kViewTermsTitle = "View Terms";
    static constexpr const char* kDontAllowTitle = "Don't Allow";

    using Completion = std::function<void(bool agreed)>;

    bool hasAgreed() const;
    // Stores YES and synchronises the user defaults.
    void agree();
    // Removes the stored agreement and synchronises the user defaults.
    void clear();

    void showAgreementAlertView(Completion completion);
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alertView, int index) override;

    bool prevIdleTimerDisabled() const { return prevIdleTimerDisabled_; }
    // The alert's message with the terms address in place.
    static std::string agreementMessage();

private:
    void showAlert();

    bool prevIdleTimerDisabled_ = false;
    Completion completionBlock_;
};
