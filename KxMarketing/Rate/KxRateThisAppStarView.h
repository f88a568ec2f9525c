#pragma once

// One star of the rate dialog's row: a custom button whose image follows its
// type (0 plain, 1 happy, 2 sad, 3 neutral) and whether it is selected; it
// takes the size of its image, keeping its origin. Main thread.

#include <memory>
#include <string>

#include "platform/ui/Button.h"

class KxRateThisAppStarView : public ui::Button {
public:
    enum Type { Plain = 0, Happy = 1, Sad = 2, Neutral = 3 };

    static std::shared_ptr<KxRateThisAppStarView> starWithType(int type, bool selected);

    int starType() const { return starType_; }
    void setStarType(int type);
    bool starSelected() const { return starSelected_; }
    void setStarSelected(bool selected);
    // The image name for a type and state ("fullStar_happy.png", ...).
    static std::string imageName(int type, bool selected);
    void updateImage();

private:
    int starType_ = Plain;
    bool starSelected_ = false;
};
