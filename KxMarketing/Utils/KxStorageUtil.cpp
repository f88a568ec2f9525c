/*
 * Chooses the storage root and merges folder trees into one another. The root and the migration
 * branch on the same flag, so both settle on the same side. The merge goes down the source tree
 * file by file, and the first failure ends it at every level.
 */
#include "KxMarketing/Utils/KxStorageUtil.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

bool mergeFolder(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    // The entries are collected before anything moves, because files leaving the folder during the
    // iteration could upset what the iterator returns. Sorting them by path gives a fixed order,
    // so it is predictable what has moved when a failure stops the merge.
    std::vector<fs::directory_entry> items;
    fs::directory_iterator it(source, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end;) {
        items.push_back(*it);
        it.increment(ec);
        if (ec) return false;
    }
    std::sort(items.begin(), items.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });

    for (const auto& item : items) {
        fs::path dest = target / item.path().filename();
        // is_directory follows links, so the second test is needed: a link to a folder is moved as
        // an item, and the merge does not descend into what it points to.
        bool isFolder = item.is_directory(ec) && !item.is_symlink(ec);
        if (isFolder) {
            // The matching target folder is made only with the first file that goes into it, so an
            // empty source folder creates none.
            if (!mergeFolder(item.path(), dest)) return false;
            continue;
        }
        // Whatever is in the way of a file goes only once the file has
        // taken its place, so it is never lost when the move fails.
        auto moved = foundation::createFolders(target);
        if (moved.hasValue()) moved = foundation::replaceItem(item.path(), dest);
        if (moved.isError()) {
            foundation::Log::write("Storage: " + moved.error().message);
            return false;
        }
    }
    return true;
}

}  // namespace

bool KxStorageUtil::isDoNotBackupFlagSupported() {
    // Every system this app runs on can flag items (an extended attribute).
    static const bool supported = true;
    return supported;
}

std::string KxStorageUtil::storegePath(const std::string& component) {
    return isDoNotBackupFlagSupported() ? KxUtils::documentsPath(component) : KxUtils::cachesPath(component);
}

void KxStorageUtil::migrateToCachesOrDocs(const std::string& name) {
    if (isDoNotBackupFlagSupported())
        KxUtils::migrateToDocumentsAndFlagDoNotBackup(name);
    else
        KxUtils::migrateToCachesAndFlagDoNotBackup(name);
}

bool KxStorageUtil::moveAndReplaceFrom(const std::string& source, const std::string& target) {
    return mergeFolder(source, target);
}
