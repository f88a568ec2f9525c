/*
 * Answers questions about the sharing flow classes by name, from a fixed table of each class and
 * its direct base. Ancestry is found by walking the table one base at a time. The table stands
 * apart from the C++ declarations, so a class that is added or given another base must be changed
 * here as well, or the answers will not follow.
 */
#include "Classes/sharing/KxSharingClasses.h"

#include <map>

namespace {

// Class name -> base class name ("" for a root).
const std::map<std::string, std::string>& table() {
    // Built on the first call, so a lookup made while other static objects are being set up still
    // finds a full table.
    static const std::map<std::string, std::string> classes = {
        {"KxAbstractSharingFlow", ""},
        {"KxAbstractVideoSharingFlow", "KxAbstractSharingFlow"},
        {"KxAbstractImageSharingFlow", "KxAbstractSharingFlow"},
        {"KxAbstractTextSharingFlow", "KxAbstractSharingFlow"},
        {"KxTestSharingFlow", "KxAbstractImageSharingFlow"},
        {"KxPhotosVideoSharingFlow", "KxAbstractVideoSharingFlow"},
        {"KxMailVideoSharingFlow", "KxAbstractVideoSharingFlow"},
        {"KxMailTextSharingFlow", "KxAbstractTextSharingFlow"},
        {"KxYouTubeVideoSharingFlow", "KxAbstractVideoSharingFlow"},
        {"KxFacebookIos6VideoSharingFlow", "KxAbstractVideoSharingFlow"},
        {"KxTwitvidIos6VideoSharingFlow", "KxAbstractVideoSharingFlow"},
        {"KxTwitvidIos5VideoSharingFlow", "KxAbstractVideoSharingFlow"},
        {"KxFacebookIos6TextSharingFlow", "KxAbstractTextSharingFlow"},
        {"KxTwitterIos6TextSharingFlow", "KxAbstractTextSharingFlow"},
        {"KxTwitterIos5TextSharingFlow", "KxAbstractTextSharingFlow"},
        {"KxSinaWeiboTextSharingFlow", "KxAbstractTextSharingFlow"},
        {"KxFacebookIos6ImageSharingFlow", "KxAbstractImageSharingFlow"},
        {"KxRenrenVideoSharingFlow", "KxAbstractVideoSharingFlow"},
        {"KxFacebookVideoSharingFlow", "KxAbstractVideoSharingFlow"},
        {"KxFacebookTextSharingFlow", "KxAbstractTextSharingFlow"},
        {"KxFacebookImageSharingFlow", "KxAbstractImageSharingFlow"},
    };
    return classes;
}

}  // namespace

bool KxSharingClasses::exists(const std::string& name) { return table().count(name) != 0; }

std::optional<std::string> KxSharingClasses::superclassOf(const std::string& name) {
    auto it = table().find(name);
    // An unknown name and a root class both give nullopt; exists() tells them apart.
    if (it == table().end() || it->second.empty()) return std::nullopt;
    return it->second;
}

bool KxSharingClasses::isClassOrDerived(const std::string& name, const std::string& base) {
    // Without this check an unknown name compared with itself would match in the first round.
    if (!exists(name)) return false;
    std::optional<std::string> c = name;
    // For "KxTestSharingFlow" the walk visits it, then "KxAbstractImageSharingFlow", then
    // "KxAbstractSharingFlow", and stops at nullopt. The limit of 64 ends the walk should a table
    // entry ever lead back to itself.
    for (int depth = 0; c && depth < 64; ++depth) {
        if (*c == base) return true;
        c = superclassOf(*c);
    }
    return false;
}
