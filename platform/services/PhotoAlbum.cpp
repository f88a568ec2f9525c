/*
 * Finds the user's pictures folder, copies a video into it under a free name and turns failures
 * into errors of the album's domain. copyVideoToPictures does the work in order: read check,
 * folder lookup, folder creation, write check, then copy attempts until a name is free.
 * writeVideoAtPathToSavedPhotosAlbum runs all of that on the calling thread and posts just the
 * outcome, so a large video holds up the caller. Nothing is remembered between calls; the folder
 * is worked out from the environment each time.
 */
#include "platform/services/PhotoAlbum.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/Files.h"

namespace services {

namespace fs = std::filesystem;

namespace {

foundation::Error albumError(long code, const std::string& message) {
    return foundation::Error{PhotoAlbum::kErrorDomain, code, message};
}

// Errno values that mean the place refuses writing. Others, such as a full disk, are reported as
// kWriteFailed.
bool isAccessProblem(int err) { return err == EACCES || err == EPERM || err == EROFS; }

fs::path homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::path("/");
}

// XDG_PICTURES_DIR="$HOME/Pictures" in the user-dirs file.
std::optional<fs::path> fromUserDirsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A missing file needs no check of its own: the loop then reads no line and the result is
    // none.
    const fs::path file = (config && *config ? fs::path(config) : homeFolder() / ".config") / "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        // The key must start the line, so a line commented out with "#" is passed over.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // For "$HOME/Pictures" the cut is at 6 and leaves "Pictures". The slash has to go, because
        // joining a path that starts with "/" would replace the home folder instead of extending
        // it.
        if (value.rfind("$HOME", 0) == 0) return homeFolder() / value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
        if (!value.empty() && value.front() == '/') return fs::path(value);
    }
    return std::nullopt;
}

}  // namespace

fs::path PhotoAlbum::picturesFolder() {
    if (const char* dir = std::getenv("XDG_PICTURES_DIR"); dir && *dir) return fs::path(dir);
    if (auto dir = fromUserDirsFile()) return *dir;
    return homeFolder() / "Pictures";
}

foundation::ErrorOr<fs::path> PhotoAlbum::copyVideoToPictures(const fs::path& video) {
    std::ifstream in(video, std::ios::binary);
    std::error_code ec;
    // Opening a folder for reading can succeed, so the file type is checked as well.
    if (!in || !fs::is_regular_file(video, ec)) {
        return albumError(kWriteFailed, "the video cannot be read");
    }
    const fs::path folder = picturesFolder();
    if (auto made = foundation::createFolders(folder); made.isError()) {
        return albumError(isAccessProblem(static_cast<int>(made.error().code)) ? kAccessDenied : kWriteFailed,
                          "the pictures folder cannot be made: " + made.error().message);
    }
    // A folder marked read-only counts as such even for the superuser, whom
    // access() would let through.
    const fs::perms perms = fs::status(folder, ec).permissions();
    // If the status cannot be read, the permissions are "unknown" with the write bits set, so the
    // folder is not taken for read-only and access() decides.
    const bool markedReadOnly =
        (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
    if (markedReadOnly || ::access(folder.c_str(), W_OK) != 0) {
        return albumError(kAccessDenied, "the pictures folder cannot be written");
    }
    // A name of its own: the video's name, then "<stem> 2", "<stem> 3", ...
    // The copy is flushed to the disk before it counts as saved; a copy
    // that fails leaves no half video in the album.
    const std::string stem = video.stem().string();
    const std::string ext = video.extension().string();
    fs::path target;
    // For "clip.mov" the names are "clip.mov", "clip 2.mov" and so on up to "clip 9999.mov". The
    // loop relies on copyFile refusing a taken name with EEXIST; another error ends it at once,
    // since a new name would not help.
    for (int n = 1;; ++n) {
        if (n == 10000) return albumError(kWriteFailed, "no free name in the pictures folder");
        target = folder / (n == 1 ? stem + ext : stem + " " + std::to_string(n) + ext);
        auto copied = foundation::copyFile(video, target);
        if (copied.hasValue()) break;
        const int err = static_cast<int>(copied.error().code);
        if (err == EEXIST) continue;
        return albumError(isAccessProblem(err) ? kAccessDenied : kWriteFailed, copied.error().message);
    }
    // A failure here is ignored: the video is already saved.
    fs::permissions(target, fs::perms(0644), ec);
    return target;
}

void PhotoAlbum::writeVideoAtPathToSavedPhotosAlbum(const fs::path& video, Completion completion) {
    auto saved = copyVideoToPictures(video);
    std::optional<std::string> url;
    if (saved.hasValue()) url = "file://" + saved->string();
    foundation::OptError error = foundation::errorOf(saved);
    foundation::TaskRunner::main().post([completion = std::move(completion), url, error] {
        if (completion) completion(url, error);
    });
}

}  // namespace services
