/*
 * Converts a video between JSON and MediaInfo by two tables that pair each field with its keys.
 * Both readers go through read(), which picks the key column, and encode() writes the archive
 * column that decode() reads.
 */
#include "Classes/recording/gallery/MediaInfo.h"

#include "platform/foundation/JsonNumber.h"

using json = nlohmann::json;

namespace {

// A number is taken in its JSON spelling, so an id sent as 42 becomes "42"; a missing key or
// another type gives empty text.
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

// Each field's key in a server's list entry and in the archive.
template <class T>
struct Field {
    const char* listKey;
    const char* archiveKey;
    T MediaInfo::*member;
};
// A new text field needs a row here to be read and archived. Changing an archive key makes that
// field of existing archives read as empty.
constexpr Field<std::string> kTexts[] = {
    {"title", "ktitle", &MediaInfo::title}, {"description", "kdescription", &MediaInfo::description},
    {"thumbnailUrl", "kthumbnailUrl", &MediaInfo::thumbnailUrl}, {"videoUrl", "kmediaUrl", &MediaInfo::mediaUrl},
    {"author", "kauthor", &MediaInfo::author}, {"videoId", "kvideoId", &MediaInfo::videoId},
    {"promoText", "promoText", &MediaInfo::promoText}, {"promoUrl", "promoUrl", &MediaInfo::promoUrl},
    {"clickUrl", "clickUrl", &MediaInfo::clickUrl}, {"impUrl", "impressUrl", &MediaInfo::impressUrl},
};
constexpr Field<std::int32_t> kNumbers[] = {
    {"viewCount", "kviewCount", &MediaInfo::viewCount}, {"duration", "kduration", &MediaInfo::duration},
    {"thumbsUpCount", "kthumbsUp", &MediaInfo::thumbsUp}, {"thumbsDownCount", "kthumbsDown", &MediaInfo::thumbsDown},
};

// A video from `d`, read with the archive's keys or the list's.
std::shared_ptr<MediaInfo> read(const json& d, bool archived) {
    // Null is for input that is no object; an empty object gives a video with empty texts and
    // zeros.
    if (!d.is_object()) return nullptr;
    auto m = std::make_shared<MediaInfo>();
    for (const auto& f : kTexts) (*m).*f.member = text(d, archived ? f.archiveKey : f.listKey);
    for (const auto& f : kNumbers) (*m).*f.member = number(d, archived ? f.archiveKey : f.listKey);
    return m;
}

}  // namespace

std::shared_ptr<MediaInfo> MediaInfo::fromListEntry(const json& e) { return read(e, false); }

json MediaInfo::encode() const {
    json out = json::object();
    for (const auto& f : kTexts) out[f.archiveKey] = this->*f.member;
    for (const auto& f : kNumbers) out[f.archiveKey] = this->*f.member;
    return out;
}

std::shared_ptr<MediaInfo> MediaInfo::decode(const json& d) { return read(d, true); }
