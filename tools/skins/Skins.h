#pragma once

// The skins of the library's controls, drawn with cairo: the alert popup
// (panel, title line, button), the nice buttons (fixed and stretchable), the
// five progress-bar skins (frame, fill and mask), the news screen's and the
// video gallery's close buttons (under "KxResources.bundle/images/"), the
// pictures of the prompts
// (PromptSkins.h) and the sharing screen's panels, buttons, icons, logos and
// text boxes. Every image comes in
// the variants its loader looks for: "name.png" for low-resolution screens,
// "name@2x.png" for high-resolution ones, and the tablet names ("_ipad",
// "Ipad", "_iPad") where the controls pick them. Output is deterministic.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/ErrorOr.h"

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
// The sharing screen.
constexpr SkinSize kSharePanel{300, 460};             // stretched on tall phones
constexpr SkinSize kSharePanelIpad{640, 860};
constexpr SkinSize kShareClose{36, 36};
constexpr SkinSize kShareCloseIpad{54, 54};
constexpr SkinSize kShareButton{244, 42};
constexpr SkinSize kShareButtonIpad{332, 64};
constexpr SkinSize kSharePlay{100, 44};               // stretched to the Play width
constexpr SkinSize kSharePlayIpad{200, 70};
constexpr SkinSize kShareIcon{28, 28};
constexpr SkinSize kShareIconIpad{44, 44};
constexpr SkinSize kShareLogo{160, 70};
constexpr SkinSize kShareLogoIpad{240, 105};
constexpr SkinSize kShareShade{280, 90};
constexpr SkinSize kShareShadeIpad{520, 150};
constexpr SkinSize kShareTextView{260, 110};
constexpr SkinSize kShareTextViewIpad{460, 200};
constexpr SkinSize kShareTextField{260, 36};
constexpr SkinSize kShareTextFieldIpad{460, 54};
constexpr SkinSize kStopButton{60, 60};               // "RecButton3"; "-120" is the tablet's
constexpr SkinSize kStopButtonIpad{120, 120};

std::vector<SkinFile> skinImages();

// Writes every skin into `dir` (created when missing); the error names the
// folder or file that could not be written and the system's reason.
foundation::ErrorOr<void> writeSkins(const std::filesystem::path& dir);

}  // namespace zibboskins
