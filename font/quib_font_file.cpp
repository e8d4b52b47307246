// quib_font file: reading a font from the bytes of its index and its glyph image. Every count,
// offset and box is checked against the index's length and the image's size before anything
// is allocated for it or walked, and the first fault refuses the whole font: drawing then
// trusts what it is given. Reading the files from disk and drawing belong to quib_font.cpp.
//
// Sections: [SECTION] index, [SECTION] slices, [SECTION] image, [SECTION] font.
#include "internal/quib_png_memory.h"
#include "quib_font_internal.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <tuple>
#include <utility>

namespace quib::font {
namespace {

// [SECTION] index ----------------------------------------------------------------------------

uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct Header {
    uint32_t table_start = 0;
    uint32_t strike_count = 0, glyph_count = 0, kern_count = 0;
    uint32_t image_width = 0, image_height = 0;
    std::size_t glyphs_at = 0, kerns_at = 0;
};

bool header_fields_fit(const Header &h) {
    return h.strike_count >= 1 && h.strike_count <= QUIB_FONT_MAX_STRIKES && h.glyph_count >= 1 &&
           h.glyph_count <= QUIB_FONT_MAX_GLYPHS && h.kern_count <= QUIB_FONT_MAX_KERNS &&
           h.image_width >= 1 && h.image_width <= QUIB_FONT_MAX_IMAGE_SIDE && h.image_height >= 1 &&
           h.image_height <= QUIB_FONT_MAX_IMAGE_SIDE;
}

// The header, when its tables end exactly where the file does (the counts are bounded first,
// so the sum cannot overflow).
std::optional<Header> read_header(std::span<const uint8_t> idx) {
    if (idx.size() < QUIB_FONT_HEADER_BYTES) return std::nullopt;
    const uint8_t *p = idx.data();
    if (std::memcmp(p, QUIB_FONT_INDEX_MAGIC, 4) != 0 || le16(p + 4) != QUIB_FONT_INDEX_VERSION)
        return std::nullopt;
    Header h;
    h.table_start = le16(p + 6);
    h.strike_count = le16(p + 8);
    const uint16_t flags = le16(p + 10);
    h.glyph_count = le32(p + 12);
    h.kern_count = le32(p + 16);
    h.image_width = le32(p + 20);
    h.image_height = le32(p + 24);
    if (h.table_start < QUIB_FONT_HEADER_BYTES || flags != 0 || le32(p + 28) != 0 ||
        !header_fields_fit(h))
        return std::nullopt;
    h.glyphs_at = h.table_start + std::size_t{h.strike_count} * QUIB_FONT_STRIKE_BYTES;
    h.kerns_at = h.glyphs_at + std::size_t{h.glyph_count} * QUIB_FONT_GLYPH_BYTES;
    if (h.kerns_at + std::size_t{h.kern_count} * QUIB_FONT_KERN_BYTES != idx.size())
        return std::nullopt;
    return h;
}

bool read_glyph(const uint8_t *p, const Header &h, Glyph &g) {
    g.code_point = le32(p);
    g.x = le16(p + 4);
    g.y = le16(p + 6);
    g.w = le16(p + 8);
    g.h = le16(p + 10);
    g.left = static_cast<int16_t>(le16(p + 12));
    g.top = static_cast<int16_t>(le16(p + 14));
    g.advance = le16(p + 16);
    return g.code_point <= 0x10FFFF && uint32_t{g.x} + g.w <= h.image_width &&
           uint32_t{g.y} + g.h <= h.image_height;
}

bool read_glyphs(std::span<const uint8_t> idx, const Header &h, Glyph *out) {
    for (uint32_t i = 0; i < h.glyph_count; ++i)
        if (!read_glyph(idx.data() + h.glyphs_at + std::size_t{i} * QUIB_FONT_GLYPH_BYTES, h,
                        out[i]))
            return false;
    return true;
}

void read_kerns(std::span<const uint8_t> idx, const Header &h, Kern *out) {
    for (uint32_t i = 0; i < h.kern_count; ++i) {
        const uint8_t *p = idx.data() + h.kerns_at + std::size_t{i} * QUIB_FONT_KERN_BYTES;
        out[i] = Kern{le32(p), le32(p + 4), static_cast<int16_t>(le16(p + 8))};
    }
}

// [SECTION] slices ---------------------------------------------------------------------------

// Strictly increasing, so that a lookup finds one glyph and one pair.
bool glyphs_sorted(std::span<const Glyph> g) {
    return std::adjacent_find(g.begin(), g.end(), [](const Glyph &a, const Glyph &b) {
               return a.code_point >= b.code_point;
           }) == g.end();
}

bool kerns_sorted(std::span<const Kern> k) {
    return std::adjacent_find(k.begin(), k.end(), [](const Kern &a, const Kern &b) {
               return std::pair(a.left, a.right) >= std::pair(b.left, b.right);
           }) == k.end();
}

// One strike record against the tables it slices; fills s on success.
bool read_strike(const uint8_t *p, const Font &f, const Header &h, Strike &s) {
    const uint32_t first_glyph = le32(p + 12), glyph_count = le32(p + 16);
    const uint32_t first_kern = le32(p + 20), kern_count = le32(p + 24);
    const uint32_t missing = le32(p + 28);
    s.tier = p[0];
    s.nominal_size = le16(p + 2);
    s.line_height = le16(p + 6);
    s.ascent = static_cast<int16_t>(le16(p + 8));
    if (s.tier >= QUIB_FONT_TIERS || p[1] != 0 || glyph_count == 0 ||
        uint64_t{first_glyph} + glyph_count > h.glyph_count ||
        uint64_t{first_kern} + kern_count > h.kern_count || missing >= glyph_count)
        return false;
    s.glyphs = {f.glyphs.get() + first_glyph, glyph_count};
    s.kerns = {f.kerns.get() + first_kern, kern_count};
    if (!glyphs_sorted(s.glyphs) || !kerns_sorted(s.kerns)) return false;
    s.missing = &s.glyphs[missing];
    s.replacement = search_glyph(s, kReplacement);
    if (!s.replacement) s.replacement = s.missing;
    return true;
}

// Two strikes for one tier and size would make the choice depend on their order.
bool strikes_distinct(std::span<const Strike> s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        for (std::size_t j = i + 1; j < s.size(); ++j)
            if (s[i].tier == s[j].tier && s[i].nominal_size == s[j].nominal_size) return false;
    return true;
}

bool read_strikes(std::span<const uint8_t> idx, const Header &h, Font &f) {
    for (uint32_t i = 0; i < h.strike_count; ++i)
        if (!read_strike(idx.data() + h.table_start + std::size_t{i} * QUIB_FONT_STRIKE_BYTES, f, h,
                         f.strikes[i]))
            return false;
    return strikes_distinct({f.strikes.get(), f.strike_count});
}

// [SECTION] image ----------------------------------------------------------------------------

using quib::png::MemorySource;
using quib::png::read_from_memory;

bool image_header_fits(png_structp png, png_infop info, uint32_t width, uint32_t height) {
    return png_get_image_width(png, info) == width && png_get_image_height(png, info) == height &&
           png_get_bit_depth(png, info) == 8 &&
           png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY &&
           png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
}

// A glyph's box in the file's image (sx, sy) and in the image kept (dx, dy).
struct Piece {
    uint16_t sx, sy, w, h, dx, dy;
};

// The coverage of an 8-bit grey, non-interlaced PNG of width x height, reduced to the pieces
// (sorted by sy) copied into an image of width x rows, in memory from malloc; null on any
// fault. The image is inflated a row at a time and every row is read, so a file damaged past
// the pieces is refused alike; what no piece covers is 0. libpng reports faults by longjmp, so
// this frame holds nothing with a destructor, keeps what the jump must see in volatile
// variables and frees in one place.
uint8_t *decode_coverage(std::span<const uint8_t> data, uint32_t width, uint32_t height,
                         const Piece *pieces, uint32_t count, uint32_t rows) {
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return nullptr;
    MemorySource src{data.data(), data.size(), 0};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quib::png::on_error, quib::png::on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    uint8_t *volatile pixels = nullptr;
    uint8_t *volatile row = nullptr;
    uint32_t *volatile active = nullptr; // the pieces the current row crosses
    volatile bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &src, read_from_memory);
        // Refused from the header alone, before any row is inflated.
        png_set_user_limits(png, QUIB_FONT_MAX_IMAGE_SIDE, QUIB_FONT_MAX_IMAGE_SIDE);
        png_set_chunk_malloc_max(png, 1 << 20);
        png_read_info(png, info);
        if (image_header_fits(png, info, width, height)) {
            pixels = static_cast<uint8_t *>(std::calloc(std::size_t{width} * rows, 1));
            row = static_cast<uint8_t *>(std::malloc(width));
            active = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (count + 1)));
        }
        if (pixels && row && active) {
            uint32_t next = 0, live = 0;
            for (uint32_t y = 0; y < height; ++y) {
                png_read_row(png, row, nullptr);
                while (next < count && pieces[next].sy == y) active[live++] = next++;
                uint32_t kept = 0;
                for (uint32_t i = 0; i < live; ++i) {
                    const Piece &pc = pieces[active[i]];
                    std::memcpy(pixels + (std::size_t{pc.dy} + (y - pc.sy)) * width + pc.dx,
                                row + pc.sx, pc.w);
                    if (y + 1 < uint32_t{pc.sy} + pc.h) active[kept++] = active[i];
                }
                live = kept;
            }
            png_read_end(png, nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(row);
    std::free(active);
    if (ok) return pixels;
    std::free(pixels);
    return nullptr;
}

// Where the tier's glyphs go in the image kept, sorted by where they lie in the file's.
struct Plan {
    std::unique_ptr<Piece[]> pieces;
    uint32_t count = 0, rows = 1;
};

// Only the tier's glyphs are kept: the file's image holds every tier's, side by side. They are
// packed in shelves, tallest first, across the image's width; where that would take more rows
// than the span of rows they cover in the file, that span is kept as it lies. Their boxes move
// to where they are kept; other tiers' glyphs lose theirs (no strike of the tier reaches them),
// so every box lies in the image kept. A tier with nothing to draw keeps one row, so that the
// image is never empty.
std::optional<Plan> plan_tier(Font &f, uint32_t glyph_count) {
    std::unique_ptr<bool[]> in_tier(new (std::nothrow) bool[glyph_count]());
    std::unique_ptr<uint32_t[]> order(new (std::nothrow) uint32_t[glyph_count]);
    Plan plan;
    plan.pieces.reset(new (std::nothrow) Piece[glyph_count]);
    if (!in_tier || !order || !plan.pieces) return std::nullopt;
    for (std::size_t i = 0; i < f.strike_count; ++i) {
        const Strike &s = f.strikes[i];
        if (s.tier != f.tier) continue;
        const auto first = static_cast<std::size_t>(s.glyphs.data() - f.glyphs.get());
        std::fill_n(in_tier.get() + first, s.glyphs.size(), true);
    }
    uint32_t n = 0, top = UINT32_MAX, end = 0;
    for (uint32_t i = 0; i < glyph_count; ++i) {
        Glyph &g = f.glyphs[i];
        if (!in_tier[i] || !g.w || !g.h) {
            g.x = g.y = g.w = g.h = 0;
            continue;
        }
        order[n++] = i;
        top = std::min<uint32_t>(top, g.y);
        end = std::max<uint32_t>(end, uint32_t{g.y} + g.h);
    }
    if (!n) return plan;
    const auto taller = [&](uint32_t a, uint32_t b) {
        const Glyph &ga = f.glyphs[a], &gb = f.glyphs[b];
        return ga.h != gb.h ? ga.h > gb.h : a < b;
    };
    std::sort(order.get(), order.get() + n, taller);
    uint32_t x = 0, shelf = 0, shelf_h = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const Glyph &g = f.glyphs[order[k]];
        if (x + g.w > f.image_width) shelf += shelf_h, x = 0, shelf_h = 0;
        plan.pieces[k] = {
            g.x, g.y, g.w, g.h, static_cast<uint16_t>(x), static_cast<uint16_t>(shelf)};
        shelf_h = std::max<uint32_t>(shelf_h, g.h);
        x += g.w;
    }
    plan.rows = shelf + shelf_h;
    if (plan.rows > end - top) { // packing saves nothing: the span as it lies
        plan.rows = end - top;
        for (uint32_t k = 0; k < n; ++k)
            plan.pieces[k].dx = plan.pieces[k].sx,
            plan.pieces[k].dy = static_cast<uint16_t>(plan.pieces[k].sy - top);
    }
    for (uint32_t k = 0; k < n; ++k) {
        Glyph &g = f.glyphs[order[k]];
        g.x = plan.pieces[k].dx;
        g.y = plan.pieces[k].dy;
    }
    std::sort(plan.pieces.get(), plan.pieces.get() + n, [](const Piece &a, const Piece &b) {
        return std::tie(a.sy, a.sx, a.dy, a.dx) < std::tie(b.sy, b.sx, b.dy, b.dx);
    });
    plan.count = n;
    return plan;
}

// The direct table's length for a strike: up to its last code point below the bound, none
// where its glyph numbers would not fit the table's entries.
std::size_t direct_size(const Strike &s) {
    if (s.glyphs.size() >= kNoGlyph) return 0;
    const auto end = std::lower_bound(s.glyphs.begin(), s.glyphs.end(), kDirectBound,
                                      [](const Glyph &g, uint32_t cp) { return g.code_point < cp; });
    return end == s.glyphs.begin() ? 0 : std::size_t{std::prev(end)->code_point} + 1;
}

// The tier's strikes' direct tables and pair starts, in two blocks that the strikes slice.
bool index_tier(Font &f) {
    std::size_t direct_total = 0, from_total = 0;
    for (std::size_t i = 0; i < f.strike_count; ++i) {
        const Strike &s = f.strikes[i];
        if (s.tier != f.tier) continue;
        direct_total += direct_size(s);
        from_total += s.glyphs.size() + 1;
    }
    f.direct.reset(new (std::nothrow) uint16_t[direct_total]);
    f.kerns_from.reset(new (std::nothrow) uint32_t[from_total]);
    if (!f.direct || !f.kerns_from) return false;
    uint16_t *direct = f.direct.get();
    uint32_t *from = f.kerns_from.get();
    for (std::size_t i = 0; i < f.strike_count; ++i) {
        Strike &s = f.strikes[i];
        if (s.tier != f.tier) continue;
        const std::size_t n = direct_size(s);
        std::fill_n(direct, n, kNoGlyph);
        for (std::size_t g = 0; g < s.glyphs.size() && s.glyphs[g].code_point < n; ++g)
            direct[s.glyphs[g].code_point] = static_cast<uint16_t>(g);
        s.direct = {direct, n};
        direct += n;
        // Both tables are sorted by the left code point, so one pass finds every start.
        uint32_t k = 0;
        for (const Glyph &g : s.glyphs) {
            while (k < s.kerns.size() && s.kerns[k].left < g.code_point) ++k;
            *from++ = k;
        }
        *from++ = static_cast<uint32_t>(s.kerns.size());
        s.kerns_from = from - s.glyphs.size() - 1;
    }
    return true;
}

} // namespace

// [SECTION] font -----------------------------------------------------------------------------

std::unique_ptr<Font> parse_font(std::span<const uint8_t> png, std::span<const uint8_t> idx,
                                 int tier) {
    if (tier < 0 || tier >= QUIB_FONT_TIERS) return nullptr;
    const std::optional<Header> h = read_header(idx);
    if (!h) return nullptr;
    std::unique_ptr<Font> f(new (std::nothrow) Font);
    if (!f) return nullptr;
    f->tier = tier;
    f->image_width = h->image_width;
    f->image_height = h->image_height;
    f->glyphs.reset(new (std::nothrow) Glyph[h->glyph_count]);
    f->kerns.reset(new (std::nothrow) Kern[h->kern_count]);
    f->strikes.reset(new (std::nothrow) Strike[h->strike_count]);
    f->strike_count = h->strike_count;
    if (!f->glyphs || !f->kerns || !f->strikes || !read_glyphs(idx, *h, f->glyphs.get()))
        return nullptr;
    read_kerns(idx, *h, f->kerns.get());
    if (!read_strikes(idx, *h, *f)) return nullptr;
    const auto serves_tier = [tier](const Strike &s) { return s.tier == tier; };
    if (std::none_of(f->strikes.get(), f->strikes.get() + f->strike_count, serves_tier) ||
        !index_tier(*f))
        return nullptr;
    const std::optional<Plan> plan = plan_tier(*f, h->glyph_count);
    if (!plan) return nullptr;
    f->image.reset(decode_coverage(png, h->image_width, h->image_height, plan->pieces.get(),
                                   plan->count, plan->rows));
    if (!f->image) return nullptr;
    f->image_height = plan->rows;
    return f;
}

const Strike *pick_strike(const Font &font, int size) {
    const Strike *below = nullptr, *above = nullptr;
    for (std::size_t i = 0; i < font.strike_count; ++i) {
        const Strike &s = font.strikes[i];
        if (s.tier != font.tier) continue;
        if (s.nominal_size == size) return &s;
        if (s.nominal_size < size && (!below || s.nominal_size > below->nominal_size)) below = &s;
        if (s.nominal_size > size && (!above || s.nominal_size < above->nominal_size)) above = &s;
    }
    return below ? below : above;
}

const Glyph *search_glyph(const Strike &s, uint32_t code_point) {
    const auto it = std::lower_bound(s.glyphs.begin(), s.glyphs.end(), code_point,
                                     [](const Glyph &g, uint32_t cp) { return g.code_point < cp; });
    return it != s.glyphs.end() && it->code_point == code_point ? &*it : nullptr;
}

} // namespace quib::font
