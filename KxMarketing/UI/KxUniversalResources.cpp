/*
 * Passes the image lookup on to KxUtilsImages.
 */
#include "KxMarketing/UI/KxUniversalResources.h"

#include "KxMarketing/UI/KxUtilsImages.h"

ui::ImagePtr KxUniversalResources::universalImageNamed(const std::string& name) {
    return KxUtilsImages::universalImageNamed(name);
}
