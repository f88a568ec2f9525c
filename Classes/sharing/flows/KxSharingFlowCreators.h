#pragma once

// The flow creators that the services' libraries register with a flows
// factory, per identifier and per app context (one registry per request
// type): the usual creator, and the one over the device's own account, whose
// flow is preferred when the grid allows the system account ("iOSFBSharing")
// and that flow is available. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Classes/character/RivuDodiRidi.h"
#include "Classes/sharing/flows/KxAbstractSharingFlow.h"
#include "platform/foundation/Context.h"

template <class Request>
class KxSharingFlowCreators {
public:
    using Creator = std::function<std::shared_ptr<KxAbstractSharingFlow>(const Request&)>;

    // The registry of the current app context.
    static KxSharingFlowCreators& current() { return foundation::Context::current().object<KxSharingFlowCreators>(); }

    void registerCreator(const std::string& id, Creator creator) { byId_[id] = std::move(creator); }
    void registerSystemAccountCreator(const std::string& id, Creator creator) {
        systemAccountById_[id] = std::move(creator);
    }

    // The flow the registered creators make for `id`: the system account's
    // where allowed and available, else the usual creator's (which may be
    // unavailable); null where neither makes one.
    std::shared_ptr<KxAbstractSharingFlow> create(const std::string& id, const Request& request) const {
        std::shared_ptr<KxAbstractSharingFlow> flow;
        auto system = systemAccountById_.find(id);
        if (system != systemAccountById_.end() && system->second && systemAccountAllowed()) {
            flow = system->second(request);
            if (flow && !flow->isAvailable()) flow.reset();
        }
        auto it = byId_.find(id);
        if (!flow && it != byId_.end() && it->second) flow = it->second(request);
        return flow;
    }

private:
    static bool systemAccountAllowed() {
        auto* grid = RivuDodiRidi::sharedAppGrid();
        return grid && grid->isiOSFBSharingEnabled();
    }

    std::map<std::string, Creator> byId_;
    std::map<std::string, Creator> systemAccountById_;
};
