#include "platform/foundation/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WriteAll.h"

namespace fs = std::filesystem;

namespace foundation {
namespace {

// A failure of a call on `path`: "<what> <path>: <the system's reason>".
Error filesError(const std::string& what, const fs::path& path, int err) {
    return Error{kFilesErrorDomain, err, what + " " + path.string() + ": " + std::strerror(err)};
}

// A failure of a move from `from` to `to`.
Error moveError(const fs::path& from, const fs::path& to, int err) {
    return Error{kFilesErrorDomain, err,
                 "cannot move " + from.string() + " to " + to.string() + ": " + std::strerror(err)};
}

// A file descriptor closed with its owner.
class FilesFd {
public:
    explicit FilesFd(int fd) : fd_(fd) {}
    FilesFd(const FilesFd&) = delete;
    FilesFd& operator=(const FilesFd&) = delete;
    ~FilesFd() { close(); }
    int get() const { return fd_; }
    // The descriptor, no longer closed here.
    int release() { return std::exchange(fd_, -1); }
    // 0, or the errno value of a close that failed (a write the file system
    // put off may fail only here).
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

// The test seams of the app context (the rename function, what the file
// system refuses, and placing's flushes and steps), in a slot of this file's
// own (a bare std::function of its signature could be anyone's slot).
struct Files {
    RenameFunction rename;
    RefusedForTesting refused;
    SyncFunction sync;
    PlacingStepFunction step;
};

// The seams of the current app context, copied so that setting one keeps the
// others (none set: all empty).
Files filesSeams() {
    auto seams = Context::current().find<Files>();
    return seams ? *seams : Files{};
}

void provideFilesSeams(Files seams) {
    const bool any = seams.rename || seams.refused.renameNoReplace || seams.refused.hardLinks || seams.sync || seams.step;
    Context::current().provide<Files>(any ? std::make_shared<Files>(std::move(seams)) : nullptr);
}

// Sets one seam of the current app context, keeping the others.
template <typename Seam>
void setSeam(Seam Files::*seam, Seam value) {
    Files seams = filesSeams();
    seams.*seam = std::move(value);
    provideFilesSeams(std::move(seams));
}

int renameThroughSeam(const fs::path& from, const fs::path& to) {
    auto renames = Context::current().find<Files>();
    if (renames && renames->rename) return renames->rename(from, to);
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// fsync(2) of the open file `fd` at `path` through the flush seam: 0, or the
// errno value.
int syncThroughSeam(const fs::path& path, int fd) {
    auto seams = Context::current().find<Files>();
    if (seams && seams->sync) return seams->sync(path, fd);
    return ::fsync(fd) == 0 ? 0 : errno;
}

// link(2): 0, or its errno value (EPERM where tests refuse second names).
int linkThroughSeam(const fs::path& from, const fs::path& to) {
    auto seams = Context::current().find<Files>();
    if (seams && seams->refused.hardLinks) return EPERM;
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool isPresent(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

void removeAllQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

fs::path folderOf(const fs::path& path) {
    fs::path dir = path.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// 0, or the errno value of the failed fsync of the folder. A file system that
// cannot flush a folder (EINVAL) has nothing to flush.
int fsyncFolder(const fs::path& folder) {
    FilesFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return 0;
}

// Opens `path` for reading without waiting on a pipe at the name: the
// descriptor of a plain file, or why not.
ErrorOr<int> openPlainFile(const fs::path& path, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return filesError("cannot read", path, errno);
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return filesError("cannot read", path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return filesError("cannot read", path, EISDIR);
        return Error{kFilesErrorDomain, EINVAL, "cannot read " + path.string() + ": not a plain file"};
    }
    return fd;
}

// Copies what `in` holds into `out`: 0, or errno and which side failed.
int copyBytes(int in, int out, bool& writing) {
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            writing = false;
            return errno;
        }
        if (n == 0) return 0;
        if (auto written = writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            written.isError()) {
            writing = true;
            return static_cast<int>(written.error().code);
        }
    }
}

// A unique sibling's name: this, then kUniqueSuffixDigits random lower-case
// hex digits.
std::string uniqueSiblingPrefix(const fs::path& path, const std::string& tag) {
    return "." + path.filename().string() + "." + tag + "-";
}

constexpr std::size_t kUniqueSuffixDigits = 12;

std::string asideStamp(Date date) {
    std::time_t t = static_cast<std::time_t>(std::floor(date));
    std::tm tm{};
    char buf[32];
    if (!::gmtime_r(&t, &tm) || std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm) == 0) return "unknown";
    return buf;
}

// Whether link(2) failed because the file system gives no file a second
// name, so that the file can still be copied or moved to it.
bool secondNameRefused(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK || error == EXDEV ||
           error == ENOSYS;
}

// Renames `from` over `to` once an empty item of our own holds the name (a
// folder for a folder, a file for anything else): a name that is taken
// refuses the placeholder, and a folder renamed over a placeholder that is
// no longer empty fails. The placeholder goes again on failure.
int renameOverPlaceholder(const fs::path& from, const fs::path& to, bool folder) {
    if (folder) {
        if (::mkdir(to.c_str(), 0700) != 0) return errno;
    } else {
        const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        ::close(fd);
    }
    const int err = renameThroughSeam(from, to);
    if (err != 0) (void)(folder ? ::rmdir(to.c_str()) : ::unlink(to.c_str()));
    return err;
}

// Renames `from` to `to` unless `to` is taken: 0, EEXIST when it is, or the
// errno value of the failure. Where the file system refuses the flag that
// makes the rename refuse a taken name (EINVAL, ENOSYS), anything but a
// folder gets the name as a second name (a link refuses a taken name) and
// loses its first; a folder, or a file where no second name is given, is
// renamed over a placeholder that first took the name.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    int err = 0;
    if (filesSeams().refused.renameNoReplace)
        err = EINVAL;
    else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    else
        err = errno;
    if (err != EINVAL && err != ENOSYS) return err;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return renameOverPlaceholder(from, to, true);
    const int linked = linkThroughSeam(from, to);
    if (linked == 0) {
        if (::unlink(from.c_str()) == 0) return 0;
        const int unlinked = errno;
        ::unlink(to.c_str());
        return unlinked;
    }
    if (!secondNameRefused(linked)) return linked;
    return renameOverPlaceholder(from, to, false);
}

// Gives `path` the second name `to` (a hard link, else a copy), never over
// anything: 0, EEXIST when `to` is taken, or the errno value of the failure.
int keepCopy(const fs::path& path, const fs::path& to) {
    auto named = secondName(path, to, NoSecondName::Copy);
    return named.isError() ? static_cast<int>(named.error().code) : 0;
}

}  // namespace

ErrorOr<std::string> readFile(const fs::path& path, std::size_t maxBytes) {
    struct stat st {};
    FilesFd fd(ZB_TRY(openPlainFile(path, st)));
    const auto tooLong = [&] { return filesError("cannot read", path, EFBIG); };
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) return tooLong();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
    char chunk[65536];
    // One byte past the limit tells a file that grew past it (a limit of
    // SIZE_MAX has none past it).
    while (bytes.size() <= maxBytes) {
        const std::size_t left = maxBytes - bytes.size();
        const ssize_t n = ::read(fd.get(), chunk, left >= sizeof chunk ? sizeof chunk : left + 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return filesError("cannot read", path, errno);
        }
        if (n == 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return tooLong();
}

namespace {

// The temporary name earlier builds' writeFileAtomically wrote `path` under
// first, before mkostemp filled in the Xs.
std::string atomicWriteTemporary(const fs::path& path) {
    return (folderOf(path) / ("." + path.filename().string() + ".XXXXXX")).string();
}

// Removes `path` where it is a leftover temporary: a plain file of this
// user that nobody holds. Held (flock) while it looks, so that a writer that
// made the file an instant before takes another name (see
// TemporaryFile::create). Whether it was removed.
bool removeUnheldTemporary(const fs::path& path) {
    FilesFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;  // a live writer's (or no locks here)
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || FileIdentity::of(named) != FileIdentity::of(st)) return false;
    return ::unlink(path.c_str()) == 0;
}

// Removes the temporaries of writeFileAtomically for `path` that a process
// killed before their rename left in its folder: the module's own
// (kTemporaryTag) that nobody holds, and those of earlier builds (mkostemp's).
void removeAtomicWriteLeftovers(const fs::path& path) {
    const std::string pattern = fs::path(atomicWriteTemporary(path)).filename().string();
    const std::string prefix = pattern.substr(0, pattern.size() - 6);
    std::error_code ec;
    std::vector<fs::path> own;
    for (fs::directory_iterator it(folderOf(path), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code plain;
        if (isUniqueSibling(it->path(), path, kTemporaryTag))
            own.push_back(it->path());
        else if (name.size() == pattern.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                 it->symlink_status(plain).type() == fs::file_type::regular)
            ::unlink(it->path().c_str());
    }
    for (const auto& left : own) (void)removeUnheldTemporary(left);
}

}  // namespace

ErrorOr<void> writeFileAtomically(const fs::path& path, std::string_view bytes, unsigned mode,
                                  Durability durability) {
    auto made = TemporaryFile::create(path);
    if (made.isError())
        return filesError("cannot create a temporary file for", path, static_cast<int>(made.error().code));
    // Held until it has its name or is gone.
    TemporaryFile held = made.releaseValue();
    const std::string temp = held.path().string();
    FilesFd fd(held.releaseWriteDescriptor());
    const auto fail = [&](const std::string& what, int err) {
        ::unlink(temp.c_str());
        return filesError(what, path, err);
    };
    if (auto written = writeAll(fd.get(), bytes); written.isError())
        return fail("cannot write", static_cast<int>(written.error().code));
    // The temporary is made 0600.
    if (mode != 0600 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return fail("cannot write", errno);
    if (durability == Durability::Synced && ::fsync(fd.get()) != 0) return fail("cannot write", errno);
    if (const int err = fd.close()) return fail("cannot write", err);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace", errno);
    // The new name reaches the disk with the folder; the file is in place
    // already, so a folder that cannot be flushed fails nothing.
    if (durability == Durability::Synced) (void)fsyncFolder(folderOf(path));
    return {};
}

ErrorOr<void> copyFile(const fs::path& from, const fs::path& to, Durability durability) {
    struct stat st {};
    FilesFd in(ZB_TRY(openPlainFile(from, st)));
    FilesFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (out.get() < 0) return filesError("cannot write", to, errno);
    bool writing = true;
    int err = copyBytes(in.get(), out.get(), writing);
    if (!err && durability == Durability::Synced) err = syncThroughSeam(to, out.get());
    if (const int closed = out.close(); !err && closed) err = closed;
    if (!err) return {};
    ::unlink(to.c_str());
    return writing ? filesError("cannot write", to, err) : filesError("cannot read", from, err);
}

ErrorOr<void> syncFolder(const fs::path& folder) {
    if (const int err = fsyncFolder(folder)) return filesError("cannot flush", folder, err);
    return {};
}

void setRenameFunctionForTesting(RenameFunction fn) { setSeam(&Files::rename, std::move(fn)); }

void setRefusedForTesting(RefusedForTesting refused) { setSeam(&Files::refused, refused); }

bool isUniqueSibling(const fs::path& candidate, const fs::path& path, const std::string& tag) {
    if (candidate.parent_path() != path.parent_path()) return false;
    const std::string name = candidate.filename().string();
    const std::string prefix = uniqueSiblingPrefix(path, tag);
    if (name.size() != prefix.size() + kUniqueSuffixDigits || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

fs::path uniqueSibling(const fs::path& path, const std::string& tag) {
    const fs::path dir = path.parent_path();
    const std::string base = uniqueSiblingPrefix(path, tag);
    for (;;) {
        fs::path candidate = dir / (base + randomHex(kUniqueSuffixDigits));
        if (!isPresent(candidate)) return candidate;
    }
}

namespace {

// Whether `name` is one that uniqueSibling(<a name>, kTemporaryTag) gives.
bool isTemporaryName(const std::string& name) {
    const std::size_t tail = std::string(".").size() + std::strlen(kTemporaryTag) + 1 + kUniqueSuffixDigits;
    if (name.size() < 2 + tail || name[0] != '.') return false;
    // The name it would stand beside, between the leading "." and the tail.
    return isUniqueSibling(name, name.substr(1, name.size() - tail - 1), kTemporaryTag);
}

// The folders whose leftover temporaries the current app context has
// removed (once is enough: later leftovers are another start's).
struct SweptFolders {
    std::mutex mutex;
    std::set<fs::path> folders;
};

// Records that the current app context swept `folder`.
void markSwept(const fs::path& folder) {
    auto& swept = Context::current().object<SweptFolders>();
    std::lock_guard<std::mutex> lock(swept.mutex);
    swept.folders.insert(folder.lexically_normal());
}

bool sweptBefore(const fs::path& folder) {
    auto& swept = Context::current().object<SweptFolders>();
    std::lock_guard<std::mutex> lock(swept.mutex);
    return swept.folders.count(folder.lexically_normal()) > 0;
}

// A folder the start swept (AppHome::ensureFolders), or an earlier write,
// is not swept again.
void removeLeftoversOnce(const fs::path& folder) {
    if (!sweptBefore(folder)) (void)removeLeftoverTemporaries(folder);
}

}  // namespace

ErrorOr<TemporaryFile> TemporaryFile::create(const fs::path& place, unsigned mode) {
    removeLeftoversOnce(folderOf(place));
    for (;;) {
        fs::path path = uniqueSibling(place, kTemporaryTag);
        FilesFd writeFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
        if (writeFd.get() < 0) {
            if (errno == EEXIST) continue;
            return filesError("cannot create", path, errno);
        }
        // A descriptor of its own holds it, so that the writer may close the
        // one it writes through before the rename.
        FilesFd holdFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (holdFd.get() < 0) {
            if (errno == ENOENT) continue;  // removed as a leftover the instant after it was made
            const int err = errno;
            ::unlink(path.c_str());
            return filesError("cannot create", path, err);
        }
        if (::flock(holdFd.get(), LOCK_EX | LOCK_NB) != 0) {
            // A remover holds it to remove it: it is its now.
            if (errno == EWOULDBLOCK) continue;
            // A file system without locks: nobody removes it unheld either.
        }
        struct stat written {}, held {};
        if (::fstat(writeFd.get(), &written) != 0 || ::fstat(holdFd.get(), &held) != 0 ||
            FileIdentity::of(written) != FileIdentity::of(held) || held.st_nlink == 0)
            continue;  // removed (and its name taken again) before the hold
        TemporaryFile made(std::move(path), writeFd.get(), holdFd.get());
        (void)writeFd.release();
        (void)holdFd.release();
        return made;
    }
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)), writeFd_(std::exchange(other.writeFd_, -1)),
      holdFd_(std::exchange(other.holdFd_, -1)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        reset();
        path_ = std::move(other.path_);
        writeFd_ = std::exchange(other.writeFd_, -1);
        holdFd_ = std::exchange(other.holdFd_, -1);
    }
    return *this;
}

TemporaryFile::~TemporaryFile() { reset(); }

void TemporaryFile::reset() {
    if (writeFd_ >= 0) ::close(writeFd_);
    if (holdFd_ >= 0) ::close(holdFd_);
    writeFd_ = holdFd_ = -1;
}

int TemporaryFile::releaseWriteDescriptor() { return std::exchange(writeFd_, -1); }

std::vector<fs::path> removeLeftoverTemporaries(const fs::path& folder) {
    markSwept(folder);
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isTemporaryName(it->path().filename().string())) candidates.push_back(it->path());
    std::vector<fs::path> removed;
    for (const auto& path : candidates)
        if (removeUnheldTemporary(path)) removed.push_back(path);
    return removed;
}

ErrorOr<void> moveItem(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::symlink_status(from, ec).type() == fs::file_type::not_found)
        return moveError(from, to, ec ? ec.value() : ENOENT);
    const int err = renameThroughSeam(from, to);
    if (err == 0) return {};
    if (err != EXDEV) return moveError(from, to, err);

    // Another file system: copy beside the target, then rename into place.
    const fs::path staging = uniqueSibling(to, "moving");
    if (fs::symlink_status(from, ec).type() == fs::file_type::regular) {
        if (auto copied = copyFile(from, staging); copied.isError())
            return moveError(from, to, static_cast<int>(copied.error().code));
    } else {
        fs::copy(from, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            removeAllQuietly(staging);
            return moveError(from, to, ec.value());
        }
    }
    if (const int renamed = renameThroughSeam(staging, to)) {
        removeAllQuietly(staging);
        return moveError(from, to, renamed);
    }
    removeAllQuietly(from);
    return {};
}

ErrorOr<void> swapFolder(const fs::path& incoming, const fs::path& target) {
    std::error_code ec;
    if (fs::symlink_status(incoming, ec).type() == fs::file_type::not_found)
        return moveError(incoming, target, ec ? ec.value() : ENOENT);
    if (!isPresent(target)) {
        if (const int err = renameThroughSeam(incoming, target)) return moveError(incoming, target, err);
        (void)fsyncFolder(folderOf(target));
        return {};
    }
    // The old content steps aside under a name of its own and comes back
    // when the new one cannot take its place.
    const fs::path old = uniqueSibling(target, "outgoing");
    if (const int err = renameThroughSeam(target, old)) return moveError(target, old, err);
    if (const int err = renameThroughSeam(incoming, target)) {
        if (const int back = renameThroughSeam(old, target))
            return Error{kFilesErrorDomain, err,
                         "cannot move " + incoming.string() + " to " + target.string() + ": " + std::strerror(err) +
                             "; what it held is kept as " + old.string() + " (" + std::strerror(back) + ")"};
        return moveError(incoming, target, err);
    }
    removeAllQuietly(old);
    (void)fsyncFolder(folderOf(target));
    return {};
}

ErrorOr<void> replaceItem(const fs::path& from, const fs::path& to) {
    if (!isPresent(to)) return moveItem(from, to);
    // Bring the new content beside the target first, then swap it in. A
    // failure is told as a move from `from` to `to`, as the caller asked.
    const fs::path staging = uniqueSibling(to, "incoming");
    const auto asAsked = [&](Error error) {
        const auto more = error.message.find("; what it held");
        const std::string tail = more == std::string::npos ? "" : error.message.substr(more);
        error.message = "cannot move " + from.string() + " to " + to.string() + ": " +
                        std::strerror(static_cast<int>(error.code)) + tail;
        return error;
    };
    if (auto moved = moveItem(from, staging); moved.isError()) return asAsked(moved.releaseError());
    if (auto swapped = swapFolder(staging, to); swapped.isError()) {
        (void)moveItem(staging, from);
        return asAsked(swapped.releaseError());
    }
    return {};
}

ErrorOr<void> createFolders(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!ec) return {};
    const int err = ec.value();
    // What stands on the way, from the top down.
    fs::path walked;
    for (const auto& name : path) {
        walked /= name;
        std::error_code look;
        const fs::file_status own = fs::symlink_status(walked, look);
        if (own.type() == fs::file_type::not_found) break;
        const fs::file_status target = fs::status(walked, look);
        if (fs::is_directory(target)) continue;
        const std::string cannot = "cannot create " + path.string() + ": " + walked.string();
        if (fs::is_symlink(own) && target.type() == fs::file_type::not_found)
            return Error{kFilesErrorDomain, ENOENT,
                         cannot + " is a link to " + fs::read_symlink(walked, look).string() + ", which does not exist"};
        return Error{kFilesErrorDomain, ENOTDIR, cannot + " is not a folder"};
    }
    return filesError("cannot create", path, err);
}

ErrorOr<void> moveIntoPlace(const fs::path& from, const fs::path& to) {
    const fs::path parent = to.parent_path();
    std::error_code ec;
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        if (auto made = createFolders(parent); made.isError())
            return Error{kFilesErrorDomain, made.error().code,
                         "cannot move " + from.string() + " to " + to.string() + ": " + made.error().message};
    }
    return replaceItem(from, to);
}

std::optional<fs::path> blockingEntry(const fs::path& path, const fs::path& root, ItemKind kind) {
    fs::path base = root.lexically_normal();
    if (!base.has_filename() && base.has_relative_path()) base = base.parent_path();  // a trailing "/"
    const fs::path below = path.lexically_normal().lexically_relative(base);
    // The entries from the first one below the root down to the path.
    std::vector<fs::path> entries;
    for (const auto& name : below) {
        if (name.empty() || name == "." || name == "..") return std::nullopt;  // not below the root
        entries.push_back((entries.empty() ? base : entries.back()) / name);
    }
    if (entries.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path& own = entries.back();
    if (fs::symlink_status(own, ec).type() != fs::file_type::not_found) {
        const fs::file_status status = fs::status(own, ec);
        const bool fits = kind == ItemKind::File ? fs::is_regular_file(status) : fs::is_directory(status);
        if (fits && !ec) return std::nullopt;
        return own;
    }
    // The standard library reports a path under a file as not found, so the
    // walk upward stops at the root: above it lies what is not ours.
    for (auto above = entries.rbegin() + 1; above != entries.rend(); ++above) {
        const fs::file_status status = fs::status(*above, ec);
        if (status.type() == fs::file_type::not_found) {
            if (fs::symlink_status(*above, ec).type() != fs::file_type::not_found) return *above;  // a dangling link
            continue;
        }
        return fs::is_directory(status) ? std::nullopt : std::optional<fs::path>(*above);
    }
    return std::nullopt;
}

ErrorOr<bool> secondName(const fs::path& from, const fs::path& to, NoSecondName otherwise) {
    const int err = linkThroughSeam(from, to);
    if (err == 0) return false;
    if (!secondNameRefused(err))
        return Error{kFilesErrorDomain, err,
                     "cannot give " + from.string() + " the name " + to.string() + ": " + std::strerror(err)};
    if (otherwise == NoSecondName::Copy) {
        ZB_TRY(copyFile(from, to));
        return false;
    }
    if (const int moved = renameNoReplace(from, to); moved != 0) return moveError(from, to, moved);
    return true;
}

ErrorOr<fs::path> putAside(const fs::path& path, std::string_view tag, AsideMode mode) {
    const std::string base = path.filename().string() + "." + std::string(tag) + "-" + asideStamp(Clock::now());
    for (int n = 1; n <= 1000; ++n) {
        const fs::path aside = path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        const int err = mode == AsideMode::Move ? renameNoReplace(path, aside) : keepCopy(path, aside);
        if (err == 0) return aside;
        if (err != EEXIST) return filesError("cannot put aside", path, err);
    }
    return filesError("cannot put aside", path, EEXIST);
}

ErrorOr<void> createNewFolder(const fs::path& path, unsigned mode) {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) return filesError("cannot create", path, errno);
    return {};
}

// --- placing files together ---

namespace {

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
// second name that a placing which went through could not remove: it only
// goes.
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
    std::vector<std::string> places, others;
    for (std::size_t i = 1; i < fields.size(); i += kPlacingFields) {
        PlacingEntry e{fields[i], fields[i + 1], fields[i + 2], 0, 0};
        if (e.name.empty() || e.name.find('/') != std::string::npos || e.name == "." || e.name == ".." ||
            e.name == kPlacingJournalName)
            return notOurs(shown(e.name) + " is no place in the folder");
        if (!isLeftover(e)) {
            if (siblingTag(e.staged, e.name) != std::optional<std::string>(kStagedTag))
                return notOurs(shown(e.staged) + " is no staged name of " + shown(e.name));
            places.push_back(e.name);
            others.push_back(e.staged);
        } else if (e.previous.empty()) {
            return notOurs("an entry for " + shown(e.name) + " names nothing to do");
        }
        if (!e.previous.empty()) {
            if (siblingTag(e.previous, e.name) != std::optional<std::string>(kPreviousTag))
                return notOurs(shown(e.previous) + " is no second name of " + shown(e.name));
            others.push_back(e.previous);
        }
        if (!isNumber(fields[i + 3]) || !isNumber(fields[i + 4])) return notOurs("an entry's numbers are no numbers");
        e.inode = std::strtoull(fields[i + 3].c_str(), nullptr, 10);
        e.size = std::strtoull(fields[i + 4].c_str(), nullptr, 10);
        entries.push_back(e);
    }
    std::vector<std::string> all = places;
    all.insert(all.end(), others.begin(), others.end());
    std::sort(all.begin(), all.end());
    if (const auto twice = std::adjacent_find(all.begin(), all.end()); twice != all.end())
        return notOurs(shown(*twice) + " is named twice");
    return entries;
}

// Why what the entries name is not what a placing leaves in the folder
// (each name free, or a plain file of this user: never a link, a folder or
// another user's file); none when it is. A name that cannot be looked at
// is an error.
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
            if (S_ISLNK(st.st_mode)) return std::optional<std::string>(shown(*name) + " is a link");
            if (!S_ISREG(st.st_mode)) return std::optional<std::string>(shown(*name) + " is not a plain file");
            if (st.st_uid != ::geteuid())
                return std::optional<std::string>(shown(*name) + " belongs to another user");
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
// forward or back. One that cannot go stays and is said; the entries
// answered name those.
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
        if (const int err = removeFile(journal)) return sayAboutPlacing(folder, filesError("cannot remove", journal, err).message, said);
    } else if (auto written = writeFileAtomically(journal, journalText(left), 0600, Durability::Unsynced);
               written.isError()) {
        return sayAboutPlacing(folder, written.error().message, said);
    } else if (const int err = flushThroughSeam(journal, false)) {
        return sayAboutPlacing(folder, filesError("cannot flush", journal, err).message, said);
    }
    if (const int err = flushThroughSeam(folder, true))
        sayAboutPlacing(folder, filesError("cannot flush", folder, err).message, said);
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
    // The second names that could not be removed, which the journal now
    // names alone.
    std::vector<PlacingEntry> left;
};

// Puts the folder's journal aside, saying `why` and `after`.
ErrorOr<JournalEnd> putJournalAside(const fs::path& folder, const std::string& why, const std::string& after,
                                    Said said) {
    auto aside = putAside(folder / kPlacingJournalName);
    if (aside.isError()) return Error{kFilesErrorDomain, aside.error().code, why + "; " + aside.error().message};
    sayAboutPlacing(folder, why + "; the journal is kept aside as " + aside.value().filename().string() + after, said);
    return JournalEnd{true, true, {}};
}

// The entries of the folder's journal where they name only what a placing
// of `places` leaves there; else why the journal is damaged. A journal
// that cannot be read is an error.
ErrorOr<std::variant<std::vector<PlacingEntry>, std::string>> readJournal(const fs::path& folder,
                                                                          const PlacingNames& places) {
    using Read = std::variant<std::vector<PlacingEntry>, std::string>;
    const fs::path journal = folder / kPlacingJournalName;
    struct stat st {};
    if (::lstat(journal.c_str(), &st) != 0) return filesError("cannot read", journal, errno);
    if (S_ISLNK(st.st_mode)) return Read(std::string("it is a link"));
    if (!S_ISREG(st.st_mode)) return Read(std::string("it is not a plain file"));
    if (st.st_uid != ::geteuid()) return Read(std::string("it belongs to another user"));
    auto text = readFile(journal, 1 << 20);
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
    // A journal whose write a kill cut off before it took its name: no file
    // had moved yet.
    removeAtomicWriteLeftovers(journal);
    struct stat st {};
    if (::lstat(journal.c_str(), &st) != 0) {
        if (errno == ENOENT) return JournalEnd{};
        return filesError("cannot read", journal, errno);
    }
    auto read = ZB_TRY(readJournal(folder, places));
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
        // Every new file holds its name: from here the placing only goes
        // forward.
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
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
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
    if (removed)
        if (const int err = flushThroughSeam(folder, true))
            sayAboutPlacing(folder, filesError("cannot flush", folder, err).message, said);
    return removed;
}

// The folder a lock is on, spelled as the parent of a path in it is.
fs::path placingFolder(const FileLock& folderLock) { return (folderLock.path() / "x").parent_path().lexically_normal(); }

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
        return Error{kFilesErrorDomain, EINVAL,
                     "cannot place files in " + folder.string() + ": " + (undeclared ? *undeclared : parsed.error().message)};
    return entries;
}

}  // namespace

void setSyncFunctionForTesting(SyncFunction fn) { setSeam(&Files::sync, std::move(fn)); }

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
    const std::size_t placing = files.size();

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
        if (auto back = placeBack(folder, entries); back.isError()) {
            why.message += "; " + back.error().message;
            return why;
        }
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
    for (std::size_t i = 0; i < placing; ++i) {
        const auto& e = entries[i];
        if (e.previous.empty()) continue;
        if (auto kept = secondName(folder / e.name, folder / e.previous, NoSecondName::Move); kept.isError())
            return undo(kept.releaseError());
        if (!goesOn()) return stopped();
    }
    for (std::size_t i = 0; i < placing; ++i) {
        const auto& e = entries[i];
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
