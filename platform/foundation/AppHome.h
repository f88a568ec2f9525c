#pragma once

#include <filesystem>
#include <string>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

// The app's folders on disk, standing in for the phone's sandbox:
//   <home>/Documents, <home>/Library/Caches, <home>/tmp, <home>/Library/Preferences
// The home is `--home DIR`, else $ZIBBO_HOME, else $XDG_DATA_HOME/zibbo
// (~/.local/share/zibbo). The bundle's resource folder is set the same way
// (`--resources DIR`, $ZIBBO_RESOURCES, else the build's resources folder).
class AppHome {
public:
    static std::filesystem::path home();
    static std::filesystem::path documents();
    static std::filesystem::path caches();
    static std::filesystem::path tmp();
    static std::filesystem::path preferences();
    static std::filesystem::path resources();

    // Points the home elsewhere and creates its folders (see ensureFolders).
    static ErrorOr<void> setHome(const std::filesystem::path& dir);
    static void setResources(const std::filesystem::path& dir);
    // Creates the folders of the current home when missing. What stands in
    // the way of one inside the home (a file, a dangling link, at its name or
    // above it) is kept aside under "<name>.damaged-<UTC time>" (putAside)
    // and logged, never deleted. Every folder that can be made is; the
    // failure names the first one that cannot be, with what stands in its
    // way or the system's reason. The files module's temporaries that a
    // write cut off left in them go, logged (removeLeftoverTemporaries).
    static ErrorOr<void> ensureFolders();

    // True for a single file name that stays inside the folder it is joined
    // to: not empty, not "." or "..", no "/" or NUL, at most 255 bytes.
    static bool isPlainFileName(const std::string& name);
};

}  // namespace foundation
