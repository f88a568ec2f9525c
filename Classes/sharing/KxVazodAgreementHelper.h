#pragma once

// The video host's terms: whether the user has agreed to them (a user
// default). Main thread only.

class KxVazodAgreementHelper {
public:
    static constexpr const char* kHasUserAgreedKey = "KxVazodAgreementHelper.hasUserAgreed";
    // Removes the stored agreement and synchronises the user defaults.
    void clear();
};
