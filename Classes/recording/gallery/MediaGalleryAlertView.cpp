/*
 * Builds a 200 x 80 box with a title above two buttons of equal width and connects their actions.
 * YES opens the stored URL and leaves the box in place; NO changes nothing here and asks the
 * delegate to close it.
 */
#include "Classes/recording/gallery/MediaGalleryAlertView.h"

#include "platform/foundation/BindWeak.h"
#include "platform/net/ExternalURL.h"

std::shared_ptr<MediaGalleryAlertView> MediaGalleryAlertView::initWithTitle(
    const std::string& title, const std::string& url, std::weak_ptr<MediaGalleryAlertViewDelegate> delegate) {
    auto view = std::make_shared<MediaGalleryAlertView>();
    view->delegate_ = std::move(delegate);
    view->url_ = url;
    view->title_ = std::make_shared<ui::Label>(ui::Rect(0, 0, 200, 40));
    view->title_->setText(title);
    view->title_->setTextColor(ui::Color::white());
    view->title_->setTextAlignment(ui::TextAlignment::Center);
    view->addSubview(view->title_);
    // The view owns the buttons and so their handlers; a strong pointer in them would be a cycle
    // that keeps the view alive.
    std::weak_ptr<MediaGalleryAlertView> weak = view;
    view->yes_ = std::make_shared<ui::Button>(ui::Rect(0, 40, 100, 40));
    view->yes_->setTitle("YES");
    view->yes_->addTarget(ui::ControlEvent::TouchUpInside,
                          foundation::bindWeak(weak, [](auto& v, ui::Control&) { net::ExternalURL::open(v.url_); }));
    view->no_ = std::make_shared<ui::Button>(ui::Rect(100, 40, 100, 40));
    view->no_->setTitle("NO");
    view->no_->addTarget(ui::ControlEvent::TouchUpInside, foundation::bindWeak(weak, [](auto& v, ui::Control&) {
                             // The delegate is held weakly: once it is gone, NO does nothing.
                             if (auto d = v.delegate_.lock()) d->closeMediaGalleryAlertView();
                         }));
    view->addSubview(view->yes_);
    view->addSubview(view->no_);
    return view;
}
