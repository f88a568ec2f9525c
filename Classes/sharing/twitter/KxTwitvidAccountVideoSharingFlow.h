#pragma once

// A "TW" video flow over one kind of Twitter account helper: the account's
// availability, access and OAuth Echo data and its error domain come from
// the helper; the flow on top says how access is requested and which tweet
// sheet it uses. Main thread.

#include <memory>

#include "Classes/sharing/twitter/KxTwitvidVideoSharingFlowBase.h"

template <class AccountHelper>
class KxTwitvidAccountVideoSharingFlow : public KxTwitvidVideoSharingFlowBase {
public:
    explicit KxTwitvidAccountVideoSharingFlow(std::shared_ptr<AccountHelper> accountHelper)
        : accountHelper_(std::move(accountHelper)) {}

    const std::shared_ptr<AccountHelper>& accountHelper() const { return accountHelper_; }

protected:
    bool accountAvailable() const override { return accountHelper_->available(); }
    bool accountAccessGranted() override { return accountHelper_->accessGranted(); }
    KxTwitterOAuthData makeOAuthData() override { return accountHelper_->requestTwitterOAuthData(); }
    const char* accountErrorDomain() const override { return AccountHelper::kErrorDomain; }

private:
    std::shared_ptr<AccountHelper> accountHelper_;
};
