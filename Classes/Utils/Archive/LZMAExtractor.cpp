#include "Classes/Utils/Archive/LZMAExtractor.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "Classes/Utils/Archive/7zMain.h"
#include "KxMarketing/Archive/KxArchivePaths.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TaskRunner.h"

namespace fs = std::filesystem;

namespace {

void logLine(const std::string& text) { foundation::Log::write(text); }

// `path` absolute, with the links of its existing part followed and without
// "." and ".." parts or a trailing "/"; the path and the system's reason
// when it cannot be resolved.
foundation::ErrorOr<fs::path> resolved(const fs::path& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (!ec) p = fs::weakly_canonical(p, ec);
    if (ec)
        return foundation::Error{LZMAExtractor::kErrorDomain, LZMAExtractor::kFolderFailed,
                                 "cannot look at " + path.string() + ": " + ec.message()};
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
// A path that cannot be looked at is refused with the system's reason.
foundation::ErrorOr<void> checkOwnWorkingFolder(const fs::path& tmpDir, const fs::path& finalDir,
                                                const fs::path& archive) {
    const foundation::Error refused{LZMAExtractor::kErrorDomain, LZMAExtractor::kFolderFailed,
                                    "not a temporary folder of its own: " + tmpDir.string()};
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(tmpDir, ec);
    if (ec && status.type() != fs::file_type::not_found)
        return foundation::Error{LZMAExtractor::kErrorDomain, LZMAExtractor::kFolderFailed,
                                 "cannot look at " + tmpDir.string() + ": " + ec.message()};
    if (fs::exists(status) && !fs::is_directory(status)) return refused;
    const auto tmp = ZB_TRY(resolved(tmpDir));
    const auto final = ZB_TRY(resolved(finalDir));
    if (within(tmp, final) || within(final, tmp)) return refused;
    if (const auto source = resolved(archive); source.hasValue() && within(*source, tmp)) return refused;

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
        if (const auto other = resolved(folder); other.hasValue() && within(*other, tmp)) return refused;
    }
    return {};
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
    if (useTmp) {
        if (auto own = checkOwnWorkingFolder(tmpDirPath, finalDirPath, archivePath); own.isError()) {
            logLine(own.error().message);
            return own.error();
        }
    }
    const fs::path workDir = useTmp ? fs::path(tmpDirPath) : fs::path(finalDirPath);
    std::error_code ec;
    if (useTmp) fs::remove_all(workDir, ec);
    if (!fs::exists(fs::symlink_status(workDir, ec))) {
        if (auto made = foundation::createFolders(workDir); made.isError()) {
            logLine(made.error().message);
            return failed(kFolderFailed, made.error().message);
        }
    }
    if (!fs::is_directory(workDir, ec)) {
        const std::string why = "cannot create the folder " + workDir.string() + (ec ? ": " + ec.message() : "");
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
        foundation::Log::debug("found existing dir path: " + item.path().filename().string());

    if (useTmp) {
        if (const auto moved = moveFile(workDir.string(), finalDirPath); moved.isError()) {
            const std::string why = "can not move the extracted folder to " + finalDirPath + ": " +
                                    std::strerror(static_cast<int>(moved.error().code));
            logLine(why);
            dropWorkFolder();
            postNotification(kNotificationFailed);
            return failed(kFolderFailed, why);
        }
    }
    postNotification(kNotificationDone);
    return {};
}

foundation::ErrorOr<void> LZMAExtractor::moveFile(const std::string& sourcePath, const std::string& targetPath) {
    // The old target goes only once the source has taken its place.
    return foundation::moveIntoPlace(sourcePath, targetPath);
}

foundation::ErrorOr<std::vector<LZMAExtractor::ListedEntry>> LZMAExtractor::listEntries(
    const std::string& archivePath) {
    const auto entries = ZB_TRY(do7z_list_entries(archivePath.c_str()));
    std::vector<ListedEntry> listed;
    listed.reserve(entries.size());
    for (const Do7zEntry& entry : entries) {
        auto relative = KxArchivePaths::safeRelativePath(entry.name);
        if (!relative || relative->empty()) continue;
        listed.push_back(ListedEntry{std::move(*relative), entry.folder, entry.size});
    }
    return listed;
}

foundation::ErrorOr<void> LZMAExtractor::extractArchiveEntry(const std::string& archivePath,
                                                             const std::string& entryName, const std::string& outPath) {
    if (entryName.empty() || outPath.empty())
        return foundation::Error{kErrorDomain, kExtractFailed, "an entry name and an output path are needed"};
    const auto extracted =
        do7z_extract_entry_with_cancel(archivePath.c_str(), entryName.c_str(), outPath.c_str(), nullptr, nullptr);
    if (extracted.isError()) return foundation::Error{kErrorDomain, kExtractFailed, extracted.error().message};
    return {};
}
