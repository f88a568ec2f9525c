#include "Classes/recording/ExportPlacing.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "Classes/recording/AnimRecording.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LockWait.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

// The folder of the home's placing records.
fs::path placingRecords() { return foundation::AppHome::caches() / ExportPlacing::kRecordsFolder; }

// The record of the placings in the folder of identity `folder`: the runs that
// place in one folder (one at a time, under its lock) share it, no two folders do.
fs::path placingRecordOf(const foundation::FileIdentity& folder) {
    return placingRecords() / ("placing-" + folder.text());
}

// A record's first line, then "home <identity of the records folder>",
// "folder <identity of the placing's folder>" and the folder's absolute path:
// another home line means another home wrote it (or an earlier form), another
// folder at the path means the recorded one is gone.
constexpr const char* kPlacingRecordHeader = "export placing record 1";

struct PlacingRecord {
    foundation::FileIdentity home;
    foundation::FileIdentity folder;
    fs::path path;
};

std::string placingRecordText(const PlacingRecord& record) {
    return std::string(kPlacingRecordHeader) + "\nhome " + record.home.text() + "\nfolder " + record.folder.text() +
           "\n" + record.path.string();
}

std::optional<PlacingRecord> parsePlacingRecord(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return std::nullopt;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines[0] != kPlacingRecordHeader || lines[1].rfind("home ", 0) != 0 || lines[2].rfind("folder ", 0) != 0)
        return std::nullopt;
    const auto home = foundation::FileIdentity::fromText(std::string_view(lines[1]).substr(5));
    const auto folder = foundation::FileIdentity::fromText(std::string_view(lines[2]).substr(7));
    const fs::path path(text.substr(at));
    if (!home || !folder || !path.is_absolute()) return std::nullopt;
    return PlacingRecord{*home, *folder, path};
}

// The longest record.
constexpr std::size_t kPlacingRecordBytes = 4096 + 128;

// Writes the home's record of a placing in `folder`: its path, or why not.
foundation::ErrorOr<fs::path> writePlacingRecord(const fs::path& folder) {
    auto identity = foundation::FileIdentity::at(folder);
    if (identity.isError()) {
        const int err = static_cast<int>(identity.error().code);
        return foundation::Error{ExportPlacing::kErrorDomain, err,
                                 "cannot record the export into " + folder.string() + ": " + std::strerror(err)};
    }
    ZB_TRY(foundation::createFolders(placingRecords()));
    const foundation::FileIdentity home = ZB_TRY(foundation::FileIdentity::at(placingRecords()));
    const fs::path record = placingRecordOf(identity.value());
    const PlacingRecord written{home, identity.value(), fs::absolute(folder).lexically_normal()};
    ZB_TRY(foundation::writeFileAtomically(record, placingRecordText(written), 0600));
    return record;
}

// Says `line` in the log, and through `say` where given.
void sayPlacing(const std::string& line, const foundation::PlacingSay& say = {}) {
    foundation::Log::write("Recorder: " + line);
    if (say) say(line);
}

// The failure of a placing in `kind` of folder, as its owner says it.
foundation::Error placingError(ExportPlacing::Folder kind, const std::string& why, bool staging = false) {
    const bool app = kind == ExportPlacing::Folder::AppFolder;
    return foundation::Error{ExportPlacing::kErrorDomain, ExportPlacing::kCannotPlace,
                             (app && !staging ? "cannot put the export in its folder: " : "") + why};
}

// Stages each of the request's files beside its place; on a failure the
// staged files go.
foundation::ErrorOr<std::vector<foundation::Placement>> stageExportFiles(const ExportPlacing::Request& request) {
    std::vector<foundation::Placement> staged;
    for (const auto& from : request.files) {
        const std::string name = from.filename().string();
        const fs::path to = request.folder / name;
        staged.push_back({foundation::stagedNameFor(to), to});
        // placeTogether flushes each staged file before it takes its name.
        const bool copy = request.kind == ExportPlacing::Folder::ScriptedFolder;
        const fs::path& at = staged.back().staged;
        const auto made = copy ? foundation::errorOf(foundation::copyFile(from, at, foundation::Durability::Unsynced))
                               : foundation::errorOf(foundation::secondName(from, at, foundation::NoSecondName::Copy));
        if (made) {
            std::error_code ignored;
            for (const auto& begun : staged) fs::remove(begun.staged, ignored);
            return placingError(request.kind,
                                copy ? "cannot copy " + name + ": " + made->message
                                     : "cannot put " + name + " in the export folder: " + made->message,
                                true);
        }
    }
    return staged;
}

// The export lock of this instance (kExportLockFileName), held for as long
// as the app context lives. Main thread.
class ExportLock {
public:
    // share()'s wait while another instance holds the lock alone (real seconds in a fast run).
    static constexpr double kShareWaitSeconds = 30.0;

    // Opens the lock file once; false when it cannot be made (the caches
    // folder unusable: then there is no export to look after either).
    bool open() {
        if (lock_) return true;
        const auto path = foundation::AppHome::caches() / ExportPlacing::kExportLockFileName;
        const auto made = foundation::createFolders(path.parent_path());
        auto lock = foundation::FileLock::onFile(path);
        if (lock.isError()) {
            sayPlacing((made.isError() ? made.error().message : lock.error().message) +
                       "; the export folder stays as it is");
            return false;
        }
        lock_.emplace(lock.releaseValue());
        return true;
    }
    // Whether no other instance holds the lock; this one then holds it
    // alone. (A failed try may drop a shared hold: share() takes it again.)
    bool tryExclusive() {
        auto alone = lock_->tryHold(foundation::FileLock::Mode::Alone);
        return alone.hasValue() && alone.value();
    }
    // Holds it shared: at once, or through a wait on the main loop while
    // another instance holds it alone (see finishAtStart).
    void share() {
        if (!lock_) return;
        foundation::FileLock lock = std::move(*lock_);
        lock_.reset();
        foundation::LockWait::Options options{lock.path().string(), "to share it with the other instances",
                                              kShareWaitSeconds};
        wait_ = foundation::LockWait::holdOrStart(
            std::move(lock), foundation::FileLock::Mode::Shared, std::move(options),
            [this](foundation::ErrorOr<foundation::FileLock> held) { shared(std::move(held)); });
    }

    // The start's clean-up's wait for the export folder's lock (main thread).
    foundation::FolderHeldSteps cleanUpWaits;

private:
    void shared(foundation::ErrorOr<foundation::FileLock> held) {
        if (held.hasValue()) {
            lock_.emplace(held.releaseValue());
        } else if (held.error().domain != foundation::LockWait::kErrorDomain) {
            sayPlacing("cannot hold the export lock: " + held.error().message);
        } else if (held.error().code == foundation::LockWait::kGaveUp) {
            sayPlacing("another instance kept the export lock to itself; this one goes on without it");
        }
    }

    std::optional<foundation::FileLock> lock_;
    // share()'s wait, while it lasts; the answer may come before it is kept.
    std::unique_ptr<foundation::LockWait> wait_;
};

// ExportPlacing::setCleanUpRemovalForTesting's hook.
struct CleanUpRemovalSeam {
    std::function<void(const std::filesystem::path&)> beforeRemoving;
};

// Removes `path` (and what it holds), logging a failure.
void removeLeftover(const std::filesystem::path& path) {
    if (auto seam = foundation::Context::current().find<CleanUpRemovalSeam>(); seam && seam->beforeRemoving)
        seam->beforeRemoving(path);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) sayPlacing("cannot remove " + path.filename().string() + ": " + ec.message());
}

// The lock of `folder` held alone, where no other holder has it: none when
// another holder has it, or it cannot be tried (the folder is left alone).
std::optional<foundation::FileLock> holdFolderIfFree(const std::filesystem::path& folder) {
    auto lock = foundation::LockWait::tryFolderAlone(folder);
    if (lock.isError() || !lock->heldAlone()) return std::nullopt;
    return lock.releaseValue();
}

using foundation::FileIdentity;

// The identity of the plain file (or the folder) at `path`, to tell later
// whether the name still holds it.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path, bool folder = false) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) return std::nullopt;
    return FileIdentity::of(st);
}

// The working folder of this instance's exports (kWorkingFolderTag), and
// what it has put in the export folder. Its name is chosen at first use; it
// is made by an export and removed with the app context. Any thread.
class ExportWorkingFolder {
public:
    ~ExportWorkingFolder() {
        if (!lock_) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    std::filesystem::path path() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pathLocked();
    }

    // Makes the folder where it is missing (at first use, or removed by
    // hand) and holds its lock alone, so that a start's clean-up leaves it
    // to this instance. A name taken (mkdir refuses it) or locked by
    // another process is never this one's: another name is tried.
    foundation::ErrorOr<void> make() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lock_ && identity_ && identityOf(pathLocked(), true) == identity_) return {};
        lock_.reset();
        bool parentMade = false;
        for (int tries = 0; tries < kNameTries; ++tries) {
            const std::filesystem::path folder = pathLocked();
            if (auto made = foundation::createNewFolder(folder); made.isError()) {
                if (made.error().code == ENOENT && !parentMade) {
                    if (auto above = foundation::createFolders(folder.parent_path()); above.isError())
                        return workingFolderError(above.error().message);
                    parentMade = true;
                    continue;
                }
                if (made.error().code != EEXIST) return workingFolderError(made.error().message);
                path_.clear();  // taken: another name
                continue;
            }
            // Another process's lock, or the folder gone before this one's
            // (a start's clean-up took it for an ended one's): another name.
            auto held = foundation::LockWait::tryFolderAlone(folder);
            if (held.hasValue() ? !held->heldAlone() || !identityOf(folder, true) : held.error().code == ENOENT) {
                path_.clear();
                continue;
            }
            if (held.isError()) {
                std::error_code ec;
                std::filesystem::remove(folder, ec);
                return workingFolderError(held.error().message);
            }
            lock_.emplace(held.releaseValue());
            identity_ = identityOf(folder, true);
            return {};
        }
        return workingFolderError("no free name beside " + pathLocked().string());
    }

    // What this instance put in the export folder, by name.
    void remember(const std::string& name, FileIdentity identity) {
        std::lock_guard<std::mutex> lock(mutex_);
        published_[name] = identity;
    }
    std::map<std::string, FileIdentity> takePublished() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(published_, {});
    }

private:
    std::filesystem::path pathLocked() {
        if (path_.empty())
            path_ = foundation::uniqueSibling(foundation::AppHome::tmp() / AnimRecording::kExportFolder,
                                          ExportPlacing::kWorkingFolderTag);
        return path_;
    }

    static foundation::Error workingFolderError(const std::string& why) {
        return foundation::Error{AnimRecording::kErrorDomain, AnimRecording::kCannotMakeFolder,
                                 "cannot create the export's working folder: " + why};
    }
    static constexpr int kNameTries = 100;

    std::mutex mutex_;
    std::filesystem::path path_;
    std::optional<foundation::FileLock> lock_;
    std::optional<FileIdentity> identity_;
    std::map<std::string, FileIdentity> published_;
};

ExportWorkingFolder& exportWorkingFolder() { return foundation::Context::current().object<ExportWorkingFolder>(); }

// The start's clean-up in the export folder `folder`, with its lock held
// alone or why it is not.
void removeUnfinishedExportFilesHolding(const std::filesystem::path& folder,
                                        const foundation::ErrorOr<foundation::FileLock>& alone) {
    std::error_code missing;
    if (alone.hasValue()) {
        // A placing that a kill cut off is finished (or undone) first, and
        // the files it staged go.
        if (auto finished = foundation::finishPlacing(*alone, ExportPlacing::placedNames()); finished.isError())
            sayPlacing(finished.error().message);
        // The sound of an MPEG-4 export whose video never took its name.
        const fs::path sound = folder / AnimRecording::kAudioFileName;
        std::error_code ec;
        if (!fs::is_regular_file(folder / AnimRecording::kMpeg4VideoFileName, missing) &&
            fs::symlink_status(sound, ec).type() != fs::file_type::not_found)
            removeLeftover(sound);
    } else if (alone.error().domain == foundation::LockWait::kErrorDomain) {
        sayPlacing(alone.error().message + "; what a cut-off export left in " + folder.string() +
                   " stays for a later start");
    } else if (alone.error().code != ENOENT) {
        sayPlacing(alone.error().message);
    }
}

void removeUnfinishedExportFiles(std::function<void()> then) {
    const fs::path folder = AnimRecording::documentsPathAR();
    // The export folder's lock, held alone from the placing's finish to the
    // last removal there: no instance that went on without the export lock
    // places files in it meanwhile. While another holds it past the wait,
    // that one is placing there, and the folder stays as it is. The rest
    // goes while it is waited for.
    foundation::Context::current().object<ExportLock>().cleanUpWaits.holdThen(
        folder, "to finish what a run cut off there", AnimRecording::kCleanUpWaitSeconds,
        [folder, then = std::move(then)](foundation::ErrorOr<foundation::FileLock> lock) {
            removeUnfinishedExportFilesHolding(folder, lock);
            lock = foundation::Error{};  // the folder is let go of first
            then();
        });
    std::error_code missing;
    // The frame cache the app's earlier versions shared in the caches.
    if (fs::exists(foundation::AppHome::caches() / AnimRecording::kFrameCacheFolder, missing))
        removeLeftover(foundation::AppHome::caches() / AnimRecording::kFrameCacheFolder);
    // The working folders of ended instances, each removed with its lock held
    // alone: one still locked is a running instance's (gone on without the
    // export lock), and one locked here is never taken by an instance making
    // its working folder until it is gone.
    const fs::path working = foundation::AppHome::tmp() / AnimRecording::kExportFolder;
    std::vector<fs::path> ended;
    std::error_code ec;
    for (fs::directory_iterator it(working.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (foundation::isUniqueSibling(it->path(), working, ExportPlacing::kWorkingFolderTag))
            ended.push_back(it->path());
    for (const auto& path : ended)
        if (const auto lock = holdFolderIfFree(path)) removeLeftover(path);
}

// Finishes the placing the home's `record` names, where the record is the
// home's and its folder is free; whether the record goes.
bool finishRecordedPlacing(const fs::path& record, const foundation::FileIdentity& home) {
    auto text = foundation::readFile(record, kPlacingRecordBytes);
    if (text.isError()) {
        sayPlacing("cannot read the record of a cut-off export: " + text.error().message);
        return false;
    }
    const auto parsed = parsePlacingRecord(text.value());
    if (!parsed || parsed->home != home) {
        sayPlacing(record.string() + " is no record this home wrote; removed");
        return true;
    }
    const fs::path& folder = parsed->path;
    const std::string cannot = "cannot finish the export a cut-off run left in " + folder.string() + ": ";
    auto lock = foundation::LockWait::tryFolderAlone(folder);
    if (lock.isError()) {
        if (lock.error().code == ENOENT) return true;  // the folder is gone, and the placing with it
        sayPlacing(cannot + lock.error().message);
        return false;
    }
    if (!lock->heldAlone()) return false;  // another instance places its files there now
    // Only the folder the record was made for: another one at the name
    // since has its own record, or none.
    const auto now = foundation::FileIdentity::at(folder);
    if (placingRecordOf(parsed->folder) != record || now.isError() || now.value() != parsed->folder) {
        sayPlacing(record.string() + " names " + folder.string() + ", another folder now; removed");
        return true;
    }
    auto finished = foundation::finishPlacing(*lock, ExportPlacing::placedNames());
    if (finished.isError()) {
        sayPlacing(cannot + finished.error().message);
        return false;
    }
    if (finished->journalFinished)
        sayPlacing("finished placing the export a cut-off run left in " + folder.string());
    else if (finished->leftoversRemoved)
        sayPlacing("removed the copies a cut-off export left in " + folder.string());
    return true;
}

}  // namespace

foundation::PlacingNames ExportPlacing::placedNames() {
    return {AnimRecording::kMpeg4VideoFileName, AnimRecording::kAviVideoFileName, AnimRecording::kAudioFileName};
}

void ExportPlacing::place(Request request, Done done) {
    const fs::path folder = request.folder;
    const double bound = request.bound;
    // A cancel ends the wait for the folder at its next try; its reason is
    // kept, since the flag may be cleared for a next export before the answer.
    auto stoppedBy = std::make_shared<foundation::OptError>();
    std::function<bool()> stopped;
    if (request.stopped)
        stopped = [isStopped = request.stopped, stoppedBy] { return (*stoppedBy = isStopped()).has_value(); };
    waits_.holdThen(
        folder, "to put the export in it", bound,
        [request = std::move(request), done = std::move(done),
         stoppedBy](foundation::ErrorOr<foundation::FileLock> held) {
            foundation::OptError failed = *stoppedBy;
            if (!failed && request.stopped) failed = request.stopped();
            if (!failed && held.isError()) failed = placingError(request.kind, held.error().message);
            foundation::ErrorOr<std::vector<fs::path>> placed =
                failed ? foundation::ErrorOr<std::vector<fs::path>>(*failed) : placeHolding(request, held.value());
            held = foundation::Error{};  // the folder is let go of before the answer
            done(std::move(placed));
        },
        std::move(stopped));
}

foundation::ErrorOr<std::vector<fs::path>> ExportPlacing::placeHolding(const Request& request,
                                                                        const foundation::FileLock& lock) {
    // What a run cut off in the folder left: a placing it began is finished
    // (or undone), and files it had not yet placed go.
    if (auto finished = foundation::finishPlacing(lock, placedNames(), request.say); finished.isError())
        return placingError(request.kind, finished.error().message);
    // The home's record of this placing, on disk before the first staged file
    // and removed once the placing is over (kept while a journal stays): a run
    // killed on the way leaves it for the next start. Without it (a home that
    // cannot be written) only the next placing in the folder finishes it.
    std::optional<foundation::ErrorOr<fs::path>> record;
    if (request.kind == Folder::ScriptedFolder) {
        record = writePlacingRecord(request.folder);
        if (record->isError())
            sayPlacing(record->error().message + "; a start does not finish this export if it is cut off", request.say);
    }
    const auto placingOver = [&] {
        std::error_code ec;
        if (record && record->hasValue() && !fs::exists(request.folder / foundation::kPlacingJournalName, ec) && !ec)
            fs::remove(record->value(), ec);
    };
    auto staged = stageExportFiles(request);
    if (staged.isError()) {
        placingOver();
        return staged.releaseError();
    }
    std::vector<std::optional<foundation::FileIdentity>> identities;
    for (const auto& file : staged.value()) identities.push_back(identityOf(file.staged));
    auto together = foundation::placeTogether(lock, staged.value(), placedNames(), request.say);
    placingOver();
    if (together.isError()) return placingError(request.kind, together.error().message);
    std::vector<fs::path> placed;
    for (std::size_t i = 0; i < identities.size(); ++i) {
        placed.push_back(staged.value()[i].to);
        if (request.kind == Folder::AppFolder && identities[i])
            exportWorkingFolder().remember(placed.back().filename().string(), *identities[i]);
    }
    return placed;
}

void ExportPlacing::unplaceOwn(const fs::path& folder, double bound, std::function<void()> then) {
    auto placed = exportWorkingFolder().takePublished();
    if (placed.empty()) return then();
    waits_.holdThen(folder, "to remove the last export", bound,
                    [folder, placed = std::move(placed),
                     then = std::move(then)](foundation::ErrorOr<foundation::FileLock> held) {
                        std::error_code ec;
                        if (held.isError())
                            sayPlacing(held.error().message + "; the last export stays");
                        for (const auto& [name, identity] : placed) {
                            if (held.isError()) exportWorkingFolder().remember(name, identity);  // for the next try
                            else if (identityOf(folder / name) == identity) fs::remove(folder / name, ec);
                        }
                        if (held.hasValue()) (void)foundation::syncFolder(folder);
                        held = foundation::Error{};  // the folder is let go of before the answer
                        then();
                    });
}

void ExportPlacing::finishRecordedPlacings() {
    const fs::path records = placingRecords();
    // A record whose write a kill cut off before it took its name.
    (void)foundation::removeLeftoverTemporaries(records);
    const auto home = foundation::FileIdentity::at(records);
    if (home.isError()) return;
    std::vector<fs::path> left;
    std::error_code ec;
    for (fs::directory_iterator it(records, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("placing-", 0) == 0) left.push_back(it->path());
    for (const auto& record : left) {
        std::error_code ignored;
        if (finishRecordedPlacing(record, home.value())) fs::remove(record, ignored);
    }
}

void ExportPlacing::finishAtStart() {
    ExportLock& lock = foundation::Context::current().object<ExportLock>();
    if (!lock.open()) return;
    if (!lock.tryExclusive()) return lock.share();  // another runs: the folder may hold its export
    removeUnfinishedExportFiles([&lock] { lock.share(); });
}

void ExportPlacing::setCleanUpRemovalForTesting(std::function<void(const std::filesystem::path&)> beforeRemoving) {
    foundation::Context::current().object<CleanUpRemovalSeam>().beforeRemoving = std::move(beforeRemoving);
}

std::filesystem::path ExportPlacing::workingFolder() { return exportWorkingFolder().path(); }

foundation::ErrorOr<void> ExportPlacing::makeWorkingFolder() { return exportWorkingFolder().make(); }

void ExportPlacing::rememberPlaced(const std::filesystem::path& file) {
    if (const auto identity = identityOf(file)) exportWorkingFolder().remember(file.filename().string(), *identity);
}
