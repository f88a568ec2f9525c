#pragma once

#include <string>

// Where large generated content lives (the storage root) and the folder
// merge that moves content there. Class operations only.
class KxStorageUtil {
public:
    // Whether items can be excluded from backups; true on every supported
    // system, decided once.
    static bool isDoNotBackupFlagSupported();
    // The storage root with `component` appended: Documents when the flag is
    // supported, else Caches.
    static std::string storegePath(const std::string& component);
    // Moves the folder `name` to the storage root's side (Caches -> Documents
    // when the flag is supported, else the other way) and flags it.
    static void migrateToCachesOrDocs(const std::string& name);
    // Merges `source` into `target` recursively: each file replaces the
    // target's item of that name (a file is replaced atomically), folders
    // merge. False at the first failure, leaving what was moved; source
    // folders stay, emptied.
    static bool moveAndReplaceFrom(const std::string& source, const std::string& target);
};
