#pragma once

// One video's rating in the older gallery: reported as inappropriate, rated
// up or down, and whether the server has yet to hear of it (dirty). Archived
// as "videoid" and one integer "f" = flag x 8 + dirty x 4 + up x 2 + down.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

struct MediaReportRow {
    std::string videoId;
    bool flag = false;
    bool dirty = false;
    bool thumbUp = false;
    bool thumbDown = false;

    // Up wins over down; either marks the row dirty; neither changes nothing.
    void setThumbUp(bool up, bool down);
    int packedFlags() const { return (flag ? 8 : 0) + (dirty ? 4 : 0) + (thumbUp ? 2 : 0) + (thumbDown ? 1 : 0); }
    nlohmann::json proxyForJson() const;
    nlohmann::json encode() const;
    static std::shared_ptr<MediaReportRow> decode(const nlohmann::json& archived);
    void updateSentData() { dirty = false; }
};
using MediaReportRowPtr = std::shared_ptr<MediaReportRow>;
