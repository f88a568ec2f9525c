#pragma once

// The placing of an export's files in a folder (the app's own export folder,
// a scripted export's folder) and its finish after a kill, in one place:
// each file is staged beside its place (foundation::stagedNameFor), then
// they take their places together under the folder's lock held alone
// (foundation::placeTogether), and what a cut-off placing left is finished
// by the next placing there, by the app's start in its own folder
// (finishThen), or, for a folder the home keeps a record of while it places
// there, by the next start (finishRecordedPlacings). Only the export's
// names (placedNames) are placed or finished. Its waits for a folder's lock
// are its own: it is made, used and ended on the main thread, and an owner
// that ends cancels them (their answers never come).

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/LockWait.h"
#include "platform/foundation/Placing.h"

class ExportPlacing {
public:
    static constexpr const char* kErrorDomain = "ExportPlacing";
    enum ErrorCode : long {
        kCannotHold = 1,   // the folder's lock (the wait's failure, or the lock's)
        kCannotStage = 2,  // a file could not be staged beside its place
        kCannotPlace = 3,  // the placing (or the finish before it) failed
    };

    // The names an export places in a folder; its placings and the finish
    // of one cut off act on these alone.
    static foundation::PlacingNames placedNames();

    // How a file is staged beside its place: a second name of the file
    // (else, on a file system that gives none, a copy), or a copy.
    enum class Staging { SecondName, Copy };

    struct Request {
        std::filesystem::path folder;
        // Each placed in `folder` under its own file name, in this order.
        std::vector<std::filesystem::path> files;
        Staging staging = Staging::Copy;
        // What the lock is wanted for, as the wait says it.
        std::string purpose = "to put the export in it";
        double bound = 30;
        // Whether the home keeps a record of the placing while it goes on
        // (a folder outside the app's own), for finishRecordedPlacings.
        bool recorded = false;
        // Where the placing's lines go besides the log.
        foundation::PlacingSay say;
        // Asked once the folder is held: an error places nothing, and is
        // the answer (a cancel).
        std::function<foundation::OptError()> stopped;
    };
    // A file placed, and the identity it had when staged (none where it
    // could not be read).
    struct Placed {
        std::filesystem::path to;
        std::optional<foundation::FileIdentity> identity;
    };
    using Done = std::function<void(foundation::ErrorOr<std::vector<Placed>> placed)>;

    // Waits for the folder's lock (foundation::FolderWaits), finishes what
    // a cut-off placing left there, stages the files and places them
    // together; `done` gets what was placed or why nothing was (the folder
    // then holds what it held), with the folder let go of.
    void place(Request request, Done done);

    // Removes from `folder` the names of `placed` that still hold the file
    // of that identity, with the folder's lock held alone; `then` gets what
    // stays (all of it while another process kept the folder past `bound`,
    // said in the log).
    using Identities = std::map<std::string, foundation::FileIdentity>;
    void unplace(const std::filesystem::path& folder, Identities placed, double bound,
                 std::function<void(const Identities& left)> then);

    // For the app's start in a folder of its own: holds its lock alone
    // (waiting up to `bound`), finishes what a cut-off placing left there
    // (a failure said in the log) and calls `then` with the lock still held,
    // or with why it is not; then, the folder let go of, `after`.
    using Holding = std::function<void(const foundation::ErrorOr<foundation::FileLock>& held)>;
    void finishThen(const std::filesystem::path& folder, const std::string& purpose, double bound, Holding then,
                    std::function<void()> after);

    // Where the home keeps, while a run places in a recorded folder, a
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
    // What this instance has placed in the app's export folder, by name:
    // the file of that identity, or the plain file at `file` now; taken
    // (and forgotten) by takePlaced. Any thread.
    static void rememberPlaced(const std::string& name, foundation::FileIdentity identity);
    static void rememberPlaced(const std::filesystem::path& file);
    static Identities takePlaced();
    // The start's clean-up of the app's export folder and of the working
    // folders of ended instances, and its hold on the export lock (see
    // AnimRecording::removeUnfinishedExport). Main thread.
    static void finishAtStart();
    static void setCleanUpRemovalForTesting(std::function<void(const std::filesystem::path&)> beforeRemoving);

private:
    // The placing with the folder's lock held alone.
    static foundation::ErrorOr<std::vector<Placed>> placeHolding(const Request& request,
                                                                 const foundation::FileLock& lock);

    foundation::FolderWaits waits_;
};
