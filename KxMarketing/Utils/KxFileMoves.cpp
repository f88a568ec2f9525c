#include "KxMarketing/Utils/KxFileMoves.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/foundation/Context.h"
#include "platform/foundation/RandomSeed.h"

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

}  // namespace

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
