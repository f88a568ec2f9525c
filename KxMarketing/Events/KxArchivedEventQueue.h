#pragma once

#include <memory>
#include <string>

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"

// What the two event channels (KxEventManager, KxEventReporting) have in
// common: a queue archived in a Documents plist under the root key "er",
// saved and loaded whole, and an observer that tells the channel when the
// app leaves (appWillExit).
//
// `Owner` derives from this and provides kFileName, kArchiveDescription (the
// words that open the log line of a failed save), encodeWithCoder(),
// initWithCoder(json) and appWillExit(bool). Main thread.
template <class Owner>
class KxArchivedEventQueue : public foundation::RunLoopTarget, public std::enable_shared_from_this<Owner> {
public:
    using Ptr = std::shared_ptr<Owner>;

    static constexpr const char* kArchiveRootKey = "er";
    static constexpr const char* kLibraryVersion = "2.24.5";

    // Observes the app entering the background (when it multitasks), else
    // its termination; both lead to appWillExit().
    void initEventsReporting() {
        std::weak_ptr<Owner> weak = this->weak_from_this();
        auto& center = foundation::NotificationCenter::defaultCenter();
        if (KxUtils::isMultitaskingApp()) {
            exitToken_ = center.addObserver(foundation::AppLifecycle::kDidEnterBackgroundNotification, nullptr,
                                            foundation::bindWeak(weak, [](auto& self, const auto& n) {
                                                self.processNotificationDidEnterBackgroundNotification(n);
                                            }));
        } else {
            exitToken_ = center.addObserver(foundation::AppLifecycle::kWillTerminateNotification, nullptr,
                                            foundation::bindWeak(weak, [](auto& self, const auto& n) {
                                                self.processNotificationWillTerminate(n);
                                            }));
        }
    }

    void processNotificationDidEnterBackgroundNotification(const foundation::Notification&) { owner().appWillExit(true); }
    void processNotificationWillTerminate(const foundation::Notification&) { owner().appWillExit(false); }

    static std::string dataFilePath() { return KxUtils::documentsPath(Owner::kFileName); }

    // Writes {"er": archive} to the Documents file atomically.
    static bool saveEvents(const Owner& queue) {
        auto written = foundation::PropertyList::writeFile(
            nlohmann::json{{kArchiveRootKey, queue.encodeWithCoder()}}, dataFilePath());
        if (written.isError())
            foundation::Log::write(std::string(Owner::kArchiveDescription) + " could not be saved: " +
                                   written.error().message);
        return written.hasValue();
    }

    // The archived queue; a new empty one when the file is missing or cannot
    // be read.
    static Ptr loadEvents() {
        auto root = foundation::PropertyList::readFile(dataFilePath());
        if (!root || !root->is_object()) return std::make_shared<Owner>();
        auto it = root->find(kArchiveRootKey);
        if (it == root->end()) return std::make_shared<Owner>();
        return Owner::initWithCoder(*it);
    }

protected:
    KxArchivedEventQueue() = default;

private:
    Owner& owner() { return static_cast<Owner&>(*this); }

    foundation::ObserverToken exitToken_;
};
