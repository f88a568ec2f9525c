/*
 * Decides whether to ask about the newsletter, asks, and has the user send a subscription mail
 * that carries a code. The rule reads the stored letter record, and each answer updates it through
 * userWasAskedToSubscribeToNewsletter. A YES may pass through the age view before the mail
 * composer opens; the ends of the flow meet in closeNewsletterSubscription, which lets the
 * presenting screen go. Apart from this, a poll with growing pauses asks the server whether the
 * subscription has arrived.
 */
#include "Classes/promo/NewsletterController.h"

#include <cstdio>

#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/UI/KxAlertPopupDialog.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

using json = nlohmann::json;

namespace {

using foundation::localizedString;

// Either character alone counts, not just the pair.
bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

NewsletterController& NewsletterController::sharedNewsletter() { return *sharedNewsletterPtr(); }

std::shared_ptr<NewsletterController> NewsletterController::sharedNewsletterPtr() {
    return foundation::Context::current().findOrCreate<NewsletterController>(
        [] { return std::make_shared<NewsletterController>(); });
}

// --- the rule ---

std::string NewsletterController::letterFilePath() { return KxUtils::documentsPath(kLetterFileName); }

// A missing or unreadable file and one that holds no dictionary look the same to callers: no
// record yet.
std::optional<json> NewsletterController::readLetter() {
    auto letter = foundation::PropertyList::readFile(letterFilePath());
    if (!letter || !letter->is_object()) return std::nullopt;
    return letter.releaseValue();
}

// True means "do not ask", which covers more than a subscription: too young, no mail set up, a
// code already in the grid, no address to write to, or asked often enough. It also leaves the
// number of earlier questions in lastAskCount_, reset to 0 first so that the early returns do not
// leave an old value.
bool NewsletterController::hasUserSubscribedToNewsletter() {
    lastAskCount_ = 0;
    const int age = KxAgeScreeningView::getUserSelectedAge();
    // An age of 0 passes here, because a YES can still bring up the age view. 13 is blocked and 14
    // is not.
    if ((age != 0 && age <= 13) || !services::MailComposeViewController::canSendMail()) return true;
    const auto& grid = KxAppsGrid::sharedAppsGrid();
    if (grid.newsletterSubscriptionCode() || !grid.newsletterSubscribeEmail()) return true;
    auto letter = readLetter();
    if (!letter) return false;
    // A stored code settles the matter whatever the count and date say. The value "none" is also
    // handed to the grid each time the rule gets this far.
    if (letter->contains(kCodeKey) && (*letter)[kCodeKey].is_string()) {
        if ((*letter)[kCodeKey] == "none") forceGridUpdateWithCode("none");
        return true;
    }
    if (!letter->contains(kAskCountKey) || !(*letter)[kAskCountKey].is_number()) return false;
    lastAskCount_ = static_cast<int>((*letter)[kAskCountKey].get<double>());
    // A record without a date gives a null value here, which counts as long ago.
    const json& date = letter->contains(kAskDateKey) ? (*letter)[kAskDateKey] : json();
    const double now = foundation::Clock::now();
    // A date after now (the clock was set back) counts as long ago.
    const bool longAgo = !date.is_number() || date.get<double>() > now || now - date.get<double>() >= kAskInterval;
    // Two questions at most, spaced by kAskInterval. After a first NO the count is 1, so the rule
    // stays true until the interval has passed and then allows one more; a second NO makes it 2,
    // which ends the asking.
    return !(lastAskCount_ <= 1 && longAgo);
}

bool NewsletterController::checkIfUserHasSubscribedToNewsletter(std::shared_ptr<ui::ViewController> screen) {
    if (hasUserSubscribedToNewsletter()) return true;
    // lastAskCount_ was set by the rule just above, so the two calls must stay in this order.
    showNewsletterSubscribeDialog(std::move(screen), lastAskCount_);
    return false;
}

// --- the question ---

void NewsletterController::showNewsletterSubscribeDialog(std::shared_ptr<ui::ViewController> screen, int askCount) {
    didSendNewsletterMail_ = false;
    // The suffix for the analytics events of this run: a count of 0 gives " 1" for the first
    // question, and a negative count gives " about".
    eventAppendAskCount_ = askCount < 0 ? " about" : " " + std::to_string(askCount + 1);
    viewCont_ = std::move(screen);
    auto question = std::make_shared<KxAlertPopupDialog>(localizedString("Newsletter"),
                                                         localizedString("Subscribe to Mewzie's Newsletter?"));
    question->setButtons({localizedString("NO"), localizedString("YES")});
    question->setTag(kQuestionTag);
    question->setDelegate(shared_from_this());
    question->showDialog();
    didShowNewsletterAlert_ = true;
}

void NewsletterController::dialog(KxPopupDialog& dialog, int32_t index) {
    if (dialog.tag() != kQuestionTag) return;
    auto keep = shared_from_this();
    // Indexes follow the order given to setButtons, so 0 is NO.
    if (index == 0) {
        KxAnalitics::logNewsletterSubscription("no" + eventAppendAskCount_);
        userWasAskedToSubscribeToNewsletter(false, std::nullopt);
        closeNewsletterSubscription();
        return;
    }
    // With no age selected the flow pauses here. It goes on in okButtonPressed or ends in
    // removeAgeScreenView, when the age view calls back.
    if (KxAgeScreeningView::getUserSelectedAge() == 0 && KxAgeScreeningView::showAgeScren()) {
        ageView_ = KxAgeScreeningView::create(
            ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()), nullptr, nullptr,
            KxAgeScreeningView::Newsletter);
        ageView_->setDelegate(weak_from_this());
        if (viewCont_ && viewCont_->view()) viewCont_->view()->addSubview(ageView_);
        return;
    }
    KxAnalitics::logNewsletterSubscription("subscribe" + eventAppendAskCount_);
    showNewsleterRegisterEmailView();
}

// The subscribe event is logged before the mail view is tried, because a try that cannot go ahead
// closes the flow and clears the suffix.
void NewsletterController::okButtonPressed(KxAgeScreeningView& view) {
    // Taking the view off the screen and resetting ageView_ may drop its last owners while it is
    // still inside this callback.
    auto keep = view.shared_from_this();
    KxAnalitics::logNewsletterSubscription("subscribe" + eventAppendAskCount_);
    showNewsleterRegisterEmailView();
    view.removeFromSuperview();
    ageView_.reset();
}

void NewsletterController::removeAgeScreenView(KxAgeScreeningView& view) {
    auto keep = view.shared_from_this();
    KxAnalitics::logNewsletterSubscription("no ageGate" + eventAppendAskCount_);
    // Passing true puts the count at 2, so the question does not come back, though no code is
    // stored.
    userWasAskedToSubscribeToNewsletter(true, std::nullopt);
    // The screen has to be told before the close below, which empties viewCont_.
    if (auto screen = std::dynamic_pointer_cast<NewsletterPresentingScreen>(viewCont_))
        screen->newsletterSubscriptionBlockedByAgeScreen();
    closeNewsletterSubscription();
    view.removeFromSuperview();
    ageView_.reset();
}

// --- the mail ---

void NewsletterController::endWithoutMail() {
    // This alert has no delegate, so its OK button starts nothing; the flow is closed at once,
    // while the alert is still up.
    auto alert = std::make_shared<ui::AlertView>(
        localizedString("Error"), localizedString("Cannot send email, your email client is not configured."),
        std::weak_ptr<ui::AlertViewDelegate>(), localizedString("OK"));
    alert->show();
    closeNewsletterSubscription();
}

void NewsletterController::showNewsleterRegisterEmailView() {
    didSendNewsletterMail_ = false;
    const auto& grid = KxAppsGrid::sharedAppsGrid();
    const auto& address = grid.newsletterSubscribeEmail();
    if (!address) {
        closeNewsletterSubscription();
        return;
    }
    // Kept in a member so that the code recorded when the composer finishes is the same one that
    // went into the body.
    pendingCode_ = getNewCode();
    const std::string subject = grid.newsletterSubscribeSubject() ? *grid.newsletterSubscribeSubject()
                                                                  : localizedString("I subscribe to Mewzie's Newsletter.");
    // The address and the subject become mail headers: a line break in
    // either would let the grid add headers of its own, so such a mail is
    // not written at all.
    if (!services::MailComposeViewController::canSendMail() || hasLineBreak(*address) || hasLineBreak(subject)) {
        if (hasLineBreak(*address) || hasLineBreak(subject))
            foundation::Log::write("Newsletter mail refused: a line break in the grid's address or subject.");
        endWithoutMail();
        return;
    }
    std::string body = grid.newsletterSubscribeBody()
                           ? *grid.newsletterSubscribeBody()
                           : localizedString("Notify me about new apps and other fun stuff from Vandrel.") + "\n\n" +
                                 localizedString("Subscription token:") + " ";
    // Appended with no separator to either text, which is why the default one ends in a space.
    body += pendingCode_;

    mailController_ = std::make_shared<services::MailComposeViewController>();
    mailController_->setMailComposeDelegate(weak_from_this());
    mailController_->setSubject(subject);
    mailController_->setMessageBody(body, false);
    mailController_->setToRecipients({*address});
    mailController_->useFormSheetOnTabletsElseFlip();
    if (viewCont_) viewCont_->presentViewController(mailController_, true);
}

// Records the answer, then gets the composer dismissed after kDismissDelay. Cancelling schedules
// that directly; the other results show an alert first, and its dismissal schedules it.
void NewsletterController::mailComposeControllerDidFinish(services::MailComposeViewController&,
                                                          services::MailComposeResult result,
                                                          const foundation::OptError& error) {
    auto keep = shared_from_this();
    using services::MailComposeResult;
    switch (result) {
    case MailComposeResult::Cancelled:
        // Counts as one more question asked and stores no code, so the rule may allow another try
        // later.
        userWasAskedToSubscribeToNewsletter(false, std::nullopt);
        performAfter("sendMailDismissMailDialog", kDismissDelay, [this] { sendMailDismissMailDialog(); });
        return;
    case MailComposeResult::Saved:
        // A draft is treated like a sent mail in the record, code included, which stops further
        // questions. didSendNewsletterMail_ stays false, so the delegate is not told of a mail
        // sent.
        userWasAskedToSubscribeToNewsletter(true, pendingCode_);
        showResultAlert(localizedString("Info"), localizedString("Mail was saved to drafts folder."));
        return;
    case MailComposeResult::Sent:
        KxAnalitics::logNewsletterSubscriptionEmailSent(eventAppendAskCount_);
        didSendNewsletterMail_ = true;
        userWasAskedToSubscribeToNewsletter(true, pendingCode_);
        showResultAlert(localizedString("Info"), localizedString("Mail was sent."));
        return;
    case MailComposeResult::Failed:
        userWasAskedToSubscribeToNewsletter(false, std::nullopt);
        showResultAlert(localizedString("Error"),
                        localizedString("Mail was not sent. Error:") + " " + (error ? error->message : std::string()));
        return;
    }
}

void NewsletterController::showResultAlert(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<ui::AlertView>(title, message, weak_from_this(), localizedString("OK"));
    alert->setTag(kResultAlertTag);
    alert->show();
}

void NewsletterController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int) {
    // The tag picks out the result alert, the one whose dismissal ends the flow.
    if (alert.tag() != kResultAlertTag) return;
    performAfter("sendMailDismissMailDialog", kDismissDelay, [this] { sendMailDismissMailDialog(); });
}

// Last step after the composer. The delegate hears of a sent mail before it is let go, and the
// flag is cleared so that a later run does not report this mail again.
void NewsletterController::sendMailDismissMailDialog() {
    auto keep = shared_from_this();
    if (mailController_) {
        mailController_->dismissViewController(false);
        mailController_.reset();
    }
    if (didSendNewsletterMail_)
        if (auto d = delegate_.lock()) d->newsletterSubscriptionMailSent();
    didSendNewsletterMail_ = false;
    delegate_.reset();
    closeNewsletterSubscription();
}

void NewsletterController::closeNewsletterSubscription() {
    // The screen and the suffix are taken out of the members before the screen is told, so a
    // screen that starts a new question from its callback does not have the new state wiped.
    auto screen = std::move(viewCont_);
    viewCont_.reset();
    eventAppendAskCount_.clear();
    if (auto presenting = std::dynamic_pointer_cast<NewsletterPresentingScreen>(screen))
        presenting->didCloseNewsletterSubscription();
}

// --- records and codes ---

void NewsletterController::userWasAskedToSubscribeToNewsletter(bool done, const std::optional<std::string>& code) {
    // Starts from the stored record, so keys not touched here survive; a code stored earlier stays
    // when none is passed. With no record the count begins at 1, and an old count of 1 becomes 2.
    json letter = readLetter().value_or(json::object());
    std::int64_t count = 1;
    if (letter.contains(kAskCountKey) && letter[kAskCountKey].is_number())
        count = static_cast<std::int64_t>(letter[kAskCountKey].get<double>()) + 1;
    // A finished answer jumps straight to 2, the value at which the rule stops asking.
    if (done) count = 2;
    letter[kAskCountKey] = count;
    letter[kAskDateKey] = foundation::Clock::now();
    if (code) letter[kCodeKey] = *code;
    if (auto written = foundation::PropertyList::writeFile(letter, letterFilePath()); written.isError())
        foundation::Log::write("The newsletter answer could not be stored: " + written.error().message);
}

std::string NewsletterController::getNewCode() {
    // A grid without a token gives just "tkn".
    return "tkn" + KxAppsGrid::sharedAppsGrid().newsletterSubscribeToken().value_or("");
}

void NewsletterController::forceGridUpdateWithCode(const std::string& code) {
    auto& grid = KxAppsGrid::sharedAppsGrid();
    // The code is set before the refresh is started, so that the refresh can carry it. Once the
    // request counter is above kMaxGridRequestsForRefresh the code is still handed over, but no
    // refresh is forced.
    grid.setNewsletterSubscriptionCodeToSend(code);
    if (grid.gridRequestsCounter() <= kMaxGridRequestsForRefresh) {
        grid.setForceGridRefreshFlag(true);
        grid.updateGridItemsIfNeeded();
    }
}

// Uses the same age, mail and grid conditions as the rule but ignores the stored record, so
// someone who said NO twice still gets true here.
bool NewsletterController::canUserSubscribeToNewsletter() {
    const auto& grid = KxAppsGrid::sharedAppsGrid();
    const int age = KxAgeScreeningView::getUserSelectedAge();
    return services::MailComposeViewController::canSendMail() && grid.newsletterSubscribeEmail() &&
           !grid.newsletterSubscriptionCode() && (age == 0 || age > 13);
}

// --- the subscription poll ---

void NewsletterController::startCheckingForNewsletterSubscription() {
    // Cancels a waiting check first, so that repeated starts do not leave two loops running.
    stopCheckingForNewsletterSubscriptionStatus();
    newsletterCheckInterval_ = 2;
    performAfter("newsletterCheckLoop", newsletterCheckInterval_, [this] { newsletterCheckLoop(); });
}

// An interval of 0 is the mark for "stopped". A request already sent is not cancelled here; its
// answer finds the 0 and is dropped.
void NewsletterController::stopCheckingForNewsletterSubscriptionStatus() {
    newsletterCheckInterval_ = 0;
    cancelPrevious("newsletterCheckLoop");
}

void NewsletterController::newsletterCheckLoop() {
    if (newsletterCheckInterval_ <= 0) return;
    std::weak_ptr<NewsletterController> weak = weak_from_this();
    // The callback holds a weak pointer, so a request under way does not keep the controller
    // alive.
    checkOnServerIfSubscribedToNewsletter(foundation::bindWeak(
        weak, [](auto& self, KxAsyncHttpRequest& request) { self.gotNewsletterSubscriptionStatus(request); }));
}

// Ends the poll on a yes; any other answer, a failed request included, doubles the pause. The
// waits run 2, 4, 8 and so on, and the poll gives up when the next one would reach kPollLimit: a
// limit of 60 would make 32 the last wait.
void NewsletterController::gotNewsletterSubscriptionStatus(KxAsyncHttpRequest& request) {
    if (newsletterCheckInterval_ <= 0) return;
    if (parseNewsletterSubscriptionResponse(request.httpStatus(), request.getDataAsString())) {
        stopCheckingForNewsletterSubscriptionStatus();
        return;
    }
    const int doubled = newsletterCheckInterval_ * 2;
    if (doubled >= kPollLimit) {
        stopCheckingForNewsletterSubscriptionStatus();
        return;
    }
    newsletterCheckInterval_ = doubled;
    performAfter("newsletterCheckLoop", newsletterCheckInterval_, [this] { newsletterCheckLoop(); });
}

// With no host or no valid URL it returns without calling back, and since the next check is
// scheduled from the callback, none follows.
void NewsletterController::checkOnServerIfSubscribedToNewsletter(std::function<void(KxAsyncHttpRequest&)> callback) {
    auto host = KxHttpProxyHelper::primaryHost();
    if (!host) return;
    const char* path = foundation::DeviceProfile::current().isTablet() ? kStatusPathTablet : kStatusPathPhone;
    auto url = KxURLUtils::urlStringWithParameters("http://" + *host + path, json{{"uid", KxUtils::appUUID()}});
    if (!url) return;
    auto request = KxAsyncHttpRequest::initWithURL(*url, "GET", true);
    request->setCallbackSelector(std::move(callback));
    request->sendRequest();
}

bool NewsletterController::parseNewsletterSubscriptionResponse(int status, const std::optional<std::string>& body) {
    if (status < 200 || status > 299 || !body) return false;
    // With exceptions turned off, malformed text gives a discarded value, which is no object and
    // so ends as false on the next line.
    json answer = json::parse(*body, nullptr, false);
    if (!answer.is_object() || !answer.contains("subscribed") || !answer["subscribed"].is_string()) return false;
    // The server's answer has to be the string "true"; a JSON boolean true was already turned down
    // by the string test above.
    return answer["subscribed"] == "true";
}
