/*
 * Keeps the list of games that can receive a reward and opens one of them through a signed link.
 * parseRewardTargetGames replaces the list, getGame offers its first entry, and
 * KxRewardGameUrlUtils makes the link from the chosen game's id.
 */
#include "KxMarketing/Grid/KxRewardTargetGame.h"

#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxGridValues.h"
#include "KxMarketing/Grid/KxRewardGameUrlUtils.h"
#include "platform/foundation/Context.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/InstalledApps.h"

using json = nlohmann::json;

namespace {

// The games of the last grid document, per app context. Main thread only.
struct Games {
    std::vector<KxRewardTargetGame::Ptr> list;
};

std::vector<KxRewardTargetGame::Ptr>& games() { return foundation::Context::current().object<Games>().list; }

}  // namespace

bool KxRewardTargetGame::openTheTargetAppWithRewardValue(std::int32_t value,
                                                         const std::optional<std::string>& payload) const {
    auto url = KxRewardGameUrlUtils::getUrlForRewardTargetGame(*this, static_cast<float>(value), payload);
    // There is no link when the game has no id or no signature can be made; the result is then
    // false and nothing is opened.
    if (!url || !net::InstalledApps::canOpenURL(*url)) return false;
    return net::ExternalURL::open(*url);
}

bool KxRewardTargetGame::isGameInstalledAndOK(const KxRewardTargetGame& game) {
    if (!game.appId()) return false;
    return KxAppsGridItem::initWithAppId(*game.appId())->isAppInstalled();
}

KxRewardTargetGame::Ptr KxRewardTargetGame::getGame() {
    const auto& list = games();
    // Just the first entry is considered; when it is not installed, later games are not tried.
    if (list.empty() || !isGameInstalledAndOK(*list.front())) return nullptr;
    return list.front();
}

const std::vector<KxRewardTargetGame::Ptr>& KxRewardTargetGame::getAllGames() { return games(); }

void KxRewardTargetGame::parseRewardTargetGames(const std::optional<json>& array) {
    std::vector<Ptr> list;
    list.reserve(3);
    if (array && array->is_array()) {
        for (const auto& element : *array) {
            if (!element.is_object()) continue;
            auto game = std::make_shared<KxRewardTargetGame>();
            auto rate = KxGridValues::text(element, "rate");
            // A missing rate becomes 0, which the test below drops.
            game->setRate(rate ? KxGridValues::floatValue(*rate) : 0.0f);
            game->setAppId(KxGridValues::text(element, "appId"));
            game->setAppIconUrl(KxGridValues::text(element, "appIconUrl"));
            // A rate of "0.5" is kept, while "0" or "abc" reads as 0 and drops the game.
            if (game->appId() && game->rate() > 0.0f) list.push_back(std::move(game));
        }
    }
    // Runs for a missing array too, which empties the list. Games already handed out by getGame
    // live on through their shared pointers.
    games() = std::move(list);
}
