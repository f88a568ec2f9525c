#pragma once

// A full-screen popup that shows where push notifications are switched on:
// "Settings", "Notification Center" and the app's name, each with its icon,
// and an "OK" button. Any touch on it, or OK, closes it: its delegate is asked
// to take it away, and without a delegate it takes itself away. Main thread
// only.

#include <memory>

#include "KxMarketing/UI/KxLabel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class KxPushPopupDelegate {
public:
    virtual ~KxPushPopupDelegate() = default;
    virtual void closePushRegFixItPopup() = 0;
};

class KxPushPopup : public ui::View, public foundation::RunLoopTarget {
public:
    static constexpr double kPanelHeight = 390;
    static constexpr double kMargin = 30;
    static constexpr double kLabelGap = 12;

    static std::shared_ptr<KxPushPopup> init();

    static ui::ImagePtr maskImage(const ui::ImagePtr& image, const ui::ImagePtr& mask);
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void closePopup();

    std::shared_ptr<KxPushPopupDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxPushPopupDelegate> d) { delegate_ = std::move(d); }
    ui::ImageView* panel() const { return panel_.get(); }
    ui::Button* okButton() const { return ok_.get(); }

private:
    KxPushPopup();
    void build();

    std::weak_ptr<KxPushPopupDelegate> delegate_;
    std::shared_ptr<ui::ImageView> panel_;
    std::shared_ptr<ui::Button> ok_;
};
