#include "platform/foundation/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/FilesInternal.h"
#include "platform/foundation/TemporaryFile.h"
#include "platform/foundation/WriteAll.h"

namespace fs = std::filesystem;

namespace foundation {

namespace {

// The module's shared parts (FilesInternal.h).
using namespace files_detail;

// link(2): 0, or its errno value (EPERM where tests refuse second names).
int linkThroughSeam(const fs::path& from, const fs::path& to) {
    auto seams = Context::current().find<Files>();
    if (seams && seams->refused.hardLinks) return EPERM;
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
void removeAllQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}
// Opens `path` for reading without waiting on a pipe at the name: the
// descriptor of a plain file, or why not.
ErrorOr<int> openPlainFile(const fs::path& path, struct stat& st) {
    FilesFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return filesError("cannot read", path, errno);
    if (S_ISDIR(st.st_mode)) return filesError("cannot read", path, EISDIR);
    if (!S_ISREG(st.st_mode))
        return Error{kFilesErrorDomain, EINVAL, "cannot read " + path.string() + ": not a plain file"};
    return fd.release();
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
// A unique sibling's name: this, then kUniqueSuffixDigits random hex digits.
std::string uniqueSiblingPrefix(const fs::path& path, const std::string& tag) {
    return "." + path.filename().string() + "." + tag + "-";
}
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

// Gives `path` the second name `to` (a hard link, else a copy), never over
// anything: 0, EEXIST when `to` is taken, or the errno value of the failure.
int keepCopy(const fs::path& path, const fs::path& to) {
    auto named = secondName(path, to, NoSecondName::Copy);
    return named.isError() ? static_cast<int>(named.error().code) : 0;
}
}  // namespace

namespace files_detail {

Error filesError(const std::string& what, const fs::path& path, int err) {
    return Error{kFilesErrorDomain, err, what + " " + path.string() + ": " + std::strerror(err)};
}

Error moveError(const fs::path& from, const fs::path& to, int err) {
    return filesError("cannot move " + from.string() + " to", to, err);
}

Files filesSeams() {
    auto seams = Context::current().find<Files>();
    return seams ? *seams : Files{};
}

void provideFilesSeams(Files seams) {
    const bool any =
        seams.rename || seams.refused.renameNoReplace || seams.refused.hardLinks || seams.sync || seams.step;
    Context::current().provide<Files>(any ? std::make_shared<Files>(std::move(seams)) : nullptr);
}

int renameThroughSeam(const fs::path& from, const fs::path& to) {
    auto renames = Context::current().find<Files>();
    if (renames && renames->rename) return renames->rename(from, to);
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int syncThroughSeam(const fs::path& path, int fd) {
    auto seams = Context::current().find<Files>();
    if (seams && seams->sync) return seams->sync(path, fd);
    return ::fsync(fd) == 0 ? 0 : errno;
}
bool isPresent(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}
fs::path folderOf(const fs::path& path) {
    fs::path dir = path.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}
int fsyncFolder(const fs::path& folder) {
    FilesFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    return ::fsync(fd.get()) != 0 && errno != EINVAL ? errno : 0;
}

// Where the file system refuses RENAME_NOREPLACE (EINVAL, ENOSYS), anything but a folder gets the name as a
// second name (a link refuses a taken name) and loses its first; a folder, or a file where no second name is
// given, is renamed over a placeholder that first took the name.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    const bool refused = filesSeams().refused.renameNoReplace;
    if (!refused && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = refused ? EINVAL : errno;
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
}  // namespace files_detail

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

void setSyncFunctionForTesting(SyncFunction fn) { setSeam(&Files::sync, std::move(fn)); }

ErrorOr<void> moveItem(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::symlink_status(from, ec).type() == fs::file_type::not_found)
        return moveError(from, to, ec ? ec.value() : ENOENT);
    const int err = renameThroughSeam(from, to);
    if (err == 0) return {};
    if (err != EXDEV) return moveError(from, to, err);

    // Another file system: copy beside the target, then rename into place.
    const fs::path staging = uniqueSibling(to, "moving");
    int failed = 0;
    if (fs::symlink_status(from, ec).type() == fs::file_type::regular) {
        if (auto copied = copyFile(from, staging); copied.isError())
            return moveError(from, to, static_cast<int>(copied.error().code));
    } else {
        fs::copy(from, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        failed = ec.value();
    }
    if (!failed) failed = renameThroughSeam(staging, to);
    if (failed) {
        removeAllQuietly(staging);
        return moveError(from, to, failed);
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
        Error failed = moveError(incoming, target, err);
        if (const int back = renameThroughSeam(old, target))
            failed.message += "; what it held is kept as " + old.string() + " (" + std::strerror(back) + ")";
        return failed;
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
        error.message = moveError(from, to, static_cast<int>(error.code)).message + tail;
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
            return Error{
                kFilesErrorDomain, ENOENT,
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
    if (!secondNameRefused(err)) return filesError("cannot give " + from.string() + " the name", to, err);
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
}  // namespace foundation
