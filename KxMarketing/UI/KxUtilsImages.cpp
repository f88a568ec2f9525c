/*
 * Loads images by device type and scale, and takes snapshots of views. Lookups go either through
 * the named image cache or through imageNamedWithScale1, which reads the file anew on each call.
 */
#include "KxMarketing/UI/KxUtilsImages.h"

#include <cstdio>
#include <filesystem>

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

ui::ImagePtr KxUtilsImages::universalImageNamed(const std::string& name) {
    if (!foundation::DeviceProfile::current().isTablet()) return ui::Image::named(name);
    fs::path p(name);
    std::string ext = p.extension().string();  // ".png"
    // The extension includes its dot, so a size below 2 means that it is missing or a lone dot.
    if (ext.size() < 2) return nullptr;
    std::string base = (p.parent_path() / p.stem()).string();
    char buf[1024];
    if (KxUtils::isRetinaDisplay()) {
        std::snprintf(buf, sizeof buf, "%s%s.%s", base.c_str(), "_ipad", ext.c_str() + 1);
        if (auto img = ui::Image::named(buf)) return img;
    }
    std::snprintf(buf, sizeof buf, "%s%s.%s", base.c_str(), "@2x", ext.c_str() + 1);
    return imageNamedWithScale1(buf);
}

ui::ImagePtr KxUtilsImages::imageNamedWithScale1(const std::string& name) {
    if (name.empty()) return nullptr;
    fs::path path = foundation::AppHome::resources() / name;
    auto bytes = foundation::readFile(path);
    if (bytes.isError()) return nullptr;
    // At scale 1 a file 200 pixels wide measures 200 points, whatever its name says.
    return ui::Image::withData(*bytes, 1.0);
}

ui::ImagePtr KxUtilsImages::imageNamediOS8ScaleFix(const std::string& name) {
    if (name.find("@2x") != std::string::npos || name.find("@3x") != std::string::npos)
        return imageNamedWithScale1(name);
    return ui::Image::named(name);
}

ui::ImagePtr KxUtilsImages::getScreenshotOfView(ui::View& view) {
    return ui::Renderer::snapshot(view, ui::Screen::scale(), true);
}

// No image counts as not retina.
bool KxUtilsImages::isRetinaImage(const ui::ImagePtr& image) { return image && image->scale() == 2.0; }
