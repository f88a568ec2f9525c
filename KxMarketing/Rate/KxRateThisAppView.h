#pragma once

// The rate dialog: a square view on a window-level overlay with three
// screens that replace each other in the same frame: the stars screen
// ("How much do you like this app?"), the App Store screen (after five
// stars) and the comment screen (after one to four). It reports every step
// to the analytics service, stores the chosen stars under "kxrta_stars" and
// tells its delegate (the rate controller) how it ended and what the user
// wrote. Its style comes from the shared rate controller. Main thread.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "KxMarketing/Rate/KxRateThisAppCommentTextField.h"
#include "KxMarketing/Rate/KxRateThisAppStarsView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

// What the dialog tells the rate controller. Held weakly.
class KxRateThisAppViewControllerDelegate {
public:
    virtual ~KxRateThisAppViewControllerDelegate() = default;
    // accepted: "RATE" on the App Store screen; every other end is NO.
    virtual void rateDialogFinished(bool accepted) = 0;
    virtual void sendRateComment(const std::string& text, int stars) = 0;
};

class KxRateThisAppView : public ui::View,
                          public KxRateThisAppStarsViewDelegate,
                          public ui::TextViewDelegate {
public:
    static constexpr const char* kResourceFolder = "KxResources.bundle/rateapp/";
    static constexpr const char* kRatingScreenEvent = "Rate2RatingScr";
    static constexpr const char* kStoreScreenEvent = "Rate2StoreScr";
    static constexpr const char* kCommentScreenEvent = "Rate2CommentScr";

    // Sizes by device family.
    struct Metrics {
        double side;
        double questionFont, promptFont, thanksFont, storeFont, buttonFont, commentFont;
        ui::Size commentInset;
        ui::Size defaultCloseOffset;
    };
    static Metrics metrics();

    // Create with std::make_shared, then setup() (or create()).
    KxRateThisAppView();
    ~KxRateThisAppView() override;
    static std::shared_ptr<KxRateThisAppView> create();

    void setup();
    void showRateAppView();
    void showRateAppInStoreView();
    void showRateComment();
    std::shared_ptr<ui::Button> buttonWithText(const std::string& title, const std::string& imageName);
    static ui::ImagePtr universalImageNamed(const std::string& name);
    static void rateEvent(const std::string& name, const nlohmann::json& args);

    // KxRateThisAppStarsViewDelegate
    void starsSelectionChanged(int index) override;
    void userRatedApp() { userRatedAppWithStars(lastStarRating_); }
    void userRatedAppWithStars(int stars);
    void userRateAppInStore();
    void userSendComment();
    void userClickedCloseButton();
    void closeView(bool accepted);

    // ui::TextViewDelegate
    void textViewDidChange(ui::TextView& view) override;

    void keyboardWillShow(const foundation::Notification& n);
    void keyboardWillHide(const foundation::Notification& n);
    // Re-centres the dialog over the screen, lifted above the keyboard.
    void parentFrameChanged();
    // The comment field gives up the keyboard.
    void parentFrameTouchBegan();
    static bool isLandscape();
    static bool isiPhoneLandscape();
    // The lift for a keyboard of that height.
    static double liftForKeyboard(double keyboardHeight);

    // --- parts ---
    std::shared_ptr<KxRateThisAppViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxRateThisAppViewControllerDelegate> d) { delegate_ = std::move(d); }
    ui::ImageView* backView() const { return backView_.get(); }
    ui::Button* btnClose() const { return btnClose_.get(); }
    ui::View* viewRateApp() const { return viewRateApp_.get(); }
    ui::Button* viewRateAppButton() const { return viewRateAppButton_.get(); }
    KxRateThisAppStarsView* starsView() const { return stars_.get(); }
    ui::View* viewRateAppInStore() const { return viewRateAppInStore_.get(); }
    ui::Button* viewRateAppInStoreButton() const { return storeButton_.get(); }
    ui::View* viewRateComment() const { return viewRateComment_.get(); }
    KxRateThisAppCommentTextField* viewRateCommentText() const { return viewRateCommentText_.get(); }
    ui::Button* viewRateCommentButton() const { return viewRateCommentButton_.get(); }
    int lastStarRating() const { return lastStarRating_; }
    int keyboardHeight() const { return keyboardHeight_; }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    std::shared_ptr<ui::Label> makeLabel(const std::string& text, double fontSize, bool bold = false);
    void observeKeyboard();
    void animateToParentFrame();

    std::weak_ptr<KxRateThisAppViewControllerDelegate> delegate_;
    std::shared_ptr<ui::ImageView> backView_;
    std::shared_ptr<ui::Button> btnClose_;
    std::shared_ptr<ui::View> viewRateApp_;
    std::shared_ptr<ui::Button> viewRateAppButton_;
    std::shared_ptr<KxRateThisAppStarsView> stars_;
    std::shared_ptr<ui::View> viewRateAppInStore_;
    std::shared_ptr<ui::Button> storeButton_;
    std::shared_ptr<ui::View> viewRateComment_;
    std::shared_ptr<KxRateThisAppCommentTextField> viewRateCommentText_;
    std::shared_ptr<ui::Button> viewRateCommentButton_;
    int lastStarRating_ = 0;
    int keyboardHeight_ = 0;
    bool closed_ = false;
    foundation::ObserverToken showToken_;
    foundation::ObserverToken hideToken_;
};
