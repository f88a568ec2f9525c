#pragma once

// The rate-this-app question: decides whether the user may be asked to rate
// the app, shows the rate dialog on an overlay of the key window, records
// the answers in Documents "properties.plist", opens the store's review link
// after a positive answer and sends a written comment to the maker's REST
// server after a negative one. It also owns the app's pop-up clock, the user
// default "popupTime", which spaces every pop-up of the app.
//
// One shared object per app context; an app installs its subclass first.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "KxMarketing/Rate/KxRateThisAppView.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

// Told how the question ended. Held weakly.
class KxRateThisAppDelegate {
public:
    virtual ~KxRateThisAppDelegate() = default;
    virtual void userFinishedRatingApp() {}
    // Optional: an override answers true from the probe.
    virtual bool respondsToRateThisAppDidPreventRateAppLinkOpen() const { return false; }
    virtual void rateThisAppDidPreventRateAppLinkOpen() {}
};

class KxRateThisApp : public KxRateThisAppViewControllerDelegate, public std::enable_shared_from_this<KxRateThisApp> {
public:
    using Ptr = std::shared_ptr<KxRateThisApp>;

    static constexpr const char* kPopupTimeKey = "popupTime";
    static constexpr const char* kStarsKey = "kxrta_stars";
    static constexpr const char* kPropertiesFileName = "properties.plist";
    static constexpr const char* kRateCountKey = "didUserRateApp";
    static constexpr const char* kRateDateKey = "didUserRateAppDateAtDate";
    static constexpr double kPopupInterval = 64800;
    static constexpr double kDebugPopupInterval = 90;
    static constexpr double kAskAgainInterval = 57600;
    static constexpr int kPositiveAnswerCount = 3;
    // Comments are cut to this many characters (code points).
    static constexpr size_t kMaxCommentCharacters = 10000;
    static constexpr const char* kCommentPath = "/rest/fluffkins/v1/rate-app/%@/";
    static constexpr const char* kDefaultReviewLink =
        "itms-apps://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=%@";
    // Seconds from 1970 to the platform's reference date (2001-01-01 UTC).
    static constexpr double kReferenceDate1970 = 978307200.0;

    KxRateThisApp();
    explicit KxRateThisApp(std::string applicationId);  // initAndUseApplicationId:
    ~KxRateThisApp() override;

    // --- class operations ---
    // The installed shared object; a plain KxRateThisApp is made and kept
    // when none was installed.
    static KxRateThisApp& sharedRateApp();
    static Ptr sharedRateAppPtr();
    static void setSharedRateApp(Ptr rateApp);
    // YES: the user must not be asked now.
    static bool hasUserRatedApplication();
    // The pop-up clock: "popupTime" below 100 (never set), at least the
    // distance (64800 s; 90 s in the news debug mode) in the past, or later
    // than now (the clock was moved back) allows a pop-up.
    static bool canShowPopUpAlert();
    static void resetPopUpAlertTime();
    // YES while the shared object's dialog is on its overlay.
    static bool isShown();
    // Records one answer: a positive one stores count 3, a negative one the
    // stored count plus 1; the date is now; the pop-up clock is reset.
    static void userWasAskedToRateApplication(bool accepted);
    static std::string documentsPath(const std::string& fileName);
    // Shows the dialog unless the rule says not to ask; answers whether it did.
    static bool rateApp(std::weak_ptr<KxRateThisAppDelegate> delegate, const std::string& applicationId);
    // Now in seconds since the reference date.
    static double now2001();

    // --- the dialog ---
    void showUserApplicationRateDialog(std::weak_ptr<KxRateThisAppDelegate> delegate,
                                       const std::string& applicationId);
    // KxRateThisAppViewControllerDelegate
    void rateDialogFinished(bool accepted) override;
    void sendRateComment(const std::string& text, int stars) override;
    // Index 1 accepts.
    void alertViewDidDismissWithButtonIndex(int index) { rateDialogFinished(index == 1); }
    void callBackSendRateComment() {}
    // The review link for `applicationIdString`: the grid's rate link when it
    // is not empty, else the built-in one, with every "%@" replaced by the id
    // and nothing else in it changed.
    std::string rateAppUrl() const;
    void openRateAppUrl();
    void finishRatingApp();
    void finishRatingApp(bool open);

    // The comment as sent: its first kMaxCommentCharacters code points
    // (never a part of one).
    static std::string cutComment(const std::string& text);

    // --- properties ---
    std::shared_ptr<KxRateThisAppDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxRateThisAppDelegate> d) { delegate_ = std::move(d); }
    const std::string& applicationIdString() const { return applicationIdString_; }
    void setApplicationIdString(std::string id) { applicationIdString_ = std::move(id); }
    std::shared_ptr<KxVeilpane> rateAppView() const { return rateAppView_; }
    std::shared_ptr<KxRateThisAppView> dialog() const { return dialog_; }
    bool canOpenExternalLinks() const { return canOpenExternalLinks_; }
    void setCanOpenExternalLinks(bool on) { canOpenExternalLinks_ = on; }

    // The dialog's style, read each time it builds a screen.
    ui::Color labelColor() const { return labelColor_; }
    void setLabelColor(ui::Color c) { labelColor_ = c; }
    ui::Color labelShadowColor() const { return labelShadowColor_; }
    void setLabelShadowColor(ui::Color c) { labelShadowColor_ = c; }
    ui::Color buttonLabelColor() const { return buttonLabelColor_; }
    void setButtonLabelColor(ui::Color c) { buttonLabelColor_ = c; }
    ui::ImagePtr backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(ui::ImagePtr i) { backgroundImage_ = std::move(i); }
    ui::ImagePtr buttonImage() const { return buttonImage_; }
    void setButtonImage(ui::ImagePtr i) { buttonImage_ = std::move(i); }
    const std::optional<std::string>& buttonFontName() const { return buttonFontName_; }
    void setButtonFontName(std::optional<std::string> n) { buttonFontName_ = std::move(n); }
    ui::Size buttonShadowOffset() const { return buttonShadowOffset_; }
    void setButtonShadowOffset(ui::Size s) { buttonShadowOffset_ = s; }
    const std::optional<ui::Color>& buttonShadowColor() const { return buttonShadowColor_; }
    void setButtonShadowColor(std::optional<ui::Color> c) { buttonShadowColor_ = c; }
    ui::Size closeButtonOffset() const { return closeButtonOffset_; }
    void setCloseButtonOffset(ui::Size s) { closeButtonOffset_ = s; }

private:
    std::weak_ptr<KxRateThisAppDelegate> delegate_;
    std::string applicationIdString_;
    std::shared_ptr<KxVeilpane> rateAppView_;
    std::shared_ptr<KxRateThisAppView> dialog_;
    bool canOpenExternalLinks_ = true;

    ui::Color labelColor_ = ui::Color::white();
    ui::Color labelShadowColor_ = ui::Color::black();
    ui::Color buttonLabelColor_ = ui::Color::black();
    ui::ImagePtr backgroundImage_;
    ui::ImagePtr buttonImage_;
    std::optional<std::string> buttonFontName_;
    ui::Size buttonShadowOffset_{0, 0};
    std::optional<ui::Color> buttonShadowColor_;
    ui::Size closeButtonOffset_{0, 0};
};
