#pragma once

// The sandbox's banner creatives, drawn with cairo: a strip of `w` x `h`
// points at `scale` in a colour taken from the text, with a paw print and
// the text (the network's family, say). PNG bytes; deterministic.

#include <string>

namespace adsandbox {

std::string adCreativePng(const std::string& text, double w, double h, double scale);

}  // namespace adsandbox
