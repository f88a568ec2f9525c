#pragma once

// The way to the microphone switch in the system settings as a picture:
// Settings > Privacy > Microphone > the app's icon with its switch on. Any
// touch on it, or its "OK" button, asks the delegate to close it. It fills
// the screen, clear, with its panel in the middle. Create it with
// std::make_shared. Main thread only.

#include <memory>

#include "Classes/character/prompts/KxMicPopupDelegate.h"
#include "KxMarketing/UI/KxLabel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WeakFactory.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class KxMicFixItPopup : public ui::View, public foundation::RunLoopTarget {
public:
    // init
    KxMicFixItPopup();

    // `image` shaped by `mask`: the mask's samples act as inverse alpha
    // (black shows the image, white hides it). None without both.
    static ui::ImagePtr maskImage(const ui::ImagePtr& image, const ui::ImagePtr& mask);
    // When the delegate answers closeMicFixView: cancels the popup's pending
    // calls and sends it.
    void closePopup();
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    // --- accessors ---
    std::shared_ptr<KxMicPopupDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxMicPopupDelegate> d) { delegate_ = std::move(d); }
    ui::ImageView* backgroundView() const { return background_.get(); }
    ui::Button* okButton() const { return ok_.get(); }
    ui::ImageView* appIconView() const { return appIcon_.get(); }
    ui::ImageView* switchView() const { return switch_.get(); }

private:
    std::weak_ptr<KxMicPopupDelegate> delegate_;
    std::shared_ptr<ui::ImageView> background_;
    std::shared_ptr<ui::Button> ok_;
    std::shared_ptr<ui::ImageView> appIcon_;
    std::shared_ptr<ui::ImageView> switch_;
    // Expires with the popup: its buttons' actions check it.
    foundation::WeakFactory<KxMicFixItPopup> weakFactory_{this};
};
