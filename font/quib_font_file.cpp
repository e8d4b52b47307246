// quib_font file: reading a font from the bytes of its index and its glyph image. Every count,
// offset and box is checked against the index's length and the image's size before anything
// is allocated for it or walked, and the first fault refuses the whole font: drawing then
// trusts what it is given. Reading the files from disk and drawing belong to quib_font.cpp.
//
// Sections: [SECTION] index, [SECTION] slices, [SECTION] image, [SECTION] font.
#include "quib_font_internal.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <optional>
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
    s.replacement = find_glyph(s, kReplacement);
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

struct MemorySource {
    const uint8_t *data;
    std::size_t size, at;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
    auto *src = static_cast<MemorySource *>(png_get_io_ptr(png));
    if (n > src->size - src->at) png_error(png, "truncated");
    std::memcpy(out, src->data + src->at, n);
    src->at += n;
}

[[noreturn]] void on_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

bool image_header_fits(png_structp png, png_infop info, uint32_t width, uint32_t height) {
    return png_get_image_width(png, info) == width && png_get_image_height(png, info) == height &&
           png_get_bit_depth(png, info) == 8 &&
           png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY &&
           png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
}

// The coverage of an 8-bit grey, non-interlaced PNG of width x height, in memory from malloc;
// null on any fault. libpng reports faults by longjmp, so this frame holds nothing with a
// destructor, keeps what the jump must see in volatile variables and frees in one place.
uint8_t *decode_coverage(std::span<const uint8_t> data, uint32_t width, uint32_t height) {
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return nullptr;
    MemorySource src{data.data(), data.size(), 0};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    uint8_t *volatile pixels = nullptr;
    volatile bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &src, read_from_memory);
        // Refused from the header alone, before any row is inflated.
        png_set_user_limits(png, QUIB_FONT_MAX_IMAGE_SIDE, QUIB_FONT_MAX_IMAGE_SIDE);
        png_set_chunk_malloc_max(png, 1 << 20);
        png_read_info(png, info);
        if (image_header_fits(png, info, width, height))
            pixels = static_cast<uint8_t *>(std::malloc(std::size_t{width} * height));
        if (pixels) {
            for (uint32_t y = 0; y < height; ++y)
                png_read_row(png, pixels + std::size_t{y} * width, nullptr);
            png_read_end(png, nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (ok) return pixels;
    std::free(pixels);
    return nullptr;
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
    if (std::none_of(f->strikes.get(), f->strikes.get() + f->strike_count, serves_tier))
        return nullptr;
    f->image.reset(decode_coverage(png, h->image_width, h->image_height));
    if (!f->image) return nullptr;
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

const Glyph *find_glyph(const Strike &s, uint32_t code_point) {
    const auto it = std::lower_bound(s.glyphs.begin(), s.glyphs.end(), code_point,
                                     [](const Glyph &g, uint32_t cp) { return g.code_point < cp; });
    return it != s.glyphs.end() && it->code_point == code_point ? &*it : nullptr;
}

int kerning(const Strike &s, uint32_t left, uint32_t right) {
    const auto key = std::pair(left, right);
    const auto it = std::lower_bound(s.kerns.begin(), s.kerns.end(), key,
                                     [](const Kern &k, const std::pair<uint32_t, uint32_t> &v) {
                                         return std::pair(k.left, k.right) < v;
                                     });
    return it != s.kerns.end() && it->left == left && it->right == right ? it->value : 0;
}

} // namespace quib::font
