#include "platform/foundation/Placing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/foundation/FilesInternal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TemporaryFile.h"

namespace fs = std::filesystem;

namespace foundation {

namespace {

// The module's shared parts (FilesInternal.h).
using namespace files_detail;

// Flushes the file or folder at `path` through the seam: 0 or the errno
// value. A folder that cannot be flushed (EINVAL) has nothing to flush.
int flushThroughSeam(const fs::path& path, bool folder) {
    FilesFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
    if (fd.get() < 0) return errno;
    const int err = syncThroughSeam(path, fd.get());
    return folder && err == EINVAL ? 0 : err;
}

// One entry of a placing's journal: its place's name, the staged file's
// name, the second name of what the place held (empty: it held no file),
// and the staged file's identity. An entry without a staged file names a
// second name a placing that went through could not remove: it only goes.
struct PlacingEntry {
    std::string name;
    std::string staged;
    std::string previous;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
};

bool isLeftover(const PlacingEntry& e) { return e.staged.empty(); }

constexpr const char* kPlacingJournalHeader = "placing 1";
constexpr std::size_t kPlacingFields = 5;
// The tag of the second names that keep what the places held.
constexpr const char* kPreviousTag = "previous";

// The journal: NUL-terminated fields (no file name holds a NUL), the header
// first, then five for each entry.
std::string journalText(const std::vector<PlacingEntry>& entries) {
    std::string text = std::string(kPlacingJournalHeader) + '\0';
    for (const auto& e : entries)
        for (const std::string& field : {e.name, e.staged, e.previous, std::to_string(e.inode), std::to_string(e.size)})
            text += field + '\0';
    return text;
}

// A name from a journal as a message shows it: control characters as '?'.
std::string shown(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return "\"" + out + "\"";
}

// The tag where `candidate` is a name that uniqueSibling gives beside the
// file `name` with a tag of lower-case letters (".<name>.<tag>-<random>").
std::optional<std::string> siblingTag(const std::string& candidate, const std::string& name) {
    const std::string prefix = "." + name + ".";
    const std::size_t suffix = 1 + kUniqueSuffixDigits;
    if (candidate.size() <= prefix.size() + suffix || candidate.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::string tag = candidate.substr(prefix.size(), candidate.size() - prefix.size() - suffix);
    if (tag.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos ||
        !isUniqueSibling(fs::path(candidate), fs::path(name), tag))
        return std::nullopt;
    return tag;
}

bool isNumber(const std::string& field) {
    return !field.empty() && field.size() <= 20 && field.find_first_not_of("0123456789") == std::string::npos;
}

// The entries of a journal's text where each names only what a placing
// writes: a place in the folder, a staged file under a name that
// uniqueSibling gives beside that place, a second name of the placing's own
// beside it, every name once. Else why not (EINVAL).
ErrorOr<std::vector<PlacingEntry>> parseJournal(const std::string& text) {
    const auto notOurs = [](const std::string& why) { return Error{kFilesErrorDomain, EINVAL, why}; };
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos) return notOurs("it is cut short");
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (fields.empty() || fields[0] != kPlacingJournalHeader || (fields.size() - 1) % kPlacingFields != 0)
        return notOurs("it is no placing's journal");
    std::vector<PlacingEntry> entries;
    std::vector<std::string> names;  // the places filled, the staged and the second names: each once
    for (std::size_t i = 1; i < fields.size(); i += kPlacingFields) {
        PlacingEntry e{fields[i], fields[i + 1], fields[i + 2], 0, 0};
        if (e.name.empty() || e.name.find('/') != std::string::npos || e.name == "." || e.name == ".." ||
            e.name == kPlacingJournalName)
            return notOurs(shown(e.name) + " is no place in the folder");
        if (!isLeftover(e)) {
            if (siblingTag(e.staged, e.name) != std::optional<std::string>(kStagedTag))
                return notOurs(shown(e.staged) + " is no staged name of " + shown(e.name));
            names.push_back(e.name);
            names.push_back(e.staged);
        } else if (e.previous.empty()) {
            return notOurs("an entry for " + shown(e.name) + " names nothing to do");
        }
        if (!e.previous.empty()) {
            if (siblingTag(e.previous, e.name) != std::optional<std::string>(kPreviousTag))
                return notOurs(shown(e.previous) + " is no second name of " + shown(e.name));
            names.push_back(e.previous);
        }
        if (!isNumber(fields[i + 3]) || !isNumber(fields[i + 4])) return notOurs("an entry's numbers are no numbers");
        e.inode = std::strtoull(fields[i + 3].c_str(), nullptr, 10);
        e.size = std::strtoull(fields[i + 4].c_str(), nullptr, 10);
        entries.push_back(e);
    }
    std::sort(names.begin(), names.end());
    if (const auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end())
        return notOurs(shown(*twice) + " is named twice");
    return entries;
}

// Why the file `st` describes is not one a placing leaves (a plain file of
// this user: never a link, a folder or another user's file); null when it is.
const char* notPlacedKind(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "is a link";
    if (!S_ISREG(st.st_mode)) return "is not a plain file";
    if (st.st_uid != ::geteuid()) return "belongs to another user";
    return nullptr;
}

// Why what the entries name is not what a placing leaves in the folder
// (each name free, or a plain file of this user: never a link, a folder or
// another user's file); none when it is; an error where one cannot be read.
ErrorOr<std::optional<std::string>> foreignEntry(const fs::path& folder, const std::vector<PlacingEntry>& entries) {
    for (const auto& e : entries)
        for (const std::string* name : {&e.name, &e.staged, &e.previous}) {
            if (name->empty()) continue;
            const fs::path path = folder / *name;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) {
                if (errno == ENOENT) continue;
                return filesError("cannot read", path, errno);
            }
            if (const char* why = notPlacedKind(st)) return std::optional<std::string>(shown(*name) + " " + why);
        }
    return std::optional<std::string>();
}

// Whether `path` is the staged file of `e`, whole.
bool holdsStaged(const fs::path& path, const PlacingEntry& e) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_ino) == e.inode &&
           static_cast<std::uint64_t>(st.st_size) == e.size;
}

// Removes the file at `path`: 0 (also when nothing is there) or the errno value.
int removeFile(const fs::path& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno; }

Error placingError(const fs::path& to, int err) {
    return filesError("cannot put the new file in the place of", to, err);
}

// Where the lines a placing says through the log also go: its caller's.
using Said = const PlacingSay&;

// What a placing says through the log about the folder.
void sayAboutPlacing(const fs::path& folder, const std::string& what, Said said) {
    const std::string line = "placing in " + folder.string() + ": " + what;
    Log::write(line);
    if (said) said(line);
}

// Flushes `folder`, saying a failure.
void flushFolderSaying(const fs::path& folder, Said said) {
    if (const int err = flushThroughSeam(folder, true))
        sayAboutPlacing(folder, filesError("cannot flush", folder, err).message, said);
}

// Before the placing commits: gives every place back what it held before
// the placing, and removes the staged files.
ErrorOr<void> placeBack(const fs::path& folder, const std::vector<PlacingEntry>& entries) {
    for (const auto& e : entries) {
        if (isLeftover(e)) continue;
        const fs::path to = folder / e.name;
        if (!e.previous.empty() && isPresent(folder / e.previous)) {
            const fs::path previous = folder / e.previous;
            if (const int err = renameThroughSeam(previous, to)) return moveError(previous, to, err);
            // A second name of the file still in its place stays: rename(2)
            // does nothing between two names of one file.
            if (const int err = removeFile(previous)) return filesError("cannot remove", previous, err);
        } else if (holdsStaged(to, e)) {
            if (const int err = removeFile(to)) return filesError("cannot remove", to, err);
        }
        if (const int err = removeFile(folder / e.staged)) return filesError("cannot remove", folder / e.staged, err);
    }
    if (const int err = flushThroughSeam(folder, true)) return filesError("cannot flush", folder, err);
    return {};
}

// Removes the second names of what the places held once the placing went
// forward or back; answers the entries of those that stay (each said).
std::vector<PlacingEntry> removeSecondNames(const fs::path& folder, const std::vector<PlacingEntry>& entries,
                                           Said said) {
    std::vector<PlacingEntry> left;
    for (const auto& e : entries) {
        if (e.previous.empty()) continue;
        const fs::path previous = folder / e.previous;
        if (const int err = removeFile(previous)) {
            sayAboutPlacing(folder, filesError("cannot remove", previous, err).message +
                                        "; it is removed when the folder's next placing is finished",
                            said);
            left.push_back({e.name, "", e.previous, 0, 0});
        }
    }
    return left;
}

// Ends the journal of a placing that went forward or back: removed, or,
// where second names stay (`left`), naming only those, for the next finish
// to remove. Either is flushed; a failure is said (the journal that stays
// is finished again by the next placing).
void endJournal(const fs::path& folder, const std::vector<PlacingEntry>& left, Said said) {
    const fs::path journal = folder / kPlacingJournalName;
    if (left.empty()) {
        if (const int err = removeFile(journal))
            return sayAboutPlacing(folder, filesError("cannot remove", journal, err).message, said);
    } else if (auto written = writeFileAtomically(journal, journalText(left), 0600, Durability::Unsynced);
               written.isError()) {
        return sayAboutPlacing(folder, written.error().message, said);
    } else if (const int err = flushThroughSeam(journal, false)) {
        return sayAboutPlacing(folder, filesError("cannot flush", journal, err).message, said);
    }
    flushFolderSaying(folder, said);
}

// The first entry whose place is none of `places`, as a journal's damage
// says it; none when every place is declared.
std::optional<std::string> undeclaredEntry(const std::vector<PlacingEntry>& entries, const PlacingNames& places) {
    for (const auto& e : entries)
        if (std::find(places.begin(), places.end(), e.name) == places.end())
            return shown(e.name) + " is none of the names placed in the folder";
    return std::nullopt;
}

// How finishJournal left the folder's journal.
struct JournalEnd {
    bool found = false;      // there was one
    bool keptAside = false;  // damaged or not to be finished: put aside and said
    std::vector<PlacingEntry> left;  // the second names not removed, which the journal now names alone
};

// Puts the folder's journal aside, saying `why` and `after`.
ErrorOr<JournalEnd> putJournalAside(const fs::path& folder, const std::string& why, const std::string& after,
                                    Said said) {
    auto aside = putAside(folder / kPlacingJournalName);
    if (aside.isError()) return Error{kFilesErrorDomain, aside.error().code, why + "; " + aside.error().message};
    sayAboutPlacing(folder, why + "; the journal is kept aside as " + aside.value().filename().string() + after, said);
    return JournalEnd{true, true, {}};
}

// The entries of the folder's journal, which lstat gave `st`, where they
// name only what a placing of `places` leaves there; else why the journal
// is damaged. A journal that cannot be read is an error.
ErrorOr<std::variant<std::vector<PlacingEntry>, std::string>> readJournal(const fs::path& folder, const struct stat& st,
                                                                          const PlacingNames& places) {
    using Read = std::variant<std::vector<PlacingEntry>, std::string>;
    if (const char* why = notPlacedKind(st)) return Read("it " + std::string(why));
    auto text = readFile(folder / kPlacingJournalName, 1 << 20);
    if (text.isError()) {
        if (text.error().code == EFBIG) return Read(std::string("it is too long"));
        return text.releaseError();
    }
    auto parsed = parseJournal(text.value());
    if (parsed.isError()) return Read(parsed.error().message);
    std::vector<PlacingEntry> entries = parsed.releaseValue();
    if (const auto undeclared = undeclaredEntry(entries, places)) return Read(*undeclared);
    if (const auto foreign = ZB_TRY(foreignEntry(folder, entries))) return Read(*foreign);
    return Read(std::move(entries));
}

// Finishes the placing whose journal `folder` holds, if any: forward where
// every new file is whole, else back; once every new file holds its name,
// only forward. A journal that names anything but what a placing of
// `places` writes, or that cannot be finished, is put aside and said; one
// that cannot be read is an error.
ErrorOr<JournalEnd> finishJournal(const fs::path& folder, const PlacingNames& places, Said said) {
    const fs::path journal = folder / kPlacingJournalName;
    // A journal a kill cut off before it took its name: no file had moved yet.
    removeAtomicWriteLeftovers(journal);
    struct stat st {};
    if (::lstat(journal.c_str(), &st) != 0) {
        if (errno == ENOENT) return JournalEnd{};
        return filesError("cannot read", journal, errno);
    }
    auto read = ZB_TRY(readJournal(folder, st, places));
    if (const auto* why = std::get_if<std::string>(&read))
        return putJournalAside(folder, "the journal " + journal.string() + " is not one a placing wrote (" + *why + ")",
                               ", and nothing it names was changed", said);
    const auto& entries = std::get<std::vector<PlacingEntry>>(read);
    const auto cannotFinish = [&](const std::string& why) {
        return putJournalAside(folder, "cannot finish the placing its journal names (" + why + ")", "", said);
    };
    bool whole = true;
    for (const auto& e : entries)
        whole = whole && (isLeftover(e) || holdsStaged(folder / e.name, e) || holdsStaged(folder / e.staged, e));
    std::optional<Error> notPlaced;
    if (whole) {
        for (const auto& e : entries)
            if (!isLeftover(e) && !holdsStaged(folder / e.name, e))
                if (const int err = renameThroughSeam(folder / e.staged, folder / e.name)) {
                    notPlaced = placingError(folder / e.name, err);
                    break;
                }
        // Every new file holds its name: from here on, only forward.
        if (!notPlaced)
            if (const int err = flushThroughSeam(folder, true))
                return cannotFinish(filesError("cannot flush", folder, err).message);
    }
    if (!whole || notPlaced)
        if (auto back = placeBack(folder, entries); back.isError())
            return cannotFinish((notPlaced ? notPlaced->message + "; " : std::string()) + back.error().message);
    JournalEnd end{true, false, removeSecondNames(folder, entries, said)};
    endJournal(folder, end.left, said);
    return end;
}

// Whether `path` is a plain file of the running user.
bool isOwnPlainFile(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && !notPlacedKind(st);
}

// Removes what placings of `places` cut off before their journals left in
// `folder` (no journal names them): staged files, and second names, each
// back in its place where that is free. Whether anything went.
bool removeUnjournaled(const fs::path& folder, const PlacingNames& places, Said said) {
    std::vector<std::pair<fs::path, fs::path>> staged, previous;  // the leftover, its place
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        for (const auto& name : places) {
            const fs::path place = folder / name;
            if (isUniqueSibling(it->path(), place, kStagedTag)) staged.emplace_back(it->path(), place);
            if (isUniqueSibling(it->path(), place, kPreviousTag)) previous.emplace_back(it->path(), place);
        }
    bool removed = false;
    for (const auto& [left, place] : staged)
        if (isOwnPlainFile(left) && removeFile(left) == 0) removed = true;
    for (const auto& [left, place] : previous) {
        if (!isOwnPlainFile(left)) continue;
        // What the place held before a placing cut off: back where it is free.
        int err = renameNoReplace(left, place);
        if (err == EEXIST) err = removeFile(left);
        if (err == 0)
            removed = true;
        else
            sayAboutPlacing(folder, moveError(left, place, err).message, said);
    }
    if (removed) flushFolderSaying(folder, said);
    return removed;
}

// The folder a lock is on, spelled as the parent of a path in it is.
fs::path placingFolder(const FileLock& folderLock) {
    return (folderLock.path() / "x").parent_path().lexically_normal();
}

ErrorOr<void> heldAloneForPlacing(const FileLock& folderLock) {
    if (folderLock.heldAlone()) return {};
    return Error{kFilesErrorDomain, ENOLCK,
                 "cannot place files in " + folderLock.path().string() + ": its lock is not held alone"};
}

// The journal's entries for placing `files` in `folder`, each staged file
// there flushed, and `leftovers` after them; an error where a file is not
// staged there under the module's name for a declared place.
ErrorOr<std::vector<PlacingEntry>> placingEntries(const fs::path& folder, const std::vector<Placement>& files,
                                                  const PlacingNames& places,
                                                  const std::vector<PlacingEntry>& leftovers) {
    std::vector<PlacingEntry> entries;
    for (const auto& f : files) {
        if (f.staged.parent_path().lexically_normal() != folder || f.to.parent_path().lexically_normal() != folder)
            return Error{kFilesErrorDomain, EINVAL,
                         "cannot put the new " + f.to.string() + " in place: it is not staged in " + folder.string()};
        struct stat st {};
        if (::lstat(f.staged.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return filesError("cannot place", f.staged, st.st_mode == 0 ? errno : EINVAL);
        if (const int err = flushThroughSeam(f.staged, false)) return filesError("cannot flush", f.staged, err);
        PlacingEntry e{f.to.filename().string(), f.staged.filename().string(), "",
                       static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size)};
        if (::lstat(f.to.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            e.previous = uniqueSibling(f.to, kPreviousTag).filename().string();
        entries.push_back(e);
    }
    entries.insert(entries.end(), leftovers.begin(), leftovers.end());
    // Only what a finish would act on is placed.
    auto parsed = parseJournal(journalText(entries));
    const auto undeclared = parsed.hasValue() ? undeclaredEntry(entries, places) : std::nullopt;
    if (parsed.isError() || undeclared)
        return Error{kFilesErrorDomain, EINVAL, "cannot place files in " + folder.string() + ": " +
                                                    (undeclared ? *undeclared : parsed.error().message)};
    return entries;
}

}  // namespace

void setPlacingStepFunctionForTesting(PlacingStepFunction fn) { setSeam(&Files::step, std::move(fn)); }

fs::path stagedNameFor(const fs::path& place) { return uniqueSibling(place, kStagedTag); }

ErrorOr<PlacingFinish> finishPlacing(const FileLock& folderLock, const PlacingNames& places, Said said) {
    ZB_TRY(heldAloneForPlacing(folderLock));
    const fs::path folder = placingFolder(folderLock);
    const JournalEnd journal = ZB_TRY(finishJournal(folder, places, said));
    PlacingFinish finish{journal.found && !journal.keptAside, journal.keptAside, false};
    // What a journal kept aside names stays as it is; second names a
    // finished one still names go with its next finish.
    if (!journal.keptAside && journal.left.empty()) finish.leftoversRemoved = removeUnjournaled(folder, places, said);
    return finish;
}

ErrorOr<void> placeTogether(const FileLock& folderLock, const std::vector<Placement>& files, const PlacingNames& places,
                            Said said) {
    const auto dropStaged = [&] {
        for (const auto& f : files) (void)removeFile(f.staged);
    };
    const fs::path folder = placingFolder(folderLock);
    // A placing that a kill cut off is finished first; second names that
    // an earlier placing could not remove go with this one.
    std::vector<PlacingEntry> leftovers;
    auto planned = [&]() -> ErrorOr<std::vector<PlacingEntry>> {
        ZB_TRY(heldAloneForPlacing(folderLock));
        leftovers = ZB_TRY(finishJournal(folder, places, said)).left;
        return placingEntries(folder, files, places, leftovers);
    }();
    if (planned.isError()) {
        dropStaged();
        return planned.releaseError();
    }
    const std::vector<PlacingEntry> entries = planned.releaseValue();
    const std::span<const PlacingEntry> placing(entries.data(), files.size());

    const PlacingStepFunction stepSeam = filesSeams().step;
    int step = 0;
    const auto goesOn = [&] { return !stepSeam || stepSeam(folder, ++step); };
    const auto stopped = [&] {
        return Error{kFilesErrorDomain, EINTR,
                     "placing in " + folder.string() + " stopped after step " + std::to_string(step)};
    };
    // A failed step before the commit: every place gets back what it held,
    // and the journal goes.
    const auto undo = [&](Error why) -> Error {
        if (auto back = placeBack(folder, entries); back.isError())
            why.message += "; " + back.error().message;
        else
            endJournal(folder, removeSecondNames(folder, entries, said), said);
        return why;
    };

    // The journal, on the disk before anything changes.
    const fs::path journal = folder / kPlacingJournalName;
    if (auto written = writeFileAtomically(journal, journalText(entries), 0600, Durability::Unsynced);
        written.isError()) {
        dropStaged();
        return written.releaseError();
    }
    if (int err = flushThroughSeam(journal, false); err || (err = flushThroughSeam(folder, true))) {
        // The journal named second names of an earlier placing, if any: one
        // naming only those takes its place.
        endJournal(folder, leftovers, said);
        dropStaged();
        return filesError("cannot flush", journal, err);
    }
    if (!goesOn()) return stopped();
    for (const auto& e : placing) {
        if (e.previous.empty()) continue;
        if (auto kept = secondName(folder / e.name, folder / e.previous, NoSecondName::Move); kept.isError())
            return undo(kept.releaseError());
        if (!goesOn()) return stopped();
    }
    for (const auto& e : placing) {
        if (const int err = renameThroughSeam(folder / e.staged, folder / e.name))
            return undo(placingError(folder / e.name, err));
        if (!goesOn()) return stopped();
    }
    if (const int err = flushThroughSeam(folder, true)) return undo(filesError("cannot flush", folder, err));
    if (!goesOn()) return stopped();
    // Every new file holds its name on the disk: the placing has committed
    // and only goes forward. What fails from here is said, and the next
    // finish ends it.
    const std::vector<PlacingEntry> left = removeSecondNames(folder, entries, said);
    if (!goesOn()) return stopped();
    endJournal(folder, left, said);
    if (!goesOn()) return stopped();
    return {};
}
}  // namespace foundation
