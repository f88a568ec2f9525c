#pragma once

// The sandbox's banner creatives, drawn with cairo: a strip of `w` x `h`
// points at `scale` in a colour taken from the text, with a paw print and
// the text (the network's family, say). PNG bytes; deterministic. Also the
// maker stand-in's grid button.

#include <string>

namespace adsandbox {

std::string adCreativePng(const std::string& text, double w, double h, double scale);

// A full-screen interstitial creative: a poster in the family's colour
// with a big paw, the text and "Tap X to close".
std::string interstitialCreativePng(const std::string& text, double w, double h, double scale);

// A full-screen premium rich-media creative: the same poster, which goes by
// itself and so says "Back to Zibbo in a moment" in place of the X.
std::string premiumCreativePng(const std::string& text, double w, double h, double scale);

// A premium rich-media creative with transparent parts: a card with a
// rounded badge in the lower right quarter, everything else fully clear,
// so that a floater shows the screen beneath and passes touches there.
std::string floaterCreativePng(const std::string& text, double w, double h, double scale);

// The grid button of the maker stand-in: a rounded square of `pixels` a
// side holding three rows of three coloured tiles (the maker's apps).
std::string gridButtonPng(int pixels);

}  // namespace adsandbox
