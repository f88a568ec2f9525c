#pragma once

// The promo music video's process-wide state: the current record (what the
// movie player shows) and the newer record (what the grid last named), kept
// across runs in Documents "KxMediaPromo.plist". The newer video is
// downloaded in the background into Caches "kxVideoDLCache" and becomes
// current once it lies complete in the video folder "kxVideoCache" under
// the storage root. Only a plain single file name is ever downloaded.
//
// Main thread only; the download itself runs on its own worker.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "Classes/promo/KxMediaPromoInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

class KxMediaPromoDelegate {
public:
    virtual ~KxMediaPromoDelegate() = default;
    virtual void promoVideoHasBeenLoaded() {}
};

class KxMediaPromo : public foundation::RunLoopTarget {
public:
    static constexpr const char* kStateFile = "KxMediaPromo.plist";
    static constexpr const char* kArchiveRootKey = "KxMediaPromo";
    static constexpr const char* kCurrentMediaKey = "kCurrentMedia";
    static constexpr const char* kNewMediaKey = "kNewMedia";
    static constexpr const char* kDownloadFolder = "kxVideoDLCache";
    static constexpr const char* kVideoCacheFolder = "kxVideoCache";
    static constexpr double kDownloadDelay = 5.0;

    // The state of the current app context, made from the stored state on
    // first use.
    static KxMediaPromo& sharedKxMediaPromo();
    // The stored state; an empty one when the file is missing or unreadable.
    static std::unique_ptr<KxMediaPromo> loadKxMediaPromo();
    // Writes the state atomically; false when it could not be written.
    static bool saveKxMediaPromo(const KxMediaPromo& state);

    // The grid's promo keys become the newer record; the two special names
    // are current at once. Saved.
    void updateKxMediaPromo(const nlohmann::json& document);
    // Cancels a pending download and arms a new one 5 s later.
    void scheduleToDownloadPromoVideo();
    void downloadVideo();
    void downloadPromoVideo(const std::string& url, const std::string& fileName);
    void downloadDone(const foundation::Notification& notification);
    void downloadFailed(const foundation::Notification& notification);
    void addNotificationObserver();
    void removeNotificationObserver();

    bool isKxPromoVideoAvailable(const KxMediaPromoInfo::Ptr& media) const;
    bool isKxPromoVideoAvailable() const { return isKxPromoVideoAvailable(currentMedia_); }
    bool isKxPromoVideoFileAvailable(const std::optional<std::string>& name) const;

    static std::string getBundleFilePath();
    static std::string getVideosPath();
    // The file of that name in the video folder; empty for a name that is
    // not a plain file name.
    static std::string getVideoPath(const std::string& name);
    static std::string getDownloadPath();
    static std::string getDownloadPath(const std::string& name);
    // Moves the video folder to the storage root's side and flags it
    // do-not-backup.
    static void manageDoNotBackupState();

    void setDelegate(std::weak_ptr<KxMediaPromoDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<KxMediaPromoDelegate> delegate() const { return delegate_.lock(); }
    const KxMediaPromoInfo::Ptr& currentMedia() const { return currentMedia_; }
    const KxMediaPromoInfo::Ptr& newerMedia() const { return newerMedia_; }
    void setCurrentMedia(KxMediaPromoInfo::Ptr media) { currentMedia_ = std::move(media); }
    void setNewerMedia(KxMediaPromoInfo::Ptr media) { newerMedia_ = std::move(media); }
    bool downloadInProgress() const { return downloadInProgress_; }
    // Downloads started in this run (for tests and diagnostics).
    int downloadsStarted() const { return downloadsStarted_; }

private:
    void tellDelegate();

    KxMediaPromoInfo::Ptr currentMedia_;
    KxMediaPromoInfo::Ptr newerMedia_;
    std::weak_ptr<KxMediaPromoDelegate> delegate_;
    bool downloadInProgress_ = false;
    std::string downloadingName_;
    KxMediaPromoInfo::Ptr downloadingMedia_;
    foundation::ObserverToken doneToken_;
    foundation::ObserverToken failedToken_;
    int downloadsStarted_ = 0;
};
