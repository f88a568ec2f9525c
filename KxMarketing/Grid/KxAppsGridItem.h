#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxAppsGridDisplay.h"
#include "platform/foundation/OperationQueue.h"

class KxAsyncHttpRequest;

// One of the maker's apps in the grid: its id (which is its URL scheme),
// store link, icon, grid-button image, price and position. Items are shared
// objects (make them with initWithAppId). Fields are read and written on the
// main thread; the icon is read from disk on the process-wide icon queue,
// through the installed KxAppsGridDisplay.
class KxAppsGridItem : public std::enable_shared_from_this<KxAppsGridItem> {
public:
    using Ptr = std::shared_ptr<KxAppsGridItem>;
    using Text = std::optional<std::string>;
    using ImagePtr = KxAppsGridDisplay::ImagePtr;

    // Posted with the item as object when its icon has been set.
    static constexpr const char* kIconChangedNotification = "kxgriditemiconchanged";
    // Icons at most this many points wide and high show at their pixel size
    // on a retina display; larger ones at half.
    static constexpr double kRetinaIconPointLimit = 100.0;
    static constexpr int kIconQueueWidth = 4;

    // This app's own id: among the URL schemes of the manifest's first URL
    // type, the first that begins with "kx", else the first that does not
    // begin with "fb", else the bundle identifier.
    static std::string getAppURLScheme();
    static std::string getBundleID();
    static std::string getAppVersion();

    // A new item with the id and the device URL "<id>://".
    static Ptr initWithAppId(const std::string& appId);
    explicit KxAppsGridItem(const std::string& appId);
    ~KxAppsGridItem();

    // description when it is a non-empty text, else title.
    Text getLongAppTitle() const;
    // |price| below 0.00001.
    bool isFreeApp() const;
    // Stores false for a negative price, else the argument.
    void setGiftIconEnabled(bool enabled);
    void preloadIconImageFromDisk();
    // The icon's cache file when it exists.
    Text cachedIconImageExists() const;
    void loadIconFromDiskDone(const ImagePtr& image);
    // The worker's part: reads the image and hands it to the main thread.
    static void loadIconFromDiskThread(const std::weak_ptr<KxAppsGridItem>& item, const std::string& path);
    void loadIconFromDiskAsync(const std::string& path);
    void loadIconForIconUrlCallback(KxAsyncHttpRequest& request, const std::string& cachePath);
    void loadIconImageForIconUrl(bool asynchronous);
    void loadIconImageForIconUrl() { loadIconImageForIconUrl(true); }
    // Stores the URL rewritten for the screen (KxAppsGrid::getRetinaImageUrl).
    void setIconURL(const Text& url);
    // On a retina display an image larger than kRetinaIconPointLimit points
    // is re-made at scale 2.
    void setIconImage(const ImagePtr& image);
    bool isThisAppItem() const;
    // The system can open "<id>://".
    bool isAppInstalled() const;
    bool openAppStoreUrl() const;
    // The grid's gift URL with its "%@" replaced by the store link's app
    // number (after "id=", up to "&").
    bool openAppStoreGiftUrl() const;
    bool openAppDeviceUrl() const;
    // -1, 0 or 1 by position.
    int comparePositions(const KxAppsGridItem& other) const;

    // The process-wide icon queue (at most 4 loads at a time).
    static foundation::OperationQueue& iconQueue();

    // --- fields ---
    const Text& appClassId() const { return appClassId_; }
    void setAppClassId(Text v) { appClassId_ = std::move(v); }
    const std::string& appId() const { return appId_; }
    const Text& appStoreURL() const { return appStoreURL_; }
    void setAppStoreURL(Text v) { appStoreURL_ = std::move(v); }
    const std::string& appDeviceURL() const { return appDeviceURL_; }
    // As the document gave it: " " or "disabled" switch the grid button off.
    const std::optional<nlohmann::json>& appGridButtonUrl() const { return appGridButtonUrl_; }
    void setAppGridButtonUrl(std::optional<nlohmann::json> v) { appGridButtonUrl_ = std::move(v); }
    const Text& iconURL() const { return iconURL_; }
    const ImagePtr& iconImage() const { return iconImage_; }
    float price() const { return price_; }
    void setPrice(float v) { price_ = v; }
    std::int32_t positionInGrid() const { return positionInGrid_; }
    void setPositionInGrid(std::int32_t v) { positionInGrid_ = v; }
    const Text& title() const { return title_; }
    void setTitle(Text v) { title_ = std::move(v); }
    const Text& description() const { return description_; }
    void setDescription(Text v) { description_ = std::move(v); }
    const std::optional<double>& releaseDate() const { return releaseDate_; }
    bool giftIconEnabled() const { return giftIconEnabled_; }
    bool wasAppInstalledOnDevice() const { return wasAppInstalledOnDevice_; }
    void setWasAppInstalledOnDevice(bool v) { wasAppInstalledOnDevice_ = v; }
    bool isAppHidden() const { return isAppHidden_; }
    void setIsAppHidden(bool v) { isAppHidden_ = v; }
    bool isApp2for1Disabled() const { return isApp2for1Disabled_; }
    void setIsApp2for1Disabled(bool v) { isApp2for1Disabled_ = v; }
    bool loadingIconFromDisk() const { return loadingIconFromDisk_.load(); }

private:
    Text appClassId_;
    std::string appId_;
    Text appStoreURL_;
    std::string appDeviceURL_;
    std::optional<nlohmann::json> appGridButtonUrl_;
    Text iconURL_;
    ImagePtr iconImage_;
    float price_ = 0.0f;
    std::int32_t positionInGrid_ = 0;
    Text title_;
    Text description_;
    std::optional<double> releaseDate_;
    bool giftIconEnabled_ = false;
    bool wasAppInstalledOnDevice_ = false;
    bool isAppHidden_ = false;
    bool isApp2for1Disabled_ = false;
    std::atomic<bool> loadingIconFromDisk_{false};
};
