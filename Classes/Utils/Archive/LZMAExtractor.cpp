#include "Classes/Utils/Archive/LZMAExtractor.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "Classes/Utils/Archive/7zMain.h"
#include "KxMarketing/Archive/KxArchivePaths.h"
#include "KxMarketing/Utils/KxFileMoves.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TaskRunner.h"

namespace fs = std::filesystem;

namespace {

void logLine(const std::string& text) { foundation::Log::write(text); }

// `path` absolute, with the links of its existing part followed and without
// "." and ".." parts or a trailing "/"; nothing when it cannot be resolved.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return std::nullopt;
    p = p.lexically_normal();
    if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    return p;
}

// Whether `inner` is `outer` or lies below it (both resolved).
bool within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

// Whether `tmpDir` may serve as the extraction's own working folder, which is
// emptied first and then moved to the final folder: a plain folder (or
// nothing yet) that neither is, holds nor lies in the final folder, holds
// neither the archive nor a folder that keeps other data (the app home and
// its folders, the system's temporary folder, the user's home, the root).
bool isOwnWorkingFolder(const fs::path& tmpDir, const fs::path& finalDir, const fs::path& archive) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(tmpDir, ec);
    if (fs::exists(status) && !fs::is_directory(status)) return false;
    const auto tmp = resolved(tmpDir);
    const auto final = resolved(finalDir);
    if (!tmp || !final || within(*tmp, *final) || within(*final, *tmp)) return false;
    if (const auto source = resolved(archive); source && within(*source, *tmp)) return false;

    std::vector<fs::path> kept = {"/",
                                  foundation::AppHome::home(),
                                  foundation::AppHome::documents(),
                                  foundation::AppHome::caches(),
                                  foundation::AppHome::tmp(),
                                  foundation::AppHome::preferences(),
                                  foundation::AppHome::resources(),
                                  fs::temp_directory_path(ec)};
    if (const char* home = std::getenv("HOME"); home && *home) kept.emplace_back(home);
    for (const auto& folder : kept) {
        if (folder.empty()) continue;
        if (const auto other = resolved(folder); other && within(*other, *tmp)) return false;
    }
    return true;
}

}  // namespace

void do7z_notify_progress(double fraction) {
    LZMAExtractor::postNotification(LZMAExtractor::kNotificationProgress,
                                    nlohmann::json{{LZMAExtractor::kProgressKey, static_cast<float>(fraction)}});
}

void LZMAExtractor::postNotification(const std::string& name, nlohmann::json userInfo) {
    foundation::TaskRunner::main().post([name, userInfo = std::move(userInfo)] {
        foundation::NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
    });
}

int LZMAExtractor::getKxError(int driverResult) {
    if (driverResult == 0) return 0;
    if (driverResult == 11) return kWriteFailed;
    return kExtractFailed;
}

foundation::ErrorOr<void> LZMAExtractor::extract7zArchive(const std::string& archivePath,
                                                          const std::string& finalDirPath,
                                                          const std::atomic<bool>* shouldCancel) {
    return extract7zArchiveTmpDir(archivePath, std::string(), finalDirPath, shouldCancel);
}

foundation::ErrorOr<void> LZMAExtractor::extract7zArchiveTmpDir(const std::string& archivePath,
                                                                const std::string& tmpDirPath,
                                                                const std::string& finalDirPath) {
    std::atomic<bool> never{false};
    return extract7zArchiveTmpDir(archivePath, tmpDirPath, finalDirPath, &never);
}

foundation::ErrorOr<void> LZMAExtractor::extract7zArchiveTmpDir(const std::string& archivePath,
                                                                const std::string& tmpDirPath,
                                                                const std::string& finalDirPath,
                                                                const std::atomic<bool>* shouldCancel) {
    auto failed = [](int code, const std::string& why) { return foundation::Error{kErrorDomain, code, why}; };
    const bool useTmp = !tmpDirPath.empty();
    // The temporary folder is emptied: only one that is the extraction's own
    // is taken, so that a wrong argument cannot wipe other data.
    if (useTmp && !isOwnWorkingFolder(tmpDirPath, finalDirPath, archivePath)) {
        logLine("not a temporary folder of its own: " + tmpDirPath);
        return failed(kFolderFailed, "not a temporary folder of its own: " + tmpDirPath);
    }
    const fs::path workDir = useTmp ? fs::path(tmpDirPath) : fs::path(finalDirPath);
    std::error_code ec;
    if (useTmp) fs::remove_all(workDir, ec);
    if (!fs::exists(fs::symlink_status(workDir, ec))) fs::create_directories(workDir, ec);
    if (!fs::is_directory(workDir, ec)) {
        const std::string why = "can not make the folder " + workDir.string() + (ec ? ": " + ec.message() : "");
        logLine(why);
        return failed(kFolderFailed, why);
    }

    logLine("extracting in " + workDir.string());
    postNotification(kNotificationStart);

    // What a failed extraction wrote into its own folder goes with it.
    auto dropWorkFolder = [&] {
        if (!useTmp) return;
        std::error_code removeEc;
        fs::remove_all(workDir, removeEc);
    };
    if (auto driven = do7z_extract_entry_with_cancel(archivePath.c_str(), nullptr, nullptr, shouldCancel,
                                                     workDir.c_str());
        driven.isError()) {
        dropWorkFolder();
        return failed(getKxError(static_cast<int>(driven.error().code)), driven.error().message);
    }

    for (const auto& item : fs::directory_iterator(workDir, ec))
        logLine("found existing dir path: " + item.path().filename().string());

    if (useTmp && !moveFile(workDir.string(), finalDirPath)) {
        const std::string why = "can not move the extracted folder to " + finalDirPath;
        logLine(why);
        dropWorkFolder();
        postNotification(kNotificationFailed);
        return failed(kFolderFailed, why);
    }
    postNotification(kNotificationDone);
    return {};
}

bool LZMAExtractor::moveFile(const std::string& sourcePath, const std::string& targetPath) {
    const fs::path target(targetPath);
    std::error_code ec;
    const fs::path parent = target.parent_path();
    if (!parent.empty() && !fs::exists(parent, ec)) fs::create_directories(parent, ec);
    // The old target goes only once the source has taken its place.
    return kxfile::replaceItem(sourcePath, target);
}

foundation::ErrorOr<std::vector<LZMAExtractor::TopFolder>> LZMAExtractor::topLevelFolders(
    const std::string& archivePath) {
    auto names = do7z_list_entries(archivePath.c_str());
    if (names.isError()) return names.error();
    std::vector<TopFolder> folders;
    for (const std::string& name : *names) {
        const auto relative = KxArchivePaths::safeRelativePath(name);
        if (!relative || relative->empty()) continue;
        const std::string top = relative->begin()->string();
        const bool deeper = std::next(relative->begin()) != relative->end();
        // A file at the top is no folder.
        if (!deeper && name.back() != '/') continue;
        auto known = std::find_if(folders.begin(), folders.end(), [&](const TopFolder& f) { return f.name == top; });
        if (known == folders.end()) known = folders.insert(folders.end(), TopFolder{top, false});
        known->holdsEntries = known->holdsEntries || deeper;
    }
    return folders;
}

bool LZMAExtractor::extractArchiveEntry(const std::string& archivePath, const std::string& entryName,
                                        const std::string& outPath) {
    if (entryName.empty() || outPath.empty()) return false;
    return do7z_extract_entry_with_cancel(archivePath.c_str(), entryName.c_str(), outPath.c_str(), nullptr, nullptr)
        .hasValue();
}
