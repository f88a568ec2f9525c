// libFuzzer target: a grid document as the server or the cached file could
// hold it, through the parse entry, the parser and what reads its result
// (pages, grid button, items, sharing texts, reward games), plus the URL
// helpers that take server text. Nothing is fetched: no request is started.
#include <stdlib.h>

#include <any>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridDisplay.h"
#include "KxMarketing/Grid/KxAppsGridGroup.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxGridValues.h"
#include "KxMarketing/Grid/KxRewardGameUrlUtils.h"
#include "KxMarketing/Grid/KxRewardTargetGame.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/InstalledApps.h"
#include "platform/security/Keychain.h"

namespace {

std::shared_ptr<KxAppsGrid> gGrid;

// What the libraries above the grid do with a parsed document: its news
// object is read through; the grid's other notices go nowhere.
foundation::ObserverToken gNewsReader;

class QuietAnalytics : public KxAppsGrid::AnalyticsHook {
public:
    void analyticsEvent(const std::string&, const nlohmann::json&) override {}
};

// The screen turned as the input says; no images (the fuzzer reads none).
class FuzzDisplay : public KxAppsGridDisplay {
public:
    bool isInterfaceLandscape() const override { return landscape; }
    bool landscape = false;
};
std::shared_ptr<FuzzDisplay> gDisplay;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private home and keychain: nothing of the user's is read or written.
    const char* tmp = ::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zibbo-grid-fuzz-XXXXXX";
    if (!::mkdtemp(dir.data())) abort();
    std::filesystem::path root(dir);
    if (foundation::AppHome::setHome(root / "home").isError()) abort();
    security::Keychain::setFolder(root / "keychain");
    foundation::Clock::setNow(1700000000.0);
    foundation::RunLoop::main().useManualClock(0.0);
    foundation::Log::setSink([](const std::string&) {});
    foundation::Config::shared().set({{"reward", {{"signatureTemplate", "r|%@|%@|%@|%@|%@|%@"}}}});
    net::InstalledApps::setInstalledSchemes({"kxfree", "kxpaid", "kxzibbopro"});
    auto& context = foundation::Context::current();
    gNewsReader = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGrid::kGridDocumentArrivedNotification, nullptr, [](const foundation::Notification& note) {
            const auto* arrival = std::any_cast<KxAppsGrid::DocumentArrival>(&note.payload);
            if (!arrival || !arrival->document) abort();
            if (auto news = KxGridValues::dictionary(*arrival->document, "news")) (void)news->dump();
        });
    context.provide<KxAppsGrid::AnalyticsHook>(std::make_shared<QuietAnalytics>());
    gDisplay = std::make_shared<FuzzDisplay>();
    context.provide<KxAppsGridDisplay>(gDisplay);
    gGrid = std::make_shared<KxAppsGrid>();
    KxAppsGrid::setSharedAppsGrid(gGrid);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool cached = size % 2 == 1;
    gDisplay->landscape = (size / 2) % 2 != 0;
    KxAppsGrid& grid = *gGrid;
    grid.setSendRewardedPushParam(size % 3 == 0);
    grid.updateAppsGridWithJSONStr(text, cached);

    // What the rest of the app reads of a parsed grid.
    int pages = grid.getGroupCount();
    for (int p = 0; p < pages; ++p) {
        auto items = grid.getGridItemsForPage(p);
        if (items) (void)items->size();
    }
    (void)grid.appsGridGroupForPage(pages);
    bool disabled = false;
    (void)grid.getGridButtonUrl(grid.allGridItems(), &disabled);
    (void)grid.getGridButtonCachedPath();
    for (const auto& item : grid.allGridItems()) {
        (void)item->getLongAppTitle();
        (void)item->isFreeApp();
        (void)item->isAppInstalled();
        (void)item->isThisAppItem();
        (void)item->cachedIconImageExists();
    }
    (void)grid.sharingPromoText().dump();
    (void)KxRewardTargetGame::getGame();
    grid.didShowPage(static_cast<int>(size % 4));

    // Helpers that take server text as it comes.
    (void)KxAppsGrid::imageCachePathForUrl(text);
    (void)KxAppsGrid::getRetinaImageUrl(text, cached);
    (void)KxGridValues::intValue(text);
    (void)KxGridValues::longLongValue(text);
    (void)KxGridValues::floatValue(text);
    (void)KxRewardGameUrlUtils::parseUrlForRewardTargetGame(text);
    (void)KxRewardGameUrlUtils::getPayloadFromUrl(text);
    return 0;
}
