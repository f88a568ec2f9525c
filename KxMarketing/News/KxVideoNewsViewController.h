#pragma once

// The screen of a video news item. Its interface is what the news manager
// needs; the video itself (resumable download, player) is not built yet, so
// a video screen never becomes ready and is never shown. Main thread.
#include <memory>

#include "KxMarketing/UI/KxBaseViewController.h"

class KxNewsItem;

class KxVideoNewsViewController : public KxBaseViewController {
public:
    explicit KxVideoNewsViewController(std::shared_ptr<KxNewsItem> item) : videoNews_(std::move(item)) {}
    static std::shared_ptr<KxVideoNewsViewController> initWithNewsItem(std::shared_ptr<KxNewsItem> item) {
        return std::make_shared<KxVideoNewsViewController>(std::move(item));
    }

    // Starts loading the video (nothing yet).
    void loadVideoNews() { loadStarted_ = true; }
    // Stops a running load.
    void cancelLoading() { loadStarted_ = false; }
    // Removes the video caches (there are none yet).
    static void deleteAllCaches() {}

    bool loadStarted() const { return loadStarted_; }
    bool isReadyToDisplay() const { return false; }
    bool isShown() const { return isShown_; }
    void setIsShown(bool shown) { isShown_ = shown; }
    const std::shared_ptr<KxNewsItem>& videoNews() const { return videoNews_; }

private:
    std::shared_ptr<KxNewsItem> videoNews_;
    bool loadStarted_ = false;
    bool isShown_ = false;
};
