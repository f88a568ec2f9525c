/*
 * Holds the rules for changing one rating and its two forms: the server's, with a 0 or 1 per
 * field, and the archive's, with all flags in one integer.
 */
#include "Classes/recording/gallery/MediaReportRow.h"

using json = nlohmann::json;

void MediaReportRow::setThumbUp(bool up, bool down) {
    if (up) {
        thumbUp = true;
        thumbDown = false;
    } else if (down) {
        thumbDown = true;
        thumbUp = false;
    } else {
        return;
    }
    dirty = true;
}

json MediaReportRow::proxyForJson() const {
    return json{{"videoId", videoId}, {"up", thumbUp ? 1 : 0}, {"down", thumbDown ? 1 : 0}, {"flag", flag ? 1 : 0}};
}

json MediaReportRow::encode() const { return json{{"videoid", videoId}, {"f", packedFlags()}}; }

std::shared_ptr<MediaReportRow> MediaReportRow::decode(const json& d) {
    if (!d.is_object() || !d.contains("videoid") || !d["videoid"].is_string()) return nullptr;
    auto row = std::make_shared<MediaReportRow>();
    row->videoId = d["videoid"].get<std::string>();
    // A missing or non-integer "f" gives an unrated, clean row. As an example, 14 = 8 + 4 + 2
    // reads as flagged, dirty and up.
    const int f = d.contains("f") && d["f"].is_number_integer() ? d["f"].get<int>() : 0;
    row->flag = f & 8;
    row->dirty = f & 4;
    row->thumbUp = f & 2;
    row->thumbDown = f & 1;
    return row;
}
