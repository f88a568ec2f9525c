#pragma once

#include <memory>
#include <string>

#include "KxMarketing/UI/KxLabel.h"
#include "platform/ui/Button.h"

// The info screen's big button: an image with a caption laid over it that
// shrinks until it fits the family's caption frame.
class KxBigAboutButton : public ui::Button {
public:
    // Caption frame x, width, height and font size by device family.
    struct CaptionLayout {
        double x, width, height, fontSize;
    };
    static constexpr CaptionLayout kCaptionTablet{26, 270, 70, 30};
    static constexpr CaptionLayout kCaptionPhone{18, 124, 60, 18};

    // initWithPoint:andImage:andTitle: the image's size at `point`.
    KxBigAboutButton(ui::Point point, ui::ImagePtr image, const std::string& title);

    KxLabel* captionLabel() const { return caption_.get(); }

private:
    std::shared_ptr<KxLabel> caption_;
};
