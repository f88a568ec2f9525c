#pragma once

// Files placed together: staged beside their places, they take them as one
// change through a journal, which the next placing or finishPlacing
// finishes after a kill. Part of the files module (Files.h, the door,
// includes it). Any thread, with the folder's lock held alone.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/FileLock.h"

namespace foundation {

// A file made whole beside its place, in the folder where it goes, and the
// name it is to take there.
struct Placement {
    std::filesystem::path staged;
    std::filesystem::path to;
};

// The placing journal's name in a folder: while it is there, a placing in
// that folder was cut off and finishPlacing finishes it.
inline constexpr const char* kPlacingJournalName = ".placing-journal";

// The tag of a placing's staged files: ".<name>.part-<random>" beside
// their places (stagedNameFor).
inline constexpr const char* kStagedTag = "part";

// A name beside `place` that nothing uses yet, to stage its new file
// under: uniqueSibling(place, kStagedTag).
std::filesystem::path stagedNameFor(const std::filesystem::path& place);

// The names of the places that the placings in a folder fill there (file
// names, "AR_Video.mp4"), as their caller declares them: a placing puts
// files there only, and a finish acts on nothing else.
using PlacingNames = std::vector<std::string>;

// Puts the staged files in their places in the folder that `folderLock`
// holds alone, as one change: afterwards the folder holds all the new files
// or, on failure, what it held before (the staged files then go). Each
// place is one of `places` and each staged file lies in that folder under
// the name stagedNameFor gives beside its place; anything else is refused
// (EINVAL). A placing a killed process left there is finished first (as
// finishPlacing does, for the same `places`); its failure is this one's.
// Steps: each staged file is flushed; a journal naming the staged files and
// what each place holds is written and flushed; the old files are kept
// under second names (".<name>.previous-<random>"); the staged files are
// renamed into their places (in the order given) and the folder flushed.
// There the placing has committed: it answers success and only goes
// forward. The second names and the journal go then; one that cannot go
// (or a folder that cannot be flushed) stays and is said through the log,
// the journal then naming only the second names left, for the next finish
// to remove. After a kill at any step the next placing, or finishPlacing,
// takes the folder forward where every new file is whole on the disk, else
// back to the old ones. A reader looking during the renames (microseconds)
// may find some files new and others old, never one cut short. The lines
// said through the log (its own and its finish's) go to `say` as well,
// where given, for a caller that shows them to its user.
using PlacingSay = std::function<void(const std::string& line)>;
ErrorOr<void> placeTogether(const FileLock& folderLock, const std::vector<Placement>& files,
                            const PlacingNames& places, const PlacingSay& say = {});

// What finishPlacing found in the folder.
struct PlacingFinish {
    bool journalFinished = false;   // a cut-off placing's journal, finished
    bool journalKeptAside = false;  // a journal kept aside (and said)
    bool leftoversRemoved = false;  // staged files or second names with no journal
};

// Finishes what a placing cut off in the folder that `folderLock` holds
// alone left there (see placeTogether); once every new file holds its
// name, only forward. It acts only on what a placing of `places` writes: a
// journal that does not parse, names a place outside `places`, names
// anything but that place's staged name and second name of the placing's
// own form, or names anything but a plain file of the running user (a
// link, a folder, another user's file) is damaged: it is put aside
// (putAside, ".placing-journal.damaged-<time>"), said through the log
// ("placing in <folder>: the journal ... is not one a placing wrote
// (<why>); ..."), and nothing it names is touched. One that cannot be
// finished (a rename or the folder's flush fails) is put aside and said as
// well, and the answer is success, so the placings after it go on. A
// journal (or a name it gives) that cannot be read is an error, and the
// journal stays for the next finish. Where no journal is left, what a
// placing of `places` cut off before its journal left goes too: its staged
// files, and second names no journal names, each back in its place where
// that is free (a plain file of the running user only). The lines said go
// to `say` as well, where given.
ErrorOr<PlacingFinish> finishPlacing(const FileLock& folderLock, const PlacingNames& places,
                                     const PlacingSay& say = {});

// Called by placeTogether after each of its steps that changes the disk,
// with the folder and the step's number from 1 (the journal, then each
// second name, each rename, the folder's flush, the old files' removal, the
// journal's); answering false stops it there as a kill would, leaving
// everything as it is. Of the current app context; empty: every step goes on.
using PlacingStepFunction = std::function<bool(const std::filesystem::path& folder, int step)>;
void setPlacingStepFunctionForTesting(PlacingStepFunction fn);

}  // namespace foundation
