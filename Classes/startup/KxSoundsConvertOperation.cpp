#include "Classes/startup/KxSoundsConvertOperation.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Classes/character/SoundAnimation.h"
#include "Classes/voice/ConvertAudioUtils.h"
#include "KxMarketing/Utils/KxFileMoves.h"
#include "KxMarketing/Utils/KxStorageUtil.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

// The resources of one type in a resource folder, in name order.
std::vector<fs::path> resourcesOfType(const std::string& folder, const std::string& extension) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(foundation::AppHome::resources() / folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && it->path().extension() == "." + extension) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Conversions interrupted with the process leave their unfinished output
// under a hidden name; it is not a sound and must not reach the sounds folder.
void removeUnfinishedOutput(const fs::path& workFolder) {
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(workFolder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(".")) stale.push_back(it->path());
    for (const auto& p : stale) fs::remove_all(p, ec);
}

}  // namespace

std::string KxSoundsConvertOperation::soundResourcesFileName() {
    return SoundAnimation::getFolderNameForUncompressedSound();
}

std::string KxSoundsConvertOperation::soundResourcesPath() {
    return SoundAnimation::getPathForUncompressedSound(std::nullopt);
}

std::optional<std::string> KxSoundsConvertOperation::missingFromSoundsFolder(const std::string& resourceFolder) {
    const fs::path folder = soundResourcesPath();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return "no sounds folder";
    for (const fs::path& sound : resourcesOfType(resourceFolder, "m4a")) {
        const std::string wav = sound.stem().string() + ".wav";
        if (!fs::is_regular_file(folder / wav, ec)) return "no sound \"" + wav + "\"";
    }
    return std::nullopt;
}

std::string KxSoundsConvertOperation::workFolderPath() { return KxUtils::tempPath(kWorkFolderName); }

bool KxSoundsConvertOperation::moveFile(const std::string& source, const std::string& target) {
    std::error_code ec;
    const fs::path parent = fs::path(target).parent_path();
    if (!parent.empty() && !fs::exists(parent, ec)) fs::create_directories(parent, ec);
    return kxfile::replaceItem(source, target);
}

bool KxSoundsConvertOperation::convertCompressedSoundsToWAVE(const std::string& resourceFolder, bool append) {
    auto fail = [this](const std::string& why) {
        setFailureReason(why);
        foundation::Log::write(why);
        return false;
    };
    const fs::path work = workFolderPath();
    std::error_code ec;
    fs::create_directory(work, ec);  // an existing folder keeps what it holds
    if (!fs::is_directory(work, ec)) return fail("cannot create " + work.string() + (ec ? ": " + ec.message() : ""));
    removeUnfinishedOutput(work);

    const std::vector<fs::path> sounds = resourcesOfType(resourceFolder, "m4a");
    const size_t n = sounds.size();
    for (size_t i = 0; i < n; ++i) {
        const fs::path target = work / (sounds[i].stem().string() + ".wav");
        // ConvertToWAV writes under a temporary name and renames on success,
        // so a WAV here is always a whole one.
        if (!fs::exists(target, ec) && ConvertAudioUtils::ConvertToWAV(sounds[i].string(), target.string()).isError())
            return fail("sound conversion failed: " + sounds[i].filename().string());
        updateProgress(static_cast<float>(i) / static_cast<float>(n));
    }
    const bool moved = append ? KxStorageUtil::moveAndReplaceFrom(work.string(), soundResourcesPath())
                              : moveFile(work.string(), soundResourcesPath());
    if (!moved) setFailureReason("cannot move the converted sounds to " + soundResourcesPath());
    return moved;
}
