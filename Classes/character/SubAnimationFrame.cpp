/*
 * Ties an overlay image's relative path to the add-on folder, which is looked up once at
 * construction and joined on each path request.
 */
#include "Classes/character/SubAnimationFrame.h"

#include <filesystem>

#include "Classes/character/SubAnimation.h"

SubAnimationFrame::SubAnimationFrame(std::string relativePath, const ui::Rect& frame)
    : relativePath_(std::move(relativePath)),
      frame_(frame),
      addonFolder_(SubAnimation::addonStoregePath(SubAnimation::kAddonsFolderName)) {}

std::string SubAnimationFrame::subAnimImgPath() const {
    return (std::filesystem::path(addonFolder_) / relativePath_).string();
}
