#pragma once

// Our promo music video, "glimmertune.m4v": a few seconds of stars twinkling
// and a note bouncing over a flat teal field, with a little arpeggio tune,
// encoded as H.264 (libx264, Baseline) and AAC in an MPEG-4 file. Drawn with
// cairo and synthesised here from fixed values; small (tens of kilobytes).
// The middle of every frame stays the flat field colour, which the app's
// tests look for on the player.

#include <array>
#include <filesystem>

namespace zibboart {

inline constexpr const char* kPromoMovieName = "glimmertune.m4v";

// The field colour, 0..255.
inline constexpr int kPromoFieldRgb[3] = {40, 170, 200};

struct PromoMovieSpec {
    int width = 480;
    int height = 320;
    int fps = 15;
    double seconds = 4.0;
    int sampleRate = 22050;
    // The field's colour, 0..255 (the shipped movie's teal unless given).
    std::array<int, 3> fieldRgb = {kPromoFieldRgb[0], kPromoFieldRgb[1], kPromoFieldRgb[2]};
};

// Writes the movie. Throws std::runtime_error when it cannot be encoded or
// written.
void writePromoMovie(const std::filesystem::path& path, const PromoMovieSpec& spec = {});

}  // namespace zibboart
