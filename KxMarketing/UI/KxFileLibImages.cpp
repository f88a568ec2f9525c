// The image download of KxFileLib; it needs the image type and the HTTP client.
#include "KxMarketing/Utils/KxFileLib.h"
#include "platform/ui/Image.h"

std::shared_ptr<const ui::Image> KxFileLib::getUIImageFromURL(const std::optional<std::string>& url) {
    auto bytes = downloadBytes(url);
    if (!bytes) return nullptr;
    return ui::Image::withData(*bytes);
}
