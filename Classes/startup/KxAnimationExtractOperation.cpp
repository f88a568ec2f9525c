#include "Classes/startup/KxAnimationExtractOperation.h"

#include <filesystem>

#include "Classes/Utils/Archive/LZMAExtractor.h"
#include "Classes/character/SoundAnimation.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

std::string withoutLowInFolderName(const std::string& folder) {
    fs::path p(folder);
    if (!p.has_filename()) p = p.parent_path();  // a trailing "/"
    std::string name = p.filename().string();
    for (size_t at; (at = name.find("Low")) != std::string::npos;) name.erase(at, 3);
    return (p.parent_path() / name).string();
}

KxAnimationExtractOperation::KxAnimationExtractOperation(float jobWeight)
    : KxOperation(kName, jobWeight),
      archivePath_((foundation::AppHome::resources() / getAnimationsFileName()).string()),
      destinationPath_(getExtractDestinationPath()) {}

std::string KxAnimationExtractOperation::getExtractDestinationPath() {
    return withoutLowInFolderName(SoundAnimation::getAnimationsFolderFullPath());
}

std::string KxAnimationExtractOperation::getAnimationsFileName() {
    return foundation::DeviceProfile::current().isTablet() ? "AnimationsZibboIpad.7z" : "AnimationsZibbo.7z";
}

std::string KxAnimationExtractOperation::workFolderPath() { return KxUtils::tempPath(kWorkFolderName); }

std::optional<std::string> KxAnimationExtractOperation::missingFromFrameFolder(const std::string& frameFolder) {
    std::error_code ec;
    auto holdsSomething = [&ec](const fs::path& folder) { return !fs::is_empty(folder, ec) && !ec; };
    if (!fs::is_directory(frameFolder, ec)) return "no frame folder";
    const fs::path archive = foundation::AppHome::resources() / getAnimationsFileName();
    const auto folders = LZMAExtractor::topLevelFolders(archive.string());
    if (folders.isError()) {
        if (holdsSomething(frameFolder)) return std::nullopt;
        return "an empty frame folder";
    }
    for (const auto& folder : *folders) {
        const fs::path animation = fs::path(frameFolder) / folder.name;
        if (!fs::is_directory(animation, ec)) return "no folder \"" + folder.name + "\"";
        if (folder.holdsEntries && !holdsSomething(animation)) return "an empty folder \"" + folder.name + "\"";
    }
    return std::nullopt;
}

void KxAnimationExtractOperation::animationExtractProgress(const foundation::Notification& notification) {
    const auto& info = notification.userInfo;
    if (!info.is_object()) return;
    auto it = info.find(LZMAExtractor::kProgressKey);
    if (it == info.end() || !it->is_number()) return;
    updateProgress(it->get<float>());
}

void KxAnimationExtractOperation::cleanAfterConvert() { progressToken_.reset(); }

bool KxAnimationExtractOperation::extractAnimationFrames() {
    // The notifications come on the main thread, possibly after the job has
    // gone: the observer holds the job weakly.
    std::weak_ptr<KxAnimationExtractOperation> weak =
        std::static_pointer_cast<KxAnimationExtractOperation>(shared_from_this());
    progressToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        LZMAExtractor::kNotificationProgress, nullptr, [weak](const foundation::Notification& n) {
            if (auto self = weak.lock()) self->animationExtractProgress(n);
        });
    const auto extracted = LZMAExtractor::extract7zArchiveTmpDir(archivePath_, workFolderPath(), destinationPath_, nullptr);
    foundation::Log::write("animation extraction: " +
                           std::to_string(extracted.isError() ? extracted.error().code : 0));
    if (extracted.isError()) setFailure(extracted.error());
    KxUtils::addSkipBackupAttributeToItemAtPath(destinationPath_);
    cleanAfterConvert();
    return extracted.hasValue();
}
