// The font library's text beside memset of its box's rows and beside pixman compositing the
// same glyphs from its glyph cache: a line of twenty Latin characters with kerning pairs, in
// the shipped font at nominal size 20 (tier 0: 16 px), drawn straight into the back buffer at
// both depths. pixman's glyphs are FreeType's rendering of DejaVu Sans at that pixel size,
// hinted as the baker renders the shipped font, cached once outside the timed loop and placed
// where the library puts its own (advances plus kerning); a note under the table says how
// many pixels the two draw differently.
#include "bench_harness.h"

#ifdef QUIB_BENCH_FONT

#include "internal/quib_ui_gfx_internal.h"
#include "quib_font.h"
#include "quib_ui_gfx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(QUIB_BENCH_PIXMAN) && defined(QUIB_BENCH_FREETYPE)
#define QUIB_BENCH_TEXT_PIXMAN 1
#include <pixman.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#endif

#ifndef QUIB_BENCH_FONT_DIR
#define QUIB_BENCH_FONT_DIR "font/default"
#endif
#ifndef QUIB_BENCH_TTF
#define QUIB_BENCH_TTF "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace quib::bench {
namespace {

// Twenty characters; To, Ya and Wa are kerned pairs at this size.
constexpr const char *kText = "Tower Yard, Wave 42%";
constexpr int kTextChars = 20;
constexpr int kSize = 20, kPixelSize = 16; // tier 0's strike of nominal size 20
constexpr int kX = 10, kY = 100;
constexpr uint32_t kColour = 0xE0E0E0;

// The shipped font from the source tree, at tier 0, drawing into the whole back buffer.
void load_font() {
    quib_font_set_fb(quib_ui_width(), quib_ui_height(), quib_ui_back_buf_pitch());
    if (quib_font_load(QUIB_BENCH_FONT_DIR "/font.png", QUIB_BENCH_FONT_DIR "/font.idx") != 0 ||
        quib_font_width_text(kText, kSize) <= 0) {
        std::fprintf(stderr, "cannot load the font in %s\n", QUIB_BENCH_FONT_DIR);
        std::exit(1);
    }
}

// The text's box: its advances plus kerning by the strike's line height.
struct Box {
    int w, h;
};
Box text_box() {
    return {quib_font_width_text(kText, kSize), quib_font_line_height(kSize)};
}

void draw_kit(int bpp, uint32_t colour) {
    uint8_t *buf = quib_ui_back_buf();
    if (bpp == 16)
        quib_font_drawtext(reinterpret_cast<uint16_t *>(buf), kX, kY, kText, gfx::rgb565(colour),
                           kSize);
    else
        quib_font_drawtext32(reinterpret_cast<uint32_t *>(buf), kX, kY, kText, colour, kSize);
}

void kit(benchmark::State &st, int bpp) {
    ensure_surface(bpp);
    load_font();
    for (auto _ : st) {
        draw_kit(bpp, kColour);
        benchmark::ClobberMemory();
    }
}

void memset_box_rows(benchmark::State &st, int bpp) {
    ensure_surface(bpp);
    load_font();
    const Box box = text_box();
    const std::size_t pitch = static_cast<std::size_t>(quib_ui_back_buf_pitch());
    const std::size_t bytes = static_cast<std::size_t>(box.w) * static_cast<std::size_t>(bpp / 8);
    uint8_t *first = quib_ui_back_buf() + static_cast<std::size_t>(kY) * pitch +
                     static_cast<std::size_t>(kX) * static_cast<std::size_t>(bpp / 8);
    for (auto _ : st) {
        for (int row = 0; row < box.h; ++row)
            std::memset(first + static_cast<std::size_t>(row) * pitch, 0x5A, bytes);
        benchmark::ClobberMemory();
    }
}

#ifdef QUIB_BENCH_TEXT_PIXMAN
// pixman's formats: the back buffer's own at 16 bpp; at 32, x8r8g8b8, which has pixman's fast
// paths and moves the same bytes as the kit's red-on-top layout.
pixman_format_code_t format_of(int bpp) {
    return bpp == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8;
}

// The text's glyphs as FreeType renders them for the baker, in pixman's cache, with the
// positions the library draws them at; what a timed loop composites.
class PixmanText {
  public:
    explicit PixmanText(int bpp) {
        load_font();
        cache_ = pixman_glyph_cache_create();
        if (!cache_ || !render_glyphs()) {
            std::fprintf(stderr, "FreeType cannot render %s at %d px\n", QUIB_BENCH_TTF,
                         kPixelSize);
            std::exit(1);
        }
        dst_ = pixman_image_create_bits(format_of(bpp), quib_ui_width(), quib_ui_height(),
                                        reinterpret_cast<uint32_t *>(quib_ui_back_buf()),
                                        quib_ui_back_buf_pitch());
        set_colour(kColour);
    }
    ~PixmanText() {
        if (src_) pixman_image_unref(src_);
        if (dst_) pixman_image_unref(dst_);
        if (cache_) pixman_glyph_cache_destroy(cache_);
    }
    PixmanText(const PixmanText &) = delete;
    PixmanText &operator=(const PixmanText &) = delete;

    void set_colour(uint32_t rgb) {
        if (src_) pixman_image_unref(src_);
        auto channel = [rgb](int shift) {
            return static_cast<uint16_t>((rgb >> shift & 0xFF) * 257);
        };
        const pixman_color_t c{channel(16), channel(8), channel(0), 0xFFFF};
        src_ = pixman_image_create_solid_fill(&c);
    }

    // pixman's text path: the glyphs added into an a8 mask of their extents (which a glyph's
    // ink may reach past the text's box with), the colour composited through it.
    void composite() const {
        const pixman_box32_t &e = extents_;
        pixman_composite_glyphs(PIXMAN_OP_OVER, src_, dst_, PIXMAN_a8, 0, 0, e.x1, e.y1, e.x1, e.y1,
                                e.x2 - e.x1, e.y2 - e.y1, cache_, static_cast<int>(glyphs_.size()),
                                glyphs_.data());
    }
    // Each glyph composited onto the destination in turn, with no mask between.
    void composite_no_mask() const {
        pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, src_, dst_, 0, 0, 0, 0, cache_,
                                        static_cast<int>(glyphs_.size()), glyphs_.data());
    }

    // Where the library's advances, measured alone, differ from FreeType's: 0 when none does.
    int advance_mismatches() const { return advance_mismatches_; }

  private:
    // The pen before each character, as the library walks the text: a prefix's width ends with
    // the last character's advance, after the kerning before it.
    static int pen_before(int i) {
        const std::string prefix(kText, static_cast<std::size_t>(i) + 1);
        const char one[2] = {kText[i], 0};
        return quib_font_width_text(prefix.c_str(), kSize) - quib_font_width_text(one, kSize);
    }

    bool render_glyphs() {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) return false;
        FT_Face face = nullptr;
        bool ok = FT_New_Face(lib, QUIB_BENCH_TTF, 0, &face) == 0 &&
                  FT_Set_Pixel_Sizes(face, 0, kPixelSize) == 0;
        // The baker's line: the ascent and descent rounded up. A different line height means
        // the shipped strike is not this pixel size of this face.
        const int ascent = ok ? static_cast<int>((face->size->metrics.ascender + 63) >> 6) : 0;
        const int descent = ok ? static_cast<int>((-face->size->metrics.descender + 63) >> 6) : 0;
        ok = ok && ascent + descent == quib_font_line_height(kSize);
        pixman_glyph_cache_freeze(cache_);
        for (int i = 0; ok && i < kTextChars; ++i) {
            const auto cp = static_cast<unsigned char>(kText[i]);
            ok = FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0 &&
                 FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
                 face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
            if (!ok) break;
            const FT_GlyphSlot slot = face->glyph;
            const char one[2] = {kText[i], 0};
            if (((slot->advance.x + 32) >> 6) != quib_font_width_text(one, kSize))
                ++advance_mismatches_;
            const FT_Bitmap &bm = slot->bitmap;
            if (bm.width == 0 || bm.rows == 0) continue; // a space: nothing to composite
            void *key = reinterpret_cast<void *>(static_cast<uintptr_t>(cp));
            if (!pixman_glyph_cache_lookup(cache_, this, key)) {
                pixman_image_t *img = pixman_image_create_bits(
                    PIXMAN_a8, static_cast<int>(bm.width), static_cast<int>(bm.rows), nullptr, 0);
                auto *bits = reinterpret_cast<uint8_t *>(pixman_image_get_data(img));
                const int stride = pixman_image_get_stride(img);
                // 256 grey levels, the baker's scale: coverage as FreeType gives it.
                for (unsigned r = 0; r < bm.rows; ++r)
                    std::memcpy(bits + static_cast<std::ptrdiff_t>(r) * stride,
                                bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch, bm.width);
                ok = pixman_glyph_cache_insert(cache_, this, key, -slot->bitmap_left,
                                               slot->bitmap_top, img) != nullptr;
                pixman_image_unref(img);
            }
            glyphs_.push_back(
                {kX + pen_before(i), kY + ascent, pixman_glyph_cache_lookup(cache_, this, key)});
        }
        pixman_glyph_cache_thaw(cache_);
        pixman_glyph_get_extents(cache_, static_cast<int>(glyphs_.size()), glyphs_.data(),
                                 &extents_);
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return ok;
    }

    pixman_glyph_cache_t *cache_ = nullptr;
    pixman_image_t *dst_ = nullptr, *src_ = nullptr;
    std::vector<pixman_glyph_t> glyphs_;
    pixman_box32_t extents_{};
    int advance_mismatches_ = 0;
};

void pixman_glyphs(benchmark::State &st, int bpp, bool mask) {
    ensure_surface(bpp);
    const PixmanText text(bpp);
    for (auto _ : st) {
        if (mask)
            text.composite();
        else
            text.composite_no_mask();
        benchmark::ClobberMemory();
    }
}

// What the comparison rests on: white drawn onto black at 32 bpp, where both keep coverage
// exactly, by the library and by pixman's masked path, compared over the whole surface.
void compare_glyphs() {
    ensure_surface(32);
    PixmanText text(32);
    const std::size_t n = static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height() / 4;
    auto *px = reinterpret_cast<uint32_t *>(quib_ui_back_buf());
    std::memset(px, 0, n * 4);
    draw_kit(32, 0xFFFFFF);
    const std::vector<uint32_t> ours(px, px + n);
    std::memset(px, 0, n * 4);
    text.set_colour(0xFFFFFF);
    text.composite();
    std::size_t covered = 0, differ = 0, first = 0;
    uint32_t most = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t k = ours[i] >> 16 & 0xFF, p = px[i] >> 8 & 0xFF; // green in each layout
        covered += k || p;
        if (k != p) {
            if (!differ++) first = i;
            most = std::max(most, k > p ? k - p : p - k);
        }
    }
    const std::size_t per_row = static_cast<std::size_t>(quib_ui_back_buf_pitch()) / 4;
    // Appended, not concatenated: GCC 12 warns (-Wrestrict) on "literal" + std::string.
    std::string verdict;
    if (differ == 0) {
        verdict = "all ";
        verdict += std::to_string(covered);
        verdict += " covered pixels equal";
    } else {
        verdict = std::to_string(differ);
        verdict += " of ";
        verdict += std::to_string(covered);
        verdict += " covered pixels differ, by at most ";
        verdict += std::to_string(most);
        verdict += " of 255, the first at ";
        verdict += std::to_string(first % per_row);
        verdict += ',';
        verdict += std::to_string(first / per_row);
    }
    char note[640];
    std::snprintf(note, sizeof note,
                  "text \"%s\": the shipped font from %s at size %d (%d px); pixman composites "
                  "FreeType's glyphs of %s at %d px at the library's pen positions (%d advances "
                  "differ from FreeType's); white on black at 32 bpp: %s",
                  kText, QUIB_BENCH_FONT_DIR, kSize, kPixelSize, QUIB_BENCH_TTF, kPixelSize,
                  text.advance_mismatches(), verdict.c_str());
    add_note(note);
}
#endif

void register_text() {
    for (int bpp : {16, 32}) {
        std::string name = "font lib text 20 chars size 20 ";
        name += std::to_string(bpp);
        name += "bpp";
        add_pair(
            name, "memset box rows", 4, [bpp](benchmark::State &s) { kit(s, bpp); },
            [bpp](benchmark::State &s) { memset_box_rows(s, bpp); });
#ifdef QUIB_BENCH_TEXT_PIXMAN
        const std::string format = bpp == 16 ? "r5g6b5" : "x8r8g8b8";
        std::string masked = "pixman glyphs ", unmasked = "pixman glyphs no mask ";
        masked += format;
        unmasked += format;
        add_reference(
            name, masked,
            [bpp](benchmark::State &s) {
                static bool compared = false; // once, whichever depth runs first
                if (!compared) compare_glyphs();
                compared = true;
                pixman_glyphs(s, bpp, true);
            },
            1);
        add_reference(name, unmasked, [bpp](benchmark::State &s) { pixman_glyphs(s, bpp, false); });
#endif
    }
}

[[maybe_unused]] const bool kRegistered = (register_text(), true);

} // namespace
} // namespace quib::bench

#endif
