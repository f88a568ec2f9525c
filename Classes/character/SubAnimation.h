#pragma once

// An overlay frame sequence of add-on content: the folder N of the add-on
// folder ("Addons" under the storage root) holds the overlay's PNG frames
// and one or two CSV files of rectangles (the second for tablets, the first
// for phones), one rectangle line per frame.

#include <memory>
#include <string>
#include <vector>

#include "Classes/character/SubAnimationFrame.h"

class SubAnimation {
public:
    static constexpr const char* kAddonsFolderName = "Addons";

    SubAnimation() = default;
    // Reads the sequence N (Files are taken in file-name order; names that
    // begin with "._" are skipped). Frames without a rectangle line, or
    // without a rectangle file, get the empty rectangle.
    explicit SubAnimation(const std::string& folderName);

    // The storage-root path of a name.
    static std::string addonStoregePath(const std::string& name);

    // None when out of range.
    std::shared_ptr<SubAnimationFrame> getFrameForIndex(int index) const;

    const std::vector<std::shared_ptr<SubAnimationFrame>>& subAnimationFrames() const { return frames_; }
    void setSubAnimationFrames(std::vector<std::shared_ptr<SubAnimationFrame>> frames) { frames_ = std::move(frames); }

private:
    std::vector<std::shared_ptr<SubAnimationFrame>> frames_;
};
