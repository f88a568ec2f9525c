#pragma once

#include <string>

#include "platform/ui/Geometry.h"

// One frame of an overlay sequence: an image of the add-on folder and where
// it goes.
class SubAnimationFrame {
public:
    // `relativePath` is relative to the add-on folder.
    SubAnimationFrame(std::string relativePath, const ui::Rect& frame);

    // The add-on folder joined with the relative path.
    std::string subAnimImgPath() const;
    void setSubAnimImgPath(const std::string& relativePath) { relativePath_ = relativePath; }
    const ui::Rect& frame() const { return frame_; }

private:
    std::string relativePath_;
    ui::Rect frame_;
    std::string addonFolder_;  // computed once
};
