#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxAppsGridItem.h"

// One group of the grid's catalogue (or one page of it): its items in
// order, with the group's id, title and colour as the document gave them.
class KxAppsGridGroup {
public:
    using Ptr = std::shared_ptr<KxAppsGridGroup>;
    using ItemList = std::vector<KxAppsGridItem::Ptr>;

    // A new empty page with the group's id, title and colour.
    static Ptr initWithKxAppsGridGroup(const KxAppsGridGroup& group);
    // The group of a document object ("id", "title", "color",
    // "appGroupItems"): its items filled, the free or paid version of a title
    // hidden by what is installed, this app's entry first, sorted by position.
    // Elements that are not objects, or have no text "friendId", are skipped.
    static Ptr initWithDictionary(const nlohmann::json& dict, const std::string& thisAppUrl);

    void addAppsGridItem(const KxAppsGridItem::Ptr& item) { appsGridItems_.push_back(item); }

    const ItemList& appsGridItems() const { return appsGridItems_; }
    ItemList& appsGridItems() { return appsGridItems_; }
    const nlohmann::json& color() const { return color_; }
    void setColor(nlohmann::json v) { color_ = std::move(v); }
    const nlohmann::json& groupId() const { return groupId_; }
    void setGroupId(nlohmann::json v) { groupId_ = std::move(v); }
    const nlohmann::json& title() const { return title_; }
    void setTitle(nlohmann::json v) { title_ = std::move(v); }

private:
    ItemList appsGridItems_;
    nlohmann::json color_;    // null when missing
    nlohmann::json groupId_;
    nlohmann::json title_;
};
