/*
 * Reads the screen's sides without regard to rotation and adds up the file sizes under the
 * Documents folder that count for backup. The size walk calls itself for each folder entry it does
 * not skip, asking for the do-not-backup flag before measuring; the text version groups the digits
 * of its result.
 */
#include "KxMarketing/UI/KxPurrvoUtils.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

double KxPurrvoUtils::realScreenHeight() {
    ui::Rect b = ui::Screen::bounds();
    return std::max(b.width(), b.height());
}

double KxPurrvoUtils::realScreenWidth() {
    ui::Rect b = ui::Screen::bounds();
    return std::min(b.width(), b.height());
}

namespace {

// The do-not-backup flag: true when set; none when it cannot be read. A
// file system without extended attributes has no flag set.
std::optional<bool> skipBackupFlag(const std::string& path) {
    // One byte is enough for the flag. A longer attribute value makes getxattr fail with ERANGE,
    // which ends as "cannot be read".
    unsigned char value = 0;
    ssize_t n = ::getxattr(path.c_str(), KxUtils::kSkipBackupAttribute, &value, 1);
    if (n == 1) return value != 0;
    if (n == 0) return false;
    if (errno == ENODATA || errno == ENOTSUP) return false;
    return std::nullopt;
}

}  // namespace

int32_t KxPurrvoUtils::getiCloudDocumentsFolderSizeForPath(const std::string& path, int32_t level) {
    auto flag = skipBackupFlag(path);
    // Returns before the folder is opened, so a flagged folder leaves out everything below it.
    if (!flag || *flag) return 0;
    struct stat st {};
    // lstat measures a symbolic link itself, so a link to a folder is not walked into and cannot
    // cause a loop.
    if (::lstat(path.c_str(), &st) != 0) return 0;
    int32_t total = static_cast<int32_t>(st.st_size);
    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        // An error while listing ends the loop and keeps the sum reached so far.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename() == "KxAppLogs") continue;
            // Wraps like the 32-bit sum it stands for.
            total = static_cast<int32_t>(static_cast<uint32_t>(total) +
                                         static_cast<uint32_t>(getiCloudDocumentsFolderSizeForPath(it->path().string(), level + 1)));
        }
    }
    return total;
}

std::string KxPurrvoUtils::getiCloudDocumentsFolderSize() {
    int32_t size = getiCloudDocumentsFolderSizeForPath(foundation::AppHome::documents().string(), 0);
    // Widened to 64 bits before the sign changes, because the smallest 32-bit number has no
    // positive counterpart in 32 bits.
    std::string digits = std::to_string(size < 0 ? -static_cast<int64_t>(size) : static_cast<int64_t>(size));
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // Digits are taken from the right, with a dot before the fourth, seventh and so on:
        // 1234567 becomes 1.234.567, and 123 gets none.
        if (count > 0 && count % 3 == 0) out.insert(out.begin(), '.');
        out.insert(out.begin(), *it);
        ++count;
    }
    // Added after the grouping, so the sign is not counted as a digit.
    if (size < 0) out.insert(out.begin(), '-');
    return out;
}
