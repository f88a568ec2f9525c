#include "Classes/recording/gallery/MediaInfo.h"

#include "platform/foundation/JsonNumber.h"

using json = nlohmann::json;

namespace {

std::string text(const json& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

std::int32_t number(const json& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return 0;
    return foundation::JsonNumber::integerOrText<std::int32_t>(*it).value_or(0);
}

}  // namespace

std::shared_ptr<MediaInfo> MediaInfo::fromListEntry(const json& e) {
    if (!e.is_object()) return nullptr;
    auto m = std::make_shared<MediaInfo>();
    m->title = text(e, "title");
    m->description = text(e, "description");
    m->thumbnailUrl = text(e, "thumbnailUrl");
    m->mediaUrl = text(e, "videoUrl");
    m->author = text(e, "author");
    m->videoId = text(e, "videoId");
    m->viewCount = number(e, "viewCount");
    m->duration = number(e, "duration");
    m->thumbsUp = number(e, "thumbsUpCount");
    m->thumbsDown = number(e, "thumbsDownCount");
    m->promoText = text(e, "promoText");
    m->promoUrl = text(e, "promoUrl");
    m->clickUrl = text(e, "clickUrl");
    m->impressUrl = text(e, "impUrl");
    return m;
}

json MediaInfo::encode() const {
    return json{{"kvideoId", videoId},       {"ktitle", title},         {"kdescription", description},
                {"kthumbnailUrl", thumbnailUrl}, {"kmediaUrl", mediaUrl},  {"kauthor", author},
                {"kviewCount", viewCount},   {"kduration", duration},   {"kthumbsUp", thumbsUp},
                {"kthumbsDown", thumbsDown}, {"promoUrl", promoUrl},    {"promoText", promoText},
                {"clickUrl", clickUrl},      {"impressUrl", impressUrl}};
}

std::shared_ptr<MediaInfo> MediaInfo::decode(const json& d) {
    if (!d.is_object()) return nullptr;
    auto m = std::make_shared<MediaInfo>();
    m->videoId = text(d, "kvideoId");
    m->title = text(d, "ktitle");
    m->description = text(d, "kdescription");
    m->thumbnailUrl = text(d, "kthumbnailUrl");
    m->mediaUrl = text(d, "kmediaUrl");
    m->author = text(d, "kauthor");
    m->viewCount = number(d, "kviewCount");
    m->duration = number(d, "kduration");
    m->thumbsUp = number(d, "kthumbsUp");
    m->thumbsDown = number(d, "kthumbsDown");
    m->promoUrl = text(d, "promoUrl");
    m->promoText = text(d, "promoText");
    m->clickUrl = text(d, "clickUrl");
    m->impressUrl = text(d, "impressUrl");
    return m;
}
