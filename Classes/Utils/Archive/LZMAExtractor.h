#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/ErrorOr.h"

// Synchronous 7z extraction: the whole archive into a working folder (a
// temporary folder, or the final folder itself), then a move of the working
// folder to the final folder. Runs on the calling thread; only the
// notifications below go to the main thread, without waiting.
//
// Every path is used as given (absolute paths expected); the process's
// current directory is neither used nor changed, so extractions may run on
// several threads at once.
class LZMAExtractor {
public:
    static constexpr const char* kNotificationStart = "7zArchiveNotificationStart";
    static constexpr const char* kNotificationProgress = "7zArchiveNotificationProgress";
    static constexpr const char* kNotificationDone = "7zArchiveNotificationDone";
    static constexpr const char* kNotificationFailed = "7zArchiveNotificationFailed";
    static constexpr const char* kProgressKey = "7zprogress";

    // A failed extraction answers an error of kErrorDomain with one of these
    // codes and a few words on what went wrong.
    static constexpr const char* kErrorDomain = "LZMAExtractor";
    static constexpr int kFolderFailed = 1;    // working folder unusable, or the move failed
    static constexpr int kWriteFailed = 2;     // the driver's code 11, which it never answers
    static constexpr int kExtractFailed = 3;   // archive missing or damaged, write failure, cancel

    // Posts on the main thread through the default center, without waiting.
    static void postNotification(const std::string& name, nlohmann::json userInfo = nullptr);

    // The driver's result as a code: 0 stays 0, 11 becomes 2, anything else 3.
    static int getKxError(int driverResult);

    // Extracts straight into the final folder.
    static foundation::ErrorOr<void> extract7zArchive(const std::string& archivePath, const std::string& finalDirPath,
                                                      const std::atomic<bool>* shouldCancel);
    // Extracts into `tmpDirPath`, then moves it to `finalDirPath`; never cancelled.
    static foundation::ErrorOr<void> extract7zArchiveTmpDir(const std::string& archivePath,
                                                            const std::string& tmpDirPath,
                                                            const std::string& finalDirPath);
    // The full operation. An empty `tmpDirPath` means none: the final folder
    // is the working folder. A temporary folder is emptied first, so that
    // leftovers of an earlier attempt never reach the final folder; it must
    // be the extraction's own: a path that is not a plain folder, that is,
    // holds or lies in the final folder, or that holds the archive or a
    // folder keeping other data (the app home and its folders, the system's
    // temporary folder, the user's home) is refused with kFolderFailed
    // before anything is touched or posted ("not a temporary folder of its
    // own: <path>"), and so is one whose place cannot be looked at, with the
    // system's reason ("cannot look at <path>: Permission denied"). A working
    // folder that cannot be made, or a move to the final folder that fails,
    // says the system's reason too.
    // `shouldCancel` (may be null) stops the extraction before its next entry.
    // A failed extraction into a temporary folder removes that folder with
    // whatever it had written; the final folder stays as it was.
    static foundation::ErrorOr<void> extract7zArchiveTmpDir(const std::string& archivePath,
                                                            const std::string& tmpDirPath,
                                                            const std::string& finalDirPath,
                                                            const std::atomic<bool>* shouldCancel);

    // Replaces `targetPath` with `sourcePath`: creates the target's parent
    // folders and moves the source there (a copy and delete across file
    // systems); a target that exists is deleted once the source is in its
    // place, and stays when the move fails. A failure is the files module's
    // (foundation::replaceItem): its code the errno value, its message the
    // paths and the system's reason.
    static foundation::ErrorOr<void> moveFile(const std::string& sourcePath, const std::string& targetPath);

    // An entry of an archive: its path below the archive's folder, whether
    // it is a folder, and the size of the file an extraction writes for it
    // (none for a folder, or where the header gives none).
    struct ListedEntry {
        std::filesystem::path path;
        bool folder = false;
        std::optional<std::uint64_t> size;
    };
    // The archive's entries in archive order. Only the headers are read, none
    // of the entries' data; names that would lead outside the archive's
    // folder are left out.
    static foundation::ErrorOr<std::vector<ListedEntry>> listEntries(const std::string& archivePath);

    // Extracts the file entry named `entryName` to `outPath`; an error of
    // kErrorDomain with kExtractFailed saying why when it is missing or
    // cannot be written.
    static foundation::ErrorOr<void> extractArchiveEntry(const std::string& archivePath, const std::string& entryName,
                                                         const std::string& outPath);
};
