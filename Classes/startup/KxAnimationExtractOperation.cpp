#include "Classes/startup/KxAnimationExtractOperation.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <iterator>

#include "Classes/Utils/Archive/LZMAExtractor.h"
#include "Classes/character/SoundAnimation.h"
#include "Classes/startup/KxPreparationFolders.h"
#include "Classes/startup/KxPreparedFiles.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/BindWeak.h"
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
      destinationPath_(getExtractDestinationPath()),
      isFrameFolder_(fs::path(destinationPath_) / "" == fs::path(SoundAnimation::getAnimationsFolderFullPath()) / "") {}

std::string KxAnimationExtractOperation::getExtractDestinationPath() {
    return withoutLowInFolderName(SoundAnimation::getAnimationsFolderFullPath());
}

std::string KxAnimationExtractOperation::getAnimationsFileName() {
    return foundation::DeviceProfile::current().isTablet() ? "AnimationsZibboIpad.7z" : "AnimationsZibbo.7z";
}

std::string KxAnimationExtractOperation::workFolderPath() { return KxUtils::tempPath(kWorkFolderName); }

std::optional<std::string> KxAnimationExtractOperation::missingFromFrameFolder(const std::string& frameFolder,
                                                                            bool halfSize) {
    std::error_code ec;
    if (!fs::is_directory(frameFolder, ec)) return "no frame folder";
    const fs::path archive = foundation::AppHome::resources() / getAnimationsFileName();
    const auto entries = LZMAExtractor::listEntries(archive.string());
    if (entries.isError()) {
        if (!fs::is_empty(frameFolder, ec) && !ec) return std::nullopt;
        return "an empty frame folder";
    }
    for (const auto& entry : *entries) {
        const fs::path path = fs::path(frameFolder) / entry.path;
        const std::string name = entry.path.generic_string();
        struct stat st {};
        const bool there = ::stat(path.c_str(), &st) == 0;
        if (entry.folder) {
            if (!there || !S_ISDIR(st.st_mode)) return "no folder \"" + name + "\"";
            continue;
        }
        // The half-size job converts the frames of each animation's folder
        // under their own names, at sizes of its own.
        if (halfSize && std::next(entry.path.begin()) == entry.path.end()) continue;
        if (!there || !S_ISREG(st.st_mode)) return "no file \"" + name + "\"";
        if (!entry.size) continue;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (halfSize ? (size == 0 && *entry.size > 0) : size != *entry.size)
            return "the file \"" + name + "\" of " + std::to_string(size) + " bytes where the archive has " +
                   std::to_string(*entry.size);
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

foundation::ErrorOr<void> KxAnimationExtractOperation::extractThroughWorkFolder() const {
    // What is neither the work folder nor the frame folder in their places
    // (a file, a link) is kept aside rather than failing every start. The
    // work folder is made here, so that a failure names what stands in its
    // way above it (the home a link to nothing, say).
    ZB_TRY(KxPreparationFolders::makeFolder(workFolderPath(), KxPreparationFolders::Links::KeptAside));
    ZB_TRY(KxPreparationFolders::clearForFolder(destinationPath_, KxPreparationFolders::Links::Followed));
    return LZMAExtractor::extract7zArchiveTmpDir(archivePath_, workFolderPath(), destinationPath_, nullptr);
}

bool KxAnimationExtractOperation::extractAnimationFrames() {
    // The notifications come on the main thread, possibly after the job has
    // gone: the observer holds the job weakly.
    std::weak_ptr<KxAnimationExtractOperation> weak =
        std::static_pointer_cast<KxAnimationExtractOperation>(shared_from_this());
    progressToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        LZMAExtractor::kNotificationProgress, nullptr,
        foundation::bindWeak(weak,
                             [](auto& self, const foundation::Notification& n) { self.animationExtractProgress(n); }));
    const auto extracted = extractThroughWorkFolder();
    foundation::Log::write("animation extraction: " +
                           std::to_string(extracted.isError() ? extracted.error().code : 0));
    if (extracted.isError()) setFailure(extracted.error());
    // The half-size job records the frames it makes of these.
    else if (isFrameFolder_) KxPreparedFiles::recordPrepared(destinationPath_);
    KxUtils::addSkipBackupAttributeToItemAtPath(destinationPath_);
    cleanAfterConvert();
    return extracted.hasValue();
}
