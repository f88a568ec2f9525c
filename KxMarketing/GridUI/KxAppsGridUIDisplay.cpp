/*
 * Answers the grid's questions about the screen and its icons by asking the UI layer anew on each
 * call, and keeps no state. A null image is accepted: its size is a default Size and scaling it
 * gives null, so callers need no check before these two.
 */
#include "KxMarketing/GridUI/KxAppsGridUIDisplay.h"

#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

KxAppsGridDisplay::Size KxAppsGridUIDisplay::screenSize() const {
    ui::Rect bounds = ui::Screen::bounds();
    return {bounds.size.width, bounds.size.height};
}

bool KxAppsGridUIDisplay::isInterfaceLandscape() const {
    return ui::orientation::isLandscape(ui::Application::shared().statusBarOrientation());
}

KxAppsGridDisplay::ImagePtr KxAppsGridUIDisplay::imageWithContentsOfFile(const std::string& path) const {
    return ui::Image::withContentsOfFile(path);
}

KxAppsGridDisplay::Size KxAppsGridUIDisplay::imageSize(const ImagePtr& image) const {
    if (!image) return {};
    ui::Size size = image->size();
    return {size.width, size.height};
}

KxAppsGridDisplay::ImagePtr KxAppsGridUIDisplay::imageWithScale(const ImagePtr& image, double scale) const {
    return image ? image->withScale(scale) : nullptr;
}
