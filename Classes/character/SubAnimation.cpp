/*
 * Builds an overlay's frames from a folder on disk. The constructor lists the folder, sorts the
 * names, splits them into pictures and rectangle files, and pairs picture i with line i of the
 * chosen rectangle file. The result is a list that getFrameForIndex reads with a bounds check.
 */
#include "Classes/character/SubAnimation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Classes/character/RectCoord.h"
#include "KxMarketing/Utils/KxStorageUtil.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"

namespace fs = std::filesystem;

namespace {

bool hasSuffix(const std::string& s, const std::string& suffix) {
    // The size test must come first, since the unsigned subtraction would wrap for a name shorter
    // than the suffix.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isResourceFile(const std::string& name) { return name.rfind("._", 0) != 0; }

}  // namespace

std::string SubAnimation::addonStoregePath(const std::string& name) { return KxStorageUtil::storegePath(name); }

SubAnimation::SubAnimation(const std::string& folderName) {
    const fs::path folder = fs::path(addonStoregePath(kAddonsFolderName)) / folderName;
    std::vector<std::string> names;
    std::error_code ec;
    // The error code keeps a missing or unreadable folder from throwing; the list then stays empty
    // and no frames are made.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified, so sorting fixes both the frame order and which CSV is
    // first. The comparison is by character: "10.png" comes before "2.png".
    std::sort(names.begin(), names.end());

    std::vector<std::string> pngs, csvs;
    for (const auto& n : names) {
        if (!isResourceFile(n)) continue;
        if (hasSuffix(n, ".png")) pngs.push_back(n);
        else if (hasSuffix(n, ".csv")) csvs.push_back(n);
    }

    // The second rectangle file serves tablets, the first phones; a missing
    // one leaves every rectangle empty.
    const std::size_t csvIndex = foundation::DeviceProfile::current().isTablet() ? 1 : 0;
    std::vector<RectCoord> rects;
    if (csvIndex < csvs.size()) {
        std::string line;
        std::istringstream lines(foundation::readFile(folder / csvs[csvIndex]).valueOr(""));
        while (std::getline(lines, line, '\n')) rects.emplace_back(line);
    }

    for (std::size_t i = 0; i < pngs.size(); ++i) {
        // With 5 pictures and 3 lines, frames 3 and 4 get the empty rectangle; surplus lines are
        // ignored.
        const ui::Rect rect = i < rects.size() ? rects[i].getRect() : ui::Rect{};
        frames_.push_back(std::make_shared<SubAnimationFrame>(folderName + "/" + pngs[i], rect));
    }
}

std::shared_ptr<SubAnimationFrame> SubAnimation::getFrameForIndex(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= frames_.size()) return nullptr;
    return frames_[static_cast<std::size_t>(index)];
}
