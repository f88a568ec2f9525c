#pragma once

// The sharing targets, one row each: the identifier that the configuration
// and the stored files use, the flow classes that share to it (with their
// base classes, for KxSharingClasses), and what makes its flows. The video
// and link flows factories make a target's built-in flow where no creator
// registered for its identifier gives an available one; the flows over the
// device's own accounts are registered by KxSystemAccountSharing from the
// same rows. Any thread may read the table (it is constant); the flows are
// made on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/sharing/flows/KxTextSharingFlowsFactory.h"
#include "Classes/sharing/flows/KxVideoSharingFlowsFactory.h"

struct KxSharingTarget {
    struct FlowClass {
        const char* name;
        const char* base;
    };

    std::string id;
    std::vector<FlowClass> classes;
    // None: the target is always offered.
    std::function<bool()> isSupported;
    // The built-in flows.
    KxVideoSharingFlowsFactory::Creator video;
    KxTextSharingFlowsFactory::Creator link;
    // The link's message is an HTML body: the link goes in escaped.
    bool htmlLinkMessage = false;
    // Over the device's own accounts: the usual flows, and the ones that
    // take the place of the usual ones where the grid allows.
    KxVideoSharingFlowsFactory::Creator deviceAccountVideo;
    KxTextSharingFlowsFactory::Creator deviceAccountLink;
    KxVideoSharingFlowsFactory::Creator systemAccountVideo;
    KxTextSharingFlowsFactory::Creator systemAccountLink;
};

class KxSharingTargets {
public:
    static const std::vector<KxSharingTarget>& all();
    // The row of an identifier, or none.
    static const KxSharingTarget* withId(const std::string& id);
};
