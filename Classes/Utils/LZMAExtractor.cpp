/*
 * Unpacks 7z archives, either a whole archive into a folder or one entry to a path, through the
 * do7z driver. A whole extraction clears and fills a work folder, maps the driver's result to the
 * class's codes, and then moves a temporary folder into the final place. Progress, start and end
 * are announced as notifications that hop to the main run loop, so extraction may run on another
 * thread.
 */
#include "Classes/Utils/LZMAExtractor.h"

#include <filesystem>
#include <system_error>

#include "Classes/Utils/7zMain.h"
#include "KxMarketing/Utils/KxFileMoves.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace fs = std::filesystem;

namespace {

void logLine(const std::string& text) { foundation::Log::write(text); }

// The folder a path names, without "." and ".." parts or a trailing "/".
fs::path normalFolder(const std::string& path) {
    // The comparison is purely lexical: "a/./b/" becomes "a/b/" and then "a/b", while links are
    // not resolved and a relative path never equals its absolute form. The has_relative_path test
    // keeps a bare "/" as it is.
    fs::path p = fs::path(path).lexically_normal();
    if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    return p;
}

}  // namespace

void do7z_notify_progress(double fraction) {
    LZMAExtractor::postNotification(LZMAExtractor::kNotificationProgress,
                                    nlohmann::json{{LZMAExtractor::kProgressKey, static_cast<float>(fraction)}});
}

void LZMAExtractor::postNotification(const std::string& name, nlohmann::json userInfo) {
    // The block owns its name and data, since the caller's strings may be gone by the time it
    // runs.
    foundation::RunLoop::main().post([name, userInfo = std::move(userInfo)] {
        foundation::NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
    });
}

int LZMAExtractor::getKxError(int driverResult) {
    if (driverResult == 0) return kSuccess;
    if (driverResult == 11) return kWriteFailed;
    // Any code but 0 and 11 ends here, so 2 and 12 give the same answer.
    return kExtractFailed;
}

int LZMAExtractor::extract7zArchive(const std::string& archivePath, const std::string& finalDirPath,
                                    const std::atomic<bool>* shouldCancel) {
    // The empty temporary path makes the work folder the final folder, so files already there are
    // not cleared and no move follows.
    return extract7zArchiveTmpDir(archivePath, std::string(), finalDirPath, shouldCancel);
}

int LZMAExtractor::extract7zArchiveTmpDir(const std::string& archivePath, const std::string& tmpDirPath,
                                          const std::string& finalDirPath) {
    std::atomic<bool> never{false};
    return extract7zArchiveTmpDir(archivePath, tmpDirPath, finalDirPath, &never);
}

int LZMAExtractor::extract7zArchiveTmpDir(const std::string& archivePath, const std::string& tmpDirPath,
                                          const std::string& finalDirPath, const std::atomic<bool>* shouldCancel) {
    // A temporary folder that is the final folder itself is no temporary folder.
    const bool useTmp = !tmpDirPath.empty() && normalFolder(tmpDirPath) != normalFolder(finalDirPath);
    const fs::path workDir = useTmp ? fs::path(tmpDirPath) : fs::path(finalDirPath);
    std::error_code ec;
    // Leftovers of an earlier run must go first, or they would be moved into the final folder with
    // the new files.
    if (useTmp) fs::remove_all(workDir, ec);
    // symlink_status does not follow links, so a link counts as present and nothing is created
    // over it; is_directory below does follow it and accepts a link to a folder.
    if (!fs::exists(fs::symlink_status(workDir, ec))) fs::create_directories(workDir, ec);
    if (!fs::is_directory(workDir, ec)) return kFolderFailed;

    logLine("extracting in " + workDir.string());
    postNotification(kNotificationStart);

    int res = do7z_extract_entry_with_cancel(archivePath.c_str(), nullptr, nullptr, shouldCancel,
                                             workDir.c_str());
    // Leaving before the move keeps the final folder untouched when a temporary one is in use.
    if (res != 0) return getKxError(res);

    for (const auto& item : fs::directory_iterator(workDir, ec))
        logLine("found existing dir path: " + item.path().filename().string());

    if (useTmp && !moveFile(workDir.string(), finalDirPath)) {
        postNotification(kNotificationFailed);
        return kFolderFailed;
    }
    postNotification(kNotificationDone);
    return kSuccess;
}

bool LZMAExtractor::moveFile(const std::string& sourcePath, const std::string& targetPath) {
    const fs::path target(targetPath);
    std::error_code ec;
    const fs::path parent = target.parent_path();
    if (!parent.empty() && !fs::exists(parent, ec)) fs::create_directories(parent, ec);
    // The old target goes only once the source has taken its place.
    return kxfile::replaceItem(sourcePath, target);
}

bool LZMAExtractor::extractArchiveEntry(const std::string& archivePath, const std::string& entryName,
                                        const std::string& outPath) {
    if (entryName.empty() || outPath.empty()) return false;
    return do7z_extract_entry_with_cancel(archivePath.c_str(), entryName.c_str(), outPath.c_str(), nullptr,
                                          nullptr) == 0;
}
