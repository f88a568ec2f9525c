#pragma once

// The folders the first-run preparation makes or fills: the animations base
// folder, the frame and sounds folders, and its working folders in the
// temporary folder. Whatever stands where one of them belongs and is not a
// folder (a file, a dangling link, a link where a working folder is emptied)
// is kept aside under "<name>.damaged-<UTC time>" ("-2", "-3"... when taken)
// beside it through the files module, never deleted, so that the preparation can go on and the user
// loses nothing. Any thread; each call touches only the path it is given.

#include <filesystem>

#include "platform/foundation/ErrorOr.h"

class KxPreparationFolders {
public:
    static constexpr const char* kErrorDomain = "KxPreparationFolders";

    // How a link at the path counts.
    enum class Links {
        Followed,  // a link to a folder is the folder (a storage folder kept elsewhere)
        KeptAside  // the folder must be a folder of its own (a working folder that is emptied)
    };

    // Makes `path` free for a folder: anything there that is not one is kept
    // aside (foundation::putAside). Nothing there, or a folder, stays as it
    // is. A failure names the path and gives the system's reason.
    static foundation::ErrorOr<void> clearForFolder(const std::filesystem::path& path, Links links);

    // clearForFolder, then the folder with the folders above it; a failure
    // gives the system's reason for the first one that could not be made.
    static foundation::ErrorOr<void> makeFolder(const std::filesystem::path& path, Links links);
};
