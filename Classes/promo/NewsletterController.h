#pragma once

// The newsletter question: asks the user, at most twice and at least
// 172800 s apart, whether to subscribe to the maker's newsletter. A yes
// opens the mail composer addressed to the grid's subscription address with
// a subscription token in the body; the user's own mail subscribes them.
// Nobody known to be 13 or younger is asked; an unknown age passes the age
// gate first. Every answer is recorded in Documents "letter.txt"; every step
// goes to the analytics. One shared object per app context. Main thread.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/promo/KxAgeScreeningView.h"
#include "KxMarketing/UI/KxPopupDialog.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ui/MailComposeViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

class KxAsyncHttpRequest;

// What the presenting screen may answer; the screen is asked with a
// dynamic cast, so a screen that does not derive from this hears nothing.
class NewsletterPresentingScreen {
public:
    virtual ~NewsletterPresentingScreen() = default;
    virtual void didCloseNewsletterSubscription() {}
    virtual void newsletterSubscriptionBlockedByAgeScreen() {}
};

// Told when the subscription mail was sent. Held weakly.
class NewsletterControllerDelegate {
public:
    virtual ~NewsletterControllerDelegate() = default;
    virtual void newsletterSubscriptionMailSent() {}
};

class NewsletterController : public KxPopupDialogDelegate,
                             public KxAgeScreeningViewDelegate,
                             public services::MailComposeViewControllerDelegate,
                             public ui::AlertViewDelegate,
                             public foundation::RunLoopTarget,
                             public std::enable_shared_from_this<NewsletterController> {
public:
    static constexpr const char* kLetterFileName = "letter.txt";
    static constexpr const char* kAskCountKey = "askCount";
    static constexpr const char* kAskDateKey = "askDate";
    static constexpr const char* kCodeKey = "code";
    static constexpr double kAskInterval = 172800;
    static constexpr int kQuestionTag = 766;
    static constexpr int kResultAlertTag = 888;
    static constexpr double kDismissDelay = 0.5;
    static constexpr int kMaxGridRequestsForRefresh = 9;
    static constexpr const char* kStatusPathPhone = "/rest/fluffkins/v2/newsletter/is-subscribed/iPhone/";
    static constexpr const char* kStatusPathTablet = "/rest/fluffkins/v2/newsletter/is-subscribed/iPad/";
    static constexpr int kPollLimit = 0x40000000;

    static NewsletterController& sharedNewsletter();
    static std::shared_ptr<NewsletterController> sharedNewsletterPtr();

    // Runs the rule; when it says ask, shows the question. YES: not asked.
    bool checkIfUserHasSubscribedToNewsletter(std::shared_ptr<ui::ViewController> screen);
    // YES = do not ask.
    bool hasUserSubscribedToNewsletter();
    void showNewsletterSubscribeDialog(std::shared_ptr<ui::ViewController> screen, int askCount);

    // KxPopupDialogDelegate: the question's answer (other tags are ignored).
    void dialog(KxPopupDialog& dialog, int32_t buttonWithIndexSelected) override;
    // KxAgeScreeningViewDelegate
    void okButtonPressed(KxAgeScreeningView& view) override;
    void removeAgeScreenView(KxAgeScreeningView& view) override;

    void showNewsleterRegisterEmailView();
    // MailComposeViewControllerDelegate
    void mailComposeControllerDidFinish(services::MailComposeViewController& controller,
                                        services::MailComposeResult result, const foundation::OptError& error) override;
    // AlertViewDelegate: the result alert's dismissal.
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    void sendMailDismissMailDialog();
    void closeNewsletterSubscription();

    // Records an answer in "letter.txt": the count plus 1 (2 when done), now,
    // and the code when one is given.
    static void userWasAskedToSubscribeToNewsletter(bool done, const std::optional<std::string>& code);
    static std::string letterFilePath();
    // "tkn" and the grid's subscription token.
    static std::string getNewCode();
    static void forceGridUpdateWithCode(const std::string& code);
    static bool canUserSubscribeToNewsletter();

    // --- the subscription poll (nothing in the app starts it) ---
    void startCheckingForNewsletterSubscription();
    void stopCheckingForNewsletterSubscriptionStatus();
    void newsletterCheckLoop();
    void gotNewsletterSubscriptionStatus(KxAsyncHttpRequest& request);
    static void checkOnServerIfSubscribedToNewsletter(std::function<void(KxAsyncHttpRequest&)> callback);
    static bool parseNewsletterSubscriptionResponse(int status, const std::optional<std::string>& body);

    // --- state ---
    bool didShowNewsletterAlert() const { return didShowNewsletterAlert_; }
    bool didSendNewsletterMail() const { return didSendNewsletterMail_; }
    int lastAskCount() const { return lastAskCount_; }
    const std::string& eventAppendAskCount() const { return eventAppendAskCount_; }
    const std::string& pendingCode() const { return pendingCode_; }
    std::shared_ptr<ui::ViewController> viewCont() const { return viewCont_; }
    std::shared_ptr<services::MailComposeViewController> mailController() const { return mailController_; }
    std::shared_ptr<KxAgeScreeningView> ageView() const { return ageView_; }
    void setDelegate(std::weak_ptr<NewsletterControllerDelegate> d) { delegate_ = std::move(d); }
    int newsletterCheckInterval() const { return newsletterCheckInterval_; }

private:
    void showResultAlert(const std::string& title, const std::string& message);
    void endWithoutMail();
    static std::optional<nlohmann::json> readLetter();

    std::shared_ptr<ui::ViewController> viewCont_;
    std::shared_ptr<services::MailComposeViewController> mailController_;
    std::shared_ptr<KxAgeScreeningView> ageView_;
    std::string pendingCode_;
    int lastAskCount_ = 0;
    std::string eventAppendAskCount_;
    bool didShowNewsletterAlert_ = false;
    bool didSendNewsletterMail_ = false;
    std::weak_ptr<NewsletterControllerDelegate> delegate_;
    int newsletterCheckInterval_ = 0;
};
