#include "KxMarketing/Grid/KxNewsHooks.h"

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"

namespace {

KxNewsHooks::Hooks& storage() {
    static auto* hooks = new KxNewsHooks::Hooks();  // main thread only; lives for the process
    return *hooks;
}

}  // namespace

std::string KxNewsReportItem::getCachedDurationString() const {
    return KxUtils::getDurationStringInMs(foundation::Clock::now() - receivedTime);
}

void KxNewsHooks::setHooks(Hooks hooks) { storage() = std::move(hooks); }

const KxNewsHooks::Hooks& KxNewsHooks::hooks() { return storage(); }

bool KxNewsHooks::hasNewsSplashDict() { return storage().hasNewsSplashDict ? storage().hasNewsSplashDict() : false; }

std::optional<KxNewsReportItem> KxNewsHooks::getNewsSplashItem() {
    return storage().getNewsSplashItem ? storage().getNewsSplashItem() : std::nullopt;
}

std::optional<std::string> KxNewsHooks::loadStep() { return storage().loadStep ? storage().loadStep() : std::nullopt; }

void KxNewsHooks::setLoadStep(const std::string& step) {
    if (storage().setLoadStep) storage().setLoadStep(step);
}

void KxNewsHooks::setNewsCheckStarted() {
    if (storage().setNewsCheckStarted) storage().setNewsCheckStarted();
}

void KxNewsHooks::setNewsCheckEnded() {
    if (storage().setNewsCheckEnded) storage().setNewsCheckEnded();
}

void KxNewsHooks::setDidStartNewNewsRequest(bool started) {
    if (storage().setDidStartNewNewsRequest) storage().setDidStartNewNewsRequest(started);
}

void KxNewsHooks::setDidEndNewNewsRequest(bool ended) {
    if (storage().setDidEndNewNewsRequest) storage().setDidEndNewNewsRequest(ended);
}

double KxNewsHooks::newsShownTime() { return storage().newsShownTime ? storage().newsShownTime() : 0.0; }

void KxNewsHooks::invalidateLastCheckDate() {
    if (storage().invalidateLastCheckDate) storage().invalidateLastCheckDate();
}
