/*
 * Turns a catalogue object into a sorted item list in three passes. The first fills the items and
 * records install states per app class, the second hides versions and moves this app's class
 * forward, and the last sorts by position. The second pass needs the first to be complete, because
 * an item's visibility can depend on a class mate further down the array.
 */
#include "KxMarketing/Grid/KxAppsGridGroup.h"

#include <algorithm>
#include <map>

#include "KxMarketing/Grid/KxAppsGridAppClass.h"
#include "KxMarketing/Grid/KxGridValues.h"

using json = nlohmann::json;

namespace {

// This app's entry sorts at -100 and its class mates at -99, so they lead every item placed above
// -99.
constexpr std::int32_t kThisAppPosition = -100;
constexpr std::int32_t kThisAppClassPosition = -99;

json valueOrNull(const json& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() ? json() : *it;
}

std::optional<std::string> textOf(const json& dict, const char* key) { return KxGridValues::text(dict, key); }

bool isTextOne(const json& dict, const char* key) {
    auto t = textOf(dict, key);
    return t && *t == "1";
}

}  // namespace

KxAppsGridGroup::Ptr KxAppsGridGroup::initWithKxAppsGridGroup(const KxAppsGridGroup& group) {
    auto page = std::make_shared<KxAppsGridGroup>();
    // A capacity hint, not a limit on the page's length.
    page->appsGridItems_.reserve(20);
    page->groupId_ = group.groupId_;
    page->title_ = group.title_;
    page->color_ = group.color_;
    return page;
}

KxAppsGridGroup::Ptr KxAppsGridGroup::initWithDictionary(const json& dict, const std::string& thisAppUrl) {
    auto group = std::make_shared<KxAppsGridGroup>();
    if (!dict.is_object()) return group;
    group->groupId_ = valueOrNull(dict, "id");
    group->title_ = valueOrNull(dict, "title");
    group->color_ = valueOrNull(dict, "color");

    auto elements = KxGridValues::array(dict, "appGroupItems").value_or(json::array());
    group->appsGridItems_.reserve(elements.size() + 1);
    std::map<std::string, std::shared_ptr<KxAppsGridAppClass>> classes;

    for (const auto& element : elements) {
        if (!element.is_object()) continue;
        auto friendId = textOf(element, "friendId");
        if (!friendId) continue;
        auto item = KxAppsGridItem::initWithAppId(*friendId);
        if (auto it = element.find("position"); it != element.end())
            item->setPositionInGrid(KxGridValues::intValueOf(*it));
        item->setTitle(textOf(element, "title"));
        item->setDescription(textOf(element, "description"));
        item->setAppStoreURL(textOf(element, "storeUrl"));
        item->setIconURL(textOf(element, "iconUrl"));
        if (auto it = element.find("gridButtonUrl"); it != element.end()) item->setAppGridButtonUrl(*it);
        if (auto it = element.find("price"); it != element.end()) item->setPrice(KxGridValues::floatValueOf(*it));
        item->setWasAppInstalledOnDevice(isTextOne(element, "ia"));
        item->setIsAppHidden(isTextOne(element, "hidden"));
        item->setAppClassId(textOf(element, "appClassId"));
        item->setIsApp2for1Disabled(isTextOne(element, "2f1d"));

        if (*friendId == thisAppUrl) {
            // Must follow the reading of position and price: the document's position would
            // otherwise overwrite this one, and the gift icon stays off when the price is already
            // negative.
            item->setPositionInGrid(kThisAppPosition);
            item->setGiftIconEnabled(true);
        }
        group->appsGridItems_.push_back(item);
        if (item->appClassId()) {
            auto& cls = classes[*item->appClassId()];
            if (!cls) cls = std::make_shared<KxAppsGridAppClass>();
            // Needs the price set, which decides between free and paid. Items hidden by the
            // document are still counted here.
            cls->setInstallStateForAppItem(*item);
        }
    }

    if (!classes.empty()) {
        for (auto& item : group->appsGridItems_) {
            // The class can hide an item but never reveals one the document has hidden; items
            // without a class keep the document's flag.
            if (item->isAppHidden() || !item->appClassId()) continue;
            const auto& cls = classes.at(*item->appClassId());
            item->setIsAppHidden(!cls->shouldShowAppInGrid(*item));
            // A class mate at 5 moves to -99, while this app's own entry at -100 fails the test
            // and stays first.
            if (cls->thisAppClass() && item->positionInGrid() >= kThisAppClassPosition)
                item->setPositionInGrid(kThisAppClassPosition);
        }
    }

    // Stable, so items with equal positions, such as several class mates at -99, keep the
    // document's order.
    std::stable_sort(group->appsGridItems_.begin(), group->appsGridItems_.end(),
                     [](const KxAppsGridItem::Ptr& a, const KxAppsGridItem::Ptr& b) {
                         return a->comparePositions(*b) < 0;
                     });
    return group;
}
