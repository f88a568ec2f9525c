#pragma once

#include "KxMarketing/Grid/KxAppsGridDisplay.h"

// The grid's display on the UI layer: the main screen's bounds and the
// status bar's orientation of the application object, and icon files read
// as the UI's images. Installed in the app context at start-up.
class KxAppsGridUIDisplay : public KxAppsGridDisplay {
public:
    Size screenSize() const override;
    bool isInterfaceLandscape() const override;
    ImagePtr imageWithContentsOfFile(const std::string& path) const override;
    Size imageSize(const ImagePtr& image) const override;
    ImagePtr imageWithScale(const ImagePtr& image, double scale) const override;
};
