/*
 * Keeps two promo records and moves the newer one into the current place once its video file is
 * ready. A grid update stores the newer record, a delayed call starts the download, and the done
 * notification moves the file, promotes the record, saves and tells the delegate. The in-progress
 * flag, the name and the record of the running download tie these steps together, so one download
 * is tracked at a time. Playback code reads the current record and finds its file through the path
 * helpers.
 */
#include "Classes/promo/KxMediaPromo.h"

#include <filesystem>

#include "Classes/promo/ResumableDownload.h"
#include "KxMarketing/Utils/KxStorageUtil.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The pointer form of any_cast gives null for a payload of another type instead of throwing, so
// the handlers can simply ignore such a notification.
const std::string* payloadItem(const foundation::Notification& n) { return std::any_cast<std::string>(&n.payload); }

foundation::ErrorOr<void> writeState(const json& root) {
    // The folder has to exist before the file is written; a failure here returns its error at once
    // and skips the write.
    ZB_TRY(foundation::createFolders(foundation::AppHome::documents()));
    return foundation::PropertyList::writeFile(root, foundation::AppHome::documents() / KxMediaPromo::kStateFile);
}

}  // namespace

KxMediaPromo& KxMediaPromo::sharedKxMediaPromo() {
    return *foundation::Context::current().findOrCreate<KxMediaPromo>(
        [] { return std::shared_ptr<KxMediaPromo>(loadKxMediaPromo()); });
}

std::unique_ptr<KxMediaPromo> KxMediaPromo::loadKxMediaPromo() {
    auto state = std::make_unique<KxMediaPromo>();
    auto root = foundation::PropertyList::readFile(foundation::AppHome::documents() / kStateFile);
    // Each missing or malformed level ends the load with what has been read so far, so a damaged
    // file gives an empty state and not an error.
    if (!root || !root->is_object()) return state;
    auto archive = root->find(kArchiveRootKey);
    if (archive == root->end() || !archive->is_object()) return state;
    if (auto c = archive->find(kCurrentMediaKey); c != archive->end()) state->currentMedia_ = KxMediaPromoInfo::initWithCoder(*c);
    if (auto n = archive->find(kNewMediaKey); n != archive->end()) state->newerMedia_ = KxMediaPromoInfo::initWithCoder(*n);
    return state;
}

bool KxMediaPromo::saveKxMediaPromo(const KxMediaPromo& state) {
    json archive = json::object();
    // A record that is null is left out of the archive, and loading then leaves that member null
    // again.
    if (state.currentMedia_) archive[kCurrentMediaKey] = state.currentMedia_->encodeWithCoder();
    if (state.newerMedia_) archive[kNewMediaKey] = state.newerMedia_->encodeWithCoder();
    if (auto written = writeState(json{{kArchiveRootKey, archive}}); written.isError()) {
        foundation::Log::write(std::string("KxMediaPromo: ") + "the promo state was not saved: " +
                               written.error().message);
        return false;
    }
    return true;
}

void KxMediaPromo::updateKxMediaPromo(const json& document) {
    auto media = KxMediaPromoInfo::initWithDictionary(document);
    // The newer record is replaced even when the document holds no promo keys. Its fields are then
    // empty, and downloadVideo stops at its text checks.
    newerMedia_ = media;
    const std::string name = media->musicVideoName.value_or("");
    // These two names need no download, so there will be no done notification to promote them;
    // that happens here instead.
    if (name == KxMediaPromoInfo::kBundledVideoName || name == KxMediaPromoInfo::kExternalVideoName) {
        currentMedia_ = media;
        tellDelegate();
    }
    saveKxMediaPromo(*this);
}

void KxMediaPromo::scheduleToDownloadPromoVideo() {
    // Repeated calls collapse into one download: with calls at 0 s and 3 s, the first timer is
    // dropped and downloadVideo runs once, at 8 s.
    cancelPrevious("downloadVideo");
    performAfter("downloadVideo", kDownloadDelay, [this] { downloadVideo(); });
}

void KxMediaPromo::downloadVideo() {
    // A running download is left to finish, even if the grid has named another video meanwhile. A
    // file already in the video folder is not fetched again.
    if (downloadInProgress_ || isKxPromoVideoAvailable(newerMedia_)) return;
    if (!newerMedia_ || !hasText(newerMedia_->musicVideoUrl) || !hasText(newerMedia_->musicVideoName)) return;
    // The bundled video and the link-only promo are current without a file.
    const std::string& name = *newerMedia_->musicVideoName;
    if (name == KxMediaPromoInfo::kBundledVideoName || name == KxMediaPromoInfo::kExternalVideoName) return;
    downloadPromoVideo(*newerMedia_->musicVideoUrl, *newerMedia_->musicVideoName);
}

void KxMediaPromo::downloadPromoVideo(const std::string& url, const std::string& fileName) {
    // The grid's name becomes a file name: nothing else may reach the disk.
    if (!foundation::AppHome::isPlainFileName(fileName)) {
        foundation::Log::write(std::string("KxMediaPromo: ") + "the promo video's name is not a plain file name; not downloaded");
        return;
    }
    // The observers and the download's name are set before the start, so that even a notification
    // sent during startDownloading finds its match.
    addNotificationObserver();
    downloadInProgress_ = true;
    downloadingName_ = fileName;
    // The record is remembered apart from newerMedia_, because a grid update during the download
    // replaces that member. The file that arrives must be promoted with the record it was started
    // for.
    downloadingMedia_ = newerMedia_;
    ++downloadsStarted_;
    // The download makes its folder, and fails with the reason when it cannot.
    auto download = ResumableDownload::initWithPath(getDownloadPath(fileName), fileName);
    download->startDownloading(url);
}

void KxMediaPromo::downloadDone(const foundation::Notification& notification) {
    const auto* item = payloadItem(notification);
    // The observers listen to every sender, so notifications about other downloads arrive here
    // too. Only the name of the running download is accepted.
    if (!downloadInProgress_ || !item || *item != downloadingName_) return;
    removeNotificationObserver();
    // The tracking state is cleared before the move. If the move fails, a later downloadVideo is
    // therefore not blocked by the flag.
    downloadInProgress_ = false;
    auto media = std::move(downloadingMedia_);
    // The name is taken out while the member is emptied, as the move below still needs it for both
    // paths.
    const std::string name = std::exchange(downloadingName_, std::string());
    auto moved = foundation::createFolders(getVideosPath());
    if (moved.hasValue()) {
        KxUtils::addSkipBackupAttributeToItemAtPath(getVideosPath());
        moved = foundation::moveItem(getDownloadPath(name), getVideoPath(name));
    }
    if (moved.isError()) {
        foundation::Log::write("KxMediaPromo: the downloaded promo video could not be moved into the video folder: " +
                               moved.error().message);
        return;
    }
    // The record becomes current only after the file lies in the video folder, so a failed move
    // leaves the previous promo in place. The delegate is told last, when the state is already
    // updated.
    currentMedia_ = media;
    saveKxMediaPromo(*this);
    tellDelegate();
}

// Only the tracking state is reset: the current and newer records stay as they are, and no new
// attempt is armed here.
void KxMediaPromo::downloadFailed(const foundation::Notification& notification) {
    const auto* item = payloadItem(notification);
    if (!downloadInProgress_ || !item || *item != downloadingName_) return;
    removeNotificationObserver();
    downloadInProgress_ = false;
    downloadingName_.clear();
    downloadingMedia_.reset();
}

void KxMediaPromo::addNotificationObserver() {
    // Dropping earlier tokens first keeps at most one pair of observers, so one notification is
    // not handled twice.
    removeNotificationObserver();
    auto& center = foundation::NotificationCenter::defaultCenter();
    doneToken_ = center.addObserver(ResumableDownload::kDoneNotification, nullptr,
                                    [this](const foundation::Notification& n) { downloadDone(n); });
    failedToken_ = center.addObserver(ResumableDownload::kFailedNotification, nullptr,
                                      [this](const foundation::Notification& n) { downloadFailed(n); });
}

void KxMediaPromo::removeNotificationObserver() {
    doneToken_.reset();
    failedToken_.reset();
}

bool KxMediaPromo::isKxPromoVideoAvailable(const KxMediaPromoInfo::Ptr& media) const {
    if (!media || !hasText(media->musicVideoName)) return false;
    // A record without a URL is accepted only for the bundled video, which needs none.
    if (!hasText(media->musicVideoUrl) && *media->musicVideoName != KxMediaPromoInfo::kBundledVideoName) return false;
    return isKxPromoVideoFileAvailable(media->musicVideoName);
}

bool KxMediaPromo::isKxPromoVideoFileAvailable(const std::optional<std::string>& name) const {
    if (!hasText(name)) return false;
    std::error_code ec;
    // When the resource file is missing, the bundled name falls through to the ordinary lookup in
    // the video folder. The error_code overloads report file system errors as "not there" and do
    // not throw.
    if (*name == KxMediaPromoInfo::kBundledVideoName && fs::exists(getBundleFilePath(), ec)) return true;
    const std::string path = getVideoPath(*name);
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::string KxMediaPromo::getBundleFilePath() {
    return (foundation::AppHome::resources() / KxMediaPromoInfo::kBundledVideoName).string();
}

std::string KxMediaPromo::getVideosPath() { return KxStorageUtil::storegePath(kVideoCacheFolder); }

std::string KxMediaPromo::getVideoPath(const std::string& name) {
    if (!foundation::AppHome::isPlainFileName(name)) return std::string();
    return (fs::path(getVideosPath()) / name).string();
}

std::string KxMediaPromo::getDownloadPath() { return KxUtils::cachesPath(kDownloadFolder); }

std::string KxMediaPromo::getDownloadPath(const std::string& name) {
    return (fs::path(getDownloadPath()) / name).string();
}

void KxMediaPromo::manageDoNotBackupState() {
    std::error_code ec;
    // With the flag supported, the folder belongs under Documents, otherwise under Caches. It is
    // moved only if it is found on the opposite side, so once it has moved, later calls do
    // nothing.
    if (KxStorageUtil::isDoNotBackupFlagSupported()) {
        if (fs::exists(KxUtils::cachesPath(kVideoCacheFolder), ec))
            KxUtils::migrateToDocumentsAndFlagDoNotBackup(kVideoCacheFolder);
    } else if (fs::exists(KxUtils::documentsPath(kVideoCacheFolder), ec)) {
        KxUtils::migrateToCachesAndFlagDoNotBackup(kVideoCacheFolder);
    }
}

void KxMediaPromo::tellDelegate() {
    if (auto d = delegate_.lock()) d->promoVideoHasBeenLoaded();
}
