#pragma once

// The record a first-run job keeps of what it put in its folder: every file
// below the folder with its size, modification time and SHA-1, in the
// hidden file ".prepared" inside the folder (written atomically through the
// files module). A start compares each file's size and time with the record
// (one stat(2) a file) and reads a file only where one of them changed, as a
// version-control index does: a file whose content still has the recorded
// checksum is taken and its new time recorded; any other is damaged, and the
// job prepares its folder again. Only a folder without a record (prepared by
// an older build) is taken as it is; a record that is cut short, garbled,
// too long, or names anything but a file below its folder is damaged, and so
// is its folder. Any thread; each call touches only the folder it is given.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/ErrorOr.h"

class KxPreparedFiles {
public:
    // The record's name inside the folder it describes.
    static constexpr const char* kRecordName = ".prepared";
    // The longest record read: a line a file of under 400 bytes (two
    // numbers, the digest, a name of a few parts), so room for some 20 000
    // files, many times the frames and sounds of any device.
    static constexpr std::size_t kMaxRecordBytes = 8 * 1024 * 1024;

    // Records every file below `folder` as it is now (each read once), but
    // none under a hidden name (the record itself, and the temporaries of a
    // write or an extraction that never finished). A failure names the file
    // and gives the system's reason.
    static foundation::ErrorOr<void> record(const std::filesystem::path& folder);
    // record, for a job that has just put its folder in place: a record
    // that cannot be written is logged with its reason and the next start
    // records the folder then (its preparation stands).
    static void recordPrepared(const std::filesystem::path& folder);

    // What in `folder` is no longer what was recorded, in a few words
    // ("the file \"a/b.jpg\" changed since it was prepared"); nothing when
    // every recorded file is as recorded. A folder without a record (one
    // prepared by an older build) is taken as it is and recorded now, once.
    // A damaged record ("the record of the prepared files is damaged: ...")
    // answers so too; anything else in the record's place (a folder, a
    // link to nothing) is first kept aside (foundation::putAside).
    static std::optional<std::string> damagedInFolder(const std::filesystem::path& folder);
};
