#pragma once

#include <memory>
#include <string>

namespace ui {
class Image;
}

// What the grid asks of the screen it is shown on: the screen's size, whether
// the interface is turned to landscape, and the images of its icon cache.
// The grid library does not link the UI layer: the grid's UI part
// (KxMarketing/GridUI, KxAppsGridUIDisplay) answers from it and is installed
// at start-up. The grid holds the images it is given by pointer only; it
// never makes, reads or draws one itself.
//
// Installed in the app context. Optional: the base class is the answer
// without a screen (used when nothing else is installed): a portrait screen of
// the device profile's size, and no images (icon files are still downloaded
// into the cache, they just stay unread).
class KxAppsGridDisplay {
public:
    using ImagePtr = std::shared_ptr<const ui::Image>;
    struct Size {
        double width = 0;
        double height = 0;
    };

    virtual ~KxAppsGridDisplay() = default;

    // --- main thread ---
    // The main screen's bounds in points.
    virtual Size screenSize() const;
    // The status bar is turned to one of the two landscape orientations.
    virtual bool isInterfaceLandscape() const { return false; }

    // --- any thread (the icon queue's workers read icons) ---
    // The image in the file; none when it is missing or not an image.
    virtual ImagePtr imageWithContentsOfFile(const std::string& path) const { return nullptr; }
    // The image's size in points.
    virtual Size imageSize(const ImagePtr& image) const { return {}; }
    // The same bitmap at another scale, up orientation.
    virtual ImagePtr imageWithScale(const ImagePtr& image, double scale) const { return image; }

    // The display installed in the app context; the base class when none is.
    static std::shared_ptr<const KxAppsGridDisplay> shared();
};
