#pragma once

// The year-of-birth age gate: a wheel of years asked once, before the first
// sharing to an internet service and before the first newsletter
// subscription, when the grid switches it on ("ageScreen"). It stores the
// age under "user_selected_age", sets the ad layer's consent (2 under 14,
// else 1), tells the analytics and the app-event channel, and tells its
// caller the outcome. Inside the sharing screen (location 0) an answer under
// 14 turns the gate into an offer of the photo album. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KxMarketing/UI/KxLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/View.h"

class KxAgeScreeningView;

// The caller, told the outcome. Held weakly; the delegate removes the gate.
class KxAgeScreeningViewDelegate {
public:
    virtual ~KxAgeScreeningViewDelegate() = default;
    // 14 or older.
    virtual void okButtonPressed(KxAgeScreeningView& view) {}
    // Under 14 inside sharing: the offered Photos button was pressed.
    virtual void shareToPhotos(KxAgeScreeningView& view) {}
    // Closed, or under 14 outside sharing.
    virtual void removeAgeScreenView(KxAgeScreeningView& view) {}
};

class KxAgeScreeningView : public ui::View, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    static constexpr const char* kUserSelectedAgeKey = "user_selected_age";
    static constexpr const char* kQuestionEvent = "sharing-question";
    static constexpr const char* kEnabledEvent = "sharing-enabled";
    static constexpr const char* kEventGroup = "game-features";
    static constexpr int kRows = 120;
    static constexpr int kNoAnswerRow = 16;
    static constexpr int kAdultAge = 14;
    // The oldest age the wheel gives.
    static constexpr int kMaxAge = 120;
    static constexpr double kDisabledAlpha = 0.4;
    // Caller kinds.
    enum Location { Sharing = 0, Newsletter = 1, NoClose = 2 };
    // Makes the sharing screen's Photos button (the sharing views' factory).
    using PhotosButtonMaker = std::function<std::shared_ptr<ui::Button>(const std::string& text,
                                                                         const std::string& iconName)>;

    // The grid's switch: "ageScreen" true; NO when absent.
    static bool showAgeScren();
    // "user_selected_age", 0 when absent or outside 1...kMaxAge (no answer
    // the gate gives). Every reader of the stored age goes through this.
    static int getUserSelectedAge();

    // initWithFrame:andImage:andButton:andLocation:, built at once.
    static std::shared_ptr<KxAgeScreeningView> create(const ui::Rect& frame, ui::ImagePtr image,
                                                      std::shared_ptr<ui::Button> button, int location);
    KxAgeScreeningView(const ui::Rect& frame, std::shared_ptr<ui::Button> button, int location);
    void viewSetUp(ui::ImagePtr image);

    // The text of row r for this year, and the age it stands for (0 for the
    // "---" row).
    static std::string rowText(int row, int currentYear);
    static int ageOfRow(int row, int currentYear);

    // Wheel data source and delegate.
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int numberOfRowsInComponent(ui::PickerView&, int) override { return kRows; }
    std::string titleForRow(ui::PickerView&, int row, int component) override;
    // The system font of 30 pt on a tablet, 26 pt on a phone.
    std::optional<ui::Font> fontForRow(ui::PickerView&, int row, int component) override;
    void didSelectRow(ui::PickerView&, int row, int component) override;

    void okPressed();
    void photosButtonPressed();
    void closePressed();
    void privacyClicked();

    void setDelegate(std::weak_ptr<KxAgeScreeningViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KxAgeScreeningViewDelegate> delegate() const { return delegate_.lock(); }
    void setPhotosButtonMaker(PhotosButtonMaker maker) { photosButtonMaker_ = std::move(maker); }

    // --- parts ---
    ui::Button* selectedButton() const { return selectedButton_.lock().get(); }
    int selectedAge() const { return selectedAge_; }
    int currentYear() const { return currentYear_; }
    int location() const { return loc_; }
    ui::ImageView* background() const { return background_.get(); }
    KxLabel* titleLabel() const { return titleLabel_.get(); }
    ui::PickerView* picker() const { return picker_.get(); }
    ui::Button* button() const { return button_.get(); }
    ui::Button* closeButton() const { return close_.get(); }
    ui::Button* privacy() const { return privacy_.get(); }

private:
    template <class F>
    std::function<void(ui::Control&)> action(F f);

    std::weak_ptr<ui::Button> selectedButton_;
    std::weak_ptr<KxAgeScreeningViewDelegate> delegate_;
    PhotosButtonMaker photosButtonMaker_;
    int selectedAge_ = 1;
    int currentYear_ = 0;
    int loc_ = 0;
    std::shared_ptr<ui::ImageView> background_;
    std::shared_ptr<KxLabel> titleLabel_;
    std::shared_ptr<ui::PickerView> picker_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::Button> close_;
    std::shared_ptr<ui::Button> privacy_;
};
