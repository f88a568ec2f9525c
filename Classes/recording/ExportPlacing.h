#pragma once

// Where an export's files go and how they get there, in one place: each
// file is staged beside its place (foundation::stagedNameFor) and they take
// their places together under the folder's lock held alone
// (foundation::placeTogether), in the app's own export folder or a scripted
// export's; a placing a kill cut off is finished by the next one there, by
// the app's start (finishAtStart, finishRecordedPlacings). It acts on the
// export's names alone (placedNames). It also keeps this instance's working
// folder and the home's export lock. An object's waits for a folder are its
// own: made, used and ended on the main thread; ending it cancels them.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/FolderHeldSteps.h"
#include "platform/foundation/Placing.h"

class ExportPlacing {
public:
    static constexpr const char* kErrorDomain = "ExportPlacing";
    enum ErrorCode : long {
        kCannotPlace = 1,  // the folder's lock, a staged file or the placing
    };

    // The names an export places in a folder; its placings and the finish
    // of one cut off act on these alone.
    static foundation::PlacingNames placedNames();

    // The app's own export folder: each file is staged under a second
    // name of its working copy (else, on a file system that gives none, a
    // copy), and what is placed is this instance's, for unplaceOwn. A
    // scripted export's folder: each is staged as a copy, and the home
    // keeps a record of the placing while it goes on, for
    // finishRecordedPlacings.
    enum class Folder { AppFolder, ScriptedFolder };

    struct Request {
        Folder kind = Folder::ScriptedFolder;
        std::filesystem::path folder;
        // Each placed in `folder` under its own file name, in this order.
        std::vector<std::filesystem::path> files;
        double bound = 30;
        // Where the placing's lines go besides the log.
        foundation::PlacingSay say;
        // Asked once the folder is held: an error places nothing, and is
        // the answer (a cancel).
        std::function<foundation::OptError()> stopped;
    };
    using Done = std::function<void(foundation::ErrorOr<std::vector<std::filesystem::path>> placed)>;

    // Waits for the folder's lock (foundation::FolderHeldSteps), finishes what
    // a cut-off placing left there, stages the files and places them
    // together; `done` gets what was placed or why nothing was (the folder
    // then holds what it held), with the folder let go of.
    void place(Request request, Done done);

    // Removes from `folder` what this instance placed there (remembered)
    // where it is still there, with the folder's lock held alone, then
    // calls `then`; while another process keeps the folder past `bound`
    // it stays (said in the log) and stays remembered.
    void unplaceOwn(const std::filesystem::path& folder, double bound, std::function<void()> then);

    // Where the home keeps, while a run places in a scripted folder, a
    // record naming that folder (Caches "ExportPlacings", one file for each
    // folder): written before the first staged file, removed once the
    // placing is over, so that a record that stays names a folder where a
    // run was cut off.
    static constexpr const char* kRecordsFolder = "ExportPlacings";
    // For the app's start: finishes in each folder a record names the
    // placing a cut-off run left there (with the folder's lock held alone:
    // it also removes the files that run had not yet placed), says so in
    // the log and removes the record. Only a record this home wrote (its
    // records folder's identity in it) for a folder that is still the one
    // it placed in (the device and inode it recorded) is acted on; any
    // other is removed and said, its folder untouched. A folder another
    // instance holds (it is placing there now) is left to it. A record
    // whose write a kill cut off (its temporary) goes. Main thread; never
    // waits.
    static void finishRecordedPlacings();

    // --- the app's own export folder and this instance's working folder ---
    // Every instance of the app on the home writes its exports in a working
    // folder of its own, tmp/".kxarc.run-<random>", which no other instance
    // touches: the video and its sound as they are written, and the frame
    // cache. The name's random part is the system's (never the repeatable
    // seed), the folder is made with a call that refuses a taken name, and
    // the instance holds its lock (flock) alone for as long as its app
    // context lives, or exports nothing; it removes the folder at the end.
    static constexpr const char* kWorkingFolderTag = "run";
    // Beside the export folder in the caches: every instance of the app on
    // the home holds a shared lock on it (flock) from its start's clean-up
    // on, for as long as its app context lives, so a start can tell an
    // export another instance is writing from one a run's end cut off.
    static constexpr const char* kExportLockFileName = ".kxarc.lock";
    // This instance's working folder (its name chosen at first use), and
    // making it (again) with its lock held alone; any thread.
    static std::filesystem::path workingFolder();
    static foundation::ErrorOr<void> makeWorkingFolder();
    // Makes the plain file at `file` now one this instance placed, for
    // unplaceOwn. Any thread.
    static void rememberPlaced(const std::filesystem::path& file);
    // For the app's start, before any export runs: finishes a placing a
    // kill cut off in the app's export folder (its files staged and not
    // placed go with it) and removes the sound of an MPEG-4 export whose
    // video never took its name, and the working folders of ended
    // instances. Only while no other instance runs on the home (none holds
    // the export lock): else the folder may hold that one's export in
    // progress, and everything stays. Either way this instance holds the
    // lock from then on; while another holds it alone (its own clean-up, or
    // stopped in the middle of it) this one neither cleans nor waits: a
    // foundation::LockWait takes its shared hold once the other lets go
    // (it says what it waits for; after 30 s, real ones however fast app
    // time runs, it goes on without it). While another process holds the
    // export folder's lock, the rest goes at once and the export folder
    // from the main loop once it lets go (or is left after
    // AnimRecording::kCleanUpWaitSeconds), the export lock held alone
    // until then. A lock file this instance may only read, or a folder at
    // its name, serves as well. Main thread.
    static void finishAtStart();
    // Called by finishAtStart just before each removal, with what it
    // removes, for tests (this app context's; empty: nothing).
    static void setCleanUpRemovalForTesting(std::function<void(const std::filesystem::path&)> beforeRemoving);

private:
    // The placing with the folder's lock held alone.
    static foundation::ErrorOr<std::vector<std::filesystem::path>> placeHolding(const Request& request,
                                                                 const foundation::FileLock& lock);

    foundation::FolderHeldSteps waits_;
};
