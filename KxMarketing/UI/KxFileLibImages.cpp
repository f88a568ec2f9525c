/*
 * Decodes downloaded bytes into an image, reading them only after the download's error check.
 */
#include "KxMarketing/UI/KxFileLibImages.h"

#include "KxMarketing/Utils/KxFileLib.h"

ui::ImagePtr KxFileLibImages::getUIImageFromURL(const std::optional<std::string>& url) {
    auto bytes = KxFileLib::downloadBytes(url);
    if (bytes.isError()) return nullptr;
    return ui::Image::withData(bytes.value());
}
