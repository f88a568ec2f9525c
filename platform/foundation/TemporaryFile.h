#pragma once

// The files module's temporaries: files a writer fills beside their place
// and names itself, and the removal of those a killed writer left. Part of
// the files module (Files.h, the door, includes it). Any thread.

#include <filesystem>
#include <utility>
#include <vector>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

// The tag of the module's own temporaries: ".<name>.temp-<random>", the
// files that a writer fills beside their place and names itself
// (writeFileAtomically's, the WAV writer's).
inline constexpr const char* kTemporaryTag = "temp";

// One of the module's temporaries, made anew beside `place` under a name of
// uniqueSibling(place, kTemporaryTag)'s form and held (an exclusive flock
// of a descriptor of its own) from its making until this object goes: a
// process killed while writing lets go of it with its descriptors, and only
// then is it a leftover that removeLeftoverTemporaries takes. Before the
// first temporary an app context makes in a folder, the folder's leftovers
// go. Any thread; one object per temporary.
class TemporaryFile {
public:
    // Makes it (`mode`, less the umask; never over a taken name) and opens
    // it for writing.
    static ErrorOr<TemporaryFile> create(const std::filesystem::path& place, unsigned mode = 0600);
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Lets go of it (and closes the write descriptor if the caller kept it
    // here); the file stays as it is: its writer renames or removes it first.
    ~TemporaryFile();

    const std::filesystem::path& path() const { return path_; }
    // The descriptor to write it through, now the caller's to close; its
    // close keeps the hold.
    int releaseWriteDescriptor();

private:
    TemporaryFile(std::filesystem::path path, int writeFd, int holdFd)
        : path_(std::move(path)), writeFd_(writeFd), holdFd_(holdFd) {}
    void reset();
    std::filesystem::path path_;
    int writeFd_ = -1;
    int holdFd_ = -1;
};

// Removes from `folder` (not below it) the module's temporaries that their
// writers left: only names of the form uniqueSibling(<a name>,
// kTemporaryTag) gives, only plain files (never a link) of the running
// user, and only where nobody holds it (a live writer's is left alone; the
// hold this takes to know it keeps a writer from starting on it). Answers
// the names removed.
std::vector<std::filesystem::path> removeLeftoverTemporaries(const std::filesystem::path& folder);

}  // namespace foundation
