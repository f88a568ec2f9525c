/*
 * Asks the user to accept the video host's terms and remembers a yes in the user defaults. Showing
 * the alert stores the completion, saves the idle timer state and puts the helper in a list that
 * owns it. The dismissal either shows the alert again or settles the answer, restores the timer
 * and takes the helper off the list.
 */
#include "Classes/sharing/twitter/KxVazodAgreementHelper.h"

#include <algorithm>
#include <vector>

#include "Classes/sharing/device/KxSocialAccountEndpoints.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ExternalURL.h"
#include "platform/ui/Window.h"

namespace {

// The helpers whose alert is up.
struct OpenAgreements {
    std::vector<std::shared_ptr<KxVazodAgreementHelper>> list;
};

std::vector<std::shared_ptr<KxVazodAgreementHelper>>& openAgreements() {
    return foundation::Context::current().object<OpenAgreements>().list;
}

}  // namespace

bool KxVazodAgreementHelper::hasAgreed() const {
    return foundation::UserDefaults::standard().boolForKey(kHasUserAgreedKey);
}

void KxVazodAgreementHelper::agree() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(true, kHasUserAgreedKey);
    defaults.synchronize();
}

void KxVazodAgreementHelper::clear() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.removeObjectForKey(kHasUserAgreedKey);
    defaults.synchronize();
}

std::string KxVazodAgreementHelper::agreementMessage() {
    std::string message = foundation::localizedString(kMessage);
    const std::string terms = KxSocialAccountEndpoints::vazodTermsURL().value_or("");
    const auto at = message.find("%@");
    // Replaces the two characters of the first "%@"; with no terms address the placeholder is
    // simply removed, and a text without one stays as it is.
    if (at != std::string::npos) message.replace(at, 2, terms);
    return message;
}

void KxVazodAgreementHelper::showAgreementAlertView(Completion completion) {
    completionBlock_ = std::move(completion);
    auto& app = ui::Application::shared();
    // Read before the two writes below, which leave the setting false; read later, a previous true
    // would be lost and not restored.
    prevIdleTimerDisabled_ = app.isIdleTimerDisabled();
    app.setIdleTimerDisabled(true);
    app.setIdleTimerDisabled(false);
    auto& open = openAgreements();
    // The alert is given a weak pointer, so this entry is what keeps the helper alive; the search
    // avoids a second entry for the same helper.
    if (std::find(open.begin(), open.end(), shared_from_this()) == open.end()) open.push_back(shared_from_this());
    showAlert();
}

// Kept apart from showAgreementAlertView so that showing the alert again after the terms leaves
// the completion and the saved timer state untouched.
void KxVazodAgreementHelper::showAlert() {
    auto alert = std::make_shared<ui::AlertView>(
        "", agreementMessage(), weak_from_this(), foundation::localizedString(kAgreeTitle),
        std::vector<std::string>{foundation::localizedString(kViewTermsTitle),
                                 foundation::localizedString(kDontAllowTitle)});
    alert->show();
}

void KxVazodAgreementHelper::alertViewDidDismissWithButtonIndex(ui::AlertView&, int index) {
    // Keeps the helper alive to the end of this method, since erasing it from the list may drop
    // its last other owner.
    auto keep = shared_from_this();
    if (index == 1) {
        // The user reads the terms and answers when back.
        if (auto terms = KxSocialAccountEndpoints::vazodTermsURL()) net::ExternalURL::open(*terms);
        showAlert();
        return;
    }
    // Moved out and cleared, so this answer is given once and the callback's captures go when the
    // method ends.
    auto completion = std::move(completionBlock_);
    completionBlock_ = nullptr;
    if (index == 0) {
        // Stored before the completion runs, so hasAgreed() can already answer yes to the code
        // that continues.
        agree();
        if (completion) completion(true);
    } else {
        if (completion) completion(false);
    }
    if (prevIdleTimerDisabled_) ui::Application::shared().setIdleTimerDisabled(true);
    auto& open = openAgreements();
    open.erase(std::remove(open.begin(), open.end(), keep), open.end());
}
