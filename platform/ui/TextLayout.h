#pragma once

// Pango layouts for the text code of the UI layer (measuring and drawing).

#include <pango/pangocairo.h>

#include <memory>
#include <string>

#include "platform/ui/Font.h"

namespace ui::detail {

struct LayoutUnref {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutUnref>;

// The main thread's pango context: 72 units per inch (one unit is one
// point), no hinting, unrounded glyph positions, so that measures do not
// depend on the scale the text is drawn at.
PangoContext* pangoContext();

// `width` < 0: one line per paragraph, no wrapping. `maxLines` > 0 limits the
// lines (the last one ellipsized for the truncating modes); `maxHeight` >= 0
// limits the height the same way.
LayoutPtr createLayout(const std::string& text, const Font& font, double width, LineBreakMode mode,
                       TextAlignment alignment, int maxLines = 0, double maxHeight = -1);

// The logical size of the layout in points (not rounded).
Size layoutSize(PangoLayout* layout);

}  // namespace ui::detail
