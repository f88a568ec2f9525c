#pragma once

// The base of the link flows: shares a link, saved as its absolute text and
// restored only when that text parses as a URL. Main thread.

#include "Classes/sharing/flows/KxAbstractSharingFlow.h"

class KxAbstractTextSharingFlow : public KxAbstractSharingFlow {
public:
    static constexpr const char* kClassName = "KxAbstractTextSharingFlow";
    const char* className() const override { return kClassName; }
    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    unsigned shareType() const override { return KxShareTypeLink; }
    std::optional<std::string> shareLink() const override { return shareLink_; }
    void setShareLink(const std::optional<std::string>& url) { shareLink_ = url; }

private:
    std::optional<std::string> shareLink_;
};
