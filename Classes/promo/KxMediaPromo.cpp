#include "Classes/promo/KxMediaPromo.h"

#include <filesystem>

#include "platform/foundation/AppHome.h"

namespace fs = std::filesystem;

namespace {
std::unique_ptr<KxMediaPromo>& slot() {
    static std::unique_ptr<KxMediaPromo> promo;
    return promo;
}
}  // namespace

KxMediaPromo& KxMediaPromo::sharedKxMediaPromo() {
    if (!slot()) slot() = std::make_unique<KxMediaPromo>();
    return *slot();
}

void KxMediaPromo::resetShared() { slot().reset(); }

void KxMediaPromo::manageDoNotBackupState() {
    // No promo video has been cached by this app yet; an old Documents
    // folder is the only place one could be.
    std::error_code ec;
    const fs::path old = foundation::AppHome::documents() / kVideoCacheFolder;
    if (!fs::is_directory(old, ec)) return;
    const fs::path target = foundation::AppHome::caches() / kVideoCacheFolder;
    if (fs::exists(target, ec)) return;
    fs::rename(old, target, ec);
}

void KxMediaPromo::scheduleToDownloadPromoVideo() {
    cancelPrevious("downloadPromoVideo");
    performAfter("downloadPromoVideo", kDownloadDelay, [this] { downloadPromoVideo(); });
}
