/*
 * Turns the server's grid document into settings, groups and items, builds the parameters of the
 * marketing requests, and finds, caches and sizes the grid's icons. A document passes limit checks
 * and parsing, then updateAppsGridWithJSONDict applies its settings, replaces the groups and drops
 * the pages laid out from the old ones. Pages are rebuilt when a page or the page count is next
 * asked for, so they follow both the document and the orientation. Observers are notified before
 * cached bytes are applied, while a document is being applied and once it is in place. Usage time
 * runs beside this: it is kept in UserDefaults, reported in grid requests and reset according to
 * how a grid update ended.
 */
#include "KxMarketing/Grid/KxAppsGrid.h"


#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "KxMarketing/Grid/KxAppsGridGroup.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxGridValues.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "KxMarketing/Grid/KxRewardTargetGame.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxStringUtils.h"
#include "KxMarketing/Utils/KxTextCoding.h"
#include "KxMarketing/Utils/KxUIDeviceHardware.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLParts.h"
#include "platform/security/Digest.h"
#include "platform/services/TextMessaging.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

bool newsDebugMode() { return KxNewsState::shared().debugMode(); }

void analyticsEvent(const std::string& name, const json& args) {
    KxAppsGrid::analyticsHook().analyticsEvent(name, args);
}

std::string appVersion() { return foundation::Bundle::main().version(); }

// An iPad running this app in the phone idiom.
bool isIPadModelInPhoneIdiom() {
    return KxAppsGrid::isIPad() && !foundation::DeviceProfile::current().isTablet();
}

// Every "%@" of the template replaced, in order, by the values; tokens past
// the values stay as they are. Nothing else in the template is interpreted.
std::string replaceTokens(const std::string& templ, const std::vector<std::string>& values) {
    // For example "a=%@&b=%@" with the values "x" and "y" gives "a=x&b=y", and with "x" alone
    // gives "a=x&b=%@".
    std::string out;
    size_t pos = 0;
    size_t next = 0;
    while (next < values.size()) {
        auto at = templ.find("%@", pos);
        if (at == std::string::npos) break;
        out.append(templ, pos, at - pos);
        out += values[next++];
        // The search goes on in the template and never in the output, so a "%@" inside an inserted
        // value is left alone.
        pos = at + 2;
    }
    out.append(templ, pos, std::string::npos);
    return out;
}

// The deepest nesting of arrays and objects in a JSON text, counted outside
// strings; stops counting once `limit` is passed.
int nestingDepth(std::string_view text, int limit) {
    // Traced on {"a":[1,"["]}: the brace makes the depth 1, the bracket 2, and the bracket inside
    // the string is skipped, so the result is 2.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // A backslash covers just the next character: in \" the quote does not end the string,
            // while in \\" the second backslash is used up and the quote does end it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // The result is then limit + 1, enough for the caller's comparison without reading the
            // rest of the text.
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            // Surplus closing brackets take the depth below zero; this count does not report them,
            // the parse in gridDictionaryFromText refuses such a text.
            --depth;
        }
    }
    return deepest;
}

// Counts the entries of "appGroups" and of every group's "appGroupItems" as
// the parser will see them (an entry that is not an array counts as one)
// without building the document, and stops as soon as a count passes its
// limit, so that a document of millions of empty groups costs no more than
// reading up to the limit.
class GridEntryCounter : public nlohmann::json_sax<json> {
public:
    size_t groups = 0;
    size_t items = 0;
    bool tooManyGroups = false;
    bool tooManyItems = false;

    bool null() override { return value(false); }
    bool boolean(bool) override { return value(false); }
    bool number_integer(number_integer_t) override { return value(false); }
    bool number_unsigned(number_unsigned_t) override { return value(false); }
    bool number_float(number_float_t, const string_t&) override { return value(false); }
    bool string(string_t&) override { return value(false); }
    bool binary(binary_t&) override { return value(false); }
    bool start_object(std::size_t) override { return value(true, false); }
    bool start_array(std::size_t) override { return value(true, true); }
    // A key arrives only inside an object, whose start pushed a frame, so the stack is not empty
    // here. "appGroups" counts only at the root and "appGroupItems" only directly in a group; the
    // same names elsewhere become Other.
    bool key(string_t& name) override {
        Frame& top = frames_.back();
        top.key = top.role == Role::Root && name == "appGroups"        ? Key::Groups
                  : top.role == Role::Group && name == "appGroupItems" ? Key::Items
                                                                       : Key::Other;
        return true;
    }
    bool end_object() override { return end(); }
    bool end_array() override { return end(); }
    // Bad syntax just ends the count; reporting it is left to the json::parse call that follows in
    // gridDictionaryFromText.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Role tells what an open object or array is, and Key which name was last read in it and still
    // waits for its value. Together they place a value without knowing its full path.
    enum class Role { Root, GroupList, Group, ItemList, Other };
    enum class Key { Other, Groups, Items };
    struct Frame {
        Role role;
        Key key = Key::Other;
    };

    // A value starts; `container` when it opens an object or array.
    bool value(bool container, bool isArray = false) {
        // Traced on {"appGroups":[{"appGroupItems":[1,2]}]}: the outer object becomes Root, the
        // first array GroupList, the inner object raises groups to 1 and becomes Group, the second
        // array becomes ItemList, and the two numbers raise items to 2.
        Role role = Role::Other;
        if (frames_.empty()) {
            // A top-level array or scalar gets Other, so nothing in it is counted;
            // gridDictionaryFromText refuses such a document later because it is not an object.
            role = isArray || !container ? Role::Other : Role::Root;
        } else {
            const Frame& top = frames_.back();
            bool groupValue = top.role == Role::GroupList || top.key == Key::Groups;
            bool itemValue = top.role == Role::ItemList || top.key == Key::Items;
            if (top.key == Key::Groups && isArray) {
                role = Role::GroupList;
            } else if (top.key == Key::Items && isArray) {
                role = Role::ItemList;
            } else if (groupValue) {
                // The comparison is made after counting, so exactly kMaxGridGroups groups pass and
                // the next one sets the flag. Items work in the same way.
                if (++groups > KxAppsGrid::kMaxGridGroups) tooManyGroups = true;
                role = Role::Group;
            } else if (itemValue) {
                if (++items > KxAppsGrid::kMaxGridItems) tooManyItems = true;
            }
            // Only the first value after a key belongs to it.
            if (top.role == Role::Root || top.role == Role::Group) frames_.back().key = Key::Other;
        }
        // Returning false makes sax_parse stop at this value, which is what keeps an oversized
        // document cheap.
        if (tooManyGroups || tooManyItems) return false;
        // Only containers get a frame, because only they are followed by an end event that pops it
        // again.
        if (container) frames_.push_back(Frame{role});
        return true;
    }
    bool end() {
        // The parser reports an end only for a container it has reported as started, so each pop
        // has its matching push.
        frames_.pop_back();
        return true;
    }

    std::vector<Frame> frames_;
};

bool itemsContain(const KxAppsGridGroup& group, const std::function<bool(const KxAppsGridItem&)>& test) {
    for (const auto& item : group.appsGridItems())
        if (test(*item)) return true;
    return false;
}

}  // namespace

// --- hooks and the shared object ---

void KxAppsGrid::declareRequiredHooks(foundation::Context& context) { context.declareRequired<AnalyticsHook>(); }

KxAppsGrid::AnalyticsHook& KxAppsGrid::analyticsHook() {
    return foundation::Context::current().require<AnalyticsHook>();
}

double KxAppsGrid::ProxyHooks::refreshInterval() const {
    // Asks whether a shared grid exists first, since sharedAppsGrid() would create one, and the
    // constructor loads usage times and migrates the icon folder. Without a grid the fixed
    // interval is used.
    return hasSharedAppsGrid() ? sharedAppsGrid().appsGridRefreshInterval() : 86400.0;
}

json KxAppsGrid::ProxyHooks::pingParams() const { return genericProxyPingParams(); }

bool KxAppsGrid::ProxyHooks::debugMode() const { return newsDebugMode(); }

KxAppsGrid::KxAppsGrid() {
    loadUsageTimeData();
    // Records whether a grid file was there at construction; cachedGridExists() looks at the disk
    // anew on each call.
    didStartWithCachedGrid_ = gridFileExists();
    KxUtils::migrateToCachesAndFlagDoNotBackup(kIconCacheFolder);
}

KxAppsGrid::~KxAppsGrid() = default;

// The reference lives only as long as the context keeps this grid. Code that may outlast a
// setSharedAppsGrid() call should hold the pointer from sharedAppsGridPtr() instead.
KxAppsGrid& KxAppsGrid::sharedAppsGrid() { return *sharedAppsGridPtr(); }

KxAppsGrid::Ptr KxAppsGrid::sharedAppsGridPtr() {
    return foundation::Context::current().findOrCreate<KxAppsGrid>([] { return std::make_shared<KxAppsGrid>(); });
}

bool KxAppsGrid::hasSharedAppsGrid() { return foundation::Context::current().has<KxAppsGrid>(); }

void KxAppsGrid::setSharedAppsGrid(Ptr grid) { foundation::Context::current().provide<KxAppsGrid>(std::move(grid)); }

// --- files ---

std::string KxAppsGrid::dataFilePath() { return KxUtils::documentsPath(kGridFileName); }

bool KxAppsGrid::cachedGridExists() const { return gridFileExists(); }

bool KxAppsGrid::gridFileExists() const {
    // The error_code overload makes a failed lookup count as "no file" instead of throwing.
    std::error_code ec;
    return fs::exists(dataFilePath(), ec);
}

bool KxAppsGrid::isIPad() {
    // Goes by the model name and not by the idiom, so it stays true for an iPad that runs the app
    // as a phone; isIPadModelInPhoneIdiom() relies on that difference. Lower-casing lets "iPad"
    // match "ipad".
    return foundation::asciiLower(foundation::DeviceProfile::current().model).find("ipad") != std::string::npos;
}

double KxAppsGrid::now2001() { return foundation::Clock::now() - foundation::kReferenceDate1970; }

// --- the document ---

foundation::ErrorOr<json> KxAppsGrid::gridDictionaryFromText(std::string_view text) {
    auto fail = [](long code, std::string message) {
        return foundation::Error{kErrorDomain, code, std::move(message)};
    };
    // The checks run from cheap to costly: the size, one pass for the depth, a counting parse that
    // builds nothing, and only then the parse that builds the document. A text of exactly
    // kMaxDocumentBytes still passes.
    if (text.size() > kMaxDocumentBytes)
        return fail(kDocumentTooLarge, "The grid document is larger than " + std::to_string(kMaxDocumentBytes) + " bytes.");
    if (nestingDepth(text, kMaxDocumentDepth) > kMaxDocumentDepth)
        return fail(kDocumentTooDeep,
                    "The grid document nests deeper than " + std::to_string(kMaxDocumentDepth) + " levels.");
    GridEntryCounter counter;
    // The result is ignored because it is false both for a passed limit and for bad syntax. The
    // counter's flags identify the first case, and json::parse below catches the second.
    json::sax_parse(text.begin(), text.end(), &counter);
    if (counter.tooManyGroups)
        return fail(kDocumentTooManyGroups,
                    "The grid document has more than " + std::to_string(kMaxGridGroups) + " groups.");
    if (counter.tooManyItems)
        return fail(kDocumentTooManyItems,
                    "The grid document has more than " + std::to_string(kMaxGridItems) + " items.");
    // With exceptions turned off, bad syntax gives a discarded value instead of a throw; an empty
    // text ends the same way, as kDocumentNotJSON.
    json parsed = json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return fail(kDocumentNotJSON, "The grid document is not valid JSON.");
    if (!parsed.is_object()) return fail(kDocumentNotObject, "The grid document is not a JSON object.");
    return parsed;
}

// Returns whether the text became a document. No text and a refused text both still go on to the
// overload below without a dictionary, which empties the group list but leaves the settings and
// allGridItems_ as they were.
bool KxAppsGrid::updateAppsGridWithJSONStr(const Text& text, bool isCachedData) {
    std::optional<json> dict;
    if (text) {
        auto parsed = gridDictionaryFromText(*text);
        if (parsed.hasValue())
            dict = parsed.releaseValue();
        else
            foundation::Log::write("Grid document refused: " + parsed.error().message);
    }
    updateAppsGridWithJSONStr(text, isCachedData, dict);
    return dict.has_value();
}

void KxAppsGrid::updateAppsGridWithJSONStr(const Text& text, bool isCachedData, const std::optional<json>& dict) {
    // Posted before the update, so an observer still sees the old groups. A cached document that
    // fails posts no such error.
    if (!isCachedData && !dict)
        foundation::NotificationCenter::defaultCenter().post(kGridNewsErrorNotification, this, {{"reason", "grid-parse"}});
    // Comes before the JSON-update notification below, so its observers can already read the new
    // settings and groups from the grid.
    updateAppsGridWithJSONDict(dict, isCachedData);
    if (dict && !isCachedData) {
        KxNewsState::shared().setWaitLongerAtStartup(false);
        // gridUrlParameters() adds "rp" as long as this flag is set. It is cleared on the arrival
        // of a fresh document, not when the parameter is added, so requests made until then carry
        // it again. The shared grid is changed, even if this object is another instance.
        sharedAppsGrid().setSendRewardedPushParam(false);
    }
    if (text && dict)
        foundation::NotificationCenter::defaultCenter().post(
            kGridJsonUpdateNotification, nullptr, {{"jsonStr", *text}, {"jsonDict", *dict}, {"isCached", isCachedData}});
}

// False means the bytes never reached the parser: no file, too large, unreadable, withdrawn by an
// observer, empty or not UTF-8. The settings in force then stay. True does not say that the
// document was accepted, since the parser's own result is not passed on.
bool KxAppsGrid::updateAppsGridFromFile() {
    const std::string path = dataFilePath();
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) return false;
    if (size > kMaxDocumentBytes) {
        // Not even read: the settings in force stay.
        foundation::Log::write("Grid document refused: the cached grid is larger than " +
                               std::to_string(kMaxDocumentBytes) + " bytes.");
        return false;
    }
    // The limit is passed once more because the file may have changed since its size was taken.
    auto read = foundation::readFile(path, kMaxDocumentBytes);
    if (read.isError()) return false;
    const std::string& bytes = *read;

    // Observers receive this very object through the shared pointer and not a copy: one that
    // erases "gData" makes the method return false and so stops the load. The parse below works on
    // the bytes read from the file.
    auto data = std::make_shared<json>(
        json{{"gData", json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))}});
    foundation::Notification note{kGridWillBeLoadedNotification, nullptr, nullptr, data};
    foundation::NotificationCenter::defaultCenter().post(note);
    // An observer may take the bytes away; a replaced value is not used.
    if (!data->is_object() || !data->contains("gData")) return false;

    if (bytes.empty() || !foundation::isValidUtf8(bytes)) return false;
    updateAppsGridWithJSONStr(bytes, true);
    return true;
}

// Without a dictionary only the last two statements have an effect: the groups become an empty
// list and the pages are dropped. With one, the order is settings, groups and items, the remaining
// settings, the notification, and finally the group list.
void KxAppsGrid::updateAppsGridWithJSONDict(const std::optional<json>& dict, bool isCachedData) {
    GroupList groups;
    groups.reserve(20);
    if (dict) {
        const json& d = *dict;
        parseConfiguration(d);

        ItemList items;
        items.reserve(100);
        const std::string thisApp = KxAppsGridItem::getAppURLScheme();
        if (auto elements = KxGridValues::array(d, "appGroups")) {
            for (const auto& element : *elements) {
                // Entries that are not objects make no group, although GridEntryCounter has
                // counted them towards the limit.
                if (!element.is_object()) continue;
                auto group = KxAppsGridGroup::initWithDictionary(element, thisApp);
                groups.push_back(group);
                // The flat list keeps document order across the groups; getGridButtonUrl() depends
                // on it, as its first match wins.
                items.insert(items.end(), group->appsGridItems().begin(), group->appsGridItems().end());
            }
        }
        // Runs also when "appGroups" is absent, so the items of the previous document do not
        // outlive it.
        allGridItems_ = std::move(items);

        parseConfigurationAfterGroups(d);
        // Posted before appsGridGroups_ is replaced: observers see the new settings and
        // allGridItems_, but still the previous groups and pages.
        postDocumentArrived(d, isCachedData);
    }
    // Pages are built from the groups, so they have to go together.
    // updateGridItemsAccordingToOrientation() returns early while pages exist for the same
    // orientation, and would go on serving the old document's pages without this reset.
    appsGridGroupsPreordered_.reset();
    appsGridGroups_ = std::move(groups);
}

// Each field is assigned whether or not its key is present, so a setting the new document leaves
// out does not linger from the previous one. Keep that when adding a key.
void KxAppsGrid::parseConfiguration(const json& d) {
    using V = KxGridValues;
    activeEventGroups_ = V::array(d, "activeEventGroups");
    buttonShopUrl_ = V::text(d, "buttonShopUrl");
    videoGalleryBlackListRegEx_ = V::text(d, "videoGalleryBlackList");
    videoGalleryHtmlUrl_ = V::text(d, "videoGalleryHtmlUrl");
    videoGalleryBadge_ = V::text(d, "videoGalleryBadge");
    videoGalleryBadgeTimestamp_ = V::text(d, "videoGalleryBadgeTimestamp");
    videoGalleryMaxAge_ = V::integer64(d, "videoGalleryMaxAge");
    asrEnabled_ = V::flag(d, "asrEnabled");
    iPadRetinaIconsEnabled_ = V::flag(d, "icons2x");
    childModeAdsEnabled_ = V::optionalFlag(d, "cmads");
    ageScreenEnabled_ = V::optionalFlag(d, "ageScreen");
    kxAdsAdLabelEnabled_ = V::optionalFlag(d, "adLabel");
    adsAgeGateOptInEnabled_ = V::flag(d, "adsAgeGateOptIn");
    rateAppUrl_ = V::text(d, "rateAppUrl");
}

// Follows the same rule as parseConfiguration(), with one exception: "firstInstall" leaves its
// field alone when it is not a text.
void KxAppsGrid::parseConfigurationAfterGroups(const json& d) {
    using V = KxGridValues;
    reportingId_ = V::text(d, "reportingId");
    newsReportingId_ = V::text(d, "newsReportingId");
    newsReportingUrl_ = V::text(d, "newsReportingUrl");
    newsZIPIndexSHA1_ = V::text(d, "newsContainerSha1");
    adProvidersList_ = V::array(d, "adProviderPriority");
    adRewardsProvidersList_ = V::array(d, "adRewardsProviders");
    fullScreenAdProvidersList_ = V::array(d, "fullPageAdProviders");
    fullScreenAdsTimespan_ = V::integer(d, "adFullScreenTimespan");
    adAttributes_ = V::dictionary(d, "ad");
    adProviderWeights_ = V::array(d, "adProviderWeights");
    adLoadTimeoutInterval_ = V::integer(d, "adLoadTimeout");
    adRefreshInterval_ = V::integer(d, "adRefreshInterval");
    adParallelRequests_ = V::integer(d, "adParallelRequests");
    adParallelWaitTime_ = V::integer(d, "adParallelWaitTime");
    adRichMediaTimespan_ = V::integer(d, "adRichMediaTimespan");
    floaterAdTimespan_ = V::integer(d, "floaterAdTimespan");
    floaterAd_ = V::text(d, "floaterAd");
    videoRollAdTimespan_ = V::integer(d, "videoRollAdTimespan");
    videoPreRollAd_ = V::text(d, "videoPreRollAd");
    videoPostRollAd_ = V::text(d, "videoPostRollAd");
    clientCountryCode_ = V::text(d, "clientCountryCode");
    htmlAppsGridUrl_ = V::text(d, "gridHtmlUrl");
    updateUrl_ = V::text(d, "updateUrl");
    updateAction_ = V::text(d, "updateAction");
    updateIcon_ = V::text(d, "updateIcon");
    updateTitle_ = V::text(d, "updateTitle");
    // Kept as the raw JSON value, whatever its type, so its absence has to be handled here by
    // hand.
    if (auto it = d.find("ip"); it != d.end())
        my_WAN_IP_ = *it;
    else
        my_WAN_IP_.reset();
    fbLikeLink_ = V::linkText(d, "fbl");
    aboutFBLink_ = V::linkText(d, "aboutFBUrl");
    aboutTWLink_ = V::linkText(d, "aboutTWUrl");
    appStoreGiftUrl_ = V::text(d, "giftUrl");
    pushNotificationsURL_ = V::text(d, "pnp");
    sharingPromoText_ = parseSharingPromoTextArray(V::array(d, "sharingPromoText"));
    promoText_ = V::text(d, "promoText");
    promoHTML_ = V::text(d, "promoRichText");
    // Sticky: only a text changes it.
    if (auto first = V::text(d, "firstInstall")) firstInstall_ = *first == "true";
    newsletterSubscribeBody_ = V::text(d, "news_body");
    newsletterSubscribeSubject_ = V::text(d, "news_subject");
    auto subscribed = V::text(d, "subscribed");
    // The field holds either the text "true" or nothing; "false" or any other text clears it.
    newsletterSubscriptionCode_ = subscribed && *subscribed == "true" ? subscribed : std::nullopt;
    newsletterSubscribeToken_ = V::text(d, "subscriptionToken");
    newsletterSubscribeEmail_ = V::text(d, "subscriptionEmail");
    inAppNewsAlertURL_ = V::text(d, "promoVideoUrl");
    inAppNewsAlertImpressionURL_ = V::text(d, "promoVideoImpressionUrl");
    inAppNewsAlertClickURL_ = V::text(d, "promoVideoClickUrl");
    inAppNewsAlertText_ = V::text(d, "promoVideoText");
    extendedAppAttributes_ = V::dictionary(d, "ext");
    KxRewardTargetGame::parseRewardTargetGames(V::array(d, "rewardTargetGames"));
}

void KxAppsGrid::postDocumentArrived(const json& d, bool isCachedData) {
    // The arrival carries the address of the caller's document and not a copy. An observer that
    // needs it after the notification must copy it.
    foundation::Notification note{kGridDocumentArrivedNotification, this, nullptr,
                                  DocumentArrival{this, &d, isCachedData}};
    foundation::NotificationCenter::defaultCenter().post(note);
}

// Turns [{"name":"mail","list":[{"id":"a","text":"Hi"}]}] into {"mail":{"a":"Hi"}}. Incomplete
// groups and entries are skipped one by one, and input that is no array gives an empty object,
// never null.
json KxAppsGrid::parseSharingPromoTextArray(const std::optional<json>& array) {
    json result = json::object();
    if (!array || !array->is_array()) return result;
    for (const auto& group : *array) {
        if (!group.is_object()) continue;
        auto name = KxGridValues::text(group, "name");
        auto list = KxGridValues::array(group, "list");
        if (!name || !list) continue;
        json texts = json::object();
        for (const auto& entry : *list) {
            if (!entry.is_object()) continue;
            auto id = KxGridValues::text(entry, "id");
            auto text = KxGridValues::text(entry, "text");
            if (id && text) texts[*id] = *text;
        }
        // A group name that comes twice keeps only the later group's texts; the two are not
        // merged. Within a group a repeated id likewise keeps its last text.
        result[*name] = std::move(texts);
    }
    return result;
}

// Also decides about the grid button: getGridButtonUrl() reports the grid as disabled while there
// is no HTML grid address.
bool KxAppsGrid::canShowHTMLGrid() const { return htmlAppsGridUrl_ && !htmlAppsGridUrl_->empty(); }

// --- analytics of the grid ---

void KxAppsGrid::analiticsSharingEnabled(bool enabled) {
    if (asrEnabled_) analyticsEvent("SharingEnabled", {{"enabled", enabled ? "YES" : "NO"}});
}

void KxAppsGrid::logGridItemClick(const KxAppsGridItem& item, const std::string& location) {
    // Id and place are joined into one value, so an item "abc" opened in the store is logged as
    // "abc in store".
    analyticsEvent("GridIconClicked", {{"appName", item.appId() + " " + location}});
}

void KxAppsGrid::didClickOnGridItemWillOpenAppOnDevice(const KxAppsGridItem& item) {
    logGridItemClick(item, "on device");
}

void KxAppsGrid::didClickOnGridItemWillOpenAppStorePage(const KxAppsGridItem& item) {
    logGridItemClick(item, "in store");
}

void KxAppsGrid::didClickOnGridItemGiftIcon(const KxAppsGridItem& item) {
    // Shares its event name with the ordinary clicks; only the argument's key tells a gift from
    // them.
    analyticsEvent("GridIconClicked", {{"GridGiftAnApp", item.appId()}});
}

void KxAppsGrid::didShowPage(int page) {
    // The page number counts laid-out pages and not the document's groups, as a large group fills
    // several pages. Nothing is sent before pages exist or for a number out of range.
    if (!appsGridGroupsPreordered_ || page < 0 || page >= static_cast<int>(appsGridGroupsPreordered_->size())) return;
    analyticsEvent("GridPageShown", {{"group", (*appsGridGroupsPreordered_)[page]->groupId()}});
}

void KxAppsGrid::didClickOnGridItemTellAFriendIcon() { analyticsEvent("GridTellAFriend", json::object()); }

void KxAppsGrid::didSendTellAFriendEMail() { analyticsEvent("GridTellAFriendEmailSent", json::object()); }

void KxAppsGrid::didCloseGridView() { analyticsEvent("GridClose", json::object()); }

// --- request parameters ---

std::string KxAppsGrid::isJailBrokenStr() const { return KxUtils::isJailBroken() ? "1" : "0"; }

void KxAppsGrid::loadUsageTimeData() {
    auto& defaults = foundation::UserDefaults::standard();
    usageTimeCurrent_ = static_cast<double>(defaults.integerForKey(kUsageTimeCurrentKey));
    usageTimePrevious_ = static_cast<double>(defaults.integerForKey(kUsageTimePreviousKey));
    // Starts the clock for this run, so the time between the last save and this start is not
    // counted as usage.
    resetUsageTimeStartTime();
}

void KxAppsGrid::saveUsageTimeData() {
    auto& defaults = foundation::UserDefaults::standard();
    // Only whole numbers are stored: 12.7 is saved as 12, while the field in memory keeps its
    // fraction.
    defaults.setInteger(static_cast<std::int64_t>(usageTimeCurrent_), kUsageTimeCurrentKey);
    defaults.setInteger(static_cast<std::int64_t>(usageTimePrevious_), kUsageTimePreviousKey);
    defaults.synchronize();
}

void KxAppsGrid::updateUsageTime(bool save) {
    double now = now2001();
    usageTimeCurrent_ += now - usageTimeStartTime_;
    // Moving the start time on keeps a stretch from being added twice. With a start of 100, a call
    // at 130 adds 30 and a second call at 135 adds only 5.
    usageTimeStartTime_ = now;
    if (save) saveUsageTimeData();
}

// Drops whatever has passed since the last start time; call updateUsageTime() first if that
// stretch should count.
void KxAppsGrid::resetUsageTimeStartTime() { usageTimeStartTime_ = now2001(); }

void KxAppsGrid::resetUsageTimeData() {
    usageTimeCurrent_ = 0;
    resetUsageTimeStartTime();
    // Saves both figures, though only the current one was reset. The callers below therefore set
    // usageTimePrevious_ before they call this method, so that the stored pair matches.
    saveUsageTimeData();
}

void KxAppsGrid::usageTimeGridUpdateSuccess() {
    usageTimePrevious_ = 0;
    resetUsageTimeData();
}

// The first failure puts the gathered time aside and starts a new count; further failures change
// nothing until a success clears it. With 50 gathered, a failure gives previous 50 and current 0;
// a second failure at current 20 leaves both as they are.
void KxAppsGrid::usageTimeGridUpdateFailure() {
    if (usageTimePrevious_ != 0) return;
    usageTimePrevious_ = usageTimeCurrent_;
    resetUsageTimeData();
}

// The figure put aside by a failed update goes first, unchanged, until an update succeeds. Only
// when there is none is the running time brought up to date, in memory and not in UserDefaults,
// and reported.
std::int32_t KxAppsGrid::getUserUsageTimeForUrl() {
    double figure = usageTimePrevious_;
    if (figure == 0) {
        updateUsageTime(false);
        figure = usageTimeCurrent_;
    }
    // Converting a double beyond the range of int32 is undefined in C++, hence the clamp. The
    // negated comparison also catches NaN, which would fail both a plain "<=" and the test on the
    // next line.
    if (!(figure > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (figure >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(figure);
}

json KxAppsGrid::genericUrlParameters(bool) const {
    json params = json::object();
    params["v"] = appVersion();
    params["lv"] = kLibraryVersion;
    params["model"] = KxUIDeviceHardware::platform();
    params["uid"] = KxUtils::appUUID();
    params["os"] = foundation::DeviceProfile::current().systemVersion;
    params["lc"] = KxLocalizationLib::getUserLanguageSetting();
    params["kxmsg"] = services::TextMessaging::canSendText() ? "1" : "0";
    params["wifi"] = KxReachabilityObserver::sharedObserver().hasWifiInternetReachability() ? "true" : "false";
    // Sent only when an override has been set, so its absence leaves the key out instead of
    // sending it empty.
    if (countryCodeOverride_) params["countryCodeOverride"] = *countryCodeOverride_;
    return params;
}

json KxAppsGrid::genericUrlParameters() const { return genericUrlParameters(false); }

std::string KxAppsGrid::createQueryStringFromDict(const json& dict) const {
    // JSON null stands for "the generic parameters", which is how createNewsUrlByAddingStdParams()
    // gets them. An empty object is not null and is passed on as it is.
    return KxURLUtils::createQueryStringFromDict(dict.is_null() ? genericUrlParameters() : dict);
}

std::string KxAppsGrid::getGridLastTimeUpdatedStr() { return getFileLastUpdatedTime(dataFilePath()); }

std::string KxAppsGrid::getAgeGatePassedParameter() const {
    // Any stored response other than 1 is reported as "false".
    return foundation::UserDefaults::standard().integerForKey(kAgeGateResponseKey) == 1 ? "true" : "false";
}

// Building the parameters is not free of side effects: it may advance the usage time, and it posts
// a notification while the rewarded-push flag is set. Call it once for each request that is really
// wanted.
json KxAppsGrid::gridUrlParameters(const std::string& appName, bool getNews) {
    json params = genericUrlParameters();
    params["appname"] = appName;
    params["ut"] = std::to_string(getUserUsageTimeForUrl());
    // The modification time of the cached grid file, or "0" when none can be read, so deleting the
    // file also resets this parameter.
    params["last_update"] = getGridLastTimeUpdatedStr();
    if (sendRewardedPushParam_) {
        params["rp"] = "true";
        // Goes out while the parameters are being built, before any request made from them can
        // have been answered.
        foundation::NotificationCenter::defaultCenter().post(kGridRewardedPushSentNotification, this);
    }
    if (pushPayloadDataToSend_) params["pnd"] = *pushPayloadDataToSend_;
    KxAppsGridDisplay::Size screen = KxAppsGridDisplay::shared()->screenSize();
    params["h"] = KxGridValues::format0f(screen.height);
    params["w"] = KxGridValues::format0f(screen.width);
    params["ssc"] = KxGridValues::format1f(foundation::DeviceProfile::current().scale);
    if (auto vid = KxUtils::getKxVendorId()) params["vid"] = *vid;
    if (auto aid = KxUtils::getKxAdvertisingId()) params["aid"] = *aid;
    params["jb"] = isJailBrokenStr();
    params["agp"] = getAgeGatePassedParameter();
    params["vsg"] = videoSharingGalleryEnabled_ ? "true" : "false";
    params["tzo"] = KxUtils::getTimeZoneOffsetNumber();
    if (currentPlayerId_) params["pid"] = *currentPlayerId_;
    if (getNews) {
        // In debug mode 0 is sent in place of the stored news timestamp, which itself stays
        // unchanged.
        std::int64_t ts = newsDebugMode() ? 0 : KxNewsState::getNewsTimestamp();
        params["newsTs"] = std::to_string(ts);
    }
    // Added last, so an optional parameter replaces a standard one of the same name.
    if (optionalParams_.is_object())
        for (const auto& [key, value] : optionalParams_.items()) params[key] = value;
    return params;
}

std::string KxAppsGrid::createGridUrlWithParams(const std::string& baseUrl, const std::string& appName, bool getNews) {
    // Always joins with "?", so the base URL must not have a query of its own.
    return baseUrl + "?" + KxURLUtils::createQueryStringFromDict(gridUrlParameters(appName, getNews));
}

std::string KxAppsGrid::createNewsUrlByAddingStdParams(const std::string& url) const {
    // Always joins with "&", so the URL must already have a query: "news?id=1" works, a bare
    // "news" would not.
    return url + "&" + createQueryStringFromDict(nullptr);
}

std::string KxAppsGrid::getFileLastUpdatedTime(const std::string& path) {
    auto date = KxFileLib::getFileModificationDate(path);
    if (!date) return "0";
    return KxGridValues::format0f(*date - foundation::kReferenceDate1970);
}

void KxAppsGrid::addOptionalUrlParameter(const json& value, const std::string& key) {
    // The first parameter turns the store into an object; until then gridUrlParameters() skips it.
    // Adding a key again replaces its value.
    if (!optionalParams_.is_object()) optionalParams_ = json::object();
    optionalParams_[key] = value;
}

// No result means that the key was never added; a key stored with JSON null comes back as a null
// value instead.
std::optional<json> KxAppsGrid::getOptionalParameterForKey(const std::string& key) const {
    if (!optionalParams_.is_object()) return std::nullopt;
    auto it = optionalParams_.find(key);
    if (it == optionalParams_.end()) return std::nullopt;
    return *it;
}

// Needs no grid object, so ProxyHooks::pingParams() can use it before a shared grid exists.
json KxAppsGrid::genericProxyPingParams() {
    return {{"appname", KxAppsGridItem::getAppURLScheme()},
            {"v", appVersion()},
            {"dm", newsDebugMode() ? "1" : "0"},
            {"uid", KxUtils::appUUID()}};
}

json KxAppsGrid::genericVideoParameters() const {
    return {{"languageCode", KxLocalizationLib::getUserLanguageSetting()},
            {"tz", localTimeZoneName()},
            {"tzo", KxUtils::getTimeZoneOffsetNumber()}};
}

std::string KxAppsGrid::getShareVideoUrl(const std::string& format, const std::string& appName,
                                         const std::string& videoUrl) const {
    // The format's tokens take the app name, the video address and the user id in this order, each
    // encoded beforehand. A format with only two tokens simply leaves out the id.
    std::string url = replaceTokens(format, {KxURLUtils::URL_UTF8EncodedString(appName),
                                             KxURLUtils::URL_UTF8EncodedString(videoUrl),
                                             KxURLUtils::URL_UTF8EncodedString(KxUtils::appUUID())});
    // If the parameters cannot be added, the filled-in URL is used without them rather than giving
    // up.
    url = KxURLUtils::urlStringWithParameters(url, genericVideoParameters()).value_or(url);
    return KxHttpProxyHelper::getUrl(url);
}

std::string KxAppsGrid::getTimeZoneInfoParams() {
    // The offset goes out multiplied by 1000, unlike the "tzo" parameter of the other requests:
    // where that one is 3600, this one is 3600000.
    return "timeZoneId=" + KxURLUtils::URL_UTF8EncodedString(localTimeZoneName()) +
           "&timeZoneOffset=" + std::to_string(KxUtils::getTimeZoneOffsetNumber() * 1000);
}

json KxAppsGrid::genericPushParameters() const {
    return {{"appname", KxAppsGridItem::getAppURLScheme()},
            {"v", appVersion()},
            {"model", KxUIDeviceHardware::platform()},
            {"uid", KxUtils::appUUID()},
            {"os", foundation::DeviceProfile::current().systemVersion},
            {"lc", KxLocalizationLib::getUserLanguageSetting()},
            {"tz", localTimeZoneName()},
            {"tzo", KxUtils::getTimeZoneOffsetNumber()}};
}

// Tries the TZ variable, then /etc/timezone, then the target of the /etc/localtime link, and takes
// the first that gives a name; "GMT" is the last resort, so the result is never empty.
std::string KxAppsGrid::localTimeZoneName() {
    auto fromZoneinfoPath = [](const std::string& path) -> std::string {
        auto at = path.find("zoneinfo/");
        // 9 is the length of "zoneinfo/": "/usr/share/zoneinfo/Asia/Tokyo" gives "Asia/Tokyo". A
        // path without that folder gives an empty name, and the caller goes on to its next source.
        return at == std::string::npos ? std::string() : path.substr(at + 9);
    };
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        // TZ may begin with a colon, so ":Europe/Paris" gives "Europe/Paris". An absolute path is
        // cut down to its zone name; any other text is returned as written.
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (!name.empty() && name[0] == '/') name = fromZoneinfoPath(name);
        if (!name.empty()) return name;
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (file && std::getline(file, line)) {
        line = KxStringUtils::trim(line);
        if (!line.empty()) return line;
    }
    std::error_code ec;
    // Fails when /etc/localtime is a plain file instead of a link; the error code then skips this
    // source without a throw.
    auto target = fs::read_symlink("/etc/localtime", ec);
    if (!ec) {
        std::string name = fromZoneinfoPath(target.string());
        if (!name.empty()) return name;
    }
    return "GMT";
}

// --- catalogue: icon cache, pages, grid button ---

std::string KxAppsGrid::imageCacheFilePath() { return KxUtils::cachesPath(kIconCacheFolder); }

// Maps a URL to the same file name every time, without touching the disk. No result means the URL
// has no last component to go by, and getGridImage() then neither reads nor requests anything.
std::optional<std::string> KxAppsGrid::imageCachePathForUrl(const std::string& url) {
    auto parts = net::URLParts::asWritten(url);
    std::string last;
    if (parts.valid)
        last = kxtext::lastPathComponent(parts.path);
    else
        last = kxtext::lastPathComponent(url.substr(0, url.find('?')));
    if (last.empty() || last == "/") return std::nullopt;

    // The file is named by a digest of the URL: nothing the server sends
    // can name a path outside the cache folder. The extension and the "@2x"
    // mark of the URL's last component are kept (the mark sets the scale).
    std::string extension;
    std::string stem = last;
    // A dot in first place starts no extension, so ".png" alone keeps none.
    if (auto dot = last.rfind('.'); dot != std::string::npos && dot > 0) {
        std::string ext = last.substr(dot + 1);
        // Only one to five ASCII-style letters or digits pass as an extension; anything else stays
        // in the stem and is left out of the file name.
        bool plain = !ext.empty() && ext.size() <= 5 &&
                     std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
        if (plain) {
            extension = "." + ext;
            stem = last.substr(0, dot);
        }
    }
    // The length test comes first because size() - 3 would wrap around for a shorter stem.
    bool retinaMark = stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0;
    std::string name = security::sha1Hex(url) + (retinaMark ? "@2x" : "") + extension;
    return (fs::path(imageCacheFilePath()) / name).string();
}

// True only when the icon is on disk. A failed request is not logged here, while a folder or file
// that cannot be written is.
bool KxAppsGrid::iconLoadCallback(KxAsyncHttpRequest& request, const std::string& cachePath) {
    if (!request.isHTTPSuccess() || !request.receivedData()) return false;
    auto saved = foundation::createFolders(fs::path(cachePath).parent_path());
    // Written only if the folder is there, and atomically, so getGridImage() does not find a
    // half-written icon. Either failure ends up in the same variable for the log line below.
    if (saved.hasValue()) saved = foundation::writeFileAtomically(cachePath, *request.receivedData());
    if (saved.isError()) foundation::Log::write("The grid's icon cannot be cached: " + saved.error().message);
    return saved.hasValue();
}

void KxAppsGrid::notifyGridButtonChanged() {
    auto d = delegate();
    if (d && d->respondsToGridIconIsAvailable()) {
        // The delegate is called later and through a weak pointer, so one that is gone by then is
        // skipped; the notification below does not wait for it.
        std::weak_ptr<KxAppsGridDelegate> weak = d;
        performAfter("gridIconIsAvailable", 0.01,
                     foundation::bindWeak(weak, [](auto& target) { target.gridIconIsAvailable(); }));
    }
    foundation::NotificationCenter::defaultCenter().post(kGridButtonIconChangedNotification);
}

void KxAppsGrid::gridIconLoadCallback(KxAsyncHttpRequest& request, const std::string& cachePath) {
    iconLoadCallback(request, cachePath);
    // Depends on the HTTP result alone, so the change is announced even when the icon could not be
    // stored.
    if (request.isHTTPSuccess()) notifyGridButtonChanged();
}

// A null result can mean an unusable URL, a cached icon that was not to be read, an image that
// failed to load or one that is not cached yet. The callback runs only for a download, never for a
// file already there, and storing the data is its job, as in gridIconLoadCallback().
KxAppsGrid::ImagePtr KxAppsGrid::getGridImage(const std::string& url, ImageCallback callback, bool readImageFromDisk) {
    auto path = imageCachePathForUrl(url);
    if (!path) return nullptr;
    std::error_code ec;
    if (fs::is_regular_file(*path, ec)) {
        sharedAppsGrid().setGridImageExistsOnDisk(true);
        return readImageFromDisk ? KxAppsGridDisplay::shared()->imageWithContentsOfFile(*path) : nullptr;
    }
    if (auto made = foundation::createFolders(imageCacheFilePath()); made.isError())
        foundation::Log::write("The grid's icons cannot be cached: " + made.error().message);
    // Without a callback nothing would receive the data, so no request is made.
    if (callback) {
        auto request = KxAsyncHttpRequest::initWithStringURL(url);
        request->setCallbackSelector(std::move(callback));
        request->sendRequest();
    }
    return nullptr;
}

KxAppsGrid::ImagePtr KxAppsGrid::getGridImage(const std::string& url, ImageCallback callback) {
    return getGridImage(url, std::move(callback), true);
}

// Splits the groups into pages of at most 8 items in landscape and 9 otherwise. A group of 20
// visible items becomes portrait pages of 9, 9 and 2; the pages keep the order of groups and
// items.
void KxAppsGrid::prepareGridGroups(const GroupList& groups, bool forLandscapeDisplay) {
    const size_t pageSize = forLandscapeDisplay ? 8 : 9;
    GroupList pages;
    for (const auto& group : groups) {
        // A group that fits is used as it is, hidden items included; only groups that must be
        // split have them filtered out below.
        if (group->appsGridItems().size() <= pageSize) {
            pages.push_back(group);
            continue;
        }
        GroupPtr page;
        for (const auto& item : group->appsGridItems()) {
            if (item->isAppHidden()) continue;
            if (!page || page->appsGridItems().size() == pageSize) {
                // Pages of a split group are group objects of their own, because adding items to
                // the original would change the document's groups. One is made only when a visible
                // item needs it, so a group whose items are all hidden gets no page.
                page = KxAppsGridGroup::initWithKxAppsGridGroup(*group);
                pages.push_back(page);
            }
            page->addAppsGridItem(item);
        }
    }

    auto firstPage = [&](const std::function<bool(const KxAppsGridItem&)>& test) -> int {
        for (size_t i = 0; i < pages.size(); ++i)
            if (itemsContain(*pages[i], test)) return static_cast<int>(i);
        return -1;
    };
    int home = firstPage([](const KxAppsGridItem& item) { return item.isThisAppItem(); });
    if (home < 0 && isIPadModelInPhoneIdiom()) {
        // For an iPad in the phone idiom the item may be listed under the id with "ipad" added:
        // the scheme "abc" is looked up as "abcipad".
        const std::string padId = KxAppsGridItem::getAppURLScheme() + "ipad";
        home = firstPage([&](const KxAppsGridItem& item) { return item.appId() == padId; });
    }
    // Page 0 is the fallback when no page holds this app's item, and also when there are no pages
    // at all, so check the page count before using it.
    homeGroup_ = home < 0 ? 0 : home;
    landscapeMode_ = forLandscapeDisplay;
    appsGridGroupsPreordered_ = std::move(pages);
}

void KxAppsGrid::updateGridItemsAccordingToOrientation() {
    // A tablet never counts as landscape here, so its pages hold up to 9 items either way up.
    bool landscape =
        !foundation::DeviceProfile::current().isTablet() && KxAppsGridDisplay::shared()->isInterfaceLandscape();
    // Cheap to call before each access: pages are rebuilt only after a new document has dropped
    // them or when the orientation differs from the one they were made for.
    if (appsGridGroupsPreordered_ && landscapeMode_ == landscape) return;
    prepareGridGroups(appsGridGroups_.value_or(GroupList{}), landscape);
}

int KxAppsGrid::getGroupCount() {
    if (!appsGridGroups_) return 0;
    updateGridItemsAccordingToOrientation();
    // The call above leaves the pages set, which is why they are not tested here.
    return static_cast<int>(appsGridGroupsPreordered_->size());
}

KxAppsGrid::GroupPtr KxAppsGrid::appsGridGroupForPage(int page) {
    if (!appsGridGroups_) return nullptr;
    // May lay the pages out again after a rotation, so a page number obtained earlier need not
    // refer to the same items any more.
    updateGridItemsAccordingToOrientation();
    if (page < 0 || page >= static_cast<int>(appsGridGroupsPreordered_->size())) return nullptr;
    return (*appsGridGroupsPreordered_)[page];
}

std::optional<KxAppsGrid::ItemList> KxAppsGrid::getGridItems(bool, bool, int page) {
    // Reads the cached file only while there has been no group list at all. A refused document
    // leaves an empty list, not none, so it does not cause another read; a missing file does.
    if (!appsGridGroups_) updateAppsGridFromFile();
    // A negative page asks for the items of all groups in one list, hidden ones included.
    if (page < 0) return allGridItems_;
    auto group = appsGridGroupForPage(page);
    if (!group) return std::nullopt;
    return group->appsGridItems();
}

// Looks in three steps: this app's item, its iPad entry when running in the phone idiom, then the
// first item with a button URL. A disabled grid and a missing URL both return nothing; only
// isGridDisabled tells them apart.
KxAppsGrid::Text KxAppsGrid::getGridButtonUrl(const ItemList& items, bool* isGridDisabled) const {
    if (isGridDisabled) *isGridDisabled = false;
    std::optional<json> candidate;
    for (const auto& item : items) {
        if (item->isThisAppItem()) {
            // The search ends at the first such item even if it has no button URL; the candidate
            // then stays empty and the next steps take over.
            candidate = item->appGridButtonUrl();
            break;
        }
    }
    if (!candidate && isIPadModelInPhoneIdiom()) {
        const std::string padId = KxAppsGridItem::getAppURLScheme() + "ipad";
        for (const auto& item : items) {
            if (item->appId() == padId) {
                candidate = item->appGridButtonUrl();
                break;
            }
        }
    }
    if (!candidate) {
        for (const auto& item : items) {
            if (item->appGridButtonUrl()) {
                candidate = item->appGridButtonUrl();
                break;
            }
        }
    }
    // A candidate that is not a text ends the search without a result, and the flag stays false.
    if (!candidate || !candidate->is_string()) return std::nullopt;
    const auto& url = candidate->get_ref<const std::string&>();
    // A single blank or "disabled" in place of a URL switches the button off, as does a document
    // without an HTML grid address.
    bool disabled = url == " " || url == "disabled" || !canShowHTMLGrid();
    if (isGridDisabled) *isGridDisabled = disabled;
    if (disabled) return std::nullopt;
    return getRetinaImageUrl(url, false);
}

KxAppsGrid::ImagePtr KxAppsGrid::getGridItemButtonImage(const ItemList& items, bool readImageFromDisk,
                                                       bool* isGridDisabled) {
    auto url = getGridButtonUrl(items, isGridDisabled);
    if (!url) return nullptr;
    // getGridImage() derives the same path from the same URL, so the callback stores the icon
    // exactly where the next call will look for it.
    auto path = imageCachePathForUrl(*url);
    if (!path) return nullptr;
    // The download may end after the grid is gone; the weak pointer turns the callback into
    // nothing then. The path is copied into the callback because this method has long returned by
    // that time.
    std::weak_ptr<KxAppsGrid> weak = weak_from_this();
    std::string cachePath = *path;
    return getGridImage(*url,
                        foundation::bindWeak(weak,
                                             [cachePath](auto& grid, KxAsyncHttpRequest& request) {
                                                 grid.gridIconLoadCallback(request, cachePath);
                                             }),
                        readImageFromDisk);
}

KxAppsGrid::ImagePtr KxAppsGrid::getGridItemButtonImage() { return getGridItemButtonImage(allGridItems_, true, nullptr); }

KxAppsGrid::Text KxAppsGrid::getGridButtonCachedPath() const {
    auto url = getGridButtonUrl(allGridItems_, nullptr);
    if (!url) return std::nullopt;
    // The path is worked out and not looked up, so the file need not exist yet.
    return imageCachePathForUrl(*url);
}

bool KxAppsGrid::isRetinaDisplay() { return KxUtils::isRetinaDisplay(); }

std::string KxAppsGrid::getRetinaImageUrl(const std::string& url, bool isAppIcon) {
    // Remembered so that this static method reads the shared grid's switches without creating a
    // grid just to ask.
    const bool shared = hasSharedAppsGrid();
    if (!isAppIcon && shared && sharedAppsGrid().retinaGridButtonDisabled()) return url;
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    const bool retina = isRetinaDisplay();
    const char* from = nullptr;
    const char* to = nullptr;
    // Picks the size to replace and its successor. Retina phones take 57 to 114 for app icons and
    // 60 to 120 for buttons, an iPad in the phone idiom without retina takes buttons from 120 down
    // to 60, and a retina tablet takes buttons from 120 to 240 and, if enabled, icons from 72 to
    // 144. In other cases the URL stays as it is.
    if (!tablet && retina) {
        from = isAppIcon ? "57" : "60";
        to = isAppIcon ? "114" : "120";
    } else if (!tablet && isIPad()) {
        if (!isAppIcon) from = "120", to = "60";
    } else if (tablet && retina) {
        if (!isAppIcon)
            from = "120", to = "240";
        else if (shared && sharedAppsGrid().iPadRetinaIconsEnabled())
            from = "72", to = "144";
    }
    if (!from) return url;

    // Only the part after the last slash is rewritten, so a number in a folder name survives:
    // "img60/btn60.png" becomes "img60/btn120.png".
    size_t slash = url.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string last = url.substr(start);
    if (last.find(from) == std::string::npos) return url;
    std::string replaced;
    size_t pos = 0;
    const std::string f(from);
    // Replaces each occurrence, so "60x60.png" becomes "120x120.png". The search resumes behind
    // the match in the unchanged name, so the inserted digits are not searched again.
    for (size_t at; (at = last.find(f, pos)) != std::string::npos; pos = at + f.size()) {
        replaced.append(last, pos, at - pos);
        replaced += to;
    }
    replaced.append(last, pos, std::string::npos);
    return url.substr(0, start) + replaced;
}
