/*
 * Supplies the share type, the file path and its saved form for flows that share an image,
 * replacing the base's throwing versions of shareType and setShareFile.
 */
#pragma once

// The base of the image flows: shares an image file. Main thread.

#include "Classes/sharing/flows/KxAbstractSharingFlow.h"

class KxAbstractImageSharingFlow : public KxAbstractSharingFlow {
public:
    static constexpr const char* kClassName = "KxAbstractImageSharingFlow";
    // Saved keys are built from this virtual name, so a subclass that overrides it stores the
    // inherited properties under its own name too.
    const char* className() const override { return kClassName; }
    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    unsigned shareType() const override { return KxShareTypeImage; }
    void setShareFile(const std::optional<std::string>& path) override { shareFile_ = path; }
    const std::optional<std::string>& shareFile() const { return shareFile_; }

private:
    std::optional<std::string> shareFile_;
};
