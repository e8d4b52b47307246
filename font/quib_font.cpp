// quib_font: the kit's font library. Owns the default font, the target geometry the draws
// are clipped to, reading the font files, and drawing and measuring text at 16 and 32 bits per
// pixel, with the class fonts where they are configured. Checking the files' bytes belongs to
// quib_font_file.cpp, the classes and their fonts to quib_font_classes.cpp; the tier comes from
// the kit.
//
// Sections: [SECTION] state, [SECTION] files, [SECTION] text walk, [SECTION] glyph drawing,
// [SECTION] API.
#include "quib_font.h"

#include "internal/quib_copy_short.h"
#include "internal/quib_fd.h"
#include "quib_font_internal.h"

#include <algorithm>
#include <bit>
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

// The whole of a regular file; false when missing, unreadable, empty or too large.
bool read_file(const char *path, FileBytes &out) {
    out.data.reset(read_regular_file(path, kMaxFileBytes, &out.size));
    return out.data != nullptr;
}

} // namespace

std::unique_ptr<Font> read_font(int tier, const char *png_path, const char *idx_path) {
    FileBytes png, idx;
    if (!read_file(idx_path, idx) || !read_file(png_path, png)) return nullptr;
    return parse_font(png.span(), idx.span(), tier);
}

namespace {

// The default font for the tier, and then the class fonts from their files: the default's
// failure keeps every font as it was.
int load_for_tier(int tier, const char *png_path, const char *idx_path, bool with_classes) {
    std::unique_ptr<Font> f = read_font(tier, png_path, idx_path);
    if (!f) return -1;
    g_font = std::move(f);
    if (with_classes) reload_classes(tier);
    return 0;
}

// [SECTION] text walk ------------------------------------------------------------------------

// Calls place(glyph, pen) for each character of text in turn, with the pen (columns from the
// text's start) where that glyph stands, and returns the pen after the last: drawing and
// measuring walk the same way, so a width is what a draw covers. 64-bit, so that no text of
// wide glyphs overflows.
template <class Place> int64_t walk_text(const Strike &s, const char *text, Place place) {
    int64_t pen = 0;
    std::size_t prev = SIZE_MAX; // the glyph before, by its number in the strike
    for (const char *p = text; *p;) {
        const uint32_t cp = next_code_point(p);
        const Glyph *g;
        std::size_t n;
        if (cp < s.direct.size() && (n = s.direct[cp]) != kNoGlyph) {
            g = &s.glyphs[n];
        } else {
            g = cp == kInvalid ? s.replacement : find_glyph(s, cp);
            if (!g) g = s.missing;
            n = static_cast<std::size_t>(g - s.glyphs.data());
        }
        if (prev != SIZE_MAX) pen += kerning(s, prev, *g);
        place(*g, pen);
        pen += g->advance;
        prev = n;
    }
    return pen;
}

// The class fonts' strikes for size, null where a class takes the default.
struct ClassStrikes {
    const Strike *strike[kClassCount];
    ClassStrikes(const ClassTable &t, int size) {
        for (int c = 0; c < kClassCount; ++c)
            strike[c] = t.font[c] ? pick_strike(*t.font[c], size) : nullptr;
    }
};

// walk_text with class fonts: place(glyph, pen, font) gets the font the glyph's image lies in.
// A character goes to its class's font when that has its glyph, else to the default's glyph or
// missing glyph; an invalid sequence is the default's replacement. Kerning applies only between
// neighbours of one strike, as no font knows another's pairs.
template <class Place>
int64_t walk_classes(const Strike &def, const Font &def_font, const ClassTable &t,
                     const ClassStrikes &cs, const char *text, Place place) {
    int64_t pen = 0;
    const Glyph *prev = nullptr;
    const Strike *prev_strike = nullptr;
    for (const char *p = text; *p;) {
        const uint32_t cp = next_code_point(p);
        const Strike *s = &def;
        const Font *f = &def_font;
        const Glyph *g = nullptr;
        if (cp == kInvalid) {
            g = def.replacement;
        } else {
            const CharClass c = class_of(cp);
            if (cs.strike[c] && (g = find_glyph(*cs.strike[c], cp))) {
                s = cs.strike[c];
                f = t.font[c];
            } else if (!(g = find_glyph(def, cp))) {
                g = def.missing;
            }
        }
        if (prev && prev_strike == s)
            pen += kerning(*s, static_cast<std::size_t>(prev - s->glyphs.data()), *g);
        place(*g, pen, *f);
        pen += g->advance;
        prev = g;
        prev_strike = s;
    }
    return pen;
}

// [SECTION] glyph drawing --------------------------------------------------------------------

// The kit's translucent blend of one field, (a * colour + (255 - a) * destination) / 255, is
// done eight 16-bit lanes at a time: GCC's and Clang's vector extensions lower to SSE2 on hosts
// and NEON on the device. A field's blend never leaves 16 bits (255 * 255 at most).
typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef uint8_t u8x8 __attribute__((vector_size(8)));
typedef uint8_t u8x4 __attribute__((vector_size(4)));

// x / 255 for every x a blend gives, exactly. SSE2's 16-bit multiply-high makes the division by
// the constant two instructions; NEON has no such multiply, but its shift-and-accumulate makes
// (y + (y >> 8)) >> 8 with y = x + 1 two, and y + (y >> 8) stays within 16 bits.
constexpr uint32_t div255_shifts(uint32_t x) {
    const uint32_t y = x + 1;
    return (y + (y >> 8)) >> 8;
}
constexpr bool div255_shifts_exact() {
    for (uint32_t x = 0; x <= 255u * 255u; ++x)
        if (div255_shifts(x) != x / 255 || x + 1 + ((x + 1) >> 8) > 0xFFFFu) return false;
    return true;
}
static_assert(div255_shifts_exact());

inline u16x8 div255(u16x8 x) {
#if defined(__SSE2__)
    return x / 255;
#else
    const u16x8 y = x + 1;
    return (y + (y >> 8)) >> 8;
#endif
}

// Eight RGB565 pixels a vector; coverage 0 gives back the destination exactly, so every pixel
// of a row is blended alike.
struct Px16 {
    uint16_t colour;
    using Vec = u16x8;
    using Cov = u16x8;
    static constexpr std::size_t kPixels = 8;
    struct Lanes {
        u16x8 r, g, b; // the colour's fields
        u16x8 blend(u16x8 d, u16x8 a) const {
            const u16x8 keep = 255 - a;
            const u16x8 rr = div255(a * r + keep * (d >> 11));
            const u16x8 gg = div255(a * g + keep * ((d >> 5) & 0x3F));
            const u16x8 bb = div255(a * b + keep * (d & 0x1F));
            return rr << 11 | gg << 5 | bb;
        }
    };
    Lanes lanes() const {
        return {u16x8{} + static_cast<uint16_t>(colour >> 11),
                u16x8{} + static_cast<uint16_t>((colour >> 5) & 0x3F),
                u16x8{} + static_cast<uint16_t>(colour & 0x1F)};
    }
    static u16x8 coverage(const uint8_t *cov) {
        u8x8 c;
        std::memcpy(&c, cov, sizeof c);
        return __builtin_convertvector(c, u16x8);
    }
    // All ones in the first k lanes.
    static u16x8 first(std::size_t k) {
        return std::bit_cast<u16x8>(u16x8{0, 1, 2, 3, 4, 5, 6, 7} < static_cast<uint16_t>(k));
    }
};

// Four of the kit's 32-bit pixels a vector, each split into two pairs of 16-bit lanes: bytes 0
// and 2 of the value (the pad byte and green), bytes 1 and 3 (blue and red). The pairs are cut
// by shifts of the 32-bit value, so they hold on either byte order; a pixel's coverage fills
// both lanes of its pair. A blended pixel's pad byte is 0xFF; a pixel of coverage 0 stays as it
// was, pad byte and all.
struct Px32 {
    uint32_t colour; // 0xRRGGBB
    using Vec = u32x4;
    using Cov = u16x8;
    static constexpr std::size_t kPixels = 4;
    struct Lanes {
        u16x8 even, odd; // the colour's green over 0 (the pad byte is set after), red over blue
        u32x4 blend(u32x4 d, u16x8 a) const {
            const u16x8 keep = 255 - a;
            const u16x8 de = std::bit_cast<u16x8>(d & 0x00FF00FFu);
            const u16x8 dd = std::bit_cast<u16x8>((d >> 8) & 0x00FF00FFu);
            const u32x4 e = std::bit_cast<u32x4>(div255(a * even + keep * de));
            const u32x4 o = std::bit_cast<u32x4>(div255(a * odd + keep * dd));
            const u32x4 drawn = std::bit_cast<u32x4>(std::bit_cast<u32x4>(a) != 0);
            return ((e | o << 8 | 0xFFu) & drawn) | (d & ~drawn);
        }
    };
    Lanes lanes() const {
        const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        return {std::bit_cast<u16x8>(u32x4{} + (g << 16)),
                std::bit_cast<u16x8>(u32x4{} + (r << 16 | b))};
    }
    static u16x8 coverage(const uint8_t *cov) {
        u8x4 c;
        std::memcpy(&c, cov, sizeof c);
        return __builtin_convertvector(__builtin_shufflevector(c, c, 0, 0, 1, 1, 2, 2, 3, 3),
                                       u16x8);
    }
    // All ones in the lanes of the first k pixels.
    static u16x8 first(std::size_t k) {
        return std::bit_cast<u16x8>(u16x8{0, 0, 1, 1, 2, 2, 3, 3} < static_cast<uint16_t>(k));
    }
};

// The stored pixels at p as a vector.
template <class Vec, class Pixel> Vec load_px(const Pixel *p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Rows of a glyph that the target and the glyph image both reach past by whole vectors: K
// vectors a row, the last one's coverage cut to the glyph by tail (all ones when the glyph's
// width is whole vectors), so the pixels after the glyph are blended at coverage 0 and stored
// as they were. K is fixed, so a row runs with no branch.
template <class Blend, std::size_t K, class Pixel>
void paint_whole_rows(uint8_t *row, std::size_t pitch, const uint8_t *cov, std::size_t cov_pitch,
                      int64_t rows, const typename Blend::Lanes &lanes, typename Blend::Cov tail) {
    using Vec = typename Blend::Vec;
    constexpr std::size_t per = Blend::kPixels;
    static_assert(sizeof(Vec) == per * sizeof(Pixel));
    for (int64_t r = 0; r < rows; ++r, row += pitch, cov += cov_pitch) {
        auto *px = reinterpret_cast<Pixel *>(row);
        for (std::size_t k = 0; k < K; ++k) {
            typename Blend::Cov c = Blend::coverage(cov + k * per);
            if (k == K - 1) c &= tail;
            const Vec out = lanes.blend(load_px<Vec>(px + k * per), c);
            std::memcpy(px + k * per, &out, sizeof out);
        }
    }
}

// n > 0 pixels of a glyph row, a vector at a time, where whole vectors past the row may not be
// touched. The last vector ends at the row's end and may overlap the one before: it is blended
// from the stored pixels before anything is stored, so every pixel is blended once. A row
// narrower than a vector is blended in a copy.
template <class Blend, class Pixel>
void paint_row(Pixel *px, const uint8_t *cov, std::size_t n, const typename Blend::Lanes &lanes) {
    using Vec = typename Blend::Vec;
    constexpr std::size_t per = Blend::kPixels;
    static_assert(sizeof(Vec) == per * sizeof(Pixel));
    if (n < per) {
        Pixel p[per] = {};
        uint8_t c[per] = {};
        copy_short(p, px, n * sizeof(Pixel));
        copy_short(c, cov, n);
        const Vec out = lanes.blend(load_px<Vec>(p), Blend::coverage(c));
        std::memcpy(p, &out, sizeof out);
        copy_short(px, p, n * sizeof(Pixel));
        return;
    }
    const Vec last = lanes.blend(load_px<Vec>(px + n - per), Blend::coverage(cov + n - per));
    for (std::size_t j = 0; j + per < n; j += per) {
        const Vec out = lanes.blend(load_px<Vec>(px + j), Blend::coverage(cov + j));
        std::memcpy(px + j, &out, sizeof out);
    }
    std::memcpy(px + n - per, &last, sizeof last);
}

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
        if (cols.hi <= cols.lo || rows.hi <= rows.lo) return;
        const auto n = static_cast<std::size_t>(cols.hi - cols.lo);
        const typename Blend::Lanes lanes = blend.lanes();
        auto coverage_at = [&](int64_t row) {
            return font.image.get() +
                   static_cast<std::size_t>(g.y + (row - gy)) * font.image_width + g.x +
                   static_cast<std::size_t>(cols.lo - gx);
        };
        // Whole vectors fit when the rounded-up row stays inside the target's width and the
        // last row's rounded-up coverage inside the image.
        constexpr std::size_t per = Blend::kPixels;
        const std::size_t rounded = (n + per - 1) / per * per;
        const uint8_t *image_end =
            font.image.get() + std::size_t{font.image_width} * font.image_height;
        const bool whole =
            cols.lo + static_cast<int64_t>(rounded) <= target.width &&
            rounded <= static_cast<std::size_t>(image_end - coverage_at(rows.hi - 1));
        const auto pitch = static_cast<std::size_t>(target.pitch);
        uint8_t *first_row = origin + static_cast<std::size_t>(rows.lo) * pitch +
                             static_cast<std::size_t>(cols.lo) * sizeof(Pixel);
        if (whole) {
            const typename Blend::Cov tail = Blend::first(n % per ? n % per : per);
            const std::size_t cov_pitch = font.image_width;
            const int64_t count = rows.hi - rows.lo;
            const uint8_t *cov = coverage_at(rows.lo);
            switch (rounded / per) {
            case 1:
                return paint_whole_rows<Blend, 1, Pixel>(first_row, pitch, cov, cov_pitch, count,
                                                         lanes, tail);
            case 2:
                return paint_whole_rows<Blend, 2, Pixel>(first_row, pitch, cov, cov_pitch, count,
                                                         lanes, tail);
            case 3:
                return paint_whole_rows<Blend, 3, Pixel>(first_row, pitch, cov, cov_pitch, count,
                                                         lanes, tail);
            case 4:
                return paint_whole_rows<Blend, 4, Pixel>(first_row, pitch, cov, cov_pitch, count,
                                                         lanes, tail);
            default:
                break; // wider glyphs take the general rows
            }
        }
        for (int64_t row = rows.lo; row < rows.hi; ++row, first_row += pitch)
            paint_row<Blend>(reinterpret_cast<Pixel *>(first_row), coverage_at(row), n, lanes);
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
    const ClassTable *classes = g_active_classes;
    if (!classes) {
        walk_text(*s, text, [&](const Glyph &g, int64_t pen) {
            if (g.w && g.h) painter.paint(g, int64_t{x} + pen + g.left, baseline - g.top);
        });
        return;
    }
    // A class font's glyph stands on the default's baseline and is cut to the default's line
    // box, rows y .. y + line height: a taller script never spills into the lines around it.
    // The box within the target is a target of its own, starting at its first row.
    const int64_t box_top = std::max<int64_t>(y, 0);
    const int64_t box_end = std::min<int64_t>(int64_t{y} + s->line_height, g_target.height);
    const bool box_shows = box_end > box_top;
    const Target box{g_target.width, box_shows ? static_cast<int>(box_end - box_top) : 0,
                     g_target.pitch};
    uint8_t *box_origin =
        box_shows ? reinterpret_cast<uint8_t *>(dst) +
                        static_cast<std::size_t>(box_top) * static_cast<std::size_t>(g_target.pitch)
                  : nullptr;
    const ClassStrikes strikes(*classes, size);
    walk_classes(
        *s, *g_font, *classes, strikes, text, [&](const Glyph &g, int64_t pen, const Font &f) {
            if (!g.w || !g.h) return;
            const int64_t gx = int64_t{x} + pen + g.left, gy = baseline - g.top;
            if (&f == g_font.get())
                painter.paint(g, gx, gy);
            else if (box_shows)
                GlyphPainter<Pixel, Blend>{box_origin, box, f, blend}.paint(g, gx, gy - box_top);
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
    return load_for_tier(std::clamp(quib_font_tier(), 0, QUIB_FONT_TIERS - 1), png_path, idx_path,
                         false);
}

extern "C" int quib_font_reload_tier(int tier, const char *png_path, const char *idx_path) {
    if (tier < 0 || tier >= QUIB_FONT_TIERS) return -1;
    return load_for_tier(tier, png_path, idx_path, true);
}

extern "C" void quib_font_unload(void) {
    clear_classes();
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
    const ClassTable *classes = g_active_classes;
    const int64_t w = classes ? walk_classes(*s, *g_font, *classes, ClassStrikes(*classes, size),
                                             text, [](const Glyph &, int64_t, const Font &) {})
                              : walk_text(*s, text, [](const Glyph &, int64_t) {});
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

// Classes draw beside a default font, so none can be configured before one is loaded.
extern "C" int quib_font_config_multifont(int multi, const char *png_path, const char *idx_path,
                                          const quib_font_class classes[QUIB_FONT_CLASSES],
                                          int *cap, int *capped) {
    if (cap) *cap = 0;
    if (capped) *capped = 0;
    if (!multi || !g_font) {
        clear_classes();
        return multi ? -1 : 0;
    }
    return configure_classes(png_path, idx_path, classes,
                             std::clamp(quib_font_tier(), 0, QUIB_FONT_TIERS - 1), cap, capped);
}
