#pragma once

// A category of add-ons as the grid lists them: its id, texts, folders,
// position and flags, and the add-ons filed under it (not archived). An
// add-on is anything that can say where the grid places it among others.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class KxAddonItem {
public:
    virtual ~KxAddonItem() = default;
    // Negative, 0 or positive as this item comes before, with or after `other`.
    virtual int comparePositionsFromGrid(const KxAddonItem& other) const = 0;
};

class KxAddonCategory {
public:
    KxAddonCategory() = default;
    explicit KxAddonCategory(std::string categoryId) : categoryId_(std::move(categoryId)) {}
    static std::shared_ptr<KxAddonCategory> initWithCategoryId(std::string categoryId) {
        return std::make_shared<KxAddonCategory>(std::move(categoryId));
    }

    // Takes description, position, folder, icon suffix, category folder and
    // both flags from `other` (not the id, not the add-ons).
    void updateWithCategory(const KxAddonCategory& other);
    // Appends `addon` unless it is already listed.
    void addAddon(const std::shared_ptr<KxAddonItem>& addon);
    void removeAddon(const std::shared_ptr<KxAddonItem>& addon);
    void removeAllAddons() { addons_.clear(); }
    // Orders the add-ons by their own position rule (stable).
    void sortItems();
    // -1, 0 or 1 as this category's position is below, equal to or above
    // `other`'s.
    int comparePositions(const KxAddonCategory& other) const;

    // The archive: "category", "description", "folder", "iconUrlSuffix",
    // "position", "categoryFolder", "hidden", "showIndexList".
    nlohmann::json encodeWithCoder() const;
    // None when the archive is not a dictionary; keys that are missing or of
    // another type leave their field empty. The add-ons start empty.
    static std::shared_ptr<KxAddonCategory> initWithCoder(const nlohmann::json& archive);

    const std::string& categoryId() const { return categoryId_; }
    const std::string& description() const { return description_; }
    void setDescription(std::string v) { description_ = std::move(v); }
    const std::string& folder() const { return folder_; }
    void setFolder(std::string v) { folder_ = std::move(v); }
    const std::string& iconUrlSuffix() const { return iconUrlSuffix_; }
    void setIconUrlSuffix(std::string v) { iconUrlSuffix_ = std::move(v); }
    std::int32_t position() const { return position_; }
    void setPosition(std::int32_t v) { position_ = v; }
    const std::vector<std::shared_ptr<KxAddonItem>>& addons() const { return addons_; }
    const std::string& categoryFolder() const { return categoryFolder_; }
    void setCategoryFolder(std::string v) { categoryFolder_ = std::move(v); }
    bool hidden() const { return hidden_; }
    void setHidden(bool v) { hidden_ = v; }
    bool showIndexList() const { return showIndexList_; }
    void setShowIndexList(bool v) { showIndexList_ = v; }

private:
    std::string categoryId_;
    std::string description_;
    std::string folder_;
    std::string iconUrlSuffix_;
    std::int32_t position_ = 0;
    std::vector<std::shared_ptr<KxAddonItem>> addons_;
    std::string categoryFolder_;
    bool hidden_ = false;
    bool showIndexList_ = false;
};
