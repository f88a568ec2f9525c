/*
 * Fetches a URL into a local file, split between the main thread and a worker. startDownloading
 * registers the observers and hands the worker download(), which opens the file and lets
 * transfer() stream into it through acceptResponse and acceptData. The resulting Outcome comes
 * back to finish(), which turns it into a notification, a deletion or silence. Meanwhile the main
 * thread influences the worker through atomic flags, and a condition variable tells a terminating
 * app that the worker has ended. The free-space query is read by the worker without a lock, so it
 * must be set before the start.
 */
#include "Classes/promo/ResumableDownload.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/WorkerThreads.h"
#include "platform/foundation/WriteAll.h"
#include "platform/net/StreamedLoad.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

foundation::Error ownError(long code, const std::string& message) {
    return foundation::Error{ResumableDownload::kErrorDomain, code, message};
}

std::optional<std::int64_t> freeSpaceOf(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both factors
    // are widened first so that the product is computed in 64 bits.
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

// Takes the whole text or nothing: "12a", an empty text, a negative number and one too big for 64
// bits all give none.
std::optional<std::int64_t> parseNumber(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// "bytes first-last/total" (total may be "*").
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> total;
};

std::optional<ContentRange> parseContentRange(const std::string& value) {
    std::string_view v = value;
    if (v.substr(0, 6) != "bytes ") return std::nullopt;
    v.remove_prefix(6);
    auto dash = v.find('-');
    auto slash = v.find('/');
    // A dash after the slash is refused here because the length computed for the second number
    // would otherwise wrap around.
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
    auto first = parseNumber(v.substr(0, dash));
    auto last = parseNumber(v.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first) return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    auto total = v.substr(slash + 1);
    if (total != "*") {
        range.total = parseNumber(total);
        // The last position is zero-based and inclusive, so a valid total is at least last + 1.
        if (!range.total || *range.total <= *last) return std::nullopt;
    }
    return range;
}

// The file to download into, open for writing: the partial file of an
// earlier attempt when it is a plain file of this user under this name
// alone, else a new empty file that replaces whatever has the name (a link,
// a second name of another file, a pipe), so that nothing elsewhere is ever
// written through it. Why not, when no file can be made.
foundation::ErrorOr<int> openDownloadFile(const std::string& path) {
    // There is no O_TRUNC, since the bytes already there may be continued. O_NONBLOCK keeps the
    // open from hanging on a pipe that has no reader, and O_NOFOLLOW makes it fail on a link.
    int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        // The checks look at the open descriptor and not at the path, so they hold for the very
        // file that will be written. The last one clears O_NONBLOCK again, which was needed just
        // for the open.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() &&
            ::fcntl(fd, F_SETFL, 0) == 0)
            return fd;
        ::close(fd);
    }
    const fs::path target(path);
    if (target.has_parent_path()) ZB_TRY(foundation::createFolders(target.parent_path()));
    // The temporary file lies in the target's own folder, so both names are on one file system.
    // mkostemp replaces the X characters in place, which is why it needs a writable buffer.
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int err = errno;
        return foundation::Error{foundation::kFilesErrorDomain, err,
                                 "cannot create a file beside " + path + ": " + std::strerror(err)};
    }
    ::fchmod(fd, 0644);
    if (auto moved = foundation::moveItem(temporary, path); moved.isError()) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return moved.releaseError();
    }
    return fd;
}

}  // namespace

// What the worker's transfer ended with.
struct ResumableDownload::Outcome {
    enum class Kind { Done, Failed, Terminated } kind = Kind::Failed;
    // Meaningful for Failed; the other kinds leave it empty.
    foundation::Error error;
};

// The object has to be owned by a shared_ptr, since starting it calls shared_from_this().
std::shared_ptr<ResumableDownload> ResumableDownload::initWithPath(const std::string& path, const std::string& item) {
    return std::make_shared<ResumableDownload>(Passkey{}, path, item);
}

ResumableDownload::ResumableDownload(Passkey, std::string path, std::string item)
    : path_(std::move(path)), item_(std::move(item)), freeSpace_(&freeSpaceOf) {}

ResumableDownload::~ResumableDownload() {
    cancelToken_.reset();
    terminateToken_.reset();
}

std::string ResumableDownload::getResourceResolution() {
    const auto& device = foundation::DeviceProfile::current();
    return device.isTablet() || device.scale >= 2.0 ? "1024" : "480";
}

void ResumableDownload::startDownloading(const std::string& url) {
    foundation::ensureMainThread();
    // started_ is never reset, so a second call does nothing even after a failure; a retry takes a
    // new object.
    if (started_) return;
    started_ = true;
    post(kStartNotification);
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<ResumableDownload> weak = weak_from_this();
    cancelToken_ = center.addObserver(kCancelNotification, nullptr, [weak](const foundation::Notification& n) {
        auto self = weak.lock();
        // The cancel notification reaches each running download, so the payload picks the one that
        // is meant. The pointer form of any_cast gives null instead of throwing when the payload
        // is not a std::string, and such a notification is ignored.
        const auto* item = std::any_cast<std::string>(&n.payload);
        if (self && item && *item == self->item_) self->cancelDownload();
    });
    terminateToken_ = center.addObserver(
        foundation::AppLifecycle::kWillTerminateNotification, nullptr,
        foundation::bindWeak(weak, [](auto& self, const foundation::Notification&) { self.stopForTermination(); }));
    // The task and its reply keep the object alive until the reply is done.
    foundation::WorkerThreads::shared().postTaskAndReplyWithResult(
        [self = shared_from_this(), url] {
            const Outcome outcome = self->download(url);
            {
                // The flag changes under the mutex so that stopForTermination cannot miss the
                // wake-up between testing it and going to sleep.
                std::lock_guard<std::mutex> lock(self->workerMutex_);
                self->workerEnded_ = true;
            }
            self->workerEndedCv_.notify_all();
            return outcome;
        },
        [self = shared_from_this()](const Outcome& outcome) { self->finish(outcome); });
}

void ResumableDownload::stopForTermination() {
    // Set before stop_, so that a transfer ended by stop_ already finds terminated_ true and keeps
    // its partial file.
    terminated_ = true;
    stop_ = true;
    // The transfer sees the stop within a second and closes its file; the
    // app's end waits for that, but never longer than the bound.
    std::unique_lock<std::mutex> lock(workerMutex_);
    // This blocks the main thread, where finish() would run, so the wait relies on the worker's
    // own flag and not on the reply. It returns at once if the worker has already ended.
    const bool ended = workerEndedCv_.wait_for(lock, std::chrono::duration<double>(kTerminationWaitSeconds),
                                               [this] { return workerEnded_; });
    if (!ended)
        foundation::Log::write("ResumableDownload: the download of " + item_ + " did not stop within " +
                               std::to_string(static_cast<int>(kTerminationWaitSeconds)) +
                               " s; the app ends without it");
}

// Raises flags and returns; the file is deleted later, in finish(). The flag stays set, so a
// cancel that arrives after the last byte but before finish() still deletes the file and
// suppresses the done notification.
void ResumableDownload::cancelDownload() {
    cancelAndLock_ = true;
    stop_ = true;
}

ResumableDownload::Outcome ResumableDownload::download(const std::string& url) {
    const auto opened = openDownloadFile(path_);
    if (opened.isError())
        return {Outcome::Kind::Failed,
                ownError(kFileNotCreated, "the file could not be created: " + opened.error().message)};
    const int fd = *opened;
    Outcome outcome = transfer(url, fd);
    ::close(fd);
    return outcome;
}

void ResumableDownload::finish(const Outcome& outcome) {
    switch (outcome.kind) {
    case Outcome::Kind::Done: didFinishDownloading(); break;
    case Outcome::Kind::Failed: downloadFailed(outcome.error); break;
    case Outcome::Kind::Terminated: break;  // the partial file stays for a later run
    }
    cancelToken_.reset();
    terminateToken_.reset();
}

// What one transfer knows as it goes (worker thread).
struct ResumableDownload::Transfer {
    std::string url;
    int fd = -1;
    std::string resumePath;
    std::int64_t existing = 0;  // bytes of the file before this transfer
    std::optional<std::string> validator;
    // Counts the whole file, including the bytes that were there before, so it can be compared
    // with expected.
    std::int64_t received = 0;
    // The size of the whole file, not of this answer's body; -1 when unknown.
    std::int64_t expected = -1;
    bool rangeIgnored = false;
    // The handlers can only say stop, so they leave the reason here for transfer() to return.
    std::optional<foundation::Error> failure;
};

ResumableDownload::Outcome ResumableDownload::transfer(const std::string& url, int fd) {
    Transfer t;
    t.url = url;
    t.fd = fd;
    t.resumePath = path_ + kResumeSuffix;
    // A value here means failure; none means the file is ready, whether kept or emptied. The seek
    // that follows is needed because the file was opened at offset 0 without O_APPEND, and new
    // bytes must go after the kept ones.
    if (auto failed = continueOrEmpty(t)) return *failed;
    ::lseek(fd, 0, SEEK_END);

    net::URLRequest request{url};
    request.cachePolicy = 1;  // ignore local cached data
    if (t.existing > 0) {
        // With 1000 bytes on disk this asks for "bytes=1000-", the first missing byte onwards.
        // If-Range makes the server send the whole file with status 200 when the validator no
        // longer matches, instead of a tail of different content.
        request.headers.set("Range", "bytes=" + std::to_string(t.existing) + "-");
        if (t.validator) request.headers.set("If-Range", *t.validator);
    }
    t.received = t.existing;

    net::StreamedLoad::Handlers handlers;
    handlers.response = [&](const net::URLResponse& response) { return acceptResponse(t, response); };
    handlers.data = [&](std::string_view bytes) { return acceptData(t, bytes); };
    auto result = net::StreamedLoad::run(request, handlers, &stop_);
    // The order matters: termination comes first because it must keep the file, then the reason a
    // handler recorded, which says more than the result of the stopped load.
    if (terminated_) return {Outcome::Kind::Terminated, {}};
    if (t.failure) return {Outcome::Kind::Failed, *t.failure};
    if (cancelAndLock_) return {Outcome::Kind::Failed, ownError(kCancelled, "cancelled")};
    if (result.isError()) return {Outcome::Kind::Failed, result.error()};
    if (result.value() != net::StreamedLoad::End::Finished)
        return {Outcome::Kind::Failed, ownError(kHttpStatus, "no answer")};
    if (t.rangeIgnored) return {Outcome::Kind::Failed, ownError(kWrongLength, "the server ignored the range")};
    // If the whole file should have 5000 bytes and received stands at 4000, the download fails. An
    // unknown length skips the test.
    if (t.expected >= 0 && t.received != t.expected)
        return {Outcome::Kind::Failed, ownError(kWrongLength, "the file is not complete")};
    std::error_code ec;
    // Without its record the finished file no longer counts as partial: another download to the
    // same path empties it and starts over.
    fs::remove(t.resumePath, ec);
    return {Outcome::Kind::Done, {}};
}

// A partial file continues only the download of the URL it came from: the
// file is kept with the record's validator, or emptied.
std::optional<ResumableDownload::Outcome> ResumableDownload::continueOrEmpty(Transfer& t) {
    struct stat st {};
    // A failed fstat counts as an empty file, so no range is requested.
    t.existing = ::fstat(t.fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    if (t.existing <= 0) return std::nullopt;
    auto resume = foundation::PropertyList::readOwnFile(t.resumePath, kMaxResumeRecordBytes);
    // A missing record is an ordinary case and is neither logged nor unlinked.
    if (resume.isError() && resume.error().code != foundation::PropertyList::kMissingFile) {
        // Not a record this download wrote (a link, a pipe, a second
        // name, something too big or broken): its name goes, not what
        // it may point at.
        foundation::Log::write("ResumableDownload: the resume record of " + item_ + " was dropped: " +
                               resume.error().message);
        ::unlink(t.resumePath.c_str());
    }
    const bool sameUrl = resume && resume->is_object() && resume->value("url", std::string()) == t.url;
    if (!sameUrl) {
        if (::ftruncate(t.fd, 0) != 0) return Outcome{Outcome::Kind::Failed, ownError(kFileNotCreated, "the file could not be emptied")};
        t.existing = 0;
    } else if (auto v = resume->find("validator"); v != resume->end() && v->is_string() && !v->get<std::string>().empty()) {
        // Without a validator the range is still requested, just without If-Range.
        t.validator = v->get<std::string>();
    }
    return std::nullopt;
}

// The answer's head: whether the transfer goes on. Records the resume
// record and the expected total of a usable answer.
bool ResumableDownload::acceptResponse(Transfer& t, const net::URLResponse& response) {
    const std::int64_t length = response.expectedContentLength;
    const int status = response.statusCode;
    if (status == 200 || status == 206) {
        auto free = freeSpace_ ? freeSpace_(foundation::AppHome::caches().string()) : std::nullopt;
        // For a partial answer length covers the remaining bytes, so what is already on disk is
        // not counted again. An unknown length or unknown free space lets the transfer go on.
        if (free && length >= 0 && *free < length) {
            t.failure = ownError(kNoFreeSpace, kNoFreeSpaceText);
            return false;
        }
    }
    if (status == 200) {
        t.expected = length;
        if (t.existing > 0) {
            // The server sent the whole file: this attempt cannot succeed,
            // and the next one starts from the beginning.
            t.rangeIgnored = true;
            // Emptied right away, although the failure deletes the file later: a termination
            // before that would keep the file, and the old bytes would then lie beside the new
            // record written below.
            if (::ftruncate(t.fd, 0) != 0) {
                t.failure = ownError(kFileNotCreated, "the file could not be emptied");
                return false;
            }
        }
    } else if (status == 206) {
        auto range = response.headers.value("Content-Range");
        auto parsed = range ? parseContentRange(*range) : std::nullopt;
        // Any other start would leave a gap or an overlap, because the data is simply appended.
        if (!parsed || parsed->first != t.existing) {
            t.failure = ownError(kWrongLength, "the partial answer does not continue the file");
            return false;
        }
        // If the total is "*", 1000 bytes on disk and a body of 4000 give 5000.
        t.expected = parsed->total ? *parsed->total : (length >= 0 ? t.existing + length : -1);
    } else if (status == 416) {
        t.failure = ownError(kWrongLength, "requested range not satisfiable");
        return false;
    } else {
        t.failure = ownError(kHttpStatus, "HTTP status " + std::to_string(status));
        return false;
    }
    // Written before any of the body arrives, so that an interrupted transfer already has a record
    // to resume from.
    json resume{{"url", t.url}};
    auto v = response.headers.value("ETag");
    if (!v) v = response.headers.value("Last-Modified");
    if (v) resume["validator"] = *v;
    // A record that cannot be written only costs the next run its resume.
    (void)foundation::PropertyList::writeFile(resume, t.resumePath);
    expectedTotal_ = t.expected;
    return true;
}

// A piece of the body: written to the file, with progress posted to the main
// thread; whether the transfer goes on.
bool ResumableDownload::acceptData(Transfer& t, std::string_view bytes) {
    if (cancelAndLock_) {
        t.failure = ownError(kCancelled, "cancelled");
        return false;
    }
    // The body of an ignored range is read to its end but not stored; transfer() then reports the
    // failure.
    if (t.rangeIgnored) return true;
    if (auto written = foundation::writeAll(t.fd, bytes); written.isError()) {
        t.failure = ownError(kFileNotCreated, "the file could not be written: " + written.error().message);
        return false;
    }
    t.received += static_cast<std::int64_t>(bytes.size());
    // Skips an unknown length and avoids dividing by zero. Resumed bytes count too, so progress
    // can start well above 0.
    if (t.expected > 0) {
        const float progress = static_cast<float>(static_cast<double>(t.received) / static_cast<double>(t.expected));
        foundation::TaskRunner::main().post([self = shared_from_this(), progress] { self->updateProgress(progress); });
    }
    return true;
}

void ResumableDownload::updateProgress(float progress) {
    if (cancelAndLock_) return;
    // After 0.05 was posted, 0.09 is dropped and 0.10 passes; the small tolerance absorbs float
    // rounding. A final 1.0 is dropped too when the last post was 0.97, so completion shows in the
    // done notification and not here.
    if (progress < lastProgress_ + static_cast<float>(kProgressStep) - 1e-6f) return;
    lastProgress_ = progress;
    post(kProgressNotification, json{{"progress", progress}});
}

void ResumableDownload::didFinishDownloading() {
    if (cancelAndLock_) {
        deleteFile();
        return;
    }
    post(kDoneNotification);
}

// Decides whether the partial file survives. Errors of another domain, such as those of the load
// itself, keep the file and its record for a later attempt, and so does a lack of space. The
// remaining codes of this class delete both. A cancelled download posts nothing, though error_ is
// set.
void ResumableDownload::downloadFailed(const foundation::Error& error) {
    error_ = error;
    if (cancelAndLock_) {
        deleteFile();
        return;
    }
    json info = json::object();
    if (error.domain == kErrorDomain) {
        if (error.code == kNoFreeSpace) {
            info["error"] = foundation::localizedString(kNoFreeSpaceText);
        } else if (error.code == kCancelled) {
            deleteFile();
            return;
        } else {
            deleteFile();
        }
    }
    post(kFailedNotification, info);
}

void ResumableDownload::deleteFile() {
    // The error_code overloads do not throw, so a file that is already gone is no problem.
    std::error_code ec;
    fs::remove(path_, ec);
    fs::remove(path_ + kResumeSuffix, ec);
}

void ResumableDownload::post(const std::string& name, json userInfo) {
    foundation::Notification n;
    n.name = name;
    n.userInfo = std::move(userInfo);
    // Stored as a std::string, the type the cancel observer expects as well.
    n.payload = item_;
    foundation::NotificationCenter::defaultCenter().post(n);
}
