#include "Classes/recording/ExportPlacing.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "Classes/recording/AnimRecording.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

// The folder of the home's placing records.
fs::path placingRecords() { return foundation::AppHome::caches() / ExportPlacing::kRecordsFolder; }

// The record of the placings in the folder of identity `folder`: named
// after it, so that the runs that place in one folder (one at a time,
// under its lock) share it and no two folders do.
fs::path placingRecordOf(const foundation::FileIdentity& folder) {
    return placingRecords() / ("placing-" + folder.text());
}

// A record's first line, then "home <identity of the records folder>",
// "folder <identity of the placing's folder>" and the folder's absolute
// path: a record whose home line is not this home's records folder was not
// written by this home (one of an earlier form, one copied from another
// home), and one whose folder is not the folder at the path now names a
// folder that is gone.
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

// Says `line` in the log and through `say`, where given.
void sayPlacing(const foundation::PlacingSay& say, const std::string& line) {
    foundation::Log::write("Recorder: " + line);
    if (say) say(line);
}

foundation::Error placingError(ExportPlacing::ErrorCode code, const std::string& why) {
    return foundation::Error{ExportPlacing::kErrorDomain, code, why};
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
        const auto made = request.staging == ExportPlacing::Staging::Copy
                              ? foundation::errorOf(
                                    foundation::copyFile(from, staged.back().staged, foundation::Durability::Unsynced))
                              : foundation::errorOf(foundation::secondName(from, staged.back().staged,
                                                                           foundation::NoSecondName::Copy));
        if (made) {
            std::error_code ignored;
            for (const auto& begun : staged) fs::remove(begun.staged, ignored);
            return placingError(ExportPlacing::kCannotStage,
                                request.staging == ExportPlacing::Staging::Copy
                                    ? "cannot copy " + name + ": " + made->message
                                    : "cannot put " + name + " in the export folder: " + made->message);
        }
    }
    return staged;
}

}  // namespace

foundation::PlacingNames ExportPlacing::placedNames() {
    return {AnimRecording::kMpeg4VideoFileName, AnimRecording::kAviVideoFileName, AnimRecording::kAudioFileName};
}

void ExportPlacing::place(Request request, Done done) {
    const fs::path folder = request.folder;
    const std::string purpose = request.purpose;
    const double bound = request.bound;
    waits_.holdThen(folder, purpose, bound,
                    [request = std::move(request), done = std::move(done)](foundation::ErrorOr<foundation::FileLock> held) {
                        foundation::ErrorOr<std::vector<Placed>> placed = std::vector<Placed>{};
                        const foundation::OptError stopped =
                            held.isError() ? placingError(kCannotHold, held.error().message)
                                           : (request.stopped ? request.stopped() : std::nullopt);
                        if (stopped) placed = *stopped;
                        else placed = placeHolding(request, held.value());
                        held = foundation::Error{};  // the folder is let go of before the answer
                        done(std::move(placed));
                    });
}

foundation::ErrorOr<std::vector<ExportPlacing::Placed>> ExportPlacing::placeHolding(const Request& request,
                                                                                     const foundation::FileLock& lock) {
    // What a run cut off in the folder left: a placing it began is finished
    // (or undone), and files it had not yet placed go.
    if (auto finished = foundation::finishPlacing(lock, placedNames(), request.say); finished.isError())
        return placingError(kCannotPlace, finished.error().message);
    // The home's record of this placing, on the disk before the first
    // staged file and removed once the placing is over (a journal that
    // stays keeps it): a run killed on the way leaves it for the next
    // start. Without it (a home that cannot be written) only the next
    // placing in the folder finishes such a placing.
    std::optional<foundation::ErrorOr<fs::path>> record;
    if (request.recorded) {
        record = writePlacingRecord(request.folder);
        if (record->isError())
            sayPlacing(request.say,
                       record->error().message + "; a start does not finish this export if it is cut off");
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
    std::vector<Placed> placed;
    for (const auto& file : staged.value()) {
        auto identity = foundation::FileIdentity::at(file.staged, foundation::FileIdentity::Links::Own);
        placed.push_back({file.to, identity.hasValue() ? std::optional(identity.value()) : std::nullopt});
    }
    auto together = foundation::placeTogether(lock, staged.value(), placedNames(), request.say);
    placingOver();
    if (together.isError()) return placingError(kCannotPlace, together.error().message);
    return placed;
}

void ExportPlacing::unplace(const fs::path& folder, Identities placed, double bound,
                            std::function<void(const Identities& left)> then) {
    waits_.holdThen(folder, "to remove the last export", bound,
                    [folder, placed = std::move(placed),
                     then = std::move(then)](foundation::ErrorOr<foundation::FileLock> held) {
                        if (held.isError()) {
                            foundation::Log::write("Recorder: " + held.error().message + "; the last export stays");
                            return then(placed);
                        }
                        std::error_code ec;
                        for (const auto& [name, identity] : placed) {
                            const auto there = foundation::FileIdentity::at(folder / name,
                                                                            foundation::FileIdentity::Links::Own);
                            if (there.hasValue() && there.value() == identity) fs::remove(folder / name, ec);
                        }
                        (void)foundation::syncFolder(folder);
                        held = foundation::Error{};  // the folder is let go of before the answer
                        then({});
                    });
}

void ExportPlacing::finishThen(const fs::path& folder, const std::string& purpose, double bound, Holding then,
                               std::function<void()> after) {
    waits_.holdThen(folder, purpose, bound,
                    [then = std::move(then), after = std::move(after)](foundation::ErrorOr<foundation::FileLock> held) {
                        if (held.hasValue())
                            if (auto finished = foundation::finishPlacing(held.value(), placedNames());
                                finished.isError())
                                foundation::Log::write("Recorder: " + finished.error().message);
                        then(held);
                        held = foundation::Error{};  // the folder is let go of first
                        after();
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
        const auto said = [&](const std::string& what) { foundation::Log::write("Recorder: " + what); };
        const auto dropRecord = [&] {
            std::error_code ignored;
            fs::remove(record, ignored);
        };
        auto text = foundation::readFile(record, kPlacingRecordBytes);
        if (text.isError()) {
            said("cannot read the record of a cut-off export: " + text.error().message);
            continue;
        }
        const auto parsed = parsePlacingRecord(text.value());
        if (!parsed || parsed->home != home.value()) {
            said(record.string() + " is no record this home wrote; removed");
            dropRecord();
            continue;
        }
        const fs::path& folder = parsed->path;
        auto lock = foundation::LockWait::tryFolderAlone(folder);
        if (lock.isError()) {
            if (lock.error().code == ENOENT)
                dropRecord();  // the folder is gone, and the placing with it
            else
                said("cannot finish the export a cut-off run left in " + folder.string() + ": " +
                     lock.error().message);
            continue;
        }
        if (!lock->heldAlone()) continue;  // another instance places its files there now
        // Only the folder the record was made for: another one at the name
        // since has its own record, or none.
        const auto now = foundation::FileIdentity::at(folder);
        if (placingRecordOf(parsed->folder) != record || now.isError() || now.value() != parsed->folder) {
            said(record.string() + " names " + folder.string() + ", another folder now; removed");
            dropRecord();
            continue;
        }
        auto finished = foundation::finishPlacing(*lock, placedNames());
        if (finished.isError()) {
            said("cannot finish the export a cut-off run left in " + folder.string() + ": " + finished.error().message);
            continue;
        }
        if (finished->journalFinished)
            said("finished placing the export a cut-off run left in " + folder.string());
        else if (finished->leftoversRemoved)
            said("removed the copies a cut-off export left in " + folder.string());
        dropRecord();
    }
}
