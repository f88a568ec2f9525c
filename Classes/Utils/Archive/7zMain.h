#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ErrorOr.h"

// The 7z extraction driver over libarchive's 7z reader. Entries are read in
// archive order, so each solid block is decoded once.
//
// Whole-archive mode (entryName and outPath null): every entry is written
// below `baseDir` (an absolute folder; the process's current directory is
// never used or changed). Names that are absolute or climb out with "..",
// links whose target leads outside, and links already below `baseDir` that
// would lead an entry outside, refuse the archive before anything is
// written. Links are written as plain files holding their target.
// Single-entry mode (entryName and outPath both non-empty): only the file
// entry of that name is written, to outPath.
// Each file is written under a temporary name beside its own and renamed
// into place only once whole: a failure leaves a file already there as it was.
//
// `cancel` (may be null) is read before each entry. Progress goes to
// do7z_notify_progress. Messages go to the log (foundation::Log), one line
// each ("can not write output file: No space left on device", "ERROR #11").
// A failure is an error of kDo7zErrorDomain with code 1 (the driver's only
// failure result) whose message is the first message, which says what went wrong.
inline constexpr const char* kDo7zErrorDomain = "do7z";
foundation::ErrorOr<void> do7z_extract_entry_with_cancel(const char* archivePath, const char* entryName,
                                                         const char* outPath, const std::atomic<bool>* cancel,
                                                         const char* baseDir);

// One entry of an archive as its header gives it: its name (a folder's with
// a trailing "/"), and the size of the file that whole-archive mode writes
// for it (a link's target's length; none for a folder, or where the header
// gives no size).
struct Do7zEntry {
    std::string name;
    bool folder = false;
    std::optional<std::uint64_t> size;
};

// The archive's entries in archive order. Only the headers are read, none
// of the entries' data. A failure is an error of kDo7zErrorDomain saying
// what went wrong.
foundation::ErrorOr<std::vector<Do7zEntry>> do7z_list_entries(const char* archivePath);

// Posts "7zArchiveNotificationProgress" with the fraction as a float.
void do7z_notify_progress(double fraction);
