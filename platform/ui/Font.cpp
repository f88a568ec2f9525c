#include "platform/foundation/Text.h"
#include "platform/ui/Font.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <utility>

#include "platform/ui/TextLayout.h"

#include <cstdlib>

#include <fontconfig/fontconfig.h>

// Fontconfig keeps a few patterns for the whole process where a leak checker
// cannot see them (no global points at them); they are not ours to free, and
// freeing its caches at exit is unsafe while cairo still holds fonts. Weak:
// a program's own list of suppressions takes its place.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// The leak checker's switches, defined where a sanitizer runtime is linked.
extern "C" __attribute__((weak)) void __lsan_disable();
extern "C" __attribute__((weak)) void __lsan_enable();

namespace ui {
namespace {

bool has(const std::string& hay, const char* needle) { return hay.find(needle) != std::string::npos; }

struct FontDescFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescPtr = std::unique_ptr<PangoFontDescription, FontDescFree>;

FontDescPtr describe(const Font& font) {
    FontDescPtr d(pango_font_description_new());
    std::string fam = font.family();
    pango_font_description_set_family(d.get(), fam.c_str());
    pango_font_description_set_weight(d.get(), font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d.get(), font.isItalic() ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    double size = std::max(font.pointSize(), 0.01);
    pango_font_description_set_absolute_size(d.get(), size * PANGO_SCALE);
    return d;
}

struct Metrics {
    double ascent, descent, height;
};

Metrics metricsOf(const Font& font) {
    static std::map<std::pair<std::string, double>, Metrics> cache;
    auto key = std::make_pair(font.family() + (font.isBold() ? "/b" : "") + (font.isItalic() ? "/i" : ""),
                              font.pointSize());
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto desc = describe(font);
    PangoFontMetrics* m = pango_context_get_metrics(detail::pangoContext(), desc.get(), nullptr);
    Metrics r{pango_font_metrics_get_ascent(m) / double(PANGO_SCALE),
              pango_font_metrics_get_descent(m) / double(PANGO_SCALE), 0};
    int h = pango_font_metrics_get_height(m);
    r.height = h > 0 ? h / double(PANGO_SCALE) : r.ascent + r.descent;
    pango_font_metrics_unref(m);
    if (cache.size() > 512) cache.clear();
    cache.emplace(key, r);
    return r;
}

// Loads fontconfig's configuration on this thread, before pango's font map
// would on a thread of its own. Its parser loses a pattern or two, which a
// leak checker finds at exit and, to match them against the suppression
// above, sends through a symbolizer that reads this whole executable: most
// of a second at the end of every run of a sanitizer build. Allocated with
// the checker looking away, they are never found.
void loadFontConfiguration() {
    if (__lsan_disable && __lsan_enable) __lsan_disable();
    FcInit();
    if (__lsan_disable && __lsan_enable) __lsan_enable();
}

}  // namespace

std::string Font::family() const {
    std::string n = foundation::asciiLower(name_);
    if (has(n, "mono") || has(n, "courier") || has(n, "menlo")) return "DejaVu Sans Mono";
    if ((has(n, "serif") && !has(n, "sans")) || has(n, "times") || has(n, "georgia")) return "DejaVu Serif";
    return "DejaVu Sans";
}

bool Font::isBold() const {
    std::string n = foundation::asciiLower(name_);
    return has(n, "bold") || has(n, "heavy") || has(n, "black");
}

bool Font::isItalic() const {
    std::string n = foundation::asciiLower(name_);
    return has(n, "italic") || has(n, "oblique");
}

double Font::ascender() const { return metricsOf(*this).ascent; }
double Font::descender() const { return metricsOf(*this).descent; }
double Font::lineHeight() const { return metricsOf(*this).height; }

namespace detail {

PangoContext* pangoContext() {
    static PangoContext* ctx = [] {
        loadFontConfiguration();
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(c, o);
        cairo_font_options_destroy(o);
        pango_cairo_context_set_resolution(c, 72.0);
        pango_context_set_round_glyph_positions(c, FALSE);
        // Hand pango's font map back at exit.
        std::atexit([] {
            g_object_unref(ctx);
            pango_cairo_font_map_set_default(nullptr);
        });
        return c;
    }();
    return ctx;
}

LayoutPtr createLayout(const std::string& text, const Font& font, double width, LineBreakMode mode,
                       TextAlignment alignment, int maxLines, double maxHeight) {
    LayoutPtr layout(pango_layout_new(pangoContext()));
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    auto desc = describe(font);
    pango_layout_set_font_description(layout.get(), desc.get());
    switch (alignment) {
        case TextAlignment::Left: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT); break;
        case TextAlignment::Center: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER); break;
        case TextAlignment::Right: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT); break;
    }
    if (width >= 0) {
        pango_layout_set_width(layout.get(), static_cast<int>(std::lround(width * PANGO_SCALE)));
        pango_layout_set_wrap(layout.get(), mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        PangoEllipsizeMode ell = PANGO_ELLIPSIZE_NONE;
        if (mode == LineBreakMode::TruncateHead) ell = PANGO_ELLIPSIZE_START;
        if (mode == LineBreakMode::TruncateMiddle) ell = PANGO_ELLIPSIZE_MIDDLE;
        if (mode == LineBreakMode::TruncateTail) ell = PANGO_ELLIPSIZE_END;
        if (ell != PANGO_ELLIPSIZE_NONE && (maxLines > 0 || maxHeight >= 0)) {
            pango_layout_set_ellipsize(layout.get(), ell);
            if (maxLines > 0) pango_layout_set_height(layout.get(), -maxLines);
            else pango_layout_set_height(layout.get(), static_cast<int>(maxHeight * PANGO_SCALE));
        }
    }
    return layout;
}

Size layoutSize(PangoLayout* layout) {
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
}

}  // namespace detail

namespace text {

Size measure(const std::string& s, const Font& font, double width, LineBreakMode mode, int maxLines) {
    if (s.empty()) return {0, 0};
    auto layout = detail::createLayout(s, font, width, mode, TextAlignment::Left);
    PangoLayout* l = layout.get();
    double w = 0, h = 0;
    int lines = pango_layout_get_line_count(l);
    if (maxLines > 0 && lines > maxLines) {
        PangoLayoutIter* it = pango_layout_get_iter(l);
        int i = 0;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            w = std::max(w, logical.width / double(PANGO_SCALE));
            h = (logical.y + logical.height) / double(PANGO_SCALE);
        } while (++i < maxLines && pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
    } else {
        Size sz = detail::layoutSize(l);
        w = sz.width;
        h = sz.height;
    }
    if (width >= 0) w = std::min(w, width);
    return {std::ceil(w - 1e-9), std::ceil(h - 1e-9)};
}

Size sizeWithFont(const std::string& s, const Font& font) { return measure(s, font, -1, LineBreakMode::Clip); }

Size sizeWithFont(const std::string& s, const Font& font, Size constrained, LineBreakMode mode) {
    Size sz = measure(s, font, constrained.width, mode);
    if (sz.height > constrained.height && constrained.height >= 0) {
        // Only whole lines that fit count.
        double line = std::ceil(font.lineHeight());
        double fit = line > 0 ? std::floor(constrained.height / line) * line : 0;
        sz.height = std::min(sz.height, fit);
    }
    return sz;
}

}  // namespace text

}  // namespace ui
