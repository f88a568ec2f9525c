#pragma once

// The news manager: decides whether and when the grid's single news item may
// be shown, preloads its screen (an HTML page, or a video), presents it over
// the main screen, remembers it as shown, reports every step and refusal to
// the news-funnel reporting channel, and runs the grid's in-app news alert.
// It also holds the SMS link helpers ("kxmsg://") and the trackers that news
// pages, house ads and info screens share.
//
// One instance per process (an app installs its subclass first), kept in the
// app context. From its making on, the shared manager takes the news item of
// every fresh grid document ("KxGridDocumentArrived"); the state of the
// run's news check, which the grid client and the event channels below it
// set and read, is kept in the context's KxNewsState. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "KxMarketing/News/KxNewsDelegate.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "KxMarketing/News/KxNewsItem.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"

class KxHTMLNewsViewController;
class KxVideoNewsViewController;
class KxAsyncHttpRequest;
namespace ui {
class ViewController;
}
namespace services {
class MessageComposeDelegate;
}

class KxNews : public foundation::RunLoopTarget,
               public ui::AlertViewDelegate,
               public std::enable_shared_from_this<KxNews> {
public:
    using Ptr = std::shared_ptr<KxNews>;
    using Text = std::optional<std::string>;
    using ItemPtr = KxNewsItem::Ptr;

    static constexpr const char* kNewsFileName = KxNewsState::kNewsFileName;
    static constexpr const char* kSplashFileName = KxNewsState::kSplashFileName;
    static constexpr const char* kShownUrlsFileName = "newsurl.plist";
    static constexpr const char* kNewsCheckStartedNotification = KxNewsState::kNewsCheckStartedNotification;
    static constexpr const char* kNewsCheckEndedNotification = KxNewsState::kNewsCheckEndedNotification;
    static constexpr int kNewsAlertTag = 6876;
    static constexpr double kLoadCachedNewsDelay = 0.1;

    KxNews();
    ~KxNews() override;

    // --- the shared manager ---
    // The installed manager; a plain KxNews is made and installed when none is.
    static KxNews& sharedNews();
    static Ptr sharedNewsPtr();
    static void setSharedNews(Ptr news);
    static bool hasSharedNews();

    // --- class operations ---
    static void setNewsCheckStarted();
    static void setNewsCheckEnded();
    static bool isNewsCheckInProgressShared();
    static void invalidateLastCheckDate();
    // Documents "<language>.news.plist" and "<language>.newsSplash.plist".
    static std::string dataFilePath();
    static std::string dataSplashFilePath();
    static std::string shownUrlsFilePath();
    static bool hasNewsSplashDict();
    static std::optional<nlohmann::json> getNewsSplashDict();
    // The waiting item, received at the file's modification time.
    static ItemPtr getNewsSplashItem();
    static std::int64_t getNewsTimestamp();
    static std::string getNewsLastTimeUpdatedStr();
    std::string getNewsURLWithUserLanguage(const std::string& format, const std::string& appName) const;

    // --- SMS links ---
    // The SMS text of a "kxmsg://" link, or of an "http://" click link whose
    // query has a "redirectUrl=" leading to one; none otherwise.
    static Text getSmsMsgFromUrl(const Text& url);
    static bool mustDoClickCountRequest(const Text& url);
    static bool canUseSmsView();
    // Opens the composer over the screen; counts the click of a click link.
    static void showSmsWithMSg(const std::string& text, ui::ViewController& parent,
                               std::weak_ptr<services::MessageComposeDelegate> composerDelegate,
                               const Text& analyticsSource, const Text& originalUrl);

    // --- instance operations ---
    void resetNewsDisplayState();
    void checkForNewsIfNeeded(std::weak_ptr<KxNewsDelegate> delegate);
    void processNewsData(const std::optional<nlohmann::json>& dict);
    bool hasPendingNewsToShow();
    void showPendingNews(const std::shared_ptr<ui::ViewController>& parent);
    void loadCachedNewsIfAny();
    void loadHTMLNewsWithNewsItem(const ItemPtr& item);
    void loadVideoNewsWithNewsItem(const ItemPtr& item);
    bool isNewsShown() const;
    void newsHTMLViewDidFinishLoading(KxHTMLNewsViewController& screen);
    void newsVideoViewDidFinishLoading(KxVideoNewsViewController& screen);
    void gotNewSplashScreenData();
    void didCloseDialogForHTMLNewsView(KxHTMLNewsViewController& screen);
    void didCloseDialogForVideoNewsView(KxVideoNewsViewController& screen);
    void rememberNewsShown(const ItemPtr& item);
    void removeNewsSplashDict();
    void didCloseDialogForNewsItem(const ItemPtr& item);
    void logNewsEvent(const std::string& word, const ItemPtr& item);
    void didClickOnNewsCloseButton(const ItemPtr& item) { logNewsEvent("close", item); }
    void didClickOnNewsActionButton(const ItemPtr& item) { logNewsEvent("download", item); }
    void didClickOnNewsImageButton(const ItemPtr& item) { logNewsEvent("image", item); }
    bool openNewsUrl(const ItemPtr& item, ui::ViewController& parent);
    void appNewsDidPreventLinkOpenWithUrl(const std::string& url, KxHTMLNewsViewController& screen);
    // One GET of the URL; the answer is ignored.
    static void sendImpressionTrackingForUrl(const Text& url);

    // --- in-app news alert ---
    bool checkIfInAppNewsAlertToShow();
    void newsAlertDidDismissWithButtonIndex(int index);
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    void handleInAppNewsAlertImpression();
    void closeNewsAlert();
    bool didShowThisURL(const std::string& url);
    void saveShownUrl(const nlohmann::json& url);
    void loadShownNewsURLs();
    // Writes the shown addresses; a failure is logged, the list stays in memory.
    void saveShownNewsURLs();
    // The alert the manager shows itself (tag 6876), while it is open.
    std::shared_ptr<ui::AlertView> newsAlert() const { return newsAlert_.lock(); }

    // --- fields ---
    std::shared_ptr<KxNewsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxNewsDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ui::ViewController> parentView() const { return parentView_.lock(); }
    const ItemPtr& loadedNewsItem() const { return loadedNewsItem_; }
    const std::shared_ptr<KxHTMLNewsViewController>& newsHTMLView() const { return newsHTMLView_; }
    const std::shared_ptr<KxVideoNewsViewController>& videoNewsView() const { return videoNewsView_; }
    bool didShowNewsDialog() const { return didShowNewsDialog_; }
    bool splashScreenUpdated() const { return splashScreenUpdated_; }
    // The run's check state below is the context's KxNewsState.
    double newsCheckStart() const { return KxNewsState::shared().newsCheckStart(); }
    // Seconds since 2001 of the launch's news check (the older name).
    double checkStartTime() const { return newsCheckStart(); }
    bool waitLongerAtStartup() const { return KxNewsState::shared().waitLongerAtStartup(); }
    void setWaitLongerAtStartup(bool on) { KxNewsState::shared().setWaitLongerAtStartup(on); }
    bool debugMode() const { return KxNewsState::shared().debugMode(); }
    void setDebugMode(bool on) { KxNewsState::shared().setDebugMode(on); }
    bool didStartNewNewsRequest() const { return KxNewsState::shared().didStartNewNewsRequest(); }
    void setDidStartNewNewsRequest(bool on) { KxNewsState::shared().setDidStartNewNewsRequest(on); }
    bool didEndNewNewsRequest() const { return KxNewsState::shared().didEndNewNewsRequest(); }
    void setDidEndNewNewsRequest(bool on) { KxNewsState::shared().setDidEndNewNewsRequest(on); }
    bool canOpenExternalLinksInNews() const { return canOpenExternalLinksInNews_; }
    void setCanOpenExternalLinksInNews(bool on) { canOpenExternalLinksInNews_ = on; }
    bool isNewsCheckInProgress() const { return KxNewsState::shared().isNewsCheckInProgress(); }
    const Text& newsLoadStep() const { return KxNewsState::shared().loadStep(); }
    void setNewsLoadStep(const Text& step) { KxNewsState::shared().setLoadStep(step); }
    // Seconds since 1970.
    double appStartTime1970() const { return appStartTime1970_; }
    // Seconds since 2001; 0 before the news was shown.
    double newsShownTimestamp() const { return KxNewsState::shared().newsShownTimestamp(); }
    const Text& lastGridFileUpdated() const { return lastGridFileUpdated_; }

private:
    void displayHTMLNewsView(const std::shared_ptr<ui::ViewController>& parent);
    void displayVideoNewsView(const std::shared_ptr<ui::ViewController>& parent);
    // Writes the dictionary (nulls left out) to the file; a failure is also logged.
    static foundation::ErrorOr<void> writeNewsDict(const nlohmann::json& dict, const std::string& path);
    void reportNoImp(const ItemPtr& item, const std::string& reason);
    // The display state that is this manager's, not the run's check: the
    // dialog flag, the grid file's date, the start time.
    void resetOwnDisplayState();

    std::weak_ptr<ui::ViewController> parentView_;
    std::weak_ptr<KxNewsDelegate> delegate_;
    Text lastGridFileUpdated_;
    ItemPtr loadedNewsItem_;
    std::shared_ptr<KxHTMLNewsViewController> newsHTMLView_;
    std::shared_ptr<KxVideoNewsViewController> videoNewsView_;
    bool didShowNewsDialog_ = false;
    bool splashScreenUpdated_ = false;
    std::optional<std::set<std::string>> shownNewsUrls_;
    bool canOpenExternalLinksInNews_ = true;
    double appStartTime1970_ = 0;
    std::weak_ptr<ui::AlertView> newsAlert_;
    foundation::ObserverToken gridDocuments_;
};
