/*
 * Keeps a cached web gallery up to date in two stages: a zip container with the page, and a JSON
 * file with its content. A check picks the stage that is due; a new container is unpacked in a
 * staging folder, swapped in and followed by a content download. Failed responses are tried again
 * after a delay, up to a limit. Waiting completions are called when the content is settled, and
 * the user defaults remember the container version and the content time between runs.
 */
#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "KxMarketing/Archive/KxExtractZip.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxGridValues.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/News/KxNews.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

bool isFile(const std::string& path) {
    // The error_code form reports a missing or unreadable path as false, where the other overload
    // could throw.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The region of a language tag such as "en-US" or "pt_BR".
std::optional<std::string> countryCode() {
    const std::string locale = KxLocalizationLib::getUserLocale();
    auto sep = locale.find_first_of("-_");
    // A bare "en", or "en-" with nothing after the separator, has no region, and "cc" is then left
    // out of the request.
    if (sep == std::string::npos || sep + 1 >= locale.size()) return std::nullopt;
    return locale.substr(sep + 1);
}

}  // namespace

KxMediaGalleryHelper& KxMediaGalleryHelper::sharedGalleryHelper() {
    return *foundation::Context::current().findOrCreate<KxMediaGalleryHelper>(
        [] { return std::make_shared<KxMediaGalleryHelper>(); });
}

KxMediaGalleryHelper::~KxMediaGalleryHelper() {
    // unzip_ is set only while an extraction is under way; its callback is removed so that it
    // cannot report to a helper that is gone.
    if (unzip_) unzip_->setOnExtractionDone(nullptr);
}

// --- paths ---

std::string KxMediaGalleryHelper::getCachedIndexDir() { return KxUtils::cachesPath(kCacheFolder); }
std::string KxMediaGalleryHelper::getCachedIndexPath() { return (fs::path(getCachedIndexDir()) / kIndexFile).string(); }
std::string KxMediaGalleryHelper::getCachedPlayPath() { return (fs::path(getCachedIndexDir()) / kPlayFile).string(); }
std::string KxMediaGalleryHelper::getCachedJSON() { return (fs::path(getCachedIndexDir()) / kDataFile).string(); }
// A new container is unpacked here first.
std::string KxMediaGalleryHelper::stagingDir() { return KxUtils::cachesPath(std::string(kCacheFolder) + ".new"); }

// The version is the last non-empty path segment without ".zip": "a/b/v12.zip" and "a/b/v12.zip/"
// both give "v12". No URL gives an empty version.
std::string KxMediaGalleryHelper::containerVersion(const std::optional<std::string>& url) {
    if (!url) return {};
    std::string last;
    size_t start = 0;
    // When no slash is left, end becomes the size and start moves one past it, which ends the
    // loop.
    while (start <= url->size()) {
        size_t end = url->find('/', start);
        if (end == std::string::npos) end = url->size();
        if (end > start) last = url->substr(start, end - start);
        start = end + 1;
    }
    for (size_t pos; (pos = last.find(".zip")) != std::string::npos;) last.erase(pos, 4);
    return last;
}

// The flag lives in memory and the page in the caches folder, where files can disappear while the
// app is installed, so both are checked.
bool KxMediaGalleryHelper::isGalleryReady() const { return isGalleryReady_ && isFile(getCachedIndexPath()); }

// --- the check ---

void KxMediaGalleryHelper::downloadNewContentAndGalleryIfNeeded(std::function<void()> completion) {
    const double now = foundation::Clock::now();
    // A stamp of 0 means no check holds the next one back. The last condition covers a clock set
    // back: with a stamp of 1000 and a clock at 900 the difference of -100 would otherwise count
    // as recent. A throttled caller is called back at once, even if a download is still running,
    // so it should ask isGalleryReady.
    if (lastCheckTs_ > 0 && now - lastCheckTs_ < kCheckInterval && now >= lastCheckTs_) {
        if (completion) completion();
        return;
    }
    ++checksRun_;
    lastCheckTs_ = now;
    auto& grid = KxAppsGrid::sharedAppsGrid();
    zipUrl_ = grid.videoGalleryHtmlUrl();
    // An empty address is treated as none, because downloadNewContainer only tests whether there
    // is a value.
    if (zipUrl_ && zipUrl_->empty()) zipUrl_.reset();
    // From milliseconds to the seconds of the clock it is compared with: 3600000 becomes 3600.
    maxAge_ = grid.videoGalleryMaxAge() / 1000;
    // Every caller is told, once, when the chain in progress ends.
    if (completion) completions_.push_back(std::move(completion));

    // The container goes first, as a new one ends in a forced content download anyway; starting
    // both would fetch the content twice.
    if (shouldDownloadNewContainer()) {
        downloadNewContainer();
    } else if (shouldDownloadNewContent()) {
        downloadNewContent(false);
    } else {
        // Nothing was due, so the stamp is cleared and the next call looks again instead of being
        // throttled.
        lastCheckTs_ = 0;
        isGalleryReady_ = true;
        callCompletion();
    }
}

void KxMediaGalleryHelper::downloadNewContentAndGalleryIfCacheDeleted(std::function<void()> completion) {
    // Only a missing page starts a check here; an outdated version or old content does not.
    if (!isFile(getCachedIndexPath())) {
        downloadNewContentAndGalleryIfNeeded(std::move(completion));
        return;
    }
    if (completion) completion();
}

bool KxMediaGalleryHelper::shouldDownloadNewContainer() const {
    auto stored = foundation::UserDefaults::standard().stringForKey(kContainerVersionKey);
    // A version never stored compares as an empty one. Any difference counts, so going from "v13"
    // back to "v12" downloads too.
    if (containerVersion(zipUrl_) != stored.value_or("")) return true;
    // The version can match while the page itself has been deleted.
    return !isFile(getCachedIndexPath());
}

bool KxMediaGalleryHelper::shouldDownloadNewContent() const {
    const double stamp = foundation::UserDefaults::standard().doubleForKey(kContentTimestampKey);
    if (foundation::Clock::now() - stamp > static_cast<double>(maxAge_)) return true;
    if (forceUpdateContent_) return true;
    return !isFile(getCachedJSON());
}

void KxMediaGalleryHelper::callCompletion() {
    // The list is moved out before the calls, so a completion that asks for another check adds to
    // a fresh list and does not disturb this loop.
    auto pending = std::move(completions_);
    completions_.clear();
    for (auto& fn : pending)
        if (fn) fn();
}

// --- the container ---

void KxMediaGalleryHelper::downloadNewContainer() {
    if (!zipUrl_) return;
    auto request = KxAsyncHttpRequest::initWithURL(*zipUrl_, "GET", true);
    request->setIsContentTypeJSON(false);
    request->setCallbackDisbledIfEqualRequestInProgress(true);
    // Bound through the weak handle, so a response that arrives after the helper is gone is
    // dropped.
    request->setCallbackSelector(foundation::bindWeak(weakFactory_.handle(), &KxMediaGalleryHelper::didRecieveContainer));
    request->sendRequest();
}

void KxMediaGalleryHelper::didRecieveContainer(KxAsyncHttpRequest& request) {
    auto data = request.receivedData();
    if (!request.isHTTPSuccess() || !data) {
        performAfter("retryContainerDownload", kRetryDelay, [this] { retryContainerDownload(); });
        return;
    }
    // The new container goes into a folder of its own; the gallery in use
    // stays whole until the new one is.
    const std::string staging = stagingDir();
    std::error_code ec;
    // Clears what an earlier attempt left, so old files cannot mix with the new container. A
    // folder that does not exist is no error here.
    fs::remove_all(staging, ec);
    const std::string zipPath = (fs::path(staging) / kZipFile).string();
    // The zip is stored inside the staging folder, so the folder has to exist before the write.
    auto written = foundation::createFolders(staging);
    if (written.hasValue()) written = foundation::writeFileAtomically(zipPath, *data);
    if (written.isError()) {
        foundation::Log::write("The gallery's container is not kept: " + written.error().message);
        performAfter("retryContainerDownload", kRetryDelay, [this] { retryContainerDownload(); });
        return;
    }
    // The callback takes the version by value, since a later check can change zipUrl_ before the
    // extraction ends.
    const std::string wanted = containerVersion(zipUrl_);
    unzip_ = KxExtractZip::initWithZIPPath(
        zipPath, staging,
        foundation::bindWeak(weakFactory_.handle(),
                             [wanted](KxMediaGalleryHelper& self, const foundation::OptError& error) {
                                 self.containerExtracted(wanted, !error);
                             }));
    unzip_->startExtracting();
}

void KxMediaGalleryHelper::containerExtracted(const std::string& version, bool ok) {
    unzip_.reset();
    const std::string staging = stagingDir();
    std::error_code ec;
    // An archive that unpacks without the index page counts as failed; swapping it in would
    // replace a working gallery with one that cannot open.
    if (ok && !isFile((fs::path(staging) / kIndexFile).string())) ok = false;
    if (ok) {
        // Swap the whole new container in; the old one and its content go
        // once the new one is in place, and stay when it cannot be.
        auto swapped = foundation::swapFolder(staging, getCachedIndexDir());
        ok = swapped.hasValue();
        if (!ok)
            foundation::Log::write("Gallery: the new container could not be moved into place: " +
                                   swapped.error().message);
    }
    if (!ok) {
        fs::remove_all(staging, ec);
        // The staging folder is gone by now, so the retry downloads the container again.
        performAfter("retryContainerDownload", kRetryDelay, [this] { retryContainerDownload(); });
        return;
    }
    // The page is new and has no content yet.
    isGalleryReady_ = false;
    auto& defaults = foundation::UserDefaults::standard();
    // Stored only after the swap: if the run ends earlier, the old version still differs from the
    // wanted one and the next check starts over.
    defaults.setString(version, kContainerVersionKey);
    defaults.synchronize();
    downloadNewContent(true);
}

void KxMediaGalleryHelper::retryContainerDownload() {
    // The count is compared before it is raised, so with a limit of 3 the counts 0 to 3 download
    // and 4 does not.
    if (containerRetryCount_ <= kMaxRetryCounter) downloadNewContainer();
    ++containerRetryCount_;
}

// --- the content ---

json KxMediaGalleryHelper::contentParameters(bool forced) const {
    auto& grid = KxAppsGrid::sharedAppsGrid();
    const auto& device = foundation::DeviceProfile::current();
    json params = grid.genericUrlParameters();
    // Copied before "v" is erased, because the value is sent again below as "appVersion"; the
    // bundle id stands in when there is no "v".
    const json appVersion = params.contains("v") ? params["v"] : json(KxUtils::getBundleID());
    params.erase("v");
    params.erase("ssc");
    params["platform"] = device.isTablet() ? "ipad" : "iphone";
    params["lv"] = kLibraryVersion;
    params["h"] = KxGridValues::format0f(device.screenHeight);
    params["w"] = KxGridValues::format0f(device.screenWidth);
    params["tzo"] = KxUtils::getTimeZoneOffsetNumber();
    if (auto cm = grid.getOptionalParameterForKey("cm")) params["cm"] = *cm;
    params["jb"] = KxUtils::isJailBroken() ? "1" : "0";
    params["appVersion"] = appVersion;
    if (auto cc = countryCode()) params["cc"] = *cc;
    params["appId"] = KxAppsGridItem::getAppURLScheme();
    if (KxNews::sharedNews().debugMode()) params["devel"] = "true";
    // "vgTs" tells the server how old the cached content is, in milliseconds: a file date of 12.5
    // seconds is sent as "12500". A forced request, or one without a cached file, leaves it out.
    if (!forced)
        if (auto date = KxFileLib::getFileModificationDate(getCachedJSON())) {
            char text[32];
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(*date * 1000.0));
            params["vgTs"] = text;
        }
    return params;
}

std::optional<std::string> KxMediaGalleryHelper::contentUrl(bool forced) const {
    auto host = KxHttpProxyHelper::primaryHost();
    if (!host) return std::nullopt;
    return KxURLUtils::urlStringWithParameters("http://" + *host + kContentPath, contentParameters(forced));
}

void KxMediaGalleryHelper::downloadNewContent(bool forced) {
    auto url = contentUrl(forced);
    if (!url) {
        foundation::Log::write("Gallery: no REST host for the content");
        return;
    }
    auto request = KxAsyncHttpRequest::initWithURL(*url, "GET", true);
    request->setCallbackDisbledIfEqualRequestInProgress(true);
    request->setCallbackSelector(foundation::bindWeak(weakFactory_.handle(), &KxMediaGalleryHelper::didRecieveContent));
    request->sendRequest();
}

void KxMediaGalleryHelper::didRecieveContent(KxAsyncHttpRequest& request) {
    auto retry = [this] { performAfter("retryContentDownload", kRetryDelay, [this] { retryContentDownload(); }); };
    if (!request.isHTTPSuccess()) return retry();
    auto& defaults = foundation::UserDefaults::standard();
    // Status 204 means no content: the cached file stays as it is and only its timestamp is
    // renewed, so its age counts from now.
    if (request.httpStatus() != 204) {
        auto data = request.receivedData();
        // Checked before the write, so a broken body never replaces the good file on disk.
        if (!data || !foundation::isValidUtf8(*data) || !json::accept(*data)) return retry();
        // Written whole or not at all: a torn file would count as present.
        if (foundation::writeFileAtomically(getCachedJSON(), *data).isError()) return retry();
        // Stamped only after the file is written; a failed write leaves the content due.
        defaults.setDouble(foundation::Clock::now(), kContentTimestampKey);
        defaults.synchronize();
        auto& grid = KxAppsGrid::sharedAppsGrid();
        // The badge values are saved along with the content they came with, and a value the grid
        // no longer has is removed so that an old badge does not linger.
        if (grid.videoGalleryBadge())
            defaults.setString(*grid.videoGalleryBadge(), kBadgeKey);
        else
            defaults.removeObjectForKey(kBadgeKey);
        if (grid.videoGalleryBadgeTimestamp())
            defaults.setString(*grid.videoGalleryBadgeTimestamp(), kBadgeTimestampKey);
        else
            defaults.removeObjectForKey(kBadgeTimestampKey);
    } else {
        defaults.setDouble(foundation::Clock::now(), kContentTimestampKey);
    }
    defaults.synchronize();
    // Set before the completions run, so they already see the gallery as ready.
    isGalleryReady_ = true;
    callCompletion();
}

void KxMediaGalleryHelper::retryContentDownload() {
    // A retry is forced even when the first request was not, so it goes without "vgTs". The limit
    // works as in retryContainerDownload, with a count of its own.
    if (contentRetryCount_ <= kMaxRetryCounter) downloadNewContent(true);
    ++contentRetryCount_;
}
