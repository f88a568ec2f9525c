#pragma once

// The older gallery's preview screen: a video page in a web view under a
// header with the video's title and a back button. Every navigation is
// allowed. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

class KxYouTubeControllerDelegate {
public:
    virtual ~KxYouTubeControllerDelegate() = default;
    virtual void closeYoutubePreveiew() {}
};

class KxYouTubeController : public ui::ViewController, public web::WebViewDelegate {
public:
    static std::shared_ptr<KxYouTubeController> initURL(const std::string& url);

    void setDelegate(std::weak_ptr<KxYouTubeControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    void setTitleText(const std::string& title);

    void viewDidLoad() override;
    // Back: stops the page, blanks it and tells the delegate.
    void closeYoutubePreveiew();

    void didFinishLoad(web::WebView& webView) override;
    void didFailLoad(web::WebView& webView, const foundation::Error& error) override;

    // All orientations on tablets, all but upside down on phones (the default).
    const std::string& url() const { return url_; }
    ui::Label* labelTitle() const { return labelTitle_.get(); }
    web::WebView* web() const { return web_.get(); }
    ui::ActivityIndicatorView* loadIndicator() const { return loadIndicator_.get(); }
    ui::Button* backButton() const { return back_.get(); }

private:
    KxYouTubeController() = default;

    std::weak_ptr<KxYouTubeControllerDelegate> delegate_;
    std::string url_;
    std::string titleText_;
    std::shared_ptr<ui::Label> labelTitle_;
    std::shared_ptr<web::WebView> web_;
    std::shared_ptr<ui::ActivityIndicatorView> loadIndicator_;
    std::shared_ptr<ui::Button> back_;
};
