#pragma once

// The video host's login page: loads the authorization page and watches
// every navigation; the redirect address (or the channel-creation page's
// end) is never loaded but reported to the login delegate, once: the
// delegate is dropped with the first report. A failed load other than a
// cancelled one (-999) is an error. Main thread.

#include <memory>

#include "Classes/sharing/views/KxSharingWebViewController.h"
#include "Classes/sharing/youtube/KxYouTubeLoginDelegate.h"
#include "Classes/sharing/youtube/KxYouTubeSessionManager.h"

class KxYouTubeWebViewController : public KxSharingWebViewController {
public:
    static constexpr const char* kCreateChannelPath = "/create_channel";
    static constexpr const char* kCreateChannelQuery = "chromeless=1&next=/channel_creation_done";
    static constexpr const char* kChannelCreationDone = "channel_creation_done";

    explicit KxYouTubeWebViewController(std::shared_ptr<KxYouTubeSessionManager> sessionManager);

    void startLoginWithDelegate(std::weak_ptr<KxYouTubeLoginDelegate> delegate);
    void loadCreateChannelPage(std::weak_ptr<KxYouTubeLoginDelegate> delegate);

    void viewWillAppear(bool animated) override;
    void onClosePress() override;
    bool shouldStartLoad(web::WebView& webView, const net::URLRequest& request, web::NavigationType type) override;
    void didFailLoad(web::WebView& webView, const foundation::Error& error) override;

    const std::shared_ptr<KxYouTubeSessionManager>& sessionManager() const { return sessionManager_; }

private:
    // The delegate, dropped: each login reports once.
    std::shared_ptr<KxYouTubeLoginDelegate> takeDelegate();
    void load(const std::string& url);

    std::shared_ptr<KxYouTubeSessionManager> sessionManager_;
    std::weak_ptr<KxYouTubeLoginDelegate> loginDelegate_;
};
