// quib_font: the kit's font library. Owns the one loaded font, the target geometry the draws
// are clipped to, reading the font files, and drawing and measuring text at 16 and 32 bits per
// pixel. Checking the files' bytes belongs to quib_font_file.cpp; the tier comes from the kit.
//
// Sections: [SECTION] state, [SECTION] files, [SECTION] text walk, [SECTION] glyph drawing,
// [SECTION] API.
#include "quib_font.h"

#include "internal/quib_fd.h"
#include "quib_font_internal.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>
#include <utility>

namespace quib::font {
namespace {

// [SECTION] state ----------------------------------------------------------------------------

struct Target {
    int width = 0, height = 0, pitch = 0;
};

std::unique_ptr<Font> g_font;
Target g_target;

// [SECTION] files ----------------------------------------------------------------------------

// Larger than any index the format's bounds allow and than any image of the largest side.
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

struct FileBytes {
    Owned<uint8_t> data;
    std::size_t size = 0;
    std::span<const uint8_t> span() const { return {data.get(), size}; }
};

bool read_all(int fd, uint8_t *out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    uint8_t extra;
    return ::read(fd, &extra, 1) == 0; // a file that grew while read is not the one measured
}

// The whole of a regular file; false when missing, unreadable, empty or too large.
bool read_file(const char *path, FileBytes &out) {
    if (!path) return false;
    const unique_fd fd = open_regular_for_read(path);
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0 || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > kMaxFileBytes)
        return false;
    out.size = static_cast<std::size_t>(st.st_size);
    out.data.reset(static_cast<uint8_t *>(std::malloc(out.size)));
    return out.data && read_all(fd.get(), out.data.get(), out.size);
}

int load_for_tier(int tier, const char *png_path, const char *idx_path) {
    FileBytes png, idx;
    if (!read_file(idx_path, idx) || !read_file(png_path, png)) return -1;
    return load_font_bytes(png.span(), idx.span(), tier);
}

// [SECTION] text walk ------------------------------------------------------------------------

// Calls place(glyph, pen) for each character of text in turn, with the pen (columns from the
// text's start) where that glyph stands, and returns the pen after the last: drawing and
// measuring walk the same way, so a width is what a draw covers. 64-bit, so that no text of
// wide glyphs overflows.
template <class Place> int64_t walk_text(const Strike &s, const char *text, Place place) {
    int64_t pen = 0;
    const Glyph *prev = nullptr;
    for (const char *p = text; *p;) {
        const uint32_t cp = next_code_point(p);
        const Glyph *g = cp == kInvalid ? s.replacement : find_glyph(s, cp);
        if (!g) g = s.missing;
        if (prev) pen += kerning(s, prev->code_point, g->code_point);
        place(*g, pen);
        pen += g->advance;
        prev = g;
    }
    return pen;
}

// [SECTION] glyph drawing --------------------------------------------------------------------

// The kit's translucent blend of one field, (a * colour + (255 - a) * destination) / 255.
constexpr uint32_t blend_field(uint32_t s, uint32_t d, uint32_t a) {
    return (a * s + (255 - a) * d) / 255;
}

struct Px16 {
    uint16_t colour;
    uint16_t operator()(uint32_t d, uint32_t a) const {
        const uint32_t s = colour;
        const uint32_t r = blend_field(s >> 11, d >> 11, a);
        const uint32_t g = blend_field((s >> 5) & 0x3F, (d >> 5) & 0x3F, a);
        const uint32_t b = blend_field(s & 0x1F, d & 0x1F, a);
        return static_cast<uint16_t>(r << 11 | g << 5 | b);
    }
};

struct Px32 {
    uint32_t colour; // 0xRRGGBB
    uint32_t operator()(uint32_t d, uint32_t a) const {
        const uint32_t r = blend_field((colour >> 16) & 0xFF, d >> 24, a);
        const uint32_t g = blend_field((colour >> 8) & 0xFF, (d >> 16) & 0xFF, a);
        const uint32_t b = blend_field(colour & 0xFF, (d >> 8) & 0xFF, a);
        return r << 24 | g << 16 | b << 8 | 0xFF;
    }
};

// Columns or rows [lo, hi) of a glyph span starting at start that fall inside [0, limit).
struct Range {
    int64_t lo, hi;
};
Range clip_range(int64_t start, int64_t length, int64_t limit) {
    return {std::max<int64_t>(start, 0), std::min<int64_t>(start + length, limit)};
}

template <class Pixel, class Blend> struct GlyphPainter {
    uint8_t *origin; // the target's first pixel
    Target target;
    const Font &font;
    Blend blend;

    // The glyph's box at (gx, gy) relative to the origin, cut to the target.
    void paint(const Glyph &g, int64_t gx, int64_t gy) const {
        const Range cols = clip_range(gx, g.w, target.width);
        const Range rows = clip_range(gy, g.h, target.height);
        for (int64_t row = rows.lo; row < rows.hi; ++row) {
            const uint8_t *cov = font.image.get() +
                                 static_cast<std::size_t>(g.y + (row - gy)) * font.image_width +
                                 g.x + static_cast<std::size_t>(cols.lo - gx);
            auto *px =
                reinterpret_cast<Pixel *>(origin + static_cast<std::size_t>(row) *
                                                       static_cast<std::size_t>(target.pitch)) +
                cols.lo;
            for (int64_t col = cols.lo; col < cols.hi; ++col, ++px, ++cov)
                if (*cov) *px = blend(*px, *cov);
        }
    }
};

// A geometry the draws can trust: whole pixels a row, every row at least width pixels long.
bool target_usable(const Target &t, int bytes_per_pixel) {
    return t.width > 0 && t.height > 0 && t.pitch % bytes_per_pixel == 0 &&
           int64_t{t.pitch} >= int64_t{t.width} * bytes_per_pixel;
}

template <class Pixel, class Blend>
void draw_text(Pixel *dst, int x, int y, const char *text, Blend blend, int size) {
    if (!g_font || !dst || !text || !target_usable(g_target, sizeof(Pixel))) return;
    const Strike *s = pick_strike(*g_font, size);
    if (!s) return;
    const GlyphPainter<Pixel, Blend> painter{reinterpret_cast<uint8_t *>(dst), g_target, *g_font,
                                             blend};
    const int64_t baseline = int64_t{y} + s->ascent;
    walk_text(*s, text, [&](const Glyph &g, int64_t pen) {
        if (g.w && g.h) painter.paint(g, int64_t{x} + pen + g.left, baseline - g.top);
    });
}

} // namespace

// Replaces the font only with one that loaded whole: a refused file leaves the previous font.
int load_font_bytes(std::span<const uint8_t> png, std::span<const uint8_t> idx, int tier) {
    std::unique_ptr<Font> f = parse_font(png, idx, tier);
    if (!f) return -1;
    g_font = std::move(f);
    return 0;
}

} // namespace quib::font

// [SECTION] API ------------------------------------------------------------------------------

using namespace quib::font;

extern "C" void quib_font_set_fb(int width, int height, int pitch) {
    g_target = {width, height, pitch};
}

extern "C" int quib_font_load(const char *png_path, const char *idx_path) {
    return load_for_tier(std::clamp(quib_font_tier(), 0, QUIB_FONT_TIERS - 1), png_path, idx_path);
}

extern "C" int quib_font_reload_tier(int tier, const char *png_path, const char *idx_path) {
    if (tier < 0 || tier >= QUIB_FONT_TIERS) return -1;
    return load_for_tier(tier, png_path, idx_path);
}

extern "C" void quib_font_unload(void) {
    g_font.reset();
}

extern "C" void quib_font_drawtext(uint16_t *dst, int x, int y, const char *text, uint16_t rgb565,
                                   int size) {
    draw_text(dst, x, y, text, Px16{rgb565}, size);
}

extern "C" void quib_font_drawtext32(uint32_t *dst, int x, int y, const char *text, uint32_t rgb,
                                     int size) {
    draw_text(dst, x, y, text, Px32{rgb & 0xFFFFFF}, size);
}

extern "C" int quib_font_width_text(const char *text, int size) {
    const Strike *s = g_font && text ? pick_strike(*g_font, size) : nullptr;
    if (!s) return 0;
    const int64_t w = walk_text(*s, text, [](const Glyph &, int64_t) {});
    return static_cast<int>(std::clamp<int64_t>(w, 0, INT_MAX));
}

extern "C" int quib_font_line_height(int size) {
    const Strike *s = g_font ? pick_strike(*g_font, size) : nullptr;
    return s ? s->line_height : 0;
}

// The paths live here until the next call: the kit loads from them at once.
extern "C" int quib_font_shipped(const char **png_path, const char **idx_path) {
    static quib::FilePath png, idx;
    if (!png_path || !idx_path ||
        !find_shipped_font(reinterpret_cast<const void *>(&quib_font_shipped), png, idx))
        return -1;
    *png_path = png;
    *idx_path = idx;
    return 0;
}

// Without classes asked for, the single font is the whole configuration, and it is in place.
extern "C" int quib_font_config_multifont(int multi, const char *, const char *,
                                          const quib_font_class *, int *, int *) {
    return multi ? -1 : 0;
}
