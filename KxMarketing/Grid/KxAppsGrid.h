#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxAppsGridDisplay.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/RunLoop.h"

class KxAppsGridItem;
class KxAppsGridGroup;
class KxAsyncHttpRequest;

class KxHTMLAppsGridViewController;

// The grid's delegate (the character screen), also told by the web grid
// pages it presents (KxMarketing/GridWeb). Held weakly. Every operation is
// optional: an override answers true from its respondsTo...() probe.
class KxAppsGridDelegate {
public:
    virtual ~KxAppsGridDelegate() = default;
    virtual bool respondsToGridIconIsAvailable() const { return false; }
    virtual void gridIconIsAvailable() {}
    // A grid page has closed.
    virtual bool respondsToAppGridDidClose() const { return false; }
    virtual void appGridDidClose() {}
    // A grid page's first load failed.
    virtual bool respondsToAppGridDidFailToLoad() const { return false; }
    virtual void appGridDidFailToLoad(KxHTMLAppsGridViewController& grid) {}
    // The user tapped a link the grid page may not open by itself.
    virtual bool respondsToAppGridDidPreventLinkOpen() const { return false; }
    virtual void appGridDidPreventLinkOpenWithUrl(const std::string& url, KxHTMLAppsGridViewController& grid) {}
};

// The client of the grid: the JSON document of the maker's REST server that
// is both the remote configuration of the whole app and the catalogue of the
// maker's other apps. One shared object per process (an app installs its
// subclass first); every part of the app reads its settings through the
// typed properties below. Main thread only, except where said.
//
// This file holds the properties and their parser, the request parameters
// of the maker's REST requests, and the catalogue's pages, grid button and
// icon cache. The load sequence adds its own operations to the class.
class KxAppsGrid : public foundation::RunLoopTarget, public std::enable_shared_from_this<KxAppsGrid> {
public:
    using Ptr = std::shared_ptr<KxAppsGrid>;
    using Text = std::optional<std::string>;
    using ItemPtr = std::shared_ptr<KxAppsGridItem>;
    using GroupPtr = std::shared_ptr<KxAppsGridGroup>;
    using ItemList = std::vector<ItemPtr>;
    using GroupList = std::vector<GroupPtr>;
    // The completion of an image download.
    using ImageCallback = std::function<void(KxAsyncHttpRequest& request)>;
    // An image of the UI layer, read through the installed KxAppsGridDisplay.
    using ImagePtr = KxAppsGridDisplay::ImagePtr;

    static constexpr const char* kLibraryVersion = "2.24.5";
    static constexpr const char* kGridFileName = "Grid2.json";
    static constexpr const char* kIconCacheFolder = "GridCache";
    static constexpr const char* kAgeGateResponseKey = "kxagresponse";
    static constexpr const char* kUsageTimeCurrentKey = "g_cut";
    static constexpr const char* kUsageTimePreviousKey = "g_put";
    // Posted with no object after each parse of a valid document; user info
    // {"jsonStr", "jsonDict", "isCached"}.
    static constexpr const char* kGridJsonUpdateNotification = "KxGridJsonUpdate";
    // Posted before the cached file is parsed; the payload is a
    // std::shared_ptr<nlohmann::json> holding {"gData": binary bytes}, which
    // an observer may change: without "gData" the file is not parsed.
    static constexpr const char* kGridWillBeLoadedNotification = "gridWillBeLoaded";
    static constexpr const char* kGridButtonIconChangedNotification = "KxGridButtonIconChanged";

    // Limits of a grid document; a larger or deeper one, or one with more
    // entries in "appGroups" or in all its groups' "appGroupItems" together
    // (far above any real grid: tens of groups, hundreds of items), is
    // refused.
    static constexpr size_t kMaxDocumentBytes = 8 * 1024 * 1024;
    static constexpr int kMaxDocumentDepth = 64;
    static constexpr size_t kMaxGridGroups = 1000;
    static constexpr size_t kMaxGridItems = 10000;
    static constexpr const char* kErrorDomain = "KxAppsGrid";
    enum ErrorCode : long {
        kDocumentTooLarge = 1,
        kDocumentTooDeep = 2,
        kDocumentNotJSON = 3,
        kDocumentNotObject = 4,
        kDocumentTooManyGroups = 5,
        kDocumentTooManyItems = 6,
    };

    // --- what the grid tells the libraries above it ---
    // Each is posted through the default notification center on the posting
    // (main) thread and delivered before post() returns; the object is the
    // grid that posts.

    // A document has been parsed: posted by the parser after it has read
    // every key of a dictionary (the news item of a fresh document is the
    // last; a subclass reads its own keys after), before "KxGridJsonUpdate".
    // The payload is a DocumentArrival. The news manager takes a fresh
    // document's news item from it.
    static constexpr const char* kGridDocumentArrivedNotification = "KxGridDocumentArrived";
    struct DocumentArrival {
        const KxAppsGrid* grid = nullptr;
        const nlohmann::json* document = nullptr;  // a JSON object; valid while it is delivered
        bool isCached = false;
    };
    // The run's session starts: posted by the start-up load sequence after
    // the cached grid is parsed and before the refresh check. The event
    // channels count the session and start.
    static constexpr const char* kGridSessionStartNotification = "KxGridSessionStart";
    // A grid request carries the rewarded-push parameter ("rp").
    static constexpr const char* kGridRewardedPushSentNotification = "KxGridRewardedPushSent";
    // A load failed in a way the news funnel reports for the waiting news
    // item; user info {"reason": "grid-parse", "grid-parse-dl", "grid-load"
    // or "grid-zip-extract"}.
    static constexpr const char* kGridNewsErrorNotification = "KxGridNewsError";

    // --- hooks: what the grid asks of the libraries above it ---
    // Each is installed in the app context at start-up (Classes/app).

    // The analytics wrapper (KxAnalitics::event:withArgs:). Required: the
    // grid's own events ("SharingEnabled", the grid clicks and pages,
    // "PushNotifications2") reach the analytics only through it.
    class AnalyticsHook {
    public:
        virtual ~AnalyticsHook() = default;
        virtual void analyticsEvent(const std::string& name, const nlohmann::json& args) = 0;
    };
    // The REST host switching's questions answered from the shared grid
    // object (its refresh interval and ping parameters) and the news state
    // (debug mode); 86400 s while there is no shared grid object.
    class ProxyHooks : public KxHttpProxyHelper::Hooks {
    public:
        double refreshInterval() const override;
        nlohmann::json pingParams() const override;
        bool debugMode() const override;
    };

    // Marks the required hooks in the context, for Context::verify() at start-up.
    static void declareRequiredHooks(foundation::Context& context);
    // The installed hook; throws foundation::MissingService when missing.
    static AnalyticsHook& analyticsHook();

    // --- creation and the shared object ---
    // Link properties "0", the usage-time figures from the user defaults,
    // whether "Grid2.json" exists, and the icon cache migrated to Caches
    // with the do-not-backup flag.
    KxAppsGrid();
    ~KxAppsGrid() override;
    KxAppsGrid(const KxAppsGrid&) = delete;
    KxAppsGrid& operator=(const KxAppsGrid&) = delete;

    // The shared object installed in the app context; a plain KxAppsGrid is
    // made and kept when none was installed.
    static KxAppsGrid& sharedAppsGrid();
    static Ptr sharedAppsGridPtr();
    static bool hasSharedAppsGrid();
    // Installs the shared object in the app context (an app installs its
    // subclass so).
    static void setSharedAppsGrid(Ptr grid);

    // --- files ---
    // Documents "Grid2.json".
    static std::string dataFilePath();
    bool cachedGridExists() const;
    bool gridFileExists() const;
    // The device's model text contains "ipad" (case ignored).
    static bool isIPad();

    // --- the document ---
    // The JSON object of a grid document's text. Refused with an error: a
    // text above kMaxDocumentBytes, nesting deeper than kMaxDocumentDepth,
    // more than kMaxGridGroups groups or kMaxGridItems items, anything that
    // is not JSON (or not UTF-8), or a top level that is not an object.
    static foundation::ErrorOr<nlohmann::json> gridDictionaryFromText(std::string_view text);
    // Parses the text (none or refused: a nil dictionary) and calls the
    // entry below; answers whether a dictionary came out.
    bool updateAppsGridWithJSONStr(const Text& text, bool isCachedData);
    // The parse entry: posts "KxGridNewsError" ("grid-parse") for a fresh nil
    // dictionary, runs the parser, ends the news wait at start-up after a
    // fresh document and clears the rewarded-push flag, and posts
    // "KxGridJsonUpdate".
    void updateAppsGridWithJSONStr(const Text& text, bool isCachedData, const std::optional<nlohmann::json>& dict);
    // The cached load of "Grid2.json"; answers whether a parse was started.
    bool updateAppsGridFromFile();
    // The parser. Sets every property from the document; a nil dictionary
    // (a cached file that is not usable) changes no property and leaves an
    // empty group list. Subclasses extend it and call it first.
    virtual void updateAppsGridWithJSONDict(const std::optional<nlohmann::json>& dict, bool isCachedData);
    // {group name: {id: text}} of the "sharingPromoText" array.
    static nlohmann::json parseSharingPromoTextArray(const std::optional<nlohmann::json>& array);

    bool canShowHTMLGrid() const;
    bool arePushNotificationsEnabled() const { return pushNotificationsURL_.has_value(); }

    // --- analytics of the grid ---
    void analiticsSharingEnabled(bool enabled);
    void logGridItemClick(const KxAppsGridItem& item, const std::string& location);
    void didClickOnGridItemWillOpenAppOnDevice(const KxAppsGridItem& item);
    void didClickOnGridItemWillOpenAppStorePage(const KxAppsGridItem& item);
    void didClickOnGridItemGiftIcon(const KxAppsGridItem& item);
    void didShowPage(int page);
    void didClickOnGridItemTellAFriendIcon();
    void didSendTellAFriendEMail();
    void didCloseGridView();

    // --- request parameters ---
    std::string isJailBrokenStr() const;
    void loadUsageTimeData();
    void saveUsageTimeData();
    void updateUsageTime(bool save);
    void resetUsageTimeStartTime();
    void resetUsageTimeData();
    void usageTimeGridUpdateSuccess();
    void usageTimeGridUpdateFailure();
    // The figure sent as "ut".
    std::int32_t getUserUsageTimeForUrl();
    // The standard request parameters, made new on each call.
    nlohmann::json genericUrlParameters(bool ignored) const;
    nlohmann::json genericUrlParameters() const;
    // The query text of the dictionary; of the standard request parameters
    // when it is null.
    std::string createQueryStringFromDict(const nlohmann::json& dict) const;
    // The modification time of "Grid2.json" in seconds since 2001, "%.0f",
    // or "0".
    static std::string getGridLastTimeUpdatedStr();
    std::string getAgeGatePassedParameter() const;
    // The grid request parameters: the standard ones, the grid's own keys
    // and the optional ones, in that order.
    nlohmann::json gridUrlParameters(const std::string& appName, bool getNews);
    // The base URL, "?" and the query of the grid request parameters.
    std::string createGridUrlWithParams(const std::string& baseUrl, const std::string& appName, bool getNews);
    // The URL, "&" and the query of the standard request parameters.
    std::string createNewsUrlByAddingStdParams(const std::string& url) const;
    static std::string getFileLastUpdatedTime(const std::string& path);
    void addOptionalUrlParameter(const nlohmann::json& value, const std::string& key);
    std::optional<nlohmann::json> getOptionalParameterForKey(const std::string& key) const;
    static nlohmann::json genericProxyPingParams();
    nlohmann::json genericVideoParameters() const;
    // `format` with its "%@" tokens replaced, in order, by the percent-encoded
    // app name, video URL and user id (nothing else in it is interpreted);
    // then the video parameters, then the host rewriting.
    std::string getShareVideoUrl(const std::string& format, const std::string& appName,
                                 const std::string& videoUrl) const;
    static std::string getTimeZoneInfoParams();
    nlohmann::json genericPushParameters() const;
    // The local time zone's name ("Europe/Berlin"); "GMT" when unknown.
    static std::string localTimeZoneName();

    // --- catalogue: icon cache, pages, grid button ---
    // Caches "GridCache".
    static std::string imageCacheFilePath();
    // The cache file of an image URL: inside "GridCache", named by the SHA-1
    // of the URL (with the extension and "@2x" mark of its last path
    // component); none when the URL has no last path component.
    static std::optional<std::string> imageCachePathForUrl(const std::string& url);
    // Writes the bytes of a successful answer atomically to `cachePath`.
    static bool iconLoadCallback(KxAsyncHttpRequest& request, const std::string& cachePath);
    void notifyGridButtonChanged();
    void gridIconLoadCallback(KxAsyncHttpRequest& request, const std::string& cachePath);
    // The cached image of the URL (read when asked), else none: a missing
    // file is downloaded when a callback is given.
    static ImagePtr getGridImage(const std::string& url, ImageCallback callback, bool readImageFromDisk);
    static ImagePtr getGridImage(const std::string& url, ImageCallback callback);
    // Lays the groups out as pages of 9 items (8 in landscape).
    void prepareGridGroups(const GroupList& groups, bool forLandscapeDisplay);
    void updateGridItemsAccordingToOrientation();
    int getGroupCount();
    GroupPtr appsGridGroupForPage(int page);
    // A page below 0: every item; else the items of that page, none past the
    // last. The flags change nothing.
    std::optional<ItemList> getGridItems(bool loadFromCache, bool loadNotify, int page);
    std::optional<ItemList> getGridItems(bool loadFromCache, int page) { return getGridItems(loadFromCache, false, page); }
    std::optional<ItemList> getGridItemsForPage(int page) { return getGridItems(true, false, page); }
    std::optional<ItemList> getGridItems(bool loadFromCache, bool loadNotify) { return getGridItems(loadFromCache, loadNotify, -1); }
    std::optional<ItemList> getGridItems(bool loadFromCache) { return getGridItems(loadFromCache, false, -1); }
    std::optional<ItemList> getGridItems() { return getGridItems(true, false, -1); }
    Text getGridButtonUrl(const ItemList& items, bool* isGridDisabled) const;
    ImagePtr getGridItemButtonImage(const ItemList& items, bool readImageFromDisk, bool* isGridDisabled);
    ImagePtr getGridItemButtonImage(const ItemList& items, bool readImageFromDisk) {
        return getGridItemButtonImage(items, readImageFromDisk, nullptr);
    }
    ImagePtr getGridItemButtonImage(const ItemList& items) { return getGridItemButtonImage(items, true, nullptr); }
    ImagePtr getGridItemButtonImage();
    Text getGridButtonCachedPath() const;
    static bool isRetinaDisplay();
    static std::string getRetinaImageUrl(const std::string& url, bool isAppIcon);

    // --- properties set by the document ---
    const std::optional<nlohmann::json>& activeEventGroups() const { return activeEventGroups_; }
    void setActiveEventGroups(std::optional<nlohmann::json> v) { activeEventGroups_ = std::move(v); }
    const Text& buttonShopUrl() const { return buttonShopUrl_; }
    void setButtonShopUrl(Text v) { buttonShopUrl_ = std::move(v); }
    const Text& videoGalleryBlackListRegEx() const { return videoGalleryBlackListRegEx_; }
    void setVideoGalleryBlackListRegEx(Text v) { videoGalleryBlackListRegEx_ = std::move(v); }
    const Text& videoGalleryHtmlUrl() const { return videoGalleryHtmlUrl_; }
    void setVideoGalleryHtmlUrl(Text v) { videoGalleryHtmlUrl_ = std::move(v); }
    const Text& videoGalleryBadge() const { return videoGalleryBadge_; }
    void setVideoGalleryBadge(Text v) { videoGalleryBadge_ = std::move(v); }
    const Text& videoGalleryBadgeTimestamp() const { return videoGalleryBadgeTimestamp_; }
    void setVideoGalleryBadgeTimestamp(Text v) { videoGalleryBadgeTimestamp_ = std::move(v); }
    std::int64_t videoGalleryMaxAge() const { return videoGalleryMaxAge_; }
    void setVideoGalleryMaxAge(std::int64_t v) { videoGalleryMaxAge_ = v; }
    bool asrEnabled() const { return asrEnabled_; }
    void setAsrEnabled(bool v) { asrEnabled_ = v; }
    bool iPadRetinaIconsEnabled() const { return iPadRetinaIconsEnabled_; }
    const std::optional<bool>& childModeAdsEnabled() const { return childModeAdsEnabled_; }
    void setChildModeAdsEnabled(std::optional<bool> v) { childModeAdsEnabled_ = v; }
    const std::optional<bool>& ageScreenEnabled() const { return ageScreenEnabled_; }
    void setAgeScreenEnabled(std::optional<bool> v) { ageScreenEnabled_ = v; }
    const std::optional<bool>& kxAdsAdLabelEnabled() const { return kxAdsAdLabelEnabled_; }
    void setKxAdsAdLabelEnabled(std::optional<bool> v) { kxAdsAdLabelEnabled_ = v; }
    bool adsAgeGateOptInEnabled() const { return adsAgeGateOptInEnabled_; }
    void setAdsAgeGateOptInEnabled(bool v) { adsAgeGateOptInEnabled_ = v; }
    const Text& rateAppUrl() const { return rateAppUrl_; }
    void setRateAppUrl(Text v) { rateAppUrl_ = std::move(v); }
    // The groups of the last parse; none until a document was parsed.
    const std::optional<GroupList>& appsGridGroups() const { return appsGridGroups_; }
    void setAppsGridGroups(std::optional<GroupList> v) { appsGridGroups_ = std::move(v); }
    const ItemList& allGridItems() const { return allGridItems_; }
    void setAllGridItems(ItemList v) { allGridItems_ = std::move(v); }
    const Text& reportingId() const { return reportingId_; }
    void setReportingId(Text v) { reportingId_ = std::move(v); }
    const Text& newsReportingId() const { return newsReportingId_; }
    void setNewsReportingId(Text v) { newsReportingId_ = std::move(v); }
    const Text& newsReportingUrl() const { return newsReportingUrl_; }
    void setNewsReportingUrl(Text v) { newsReportingUrl_ = std::move(v); }
    const Text& newsZIPIndexSHA1() const { return newsZIPIndexSHA1_; }
    void setNewsZIPIndexSHA1(Text v) { newsZIPIndexSHA1_ = std::move(v); }
    const std::optional<nlohmann::json>& adProvidersList() const { return adProvidersList_; }
    void setAdProvidersList(std::optional<nlohmann::json> v) { adProvidersList_ = std::move(v); }
    const std::optional<nlohmann::json>& adRewardsProvidersList() const { return adRewardsProvidersList_; }
    void setAdRewardsProvidersList(std::optional<nlohmann::json> v) { adRewardsProvidersList_ = std::move(v); }
    const std::optional<nlohmann::json>& fullScreenAdProvidersList() const { return fullScreenAdProvidersList_; }
    void setFullScreenAdProvidersList(std::optional<nlohmann::json> v) { fullScreenAdProvidersList_ = std::move(v); }
    std::int32_t fullScreenAdsTimespan() const { return fullScreenAdsTimespan_; }
    void setFullScreenAdsTimespan(std::int32_t v) { fullScreenAdsTimespan_ = v; }
    const std::optional<nlohmann::json>& adAttributes() const { return adAttributes_; }
    void setAdAttributes(std::optional<nlohmann::json> v) { adAttributes_ = std::move(v); }
    const std::optional<nlohmann::json>& adProviderWeights() const { return adProviderWeights_; }
    void setAdProviderWeights(std::optional<nlohmann::json> v) { adProviderWeights_ = std::move(v); }
    std::int32_t adLoadTimeoutInterval() const { return adLoadTimeoutInterval_; }
    void setAdLoadTimeoutInterval(std::int32_t v) { adLoadTimeoutInterval_ = v; }
    std::int32_t adRefreshInterval() const { return adRefreshInterval_; }
    void setAdRefreshInterval(std::int32_t v) { adRefreshInterval_ = v; }
    std::int32_t adParallelRequests() const { return adParallelRequests_; }
    void setAdParallelRequests(std::int32_t v) { adParallelRequests_ = v; }
    std::int32_t adParallelWaitTime() const { return adParallelWaitTime_; }
    void setAdParallelWaitTime(std::int32_t v) { adParallelWaitTime_ = v; }
    std::int32_t adRichMediaTimespan() const { return adRichMediaTimespan_; }
    void setAdRichMediaTimespan(std::int32_t v) { adRichMediaTimespan_ = v; }
    std::int32_t floaterAdTimespan() const { return floaterAdTimespan_; }
    void setFloaterAdTimespan(std::int32_t v) { floaterAdTimespan_ = v; }
    const Text& floaterAd() const { return floaterAd_; }
    void setFloaterAd(Text v) { floaterAd_ = std::move(v); }
    std::int32_t videoRollAdTimespan() const { return videoRollAdTimespan_; }
    void setVideoRollAdTimespan(std::int32_t v) { videoRollAdTimespan_ = v; }
    const Text& videoPreRollAd() const { return videoPreRollAd_; }
    void setVideoPreRollAd(Text v) { videoPreRollAd_ = std::move(v); }
    const Text& videoPostRollAd() const { return videoPostRollAd_; }
    void setVideoPostRollAd(Text v) { videoPostRollAd_ = std::move(v); }
    const Text& clientCountryCode() const { return clientCountryCode_; }
    void setClientCountryCode(Text v) { clientCountryCode_ = std::move(v); }
    const Text& htmlAppsGridUrl() const { return htmlAppsGridUrl_; }
    void setHtmlAppsGridUrl(Text v) { htmlAppsGridUrl_ = std::move(v); }
    const Text& updateUrl() const { return updateUrl_; }
    void setUpdateUrl(Text v) { updateUrl_ = std::move(v); }
    const Text& updateAction() const { return updateAction_; }
    void setUpdateAction(Text v) { updateAction_ = std::move(v); }
    const Text& updateIcon() const { return updateIcon_; }
    void setUpdateIcon(Text v) { updateIcon_ = std::move(v); }
    const Text& updateTitle() const { return updateTitle_; }
    void setUpdateTitle(Text v) { updateTitle_ = std::move(v); }
    // "ip" as it came (none when missing).
    const std::optional<nlohmann::json>& my_WAN_IP() const { return my_WAN_IP_; }
    const std::string& fbLikeLink() const { return fbLikeLink_; }
    const std::string& aboutFBLink() const { return aboutFBLink_; }
    const std::string& aboutTWLink() const { return aboutTWLink_; }
    const Text& appStoreGiftUrl() const { return appStoreGiftUrl_; }
    // "pnp": its presence switches push registration on.
    const Text& pushNotificationsURL() const { return pushNotificationsURL_; }
    const nlohmann::json& sharingPromoText() const { return sharingPromoText_; }
    void setSharingPromoText(nlohmann::json v) { sharingPromoText_ = std::move(v); }
    const Text& promoText() const { return promoText_; }
    void setPromoText(Text v) { promoText_ = std::move(v); }
    const Text& promoHTML() const { return promoHTML_; }
    void setPromoHTML(Text v) { promoHTML_ = std::move(v); }
    bool firstInstall() const { return firstInstall_; }
    const Text& newsletterSubscribeBody() const { return newsletterSubscribeBody_; }
    void setNewsletterSubscribeBody(Text v) { newsletterSubscribeBody_ = std::move(v); }
    const Text& newsletterSubscribeSubject() const { return newsletterSubscribeSubject_; }
    void setNewsletterSubscribeSubject(Text v) { newsletterSubscribeSubject_ = std::move(v); }
    const Text& newsletterSubscriptionCode() const { return newsletterSubscriptionCode_; }
    void setNewsletterSubscriptionCode(Text v) { newsletterSubscriptionCode_ = std::move(v); }
    const Text& newsletterSubscribeToken() const { return newsletterSubscribeToken_; }
    void setNewsletterSubscribeToken(Text v) { newsletterSubscribeToken_ = std::move(v); }
    const Text& newsletterSubscribeEmail() const { return newsletterSubscribeEmail_; }
    void setNewsletterSubscribeEmail(Text v) { newsletterSubscribeEmail_ = std::move(v); }
    const Text& inAppNewsAlertURL() const { return inAppNewsAlertURL_; }
    void setInAppNewsAlertURL(Text v) { inAppNewsAlertURL_ = std::move(v); }
    const Text& inAppNewsAlertImpressionURL() const { return inAppNewsAlertImpressionURL_; }
    void setInAppNewsAlertImpressionURL(Text v) { inAppNewsAlertImpressionURL_ = std::move(v); }
    const Text& inAppNewsAlertClickURL() const { return inAppNewsAlertClickURL_; }
    void setInAppNewsAlertClickURL(Text v) { inAppNewsAlertClickURL_ = std::move(v); }
    const Text& inAppNewsAlertText() const { return inAppNewsAlertText_; }
    void setInAppNewsAlertText(Text v) { inAppNewsAlertText_ = std::move(v); }
    const std::optional<nlohmann::json>& extendedAppAttributes() const { return extendedAppAttributes_; }
    void setExtendedAppAttributes(std::optional<nlohmann::json> v) { extendedAppAttributes_ = std::move(v); }

    // --- properties the document does not set ---
    // The grid request's URL without query and the age after which the
    // cached grid is stale (set by the app's subclass).
    const std::string& appsGridBaseURL() const { return appsGridBaseURL_; }
    void setAppsGridBaseURL(std::string v) { appsGridBaseURL_ = std::move(v); }
    double appsGridRefreshInterval() const { return appsGridRefreshInterval_; }
    void setAppsGridRefreshInterval(double v) { appsGridRefreshInterval_ = v; }
    bool videoSharingGalleryEnabled() const { return videoSharingGalleryEnabled_; }
    void setVideoSharingGalleryEnabled(bool v) { videoSharingGalleryEnabled_ = v; }
    const Text& countryCodeOverride() const { return countryCodeOverride_; }
    void setCountryCodeOverride(Text v) { countryCodeOverride_ = std::move(v); }
    bool retinaGridButtonDisabled() const { return retinaGridButtonDisabled_; }
    void setRetinaGridButtonDisabled(bool v) { retinaGridButtonDisabled_ = v; }
    bool localNotificationMode() const { return localNotificationMode_; }
    void setLocalNotificationMode(bool v) { localNotificationMode_ = v; }
    const Text& currentPlayerId() const { return currentPlayerId_; }
    void setCurrentPlayerId(Text v) { currentPlayerId_ = std::move(v); }
    const Text& newsletterSubscriptionCodeToSend() const { return newsletterSubscriptionCodeToSend_; }
    void setNewsletterSubscriptionCodeToSend(Text v) { newsletterSubscriptionCodeToSend_ = std::move(v); }
    // The next grid request carries "rp".
    bool sendRewardedPushParam() const { return sendRewardedPushParam_; }
    void setSendRewardedPushParam(bool v) { sendRewardedPushParam_ = v; }
    // The "pnd" text of the push payload that opened the app.
    const Text& pushPayloadDataToSend() const { return pushPayloadDataToSend_; }
    void setPushPayloadDataToSend(Text v) { pushPayloadDataToSend_ = std::move(v); }
    const nlohmann::json& optionalParams() const { return optionalParams_; }
    double usageTimeCurrent() const { return usageTimeCurrent_; }
    double usageTimePrevious() const { return usageTimePrevious_; }
    double usageTimeStartTime() const { return usageTimeStartTime_; }
    bool didStartWithCachedGrid() const { return didStartWithCachedGrid_; }

    // --- catalogue state ---
    const std::optional<GroupList>& appsGridGroupsPreordered() const { return appsGridGroupsPreordered_; }
    void setAppsGridGroupsPreordered(std::optional<GroupList> v) { appsGridGroupsPreordered_ = std::move(v); }
    std::int32_t homeGroup() const { return homeGroup_; }
    bool landscapeMode() const { return landscapeMode_; }
    bool gridImageExistsOnDisk() const { return gridImageExistsOnDisk_; }
    void setGridImageExistsOnDisk(bool v) { gridImageExistsOnDisk_ = v; }
    std::shared_ptr<KxAppsGridDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxAppsGridDelegate> d) { delegate_ = std::move(d); }

    // --- load sequence (KxAppsGridLoad.cpp) ---
    // Posted at the end of every load; user info {"isCached": boolean}.
    static constexpr const char* kGridHasBeenLoadedNotification = "KxGridHasBeenLoaded";
    // Posted before and after "Grid2.json" is written; the payload is a
    // std::shared_ptr<nlohmann::json> holding {"gData": binary bytes}.
    static constexpr const char* kGridWillBeSavedNotification = "gridWillBeSaved";
    static constexpr const char* kGridWasSavedNotification = "gridWasSaved";
    static constexpr const char* kViaWifiDefaultsKey = "gViaWifi";
    static constexpr const char* kPlayerIdDefaultsKey = "lastGridPID";
    static constexpr const char* kGridClosedDefaultsKey = "lGridClose";
    static constexpr const char* kAppVersionFileName = "bversion.txt";
    // An unforced request is never started within this many seconds of the
    // previous one.
    static constexpr double kMinCheckInterval = 20.0;

    // Refreshes and reports the installed-apps set, then posts
    // "KxGridHasBeenLoaded".
    void postGridHasBeenLoadedNotification();
    void postGridHasBeenLoadedNotification(bool isCached);
    // Writes the bytes atomically to "Grid2.json" between "gridWillBeSaved"
    // and "gridWasSaved" (only after a successful write).
    bool saveGridData(const std::string& bytes);
    // The completion of every grid request: the chain of retries, stale
    // answers, then the load end.
    void updateGridItemsCallback(KxAsyncHttpRequest& request);
    // The end of a request: a fresh grid from the bytes, else the failure
    // path; then "KxGridHasBeenLoaded".
    void gridLoadDone(const Text& error, const Text& zipExtractPath, bool gridViaWifi);
    void gridLoadDone(const Text& error, const Text& zipExtractPath, const Text& zipExtractData, bool gridViaWifi);
    void clearRequestsCounterPerSession() { gridRequestsCounterPerSession_ = 0; }
    // Starts one grid request (text tag or none); nothing without a
    // connection or while a request is in flight.
    void updateGridItems(const Text& tag);
    // "Grid2.json" takes the old date, so that the next check finds it stale.
    static void invalidateLastCheckDate();
    // The refresh rule.
    void updateGridItemsIfNeeded();
    void preloadGridItemImages();
    // The start-up entry, once per run.
    void startUpGridLoadSequence();
    // Hooks after a fresh grid and after a failed load.
    virtual void updateGridItemsCallbackSuccess(bool firstGrid) {}
    virtual void updateGridItemsCallbackFailed(bool firstGrid) {}
    void cancelGridRequest();
    void deleteCurrentPlayerIdAndGrid();
    void setPlayerId(const Text& playerId);
    static void pushForceGridNewsRefresh();
    static void deleteGridFile();
    static void cleanAppIfAppVersionChanged();
    static bool canShowGridAfterMinTimeInterval(double seconds);
    static void resetGridShownTime();

    // Seconds since 2001 when the last grid request was started; 0 before.
    double lastDateCheck() const { return lastDateCheck_; }
    bool forceGridRefreshFlag() const { return forceGridRefreshFlag_; }
    void setForceGridRefreshFlag(bool v) { forceGridRefreshFlag_ = v; }
    std::int32_t gridRequestsCounter() const { return gridRequestsCounter_; }
    std::int32_t gridRequestsCounterPerSession() const { return gridRequestsCounterPerSession_; }
    std::int32_t gridRequestsMaxIdCompleted() const { return gridRequestsMaxIdCompleted_; }
    const std::shared_ptr<KxAsyncHttpRequest>& gridUpdateInProgress() const { return gridUpdateInProgress_; }
    bool isStartUpGridLoadSequenceDone() const { return isStartUpGridLoadSequenceDone_; }

    // --- push registration (KxAppsGridPush.cpp) ---
    static constexpr const char* kPushTriedDefaultsKey = "1stpushregtry";
    static constexpr const char* kPushFirstRequestDefaultsKey = "APNRegResp2";
    static constexpr const char* kPushStatusLoggedDefaultsKey = "APNRegResp2FS";
    static constexpr const char* kPushLastRegistrationDefaultsKey = "lastAPNReg";
    static constexpr const char* kPushLastStatusDefaultsKey = "lastAPNRegStat";
    static constexpr double kPushRegistrationTimeout = 20.0;
    static constexpr double kPushStatusLoopDelay = 5.0;

    // The decimal text of the enabled notification types (1 badge, 2 sound,
    // 4 alert).
    std::string getPushSubscriptionStatus() const;
    bool isRegisteredForPushAlerts() const;
    bool isRegisteredForPushAlertsAndBadges() const;
    bool isRegisteredForPushAlertsBadgesOrSounds() const;
    void monitorPushNotificationStatusLoop();
    void monitorPushNotificationStatusForSomeTime();
    // The registration URL; none when push is off or the grid's "pnp" does
    // not name one of the maker's hosts (KxMakerHosts).
    Text getPushNotificationsURL(const std::string& tokenHex) const;
    static double getLastPushRegistrationTimestamp();
    bool didRegisterPushToken() const;
    bool shouldSendPushTokenUpdate() const;
    void sendPushProviderDeviceTokenCallback(KxAsyncHttpRequest& request);
    void sendPushProviderDeviceToken(const std::string& tokenHex);
    void registerForPushWithProvider(const std::vector<std::uint8_t>& token);
    void registerForPushWithProviderWithHexString(const std::string& tokenHex);
    // Keeps the payload's "pnd" text for the grid requests of the run.
    void setPushPayload(const nlohmann::json& payload);
    static bool isFirstPushNotificationRegistrationResponse() { return false; }
    bool didFirstRegisterForRemoteNotificationTypes() const;
    void setDidFirstRegisterForRemoteNotificationTypes();
    void sendPushSubscriptionStatusEvent();
    void registerForPushNotificationsIfTriedBefore();
    bool didTryToRegisterForPushNotificationsBefore() const;
    // Asks the system for the notification settings and a device token.
    void registerForPushNotifications();
    // The system's token callback: token bytes, or none after a failure.
    void registerPushNotificationsToken(const std::optional<std::vector<std::uint8_t>>& token);
    void registerPushNotificationsTokenWithHexString(const Text& tokenHex);

    // The device token as upper-case hex.
    const Text& pushDeviceToken() const { return pushDeviceToken_; }
    double pushTokenRefreshInterval() const { return pushTokenRefreshInterval_; }
    void setPushTokenRefreshInterval(double v) { pushTokenRefreshInterval_ = v; }
    bool pushTokenUpdateInProgress() const { return pushTokenUpdateInProgress_; }
    std::int32_t pushSubStatusLoopCount() const { return pushSubStatusLoopCount_; }

protected:
    // Reads the properties of keys 1 to 14, then the groups, then 16 to 62.
    void parseConfiguration(const nlohmann::json& dict);
    void parseConfigurationAfterGroups(const nlohmann::json& dict);
    // Posts "KxGridDocumentArrived" for the parsed dictionary.
    void postDocumentArrived(const nlohmann::json& dict, bool isCachedData);

    // Seconds since 2001-01-01 00:00 UTC on the wall clock.
    static double now2001();

private:
    std::optional<nlohmann::json> activeEventGroups_;
    Text buttonShopUrl_;
    Text videoGalleryBlackListRegEx_;
    Text videoGalleryHtmlUrl_;
    Text videoGalleryBadge_;
    Text videoGalleryBadgeTimestamp_;
    std::int64_t videoGalleryMaxAge_ = 0;
    bool asrEnabled_ = false;
    bool iPadRetinaIconsEnabled_ = false;
    std::optional<bool> childModeAdsEnabled_;
    std::optional<bool> ageScreenEnabled_;
    std::optional<bool> kxAdsAdLabelEnabled_;
    bool adsAgeGateOptInEnabled_ = false;
    Text rateAppUrl_;
    std::optional<GroupList> appsGridGroups_;
    ItemList allGridItems_;
    Text reportingId_;
    Text newsReportingId_;
    Text newsReportingUrl_;
    Text newsZIPIndexSHA1_;
    std::optional<nlohmann::json> adProvidersList_;
    std::optional<nlohmann::json> adRewardsProvidersList_;
    std::optional<nlohmann::json> fullScreenAdProvidersList_;
    std::int32_t fullScreenAdsTimespan_ = 0;
    std::optional<nlohmann::json> adAttributes_;
    std::optional<nlohmann::json> adProviderWeights_;
    std::int32_t adLoadTimeoutInterval_ = 0;
    std::int32_t adRefreshInterval_ = 0;
    std::int32_t adParallelRequests_ = 0;
    std::int32_t adParallelWaitTime_ = 0;
    std::int32_t adRichMediaTimespan_ = 0;
    std::int32_t floaterAdTimespan_ = 0;
    Text floaterAd_;
    std::int32_t videoRollAdTimespan_ = 0;
    Text videoPreRollAd_;
    Text videoPostRollAd_;
    Text clientCountryCode_;
    Text htmlAppsGridUrl_;
    Text updateUrl_;
    Text updateAction_;
    Text updateIcon_;
    Text updateTitle_;
    std::optional<nlohmann::json> my_WAN_IP_;
    std::string fbLikeLink_ = "0";
    std::string aboutFBLink_ = "0";
    std::string aboutTWLink_ = "0";
    Text appStoreGiftUrl_;
    Text pushNotificationsURL_;
    nlohmann::json sharingPromoText_ = nlohmann::json::object();
    Text promoText_;
    Text promoHTML_;
    bool firstInstall_ = false;
    Text newsletterSubscribeBody_;
    Text newsletterSubscribeSubject_;
    Text newsletterSubscriptionCode_;
    Text newsletterSubscribeToken_;
    Text newsletterSubscribeEmail_;
    Text inAppNewsAlertURL_;
    Text inAppNewsAlertImpressionURL_;
    Text inAppNewsAlertClickURL_;
    Text inAppNewsAlertText_;
    std::optional<nlohmann::json> extendedAppAttributes_;

    std::string appsGridBaseURL_;
    double appsGridRefreshInterval_ = 86400.0;
    bool videoSharingGalleryEnabled_ = false;
    Text countryCodeOverride_;
    bool retinaGridButtonDisabled_ = false;
    bool localNotificationMode_ = false;
    Text currentPlayerId_;
    Text newsletterSubscriptionCodeToSend_;
    bool sendRewardedPushParam_ = false;
    Text pushPayloadDataToSend_;
    nlohmann::json optionalParams_;  // null until the first registration
    double usageTimeCurrent_ = 0;
    double usageTimePrevious_ = 0;
    double usageTimeStartTime_ = 0;
    bool didStartWithCachedGrid_ = false;

    std::optional<GroupList> appsGridGroupsPreordered_;
    std::int32_t homeGroup_ = 0;
    bool landscapeMode_ = false;
    bool gridImageExistsOnDisk_ = false;
    std::weak_ptr<KxAppsGridDelegate> delegate_;

    // Load sequence and push registration.
    double lastDateCheck_ = 0;
    bool forceGridRefreshFlag_ = false;
    std::int32_t gridRequestsCounter_ = 0;
    std::int32_t gridRequestsCounterPerSession_ = 0;
    std::int32_t gridRequestsMaxIdCompleted_ = 0;
    std::shared_ptr<KxAsyncHttpRequest> gridUpdateInProgress_;
    bool isStartUpGridLoadSequenceDone_ = false;
    Text pushDeviceToken_;
    double pushTokenRefreshInterval_ = 604800.0;
    bool pushTokenUpdateInProgress_ = false;
    std::int32_t pushSubStatusLoopCount_ = 0;
};
