#pragma once

// The photo album: saving a video copies it into the user's pictures folder
// (the XDG pictures folder) under a name of its own, never over an existing
// file. The outcome comes back on the main run loop, after the call returns:
// the saved file's URL, or an error of the album's domain (a pictures folder
// that cannot be written is kAccessDenied). Main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/ErrorOr.h"

namespace services {

class PhotoAlbum {
public:
    static constexpr const char* kErrorDomain = "PhotoAlbumErrorDomain";
    enum ErrorCode : long {
        kWriteFailed = -3300,    // the video could not be read or the copy failed
        kAccessDenied = -3311,   // the pictures folder cannot be written
    };

    // $XDG_PICTURES_DIR, else XDG_PICTURES_DIR of the user-dirs file
    // ($XDG_CONFIG_HOME, else ~/.config, "user-dirs.dirs"), else ~/Pictures.
    static std::filesystem::path picturesFolder();

    // assetUrl: "file://" and the saved file's path.
    using Completion = std::function<void(const std::optional<std::string>& assetUrl, const foundation::OptError& error)>;
    static void writeVideoAtPathToSavedPhotosAlbum(const std::filesystem::path& video, Completion completion);

    // The same, answered at once (for the call above and for tests).
    static foundation::ErrorOr<std::filesystem::path> copyVideoToPictures(const std::filesystem::path& video);
};

}  // namespace services
