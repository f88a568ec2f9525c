/*
 * Passes news questions and notices on to the Hooks object of the current context. The object is
 * looked up again on every call, so answers installed later are used from the next call on.
 */
#include "KxMarketing/Grid/KxNewsHooks.h"

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"

std::string KxNewsReportItem::getCachedDurationString() const {
    // The clock and receivedTime must both count from 1970, or the difference is no duration.
    return KxUtils::getDurationStringInMs(foundation::Clock::now() - receivedTime);
}

// The caller shares ownership, so the object outlives the call made on it even if the context
// drops it meanwhile.
std::shared_ptr<KxNewsHooks::Hooks> KxNewsHooks::hooks() {
    if (auto installed = foundation::Context::current().find<Hooks>()) return installed;
    static const auto defaults = std::make_shared<Hooks>();  // answers only, no state
    return defaults;
}

bool KxNewsHooks::hasNewsSplashDict() { return hooks()->hasNewsSplashDict(); }

std::optional<KxNewsReportItem> KxNewsHooks::getNewsSplashItem() { return hooks()->getNewsSplashItem(); }

std::optional<std::string> KxNewsHooks::loadStep() { return hooks()->loadStep(); }

void KxNewsHooks::setLoadStep(const std::string& step) { hooks()->setLoadStep(step); }

void KxNewsHooks::setNewsCheckStarted() { hooks()->setNewsCheckStarted(); }

void KxNewsHooks::setNewsCheckEnded() { hooks()->setNewsCheckEnded(); }

void KxNewsHooks::setDidStartNewNewsRequest(bool started) { hooks()->setDidStartNewNewsRequest(started); }

void KxNewsHooks::setDidEndNewNewsRequest(bool ended) { hooks()->setDidEndNewNewsRequest(ended); }

double KxNewsHooks::newsShownTime() { return hooks()->newsShownTime(); }

void KxNewsHooks::invalidateLastCheckDate() { hooks()->invalidateLastCheckDate(); }
