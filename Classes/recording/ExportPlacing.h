#pragma once

// Where an export's files go and how: each is staged beside its place and
// they take their places together under the folder's lock held alone
// (foundation::placeTogether), in the app's export folder or a scripted one;
// a placing a kill cut off is finished by the next one there or the app's
// start. It acts on placedNames() alone, and keeps this instance's working
// folder and the home's export lock. An object's waits for a folder are its
// own, on the main thread; ending the object cancels them.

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

    // The names an export places in a folder, the only ones its placings touch.
    static foundation::PlacingNames placedNames();

    // AppFolder: each file is staged as a second name of its working copy
    // (a copy where the file system gives none) and is this instance's, for
    // unplaceOwn. ScriptedFolder: each is staged as a copy, and the home keeps
    // a record of the placing while it goes on, for finishRecordedPlacings.
    enum class Folder { AppFolder, ScriptedFolder };

    struct Request {
        Folder kind = Folder::ScriptedFolder;
        std::filesystem::path folder;
        // Each placed in `folder` under its own file name, in this order.
        std::vector<std::filesystem::path> files;
        double bound = 30;
        foundation::PlacingSay say;  // where its lines go besides the log
        // Asked while the folder is waited for and once it is held: an error
        // (a cancel) ends the wait, places nothing and is the answer.
        std::function<foundation::OptError()> stopped;
    };
    using Done = std::function<void(foundation::ErrorOr<std::vector<std::filesystem::path>> placed)>;

    // Waits for the folder's lock, finishes what a cut-off placing left there,
    // stages the files and places them together; `done` gets, with the folder
    // let go of, what was placed or why nothing was (the folder as it was).
    void place(Request request, Done done);

    // Removes from `folder`, holding its lock alone, what this instance placed
    // there where still there, then `then`; while another process keeps the
    // folder past `bound` it stays, said in the log and still remembered.
    void unplaceOwn(const std::filesystem::path& folder, double bound, std::function<void()> then);

    // Caches "ExportPlacings": while a run places in a scripted folder, a
    // record naming it (one file a folder), written before the first staged
    // file and removed once the placing is over: one that stays names a folder
    // where a run was cut off.
    static constexpr const char* kRecordsFolder = "ExportPlacings";
    // The app's start: finishes, with the folder's lock held alone, the
    // placing each record names (the files it had not placed go too), says so
    // and removes the record. Only a record this home wrote (its records
    // folder's identity) for the very folder it placed in (device and inode)
    // is acted on; any other is removed and said, its folder untouched. A
    // folder another instance holds is left to it; a record's temporary that
    // a kill left goes. Main thread; never waits.
    static void finishRecordedPlacings();

    // --- the app's own export folder and this instance's working folder ---
    // Each instance writes its video, sound and frame cache in a working
    // folder of its own, tmp/".kxarc.run-<random>", that no other touches: the
    // random part is the system's (never the repeatable seed), the folder is
    // made by a call that refuses a taken name, and the instance holds its
    // flock alone while its app context lives (else it exports nothing) and
    // removes it at the end.
    static constexpr const char* kWorkingFolderTag = "run";
    // Beside the export folder: every instance holds a shared flock on it from
    // its start's clean-up on while its app context lives, so a start can tell
    // an export another instance is writing from one a run's end cut off.
    static constexpr const char* kExportLockFileName = ".kxarc.lock";
    // This instance's working folder (named at first use), and making it
    // (again) with its lock held alone; any thread.
    static std::filesystem::path workingFolder();
    static foundation::ErrorOr<void> makeWorkingFolder();
    // Makes the plain file at `file` one this instance placed, for unplaceOwn. Any thread.
    static void rememberPlaced(const std::filesystem::path& file);
    // The app's start, before any export: finishes a placing a kill cut off
    // in the app's export folder (its staged files go with it), removes the
    // sound of an MPEG-4 export whose video never took its name and the
    // working folders of ended instances. Only while no other instance holds
    // the export lock (else the folder may hold its export in progress, and
    // all stays). Either way it holds the lock shared from then on; while
    // another holds it alone it neither cleans nor waits: a LockWait takes the
    // shared hold once the other lets go (saying what it waits for; after
    // 30 real seconds it goes on without). While another process holds the
    // export folder's lock, the rest goes at once and that folder from the
    // main loop once let go (or is left after kCleanUpWaitSeconds), the export
    // lock held alone until then. A lock file it may only read, or a folder
    // at its name, serves as well. Main thread.
    static void finishAtStart();
    // For tests: called by finishAtStart before each removal (per app context).
    static void setCleanUpRemovalForTesting(std::function<void(const std::filesystem::path&)> beforeRemoving);

private:
    static foundation::ErrorOr<std::vector<std::filesystem::path>> placeHolding(const Request& request,
                                                                 const foundation::FileLock& lock);

    foundation::FolderHeldSteps waits_;
};
