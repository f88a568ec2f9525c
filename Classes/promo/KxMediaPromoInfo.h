#pragma once

// One promo music-video record: the video's name (also its file name), its
// download URL, the full-version link and the buy link, as the grid names
// them and as the promo state archives them. Any thread; not shared.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class KxMediaPromoInfo {
public:
    using Ptr = std::shared_ptr<KxMediaPromoInfo>;
    using Text = std::optional<std::string>;

    // The video among the app's resources, and the promo that is only a link.
    static constexpr const char* kBundledVideoName = "glimmertune.m4v";
    static constexpr const char* kExternalVideoName = "externalVideo";
    // Names that begin with this name a video of the web video gallery.
    static constexpr const char* kGalleryVideoPrefix = "kxdororuvoapp://video/";

    // The four grid keys; a value that is not a text is none.
    static Ptr initWithDictionary(const nlohmann::json& dict);
    // The archived form (the "k..." keys); anything but an object gives none.
    static Ptr initWithCoder(const nlohmann::json& archive);
    nlohmann::json encodeWithCoder() const;

    // The file to play: the bundled video's resource file for its name, else
    // the file of that name in the promo video folder.
    std::string getFullVideoPath() const;

    bool isGalleryVideo() const;

    Text musicVideoName;
    Text musicVideoUrl;
    Text musicVideoFullVersionUrl;
    Text musicVideoBuyUrl;
};

// Whether a field of the record holds a text; an empty one counts as none.
inline bool hasText(const KxMediaPromoInfo::Text& text) { return text && !text->empty(); }
