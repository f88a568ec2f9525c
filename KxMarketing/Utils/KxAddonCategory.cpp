/*
 * Keeps one category's fields and its list of add-ons, and turns the fields into JSON and back.
 * The list holds no null and no pointer twice, because addAddon refuses both; sortItems depends on
 * this when it dereferences without a check. Add-ons stay in the order they were added until
 * sortItems is called.
 */
#include "KxMarketing/Utils/KxAddonCategory.h"

#include <algorithm>
#include <limits>

// Copies field by field, since assigning the whole object would also replace the id and the add-on
// list.
void KxAddonCategory::updateWithCategory(const KxAddonCategory& other) {
    description_ = other.description_;
    position_ = other.position_;
    folder_ = other.folder_;
    iconUrlSuffix_ = other.iconUrlSuffix_;
    categoryFolder_ = other.categoryFolder_;
    hidden_ = other.hidden_;
    showIndexList_ = other.showIndexList_;
}

void KxAddonCategory::addAddon(const std::shared_ptr<KxAddonItem>& addon) {
    // Pointers are compared, not contents: two separate objects for the same add-on are both kept.
    if (!addon || std::find(addons_.begin(), addons_.end(), addon) != addons_.end()) return;
    addons_.push_back(addon);
}

void KxAddonCategory::removeAddon(const std::shared_ptr<KxAddonItem>& addon) {
    addons_.erase(std::remove(addons_.begin(), addons_.end(), addon), addons_.end());
}

void KxAddonCategory::sortItems() {
    std::stable_sort(addons_.begin(), addons_.end(),
                     [](const auto& a, const auto& b) { return a->comparePositionsFromGrid(*b) < 0; });
}

int KxAddonCategory::comparePositions(const KxAddonCategory& other) const {
    // Compared rather than subtracted, because a difference such as 2147483647 - (-1) would
    // overflow.
    return position_ < other.position_ ? -1 : position_ > other.position_ ? 1 : 0;
}

nlohmann::json KxAddonCategory::encodeWithCoder() const {
    // The keys must stay the same as those read in initWithCoder, where an unknown or renamed key
    // is silently skipped.
    return {{"category", categoryId_},       {"description", description_},
            {"folder", folder_},             {"iconUrlSuffix", iconUrlSuffix_},
            {"position", position_},         {"categoryFolder", categoryFolder_},
            {"hidden", hidden_},             {"showIndexList", showIndexList_}};
}

namespace {

std::string textFor(const nlohmann::json& archive, const char* key) {
    auto it = archive.find(key);
    return it != archive.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON boolean counts: the number 1 or the text "true" reads as false.
bool flagFor(const nlohmann::json& archive, const char* key) {
    auto it = archive.find(key);
    return it != archive.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::shared_ptr<KxAddonCategory> KxAddonCategory::initWithCoder(const nlohmann::json& archive) {
    if (!archive.is_object()) return nullptr;
    auto c = std::make_shared<KxAddonCategory>(textFor(archive, "category"));
    c->description_ = textFor(archive, "description");
    c->folder_ = textFor(archive, "folder");
    c->iconUrlSuffix_ = textFor(archive, "iconUrlSuffix");
    c->categoryFolder_ = textFor(archive, "categoryFolder");
    auto pos = archive.find("position");
    if (pos != archive.end() && pos->is_number_integer()) {
        // Read as 64 bits so that the range can be checked before narrowing: 3000000000 does not
        // fit and leaves the position at 0. A fraction such as 2.5 never gets here.
        const auto v = pos->get<std::int64_t>();
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            c->position_ = static_cast<std::int32_t>(v);
    }
    c->hidden_ = flagFor(archive, "hidden");
    c->showIndexList_ = flagFor(archive, "showIndexList");
    return c;
}
