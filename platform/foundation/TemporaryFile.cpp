#include "platform/foundation/TemporaryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/Context.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/FilesInternal.h"

namespace fs = std::filesystem;

namespace foundation {

namespace {

// The module's shared parts (FilesInternal.h).
using namespace files_detail;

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

// Records that the current app context swept `folder`; false if it had before.
bool markSwept(const fs::path& folder) {
    auto& swept = Context::current().object<SweptFolders>();
    std::lock_guard<std::mutex> lock(swept.mutex);
    return swept.folders.insert(folder.lexically_normal()).second;
}

// removeLeftoverTemporaries without marking the folder swept.
std::vector<fs::path> sweepTemporaries(const fs::path& folder) {
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isTemporaryName(it->path().filename().string())) candidates.push_back(it->path());
    std::vector<fs::path> removed;
    for (const auto& path : candidates)
        if (removeUnheldTemporary(path)) removed.push_back(path);
    return removed;
}

}  // namespace

namespace files_detail {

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

}  // namespace files_detail

ErrorOr<TemporaryFile> TemporaryFile::create(const fs::path& place, unsigned mode) {
    // Swept once per app context: by the start (AppHome::ensureFolders) or here.
    if (const fs::path folder = folderOf(place); markSwept(folder)) (void)sweepTemporaries(folder);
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
        return TemporaryFile(std::move(path), writeFd.release(), holdFd.release());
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
    (void)markSwept(folder);
    return sweepTemporaries(folder);
}
}  // namespace foundation
