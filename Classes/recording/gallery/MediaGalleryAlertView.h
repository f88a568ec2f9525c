#pragma once

// A small YES/NO question of the older gallery: YES opens its URL in the
// system, NO hands the close to the delegate. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class MediaGalleryAlertViewDelegate {
public:
    virtual ~MediaGalleryAlertViewDelegate() = default;
    virtual void closeMediaGalleryAlertView() {}
};

class MediaGalleryAlertView : public ui::View {
public:
    static std::shared_ptr<MediaGalleryAlertView> initWithTitle(const std::string& title, const std::string& url,
                                                                 std::weak_ptr<MediaGalleryAlertViewDelegate> delegate);

    const std::string& url() const { return url_; }
    ui::Label* titleLabel() const { return title_.get(); }
    ui::Button* yesButton() const { return yes_.get(); }
    ui::Button* noButton() const { return no_.get(); }

    MediaGalleryAlertView() : ui::View(ui::Rect(150, 10, 200, 80)) {}

private:
    std::weak_ptr<MediaGalleryAlertViewDelegate> delegate_;
    std::string url_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Button> yes_, no_;
};
