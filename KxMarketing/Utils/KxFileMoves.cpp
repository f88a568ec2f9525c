#include "KxMarketing/Utils/KxFileMoves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

#include "platform/foundation/Context.h"
#include "platform/foundation/RandomSeed.h"
#include "platform/foundation/WriteAll.h"

namespace fs = std::filesystem;

namespace kxfile {
namespace {

// The rename function of the app context, in a slot of this file's own (a
// bare std::function of its signature could be anyone's slot).
struct KxFileMoves {
    RenameFunction rename;
};

int doRename(const fs::path& from, const fs::path& to) {
    auto moves = foundation::Context::current().find<KxFileMoves>();
    if (moves && moves->rename) return moves->rename(from, to);
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

void removeQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// A unique sibling's name: this, then 48 random bits in kUniqueSuffixDigits
// lower-case hex digits.
std::string uniqueSiblingPrefix(const fs::path& path, const std::string& tag) {
    return "." + path.filename().string() + "." + tag + "-";
}

constexpr std::size_t kUniqueSuffixDigits = 12;

// A file descriptor closed with its owner.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { close(); }
    int get() const { return fd_; }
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

// A copy's failure: the system's reason, and which file it concerns when
// that is not the copy being written.
foundation::Error copyError(int err, const fs::path& source = {}) {
    const std::string why = std::strerror(err);
    return foundation::Error{"kxfile", err, source.empty() ? why : "reading " + source.filename().string() + ": " + why};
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
        if (const int err = foundation::writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            writing = true;
            return err;
        }
    }
}

}  // namespace

foundation::ErrorOr<void> copyFile(const fs::path& from, const fs::path& to) {
    OwnedFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return copyError(errno, from);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return copyError(errno, from);
    if (!S_ISREG(st.st_mode)) return copyError(EINVAL, from);
    OwnedFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (out.get() < 0) return copyError(errno);
    bool writing = true;
    int err = copyBytes(in.get(), out.get(), writing);
    if (const int closed = out.close(); !err && closed) err = closed;
    if (!err) return {};
    ::unlink(to.c_str());
    return writing ? copyError(err) : copyError(err, from);
}

void setRenameFunctionForTesting(RenameFunction fn) {
    foundation::Context::current().provide<KxFileMoves>(fn ? std::make_shared<KxFileMoves>(KxFileMoves{std::move(fn)})
                                                          : nullptr);
}

bool isUniqueSibling(const fs::path& candidate, const fs::path& path, const std::string& tag) {
    if (candidate.parent_path() != path.parent_path()) return false;
    const std::string name = candidate.filename().string();
    const std::string prefix = uniqueSiblingPrefix(path, tag);
    if (name.size() != prefix.size() + kUniqueSuffixDigits || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

fs::path uniqueSibling(const fs::path& path, const std::string& tag) {
    static std::mutex m;
    static std::mt19937_64 rng{foundation::randomSeed()};
    fs::path dir = path.parent_path();
    std::string base = uniqueSiblingPrefix(path, tag);
    for (;;) {
        std::uint64_t n;
        {
            std::lock_guard<std::mutex> lock(m);
            n = rng();
        }
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(n & 0xFFFFFFFFFFFFULL));
        fs::path candidate = dir / (base + suffix);
        if (!present(candidate)) return candidate;
    }
}

bool moveItem(const fs::path& from, const fs::path& to) {
    if (!present(from)) return false;
    int err = doRename(from, to);
    if (err == 0) return true;
    if (err != EXDEV) return false;

    // Another file system: copy beside the target, then rename into place.
    fs::path staging = uniqueSibling(to, "moving");
    std::error_code ec;
    fs::copy(from, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        removeQuietly(staging);
        return false;
    }
    if (doRename(staging, to) != 0) {
        removeQuietly(staging);
        return false;
    }
    removeQuietly(from);
    return true;
}

bool replaceItem(const fs::path& from, const fs::path& to) {
    if (!present(from)) return false;
    if (!present(to)) return moveItem(from, to);

    // Bring the new content beside the target first...
    fs::path staging = uniqueSibling(to, "incoming");
    if (!moveItem(from, staging)) return false;
    // ...then swap it in, keeping the old content until the new one is there.
    fs::path old = uniqueSibling(to, "outgoing");
    if (doRename(to, old) != 0) {
        moveItem(staging, from);
        return false;
    }
    if (doRename(staging, to) != 0) {
        doRename(old, to);
        moveItem(staging, from);
        return false;
    }
    removeQuietly(old);
    return true;
}

}  // namespace kxfile
