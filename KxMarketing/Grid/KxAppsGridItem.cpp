/*
 * Finds an item's icon in memory, then in the disk cache, then on the network. A downloaded icon
 * is cached first and then read like any cached one: a worker of the icon queue reads the file,
 * and the main thread stores the image and posts the change. An atomic flag holds each item to one
 * pending read, and weak pointers let items go away during a load. The other methods test whether
 * the app is installed, open its URLs and compare grid positions.
 */
#include "KxMarketing/Grid/KxAppsGridItem.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/Text.h"
#include "platform/net/InstalledApps.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Icon reads yield to everything else: the lowest scheduling priority for
// this worker thread.
void lowerThreadPriority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19); }

}  // namespace

std::string KxAppsGridItem::getAppURLScheme() { return foundation::Bundle::main().ownAppId(); }

std::string KxAppsGridItem::getBundleID() { return foundation::Bundle::main().identifier(); }

std::string KxAppsGridItem::getAppVersion() { return foundation::Bundle::main().version(); }

KxAppsGridItem::Ptr KxAppsGridItem::initWithAppId(const std::string& appId) {
    return std::make_shared<KxAppsGridItem>(appId);
}

KxAppsGridItem::KxAppsGridItem(const std::string& appId) : appId_(appId), appDeviceURL_(appId + "://") {}

KxAppsGridItem::~KxAppsGridItem() = default;

KxAppsGridItem::Text KxAppsGridItem::getLongAppTitle() const {
    // An empty description counts as missing and falls back to the title, which may itself be
    // absent.
    if (description_ && !description_->empty()) return description_;
    return title_;
}

// The tolerance absorbs float rounding: 0.000001 is free and 0.99 is paid. A negative price such
// as -1 counts as paid.
bool KxAppsGridItem::isFreeApp() const { return std::fabs(price_) < 0.00001f; }

// Judged by the price held at the time of the call, so the price must be set first.
void KxAppsGridItem::setGiftIconEnabled(bool enabled) { giftIconEnabled_ = price_ < 0.0f ? false : enabled; }

void KxAppsGridItem::preloadIconImageFromDisk() {
    if (iconImage_) return;
    if (auto path = cachedIconImageExists()) loadIconFromDiskAsync(*path);
}

KxAppsGridItem::Text KxAppsGridItem::cachedIconImageExists() const {
    if (!iconURL_ || iconURL_->empty()) return std::nullopt;
    auto path = KxAppsGrid::imageCachePathForUrl(*iconURL_);
    // The error code form does not throw on file system errors; a path that can't be examined
    // counts as not cached.
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return std::nullopt;
    return path;
}

void KxAppsGridItem::loadIconFromDiskDone(const ImagePtr& image) {
    // An icon set while the read was under way wins; the late image is dropped and no notification
    // goes out.
    if (iconImage_) return;
    setIconImage(image);
    foundation::NotificationCenter::defaultCenter().post(kIconChangedNotification, this);
    loadingIconFromDisk_ = false;
}

void KxAppsGridItem::loadIconFromDiskThread(const std::weak_ptr<KxAppsGridItem>& weak, const std::string& path) {
    {
        // The strong reference ends with this block, so the item is not kept alive during the slow
        // read. A cleared flag means a synchronous load has taken over, and the read is skipped.
        auto item = weak.lock();
        if (!item || !item->loadingIconFromDisk_.load()) return;
    }
    // The priority belongs to the worker thread and stays lowered for whatever that thread runs
    // next.
    lowerThreadPriority();
    ImagePtr image = KxAppsGridDisplay::shared()->imageWithContentsOfFile(path);
    // An unreadable file leaves the load pending, so no further load of it
    // starts in this run.
    if (!image) return;
    foundation::TaskRunner::main().post(
        foundation::bindWeak(weak, [image](auto& item) { item.loadIconFromDiskDone(image); }));
}

void KxAppsGridItem::loadIconFromDiskAsync(const std::string& path) {
    if (loadingIconFromDisk_.load() || iconImage_) return;
    // Set before queuing, so a second call made before the worker starts is turned away.
    loadingIconFromDisk_ = true;
    std::weak_ptr<KxAppsGridItem> weak = weak_from_this();
    iconQueue().addOperationWithBlock([weak, path] { loadIconFromDiskThread(weak, path); });
}

void KxAppsGridItem::loadIconForIconUrlCallback(KxAsyncHttpRequest& request, const std::string& cachePath) {
    if (KxAppsGrid::iconLoadCallback(request, cachePath)) loadIconFromDiskAsync(cachePath);
}

// The argument matters only when the file is already cached. Otherwise a request is sent in both
// cases, and the icon arrives later through the callback.
void KxAppsGridItem::loadIconImageForIconUrl(bool asynchronous) {
    if (iconImage_ || !iconURL_ || iconURL_->size() < 2) return;
    auto path = KxAppsGrid::imageCachePathForUrl(*iconURL_);
    if (!path) return;
    std::error_code ec;
    if (fs::is_regular_file(*path, ec)) {
        if (asynchronous) {
            loadIconFromDiskAsync(*path);
        } else {
            // Makes a queued read that has not started yet return early. This path posts no
            // notification, as the caller can use the icon on return.
            loadingIconFromDisk_ = false;
            setIconImage(KxAppsGridDisplay::shared()->imageWithContentsOfFile(*path));
        }
        return;
    }
    // The icon's folder is made when the icon is written.
    auto request = KxAsyncHttpRequest::initWithStringURL(*iconURL_);
    std::weak_ptr<KxAppsGridItem> weak = weak_from_this();
    // Copied into the callback, so the file is read from the path computed here even if the icon
    // URL changes meanwhile.
    std::string cachePath = *path;
    request->setCallbackSelector(foundation::bindWeak(
        weak, [cachePath](auto& item, KxAsyncHttpRequest& done) { item.loadIconForIconUrlCallback(done, cachePath); }));
    request->sendRequest();
}

// The rewritten URL is what gets stored, so download and cache path both derive from it rather
// than from the document's text.
void KxAppsGridItem::setIconURL(const Text& url) {
    if (url)
        iconURL_ = KxAppsGrid::getRetinaImageUrl(*url, true);
    else
        iconURL_.reset();
}

void KxAppsGridItem::setIconImage(const ImagePtr& image) {
    if (image && KxAppsGrid::isRetinaDisplay()) {
        auto display = KxAppsGridDisplay::shared();
        auto size = display->imageSize(image);
        // One side over the limit is enough. An image of 120 points at scale 1 that exceeds it
        // becomes 60 points at scale 2, with the same pixels.
        if (size.width > kRetinaIconPointLimit || size.height > kRetinaIconPointLimit) {
            iconImage_ = display->imageWithScale(image, 2.0);
            return;
        }
    }
    iconImage_ = image;
}

bool KxAppsGridItem::isThisAppItem() const { return appDeviceURL_ == getAppURLScheme() + "://"; }

bool KxAppsGridItem::isAppInstalled() const { return net::InstalledApps::canOpenURL(appDeviceURL_); }

bool KxAppsGridItem::openAppStoreUrl() const {
    if (!appStoreURL_) return false;
    return KxHttpProxyHelper::openUrl(*appStoreURL_);
}

bool KxAppsGridItem::openAppStoreGiftUrl() const {
    const auto& gift = KxAppsGrid::sharedAppsGrid().appStoreGiftUrl();
    if (!gift || !appStoreURL_) return false;
    // Lowered only for the search, so "ID=" matches too; ASCII lowering keeps the length, so the
    // offset holds in the original. In "x?id=123&mt=8" the match is at 2, the number runs from 5
    // up to the "&" at 8, and "123" is taken. Without an "&" it runs to the end.
    std::string lowered = foundation::asciiLower(*appStoreURL_);
    auto at = lowered.find("id=");
    if (at == std::string::npos) return false;
    size_t start = at + 3;
    size_t end = appStoreURL_->find('&', start);
    std::string number = appStoreURL_->substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The server's template is never a format: only its one token changes.
    std::string url = *gift;
    // A template without the token is opened unchanged.
    if (auto token = url.find("%@"); token != std::string::npos) url.replace(token, 2, number);
    return KxHttpProxyHelper::openUrl(url);
}

bool KxAppsGridItem::openAppDeviceUrl() const { return KxHttpProxyHelper::openUrl(appDeviceURL_); }

int KxAppsGridItem::comparePositions(const KxAppsGridItem& other) const {
    // Compared rather than subtracted, so extreme positions cannot overflow.
    if (positionInGrid_ < other.positionInGrid_) return -1;
    if (positionInGrid_ > other.positionInGrid_) return 1;
    return 0;
}

foundation::OperationQueue& KxAppsGridItem::iconQueue() {
    // A static's initialiser runs once even when several threads make the first call together.
    static auto* queue = [] {
        auto* q = new foundation::OperationQueue();  // lives for the process
        q->setName("Grid icon queue");
        q->setMaxConcurrentOperationCount(kIconQueueWidth);
        return q;
    }();
    return *queue;
}
