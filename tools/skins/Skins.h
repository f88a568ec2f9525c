#pragma once

// The skins of the library's controls, drawn with cairo: the alert popup
// (panel, title line, button), the nice buttons (fixed and stretchable), the
// five progress-bar skins (frame, fill and mask), the news screen's close
// button (under "KxResources.bundle/images/") and the pictures of the
// prompts (PromptSkins.h). Every image comes in
// the variants its loader looks for: "name.png" for low-resolution screens,
// "name@2x.png" for high-resolution ones, and the tablet names ("_ipad",
// "Ipad", "_iPad") where the controls pick them. Output is deterministic.

#include <filesystem>
#include <string>
#include <vector>

namespace zibboskins {

struct SkinFile {
    std::string name;
    int width = 0, height = 0;  // pixels
    std::string data;           // PNG bytes (JPEG for ".jpg" names)
};

// Sizes in points of the phone variants (the tablet variants of the popup
// images are twice as large; the tablet progress bars are listed too). A
// progress bar's fill image is twice as wide as its mask.
struct SkinSize {
    double width, height;
};
constexpr SkinSize kPopupPanel{280, 150};
constexpr SkinSize kPopupButton{100, 40};
constexpr SkinSize kPopupLine{40, 2};
constexpr SkinSize kNiceButton{240, 44};
constexpr SkinSize kNiceButtonIpad{400, 80};
constexpr SkinSize kNiceButtonResizable{45, 44};      // left cap 22
constexpr SkinSize kNiceButtonResizableIpad{47, 80};  // left cap 23
constexpr SkinSize kPlainBarFrame{200, 40};           // style 0
constexpr SkinSize kPlainBarFill{174, 15};             // the mask
constexpr SkinSize kPlainBarFrameIpad{400, 80};
constexpr SkinSize kPlainBarFillIpad{348, 30};
constexpr SkinSize kSlimBar{196, 16};                 // styles 1-4
constexpr SkinSize kSlimBarIpad{392, 32};             // styles 3-4 on tablets
constexpr SkinSize kNewsClose{40, 40};                // the news screen's close button
constexpr SkinSize kNewsCloseIpad{60, 60};

std::vector<SkinFile> skinImages();

// Writes every skin into `dir` (created when missing); false with the
// reason in `error` when a file cannot be written.
bool writeSkins(const std::filesystem::path& dir, std::string* error);

}  // namespace zibboskins
