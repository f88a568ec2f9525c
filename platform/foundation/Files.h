#pragma once

// The one door for files: reading one whole, writing one atomically, copying,
// moving, replacing, putting aside what blocks a path and swapping a folder
// into place. Every call answers ErrorOr; a failure's code is the errno value
// of the system call that failed (the module's own refusals use the closest
// one) and its message names the path and gives the system's own reason
// ("cannot read /a/b: Permission denied"). Any thread; the rename function
// that tests replace belongs to the current app context.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/FileLock.h"

namespace foundation {

// The domain of the failures below.
inline constexpr const char* kFilesErrorDomain = "files";

// --- reading and writing ---

// The whole content of the plain file at `path` (links followed). A folder is
// EISDIR; a pipe, device or socket at the name is refused (EINVAL) without
// waiting on it; a file longer than `maxBytes` is EFBIG.
ErrorOr<std::string> readFile(const std::filesystem::path& path,
                              std::size_t maxBytes = std::numeric_limits<std::size_t>::max() - 1);

// Whether writeFileAtomically has the bytes reach the disk before the rename
// (fsync of the file, then of its folder), so that they survive a power cut;
// a cache that is made again when it is missing need not wait for that.
enum class Durability { Synced, Unsynced };

// Writes `bytes` to `path` through a temporary sibling and a rename, so that
// readers see the old or the new content, never a part. The new file gets
// `mode` (0600 for what only its owner may read). The target is untouched on
// failure and no temporary file stays. The temporary is one of the
// module's (TemporaryFile): the first write of an app context into a
// folder removes the leftovers there.
ErrorOr<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644,
                                  Durability durability = Durability::Synced);

// Copies the plain file `from` into a new file `to`, which must not exist
// yet, with `from`'s permission bits, and (Synced) flushes the copy to the
// disk before answering; an Unsynced copy is for a caller that flushes it
// later, as placeTogether does. The message says which side failed: "cannot
// read <from>: ..." or "cannot write <to>: ..." ("No space left on device"
// when the disk fills up on the way). Nothing is left at `to` on failure.
ErrorOr<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                       Durability durability = Durability::Synced);

// Flushes the folder's entries (names a rename or a new file changed) to disk.
ErrorOr<void> syncFolder(const std::filesystem::path& folder);

// --- moving ---

// Moves a file or folder to `to`. Across file systems (EXDEV) the item is
// copied beside `to` first, renamed into place, and only then is the source
// deleted. On failure nothing at `to` has changed and the source is whole.
// An existing file at `to` is replaced atomically.
ErrorOr<void> moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts the folder (or file) `incoming`, which lies on `target`'s file system,
// in the place of `target`, which may exist: the old `target` is renamed
// aside, `incoming` renamed into its place, and the old one deleted only
// then; the folder holding `target` is flushed. On failure `incoming` is
// where it was and `target` holds what it held before, unless the old one
// cannot be renamed back either: then it stays whole under its aside name
// ".<name>.outgoing-<random>" beside `target`, which the message names.
ErrorOr<void> swapFolder(const std::filesystem::path& incoming, const std::filesystem::path& target);

// Puts `from`, from anywhere, in the place of `to`, which may already exist:
// moved beside `to` (see moveItem), then swapped in (see swapFolder). On
// failure both stay as they were.
ErrorOr<void> replaceItem(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the folder `path` and every folder above it that is missing. Where
// something other than a folder stands on the way, the failure names it: a
// file ("<entry> is not a folder") or a link to nothing ("<entry> is a link
// to <target>, which does not exist").
ErrorOr<void> createFolders(const std::filesystem::path& path);

// Makes the one folder `path` (0700 unless told) where its name is free:
// EEXIST when anything has it, so two processes never take one name.
ErrorOr<void> createNewFolder(const std::filesystem::path& path, unsigned mode = 0700);

// replaceItem, after making the folders that hold `to` (the one "move a file
// or folder into its place" of the downloads and the first-run preparation).
ErrorOr<void> moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

// --- what is in the way ---

// What is expected at a path: a plain file or a folder (or a link to one).
enum class ItemKind { File, Folder };

// What keeps an item of `kind` from being stored at `path`: something else at
// its name, or, above it, something other than a folder where a folder
// belongs (a dangling link counts). Only ever a path strictly below `root`,
// spelled from it; none when nothing below the root is in the way (the name
// is free or holds the right kind, or what is in the way is the root itself or
// lies above it, or `path` is not below `root`): what the caller named as the
// root, and whatever holds it, is never the module's to move.
std::optional<std::filesystem::path> blockingEntry(const std::filesystem::path& path,
                                                   const std::filesystem::path& root, ItemKind kind);

// How putAside treats the item.
enum class AsideMode {
    Move,      // renamed aside: the name is free afterwards
    KeepCopy,  // a second name (a hard link, else a copy) beside it: the item stays
};

// The tag of putAside's names when the caller gives none.
inline constexpr const char* kDamagedTag = "damaged";

// Puts what stands at `path` (a folder, a link, any kind of file) beside
// itself under the first name nothing has yet, "<name>.<tag>-<UTC time>"
// then "-2", "-3"...; never over anything: the rename, the second name or
// the copy refuses a taken name, so no other process's item is lost between
// a look and the rename. Where the file system cannot rename without
// replacing, a file moves by a second name (a hard link) and then loses its
// first, and a folder (or a file that gets no second name) is renamed over
// an empty placeholder that first took the name. The name it now has.
ErrorOr<std::filesystem::path> putAside(const std::filesystem::path& path, std::string_view tag = kDamagedTag,
                                        AsideMode mode = AsideMode::Move);

// What secondName does where the file system gives no file a second name.
enum class NoSecondName {
    Copy,  // a copy (flushed) takes the name: the file stays where it is
    Move,  // the file moves to the name: its own name is free afterwards
};

// Gives the file `from` the name `to` as well (a hard link), which must be
// free. Where the file system gives no file a second name (vfat, exFAT, many
// network and FUSE mounts, a file at its link limit, a link refused to a
// file of another owner: EPERM, ENOTSUP, EMLINK, EXDEV, ENOSYS), `otherwise`
// says what takes the name instead (a move never over a taken name, as
// putAside's). Answers whether the file was moved.
ErrorOr<bool> secondName(const std::filesystem::path& from, const std::filesystem::path& to,
                         NoSecondName otherwise);

// --- names for work in progress ---

// A name beside `path` that nothing uses yet: ".<name>.<tag>-<random>", the
// random part from the system's generator (never a repeatable seed), so that
// two processes never pick the same name.
std::filesystem::path uniqueSibling(const std::filesystem::path& path, const std::string& tag);
// Whether `candidate` is a name that uniqueSibling(path, tag) gives (a
// leftover of a write or move that never finished, say).
bool isUniqueSibling(const std::filesystem::path& candidate, const std::filesystem::path& path,
                     const std::string& tag);

// Every rename of moveItem, swapFolder and replaceItem goes through this
// function (0 or an errno value), so tests can make it fail or act as across
// file systems; it belongs to the current app context. Empty: rename(2).
using RenameFunction = std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
void setRenameFunctionForTesting(RenameFunction fn);

// Every fsync of placeTogether and finishPlacing (of a staged file, of the
// journal, of the folder) and of a Synced copyFile goes through this
// function (0 or an errno value), so tests can see the flushes and make
// them fail; it belongs to the current app context. Empty: fsync(2).
using SyncFunction = std::function<int(const std::filesystem::path& path, int fd)>;
void setSyncFunctionForTesting(SyncFunction fn);

// What tests make the file system refuse in the current app context, as some
// file systems do: a rename that must not replace a taken name (EINVAL from
// renameat2 with RENAME_NOREPLACE, for putAside and secondName's move) and a
// file's second name (EPERM from link). Nothing by default.
struct RefusedForTesting {
    bool renameNoReplace = false;
    bool hardLinks = false;
};
void setRefusedForTesting(RefusedForTesting refused);

}  // namespace foundation

// The module's other chores, behind the same door.
#include "platform/foundation/Placing.h"        // IWYU pragma: export
#include "platform/foundation/TemporaryFile.h"  // IWYU pragma: export
