/*
 * Adds the refresh token and the linked flag to the JSON dictionary of the base class.
 */
#include "Classes/sharing/youtube/KxYouTubeSessionData.h"

void KxYouTubeSessionData::writeExtraFields(nlohmann::json& d) const {
    if (refreshToken_) d["refreshToken"] = *refreshToken_;
    d["accountLinked"] = accountLinked_;
}

// A missing or wrongly typed key is skipped and leaves its member as it was.
void KxYouTubeSessionData::readExtraFields(const nlohmann::json& d) {
    if (auto it = d.find("refreshToken"); it != d.end() && it->is_string()) refreshToken_ = it->get<std::string>();
    if (auto it = d.find("accountLinked"); it != d.end() && it->is_boolean()) accountLinked_ = it->get<bool>();
}

void KxYouTubeSessionData::clearExtraFields() {
    refreshToken_.reset();
    accountLinked_ = false;
}
