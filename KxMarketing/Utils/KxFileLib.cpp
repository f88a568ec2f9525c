/*
 * Reads and sets modification dates as seconds since 1970 with a fraction, and adds up folder
 * sizes. The setters all end in setFileModificationDate. Failures show up as none, false or a
 * smaller total.
 */
#include "KxMarketing/Utils/KxFileLib.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

std::optional<foundation::Date> KxFileLib::getFileModificationDate(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

bool KxFileLib::setFileModificationDate(const std::string& path, foundation::Date date) {
    // NaN and infinity have no valid conversion to time_t.
    if (!std::isfinite(date)) return false;
    // Rounding down keeps the nanoseconds non-negative before 1970: -1.25 becomes -2 s plus
    // 750000000 ns.
    double whole = std::floor(date);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // access time unchanged
    times[1].tv_sec = static_cast<time_t>(whole);
    times[1].tv_nsec = static_cast<long>((date - whole) * 1e9);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool KxFileLib::touchFile(const std::string& path) { return setFileModificationDate(path, foundation::Clock::now()); }

bool KxFileLib::setOldFileDate(const std::string& path) { return setFileModificationDate(path, kOldFileDate); }

std::uint64_t KxFileLib::folderSize(const std::string& path) {
    std::error_code ec;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    std::uint64_t total = 0;
    for (const fs::recursive_directory_iterator end; it != end;) {
        struct stat st {};
        // lstat measures a symbolic link itself, not its target; an item that cannot be read adds
        // nothing.
        if (::lstat(it->path().c_str(), &st) == 0) total += static_cast<std::uint64_t>(st.st_size);
        it.increment(ec);
        // A failed step ends the walk with the sum so far.
        if (ec) break;
    }
    return total;
}
