#pragma once

// Opens one of the maker's other apps when it is installed (with a
// "<its id>://kxsrcapp/<this app's id>" link), and otherwise follows the
// app's download link, through the maker's click-tracking redirects first
// when it leads there. It reuses the news page's link handling and never
// shows a page. It keeps itself alive until the current turn of the run loop
// ends, or while a redirect chain is followed. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "KxMarketing/News/KxHTMLNewsViewController.h"

// What the helper tells whoever started it; each defaults to nothing.
class KxOpenAppHelperDelegate {
public:
    virtual ~KxOpenAppHelperDelegate() = default;
    virtual void addActivityView() {}
    virtual void removeActivityView() {}
    virtual void openAppHelperRedirectingDone() {}
};

class KxOpenAppHelper : public KxHTMLNewsViewController {
public:
    static std::shared_ptr<KxOpenAppHelper> create(std::weak_ptr<KxOpenAppHelperDelegate> delegate = {});

    // True when the app was opened or the download link was opened or is
    // being followed.
    bool openAppWithId(const std::string& appId, const std::optional<std::string>& downloadUrl);
    bool isRedirecting() const { return redirecting_; }

    void addActivityView() override;
    void removeActivityView() override;
    void openUrlAndCloseView(const std::string& url) override;
    void openUrlWithKxInAppRedirect(const std::string& url) override;
    bool isPlainNewsScreen() const override { return false; }

    bool lastOpenResult() const { return lastOpenResult_; }

private:
    explicit KxOpenAppHelper(std::weak_ptr<KxOpenAppHelperDelegate> delegate);

    std::weak_ptr<KxOpenAppHelperDelegate> delegate_;
    bool redirecting_ = false;
    bool lastOpenResult_ = false;
    std::shared_ptr<KxOpenAppHelper> keepWhileRedirecting_;
};
