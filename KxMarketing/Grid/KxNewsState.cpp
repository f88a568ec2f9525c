/*
 * Finds and reads the news files of the current language and keeps the flags and times of the
 * running check. Reading the waiting item goes from the splash file through getNewsSplashDict to
 * getNewsSplash, which joins the dictionary with its report. Nothing read is cached, so a replaced
 * file shows at the next call. Times held as state count from 2001, while times given to reports
 * count from 1970.
 */
#include "KxMarketing/Grid/KxNewsState.h"

#include <filesystem>
#include <limits>

#include "KxMarketing/Utils/KxFileLib.h"
#include "KxMarketing/Utils/KxJSONArrayExt.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"

using json = nlohmann::json;

KxNewsReportItem KxNewsReportItem::fromDictionary(const json& dict) {
    KxNewsReportItem out;
    if (!dict.is_object()) return out;
    out.newsId = KxJSONArrayExt::getStringFromJSONDict(dict, "newsId");
    out.rewardedPush = KxJSONArrayExt::getStringFromJSONDict(dict, "rp");
    out.newsReportingId = KxJSONArrayExt::getStringFromJSONDict(dict, "reportingId");
    if (auto session = KxJSONArrayExt::getNumberFromJSONDict(dict, "appSession")) {
        // A boolean is taken as a number here, true as 1 and false as 0. It needs its own branch
        // because get<double>() throws on a JSON boolean.
        double v = session->is_boolean() ? (session->get<bool>() ? 1.0 : 0.0) : session->get<double>();
        // The range is tested before the cast, since casting a double that the 32-bit type cannot
        // hold is undefined. 12.7 is stored as 12, while 3000000000 leaves the session at 0.
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            out.newsReportingSession = static_cast<std::int32_t>(v);
    }
    return out;
}

std::string KxNewsReportItem::getCachedDurationString() const {
    return KxUtils::getDurationStringInMs(foundation::Clock::now() - receivedTime);
}

KxNewsState& KxNewsState::shared() { return foundation::Context::current().object<KxNewsState>(); }

// --- files ---

std::string KxNewsState::dataFilePath() {
    // The name follows the language setting at the time of the call: "en" gives "en.news.plist",
    // and another setting leads to another file.
    return KxUtils::documentsPath(KxLocalizationLib::getUserLanguageSetting() + "." + kNewsFileName);
}

std::string KxNewsState::dataSplashFilePath() {
    return KxUtils::documentsPath(KxLocalizationLib::getUserLanguageSetting() + "." + kSplashFileName);
}

bool KxNewsState::hasNewsSplashDict() {
    // With the error code, exists answers false on a file system error instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(dataSplashFilePath(), ec);
}

std::optional<json> KxNewsState::getNewsSplashDict() {
    if (!hasNewsSplashDict()) return std::nullopt;
    auto dict = foundation::PropertyList::readFile(dataSplashFilePath());
    // An existing file may still be unreadable or hold something else at its root, such as an
    // array, so the result is tested again.
    if (!dict || !dict->is_object()) return std::nullopt;
    return dict.releaseValue();
}

// Subtracting the distance between the two epochs turns the clock's 1970 time into the 2001 time
// that newsCheckStart holds.
void KxNewsState::startNewsCheck() { setNewsCheckStart(foundation::Clock::now() - foundation::kReferenceDate1970); }

std::optional<KxNewsState::Splash> KxNewsState::getNewsSplash() {
    auto dict = getNewsSplashDict();
    if (!dict) return std::nullopt;
    Splash splash{*dict, KxNewsReportItem::fromDictionary(*dict)};
    // fromDictionary leaves the time at 0, so it is filled in here. Anything that changes the
    // file's date also changes the cached duration reported for the item.
    splash.report.receivedTime = KxFileLib::getFileModificationDate(dataSplashFilePath()).value_or(0);
    return splash;
}

std::optional<KxNewsReportItem> KxNewsState::getNewsSplashItem() {
    auto splash = getNewsSplash();
    if (!splash) return std::nullopt;
    return splash->report;
}

std::int64_t KxNewsState::getNewsTimestamp() {
    auto dict = foundation::PropertyList::readFile(dataFilePath());
    if (!dict || !dict->is_object()) return 0;
    return timestampOf(*dict);
}

std::int64_t KxNewsState::timestampOf(const json& dict) {
    if (!dict.is_object()) return 0;
    auto text = KxJSONArrayExt::getStringFromJSONDict(dict, "timestamp");
    return text ? foundation::leadingInteger<std::int64_t>(*text) : 0;
}

void KxNewsState::invalidateLastCheckDate() { KxFileLib::setOldFileDate(dataFilePath()); }

// --- the news check ---

void KxNewsState::setNewsCheckStarted() {
    // The flag is set before the post, so an observer that runs during the post already sees the
    // new state.
    newsCheckInProgress_ = true;
    foundation::NotificationCenter::defaultCenter().post(kNewsCheckStartedNotification, nullptr);
}

void KxNewsState::setNewsCheckEnded() {
    // The old flag is not looked at, so ending a check twice posts the notice twice.
    newsCheckInProgress_ = false;
    foundation::NotificationCenter::defaultCenter().post(kNewsCheckEndedNotification, nullptr);
}

double KxNewsState::newsShownTime() const {
    // 0 means not shown and has to stay 0; with the offset added it would read as the start of
    // 2001.
    return newsShownTimestamp_ == 0 ? 0 : newsShownTimestamp_ + foundation::kReferenceDate1970;
}
