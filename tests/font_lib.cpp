// The kit's font library on fonts the test writes itself (an index and a PNG from a table of
// glyphs): UTF-8 decoding, strike choice and tiers, clipping to its target with guard bytes
// around it, widths against what is drawn, the blend against the kit's own translucent fill at
// 16 and 32 bits per pixel, hostile files refused with the previous font kept, the kit
// drawing through it, and the shipped font's tiers changed through the kit.
#include "../font/quib_font.h"
#include "../font/quib_font_format.h"
#include "test_support.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The overlay hooks, which the host stubs would otherwise bring: this program links the font
// library in their place.
extern "C" void quib_ui_global_render(void) {}
extern "C" int quib_ui_global_hit(int, int) {
    return 0;
}

namespace {

using quib::test::ScratchDir;
using Bytes = std::vector<uint8_t>;

// [SECTION] writing fonts ---------------------------------------------------------------------

struct TGlyph {
    uint32_t cp;
    int w = 1, h = 1, left = 0, top = 8, advance = 2;
    Bytes cov; // w * h coverage; filled with one value by fill_glyph when empty
};
struct TKern {
    uint32_t left, right;
    int value;
};
struct TStrike {
    int tier = 0, nominal = 20, line_height = 10, ascent = 8, descent = 2;
    std::vector<TGlyph> glyphs; // written in this order (sorted unless a case says otherwise)
    std::vector<TKern> kerns;
    uint32_t missing = 0;
};

void put16(Bytes &b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes &b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

struct Laid {
    Bytes image;
    uint32_t width = 0, height = 1;
    std::vector<std::pair<int, int>> at; // each glyph's box origin, strike after strike
};

// Glyphs side by side in one row of the image, one column apart; with per_row, a new row
// (below the tallest glyph of the one before, one row apart) every per_row glyphs.
Laid lay_out(const std::vector<TStrike> &strikes, std::size_t per_row = 0) {
    Laid l;
    uint32_t next_x = 0, row_top = 0, row_h = 0;
    std::size_t in_row = 0;
    for (const auto &s : strikes)
        for (const auto &g : s.glyphs) {
            if (per_row && in_row == per_row)
                next_x = 0, row_top += row_h + 1, row_h = 0, in_row = 0;
            l.at.emplace_back(next_x, row_top);
            next_x += static_cast<uint32_t>(g.w) + 1;
            ++in_row;
            row_h = std::max(row_h, static_cast<uint32_t>(g.h));
            l.width = std::max(l.width, next_x);
            l.height = std::max(l.height, row_top + row_h);
        }
    l.image.assign(std::size_t{l.width} * l.height, 0);
    std::size_t i = 0;
    for (const auto &s : strikes)
        for (const auto &g : s.glyphs) {
            const auto [x0, y0] = l.at[i++];
            for (int y = 0; y < g.h; ++y)
                for (int x = 0; x < g.w; ++x)
                    l.image[static_cast<std::size_t>(y0 + y) * l.width + x0 + x] =
                        g.cov[static_cast<std::size_t>(y * g.w + x)];
        }
    return l;
}

Bytes write_index(const std::vector<TStrike> &strikes, const Laid &l) {
    uint32_t glyphs = 0, kerns = 0;
    for (const auto &s : strikes) {
        glyphs += static_cast<uint32_t>(s.glyphs.size());
        kerns += static_cast<uint32_t>(s.kerns.size());
    }
    const char *magic = QUIB_FONT_INDEX_MAGIC;
    Bytes b(magic, magic + 4);
    put16(b, QUIB_FONT_INDEX_VERSION);
    put16(b, QUIB_FONT_HEADER_BYTES);
    put16(b, static_cast<unsigned>(strikes.size()));
    put16(b, 0);
    for (uint32_t v : {glyphs, kerns, l.width, l.height, 0u}) put32(b, v);
    uint32_t first_glyph = 0, first_kern = 0;
    for (const auto &s : strikes) {
        b.push_back(static_cast<uint8_t>(s.tier));
        b.push_back(0);
        for (int v : {s.nominal, s.nominal, s.line_height, s.ascent, s.descent})
            put16(b, static_cast<unsigned>(v));
        for (uint32_t v : {first_glyph, static_cast<uint32_t>(s.glyphs.size()), first_kern,
                           static_cast<uint32_t>(s.kerns.size()), s.missing})
            put32(b, v);
        first_glyph += static_cast<uint32_t>(s.glyphs.size());
        first_kern += static_cast<uint32_t>(s.kerns.size());
    }
    std::size_t i = 0;
    for (const auto &s : strikes)
        for (const auto &g : s.glyphs) {
            put32(b, g.cp);
            const auto [x, y] = l.at[i++];
            for (int v : {x, y, g.w, g.h, g.left, g.top, g.advance, 0})
                put16(b, static_cast<unsigned>(v));
        }
    for (const auto &s : strikes)
        for (const auto &k : s.kerns) {
            put32(b, k.left);
            put32(b, k.right);
            put16(b, static_cast<unsigned>(k.value));
            put16(b, 0);
        }
    return b;
}

struct PngSpec {
    int color_type = PNG_COLOR_TYPE_GRAY;
    int depth = 8;
    int interlace = PNG_INTERLACE_NONE;
};

void append_png(png_structp png, png_bytep data, png_size_t n) {
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

int channels_of(int color_type) {
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// The image as a PNG of the given format: the grey value repeated in every channel and byte.
Bytes write_png(const Bytes &grey, uint32_t w, uint32_t h, const PngSpec &spec = {}) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_png, nullptr);
    png_set_IHDR(png, info, w, h, spec.depth, spec.color_type, spec.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = {png_byte(i), png_byte(i), png_byte(i)};
    if (spec.color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    const std::size_t per_px = std::size_t(channels_of(spec.color_type)) * spec.depth / 8;
    std::vector<Bytes> rows(h, Bytes(w * per_px));
    std::vector<png_bytep> row_ptrs;
    for (uint32_t y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < w * per_px; ++i) rows[y][i] = grey[y * w + i / per_px];
        row_ptrs.push_back(rows[y].data());
    }
    png_write_image(png, row_ptrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct FontBytes {
    Bytes idx, png;
};

// Every empty coverage table becomes full coverage (255).
std::vector<TStrike> filled(std::vector<TStrike> strikes) {
    for (auto &s : strikes)
        for (auto &g : s.glyphs)
            if (g.cov.empty()) g.cov.assign(static_cast<std::size_t>(g.w * g.h), 255);
    return strikes;
}

FontBytes make_font(const std::vector<TStrike> &in, std::size_t per_row = 0) {
    const auto strikes = filled(in);
    const Laid l = lay_out(strikes, per_row);
    return {write_index(strikes, l), write_png(l.image, l.width, l.height)};
}

struct FontPaths {
    std::string png, idx;
};

FontPaths save(const ScratchDir &dir, const FontBytes &f, const std::string &name = "font") {
    const auto write = [&](const std::string &rel, const Bytes &b) {
        return dir.write(rel, std::string(b.begin(), b.end()));
    };
    return {write(name + ".png", f.png), write(name + ".idx", f.idx)};
}

int load(const FontPaths &p) {
    return quib_font_load(p.png.c_str(), p.idx.c_str());
}

// [SECTION] UTF-8 ------------------------------------------------------------------------------

// One 1x1 glyph per character, each of its own coverage, two columns apart: drawn white on
// black at 32 bits per pixel, the red byte of every other pixel names the glyph drawn there.
constexpr uint32_t kMissingCp = 0x25A1;
const std::vector<std::pair<uint32_t, uint8_t>> kIdGlyphs = {
    {'A', 10}, {'B', 20}, {0xE9, 30}, {0x20AC, 40}, {0xFFFD, 60}, {kMissingCp, 70}, {0x1F600, 50}};

TStrike id_strike(int nominal, bool with_replacement) {
    TStrike s;
    s.nominal = nominal;
    for (auto [cp, cov] : kIdGlyphs) {
        if (cp == 0xFFFD && !with_replacement) continue;
        s.glyphs.push_back(TGlyph{cp, 1, 1, 0, 8, 2, {cov}});
    }
    std::sort(s.glyphs.begin(), s.glyphs.end(),
              [](const TGlyph &a, const TGlyph &b) { return a.cp < b.cp; });
    for (uint32_t i = 0; i < s.glyphs.size(); ++i)
        if (s.glyphs[i].cp == kMissingCp) s.missing = i;
    return s;
}

uint32_t cp_of_coverage(uint8_t cov) {
    for (auto [cp, c] : kIdGlyphs)
        if (c == cov) return cp;
    return 0;
}

// The code points of the glyphs drawn for text (the line is 64 pixels at most: 32 glyphs).
std::vector<uint32_t> drawn_glyphs(const char *text, int size) {
    constexpr int kW = 64, kH = 12;
    std::vector<uint32_t> px(kW * kH, 0);
    quib_font_set_fb(kW, kH, kW * 4);
    quib_font_drawtext32(px.data(), 0, 0, text, 0xFFFFFF, size);
    std::vector<uint32_t> seq;
    for (int x = 0; x < kW; x += 2)
        if (px[x]) seq.push_back(cp_of_coverage(static_cast<uint8_t>(px[x] >> 24)));
    return seq;
}

struct Utf8Case {
    const char *name;
    std::string text;
    std::vector<uint32_t> glyphs; // 0xFFFD: the replacement glyph
};

const Utf8Case kUtf8Cases[] = {
    {"ascii", "AB", {'A', 'B'}},
    {"two bytes", "\xC3\xA9", {0xE9}},
    {"three bytes", "\xE2\x82\xAC", {0x20AC}},
    {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
    {"mixed",
     "A\xC3\xA9\xE2\x82\xAC"
     "B",
     {'A', 0xE9, 0x20AC, 'B'}},
    {"lacking", "A\xC3\xB1", {'A', kMissingCp}},
    {"invalid lead",
     "\xFF"
     "A",
     {0xFFFD, 'A'}},
    {"five-byte lead", "\xF8\x88\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"lone continuation",
     "\x80\xBF"
     "A",
     {0xFFFD, 0xFFFD, 'A'}},
    {"overlong two",
     "\xC0\xAF"
     "A",
     {0xFFFD, 'A'}},
    {"overlong three", "\xE0\x80\xAF", {0xFFFD}},
    {"overlong four", "\xF0\x82\x82\xAC", {0xFFFD}},
    {"truncated at the end", "A\xE2\x82", {'A', 0xFFFD}},
    {"truncated lead at the end", "A\xF0", {'A', 0xFFFD}},
    {"cut by ascii",
     "\xE2\x82"
     "AB",
     {0xFFFD, 'A', 'B'}},
    {"surrogate",
     "\xED\xA0\x80"
     "A",
     {0xFFFD, 'A'}},
    {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD}},
    {"F5 lead",
     "\xF5\x80\x80\x80"
     "B",
     {0xFFFD, 'B'}},
    {"largest", "\xF4\x8F\xBF\xBF", {kMissingCp}},
};

class FontLibTest : public ::testing::Test {
  protected:
    void TearDown() override { quib_font_unload(); }
    ScratchDir dir_;
};

TEST_F(FontLibTest, DecodesUtf8IntoGlyphsAsDrawnAndMeasured) {
    // Size 20 has the replacement glyph, size 30 only the missing one.
    ASSERT_EQ(load(save(dir_, make_font({id_strike(20, true), id_strike(30, false)}))), 0);
    for (const auto &c : kUtf8Cases) {
        SCOPED_TRACE(c.name);
        // Exactly as long as the text and its zero, so that a read past it is caught.
        std::unique_ptr<char[]> text(new char[c.text.size() + 1]);
        std::memcpy(text.get(), c.text.c_str(), c.text.size() + 1);
        EXPECT_EQ(drawn_glyphs(text.get(), 20), c.glyphs);
        EXPECT_EQ(quib_font_width_text(text.get(), 20), 2 * static_cast<int>(c.glyphs.size()));
        std::vector<uint32_t> without = c.glyphs;
        std::replace(without.begin(), without.end(), uint32_t{0xFFFD}, kMissingCp);
        EXPECT_EQ(drawn_glyphs(text.get(), 30), without);
    }
}

// [SECTION] strikes and tiers ----------------------------------------------------------------

TStrike sized(int tier, int nominal, int line_height) {
    TStrike s;
    s.tier = tier;
    s.nominal = nominal;
    s.line_height = line_height;
    s.glyphs = {TGlyph{'A', 1, 1, 0, 8, 2, {}}};
    return s;
}

TEST_F(FontLibTest, ChoosesTheStrikeOfTheTierAndSize) {
    const FontPaths p = save(dir_, make_font({sized(0, 14, 114), sized(0, 20, 120),
                                              sized(0, 30, 130), sized(1, 20, 220)}));
    ASSERT_EQ(load(p), 0);
    const struct {
        int size, line_height;
    } cases[] = {{20, 120}, {14, 114}, {25, 120}, {10, 114}, {-5, 114}, {100, 130}, {29, 120}};
    for (auto c : cases) EXPECT_EQ(quib_font_line_height(c.size), c.line_height) << c.size;
    ASSERT_EQ(quib_font_reload_tier(1, p.png.c_str(), p.idx.c_str()), 0);
    EXPECT_EQ(quib_font_line_height(14), 220); // tier 1 has one strike: every size takes it
    EXPECT_EQ(quib_font_line_height(30), 220);
    EXPECT_NE(quib_font_reload_tier(2, p.png.c_str(), p.idx.c_str()), 0); // no tier-2 strike
    EXPECT_NE(quib_font_reload_tier(3, p.png.c_str(), p.idx.c_str()), 0);
    EXPECT_NE(quib_font_reload_tier(-1, p.png.c_str(), p.idx.c_str()), 0);
    EXPECT_EQ(quib_font_line_height(30), 220);
}

TEST_F(FontLibTest, UnloadIsSafeAlwaysAndDrawsNothingAfter) {
    quib_font_unload();
    ASSERT_EQ(load(save(dir_, make_font({id_strike(20, true)}))), 0);
    quib_font_unload();
    quib_font_unload();
    uint32_t px[16] = {};
    quib_font_set_fb(16, 1, 64);
    quib_font_drawtext32(px, 0, -8, "AB", 0xFFFFFF, 20);
    EXPECT_EQ(std::count(std::begin(px), std::end(px), 0u), 16);
    EXPECT_EQ(quib_font_width_text("AB", 20), 0);
    EXPECT_EQ(quib_font_line_height(20), 0);
    EXPECT_NE(quib_font_config_multifont(1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(quib_font_config_multifont(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// [SECTION] clipping and widths --------------------------------------------------------------

// Glyphs of noisy coverage that hang left of the pen and below the baseline, with kerning.
TStrike clip_strike() {
    std::mt19937 rng(7);
    TStrike s;
    s.line_height = 12;
    s.ascent = 9;
    const auto noisy = [&](uint32_t cp, int w, int h, int left, int top, int advance) {
        TGlyph g{cp, w, h, left, top, advance, {}};
        for (int i = 0; i < w * h; ++i) g.cov.push_back(static_cast<uint8_t>(rng()));
        return g;
    };
    s.glyphs = {noisy('A', 6, 9, -1, 9, 6), noisy('B', 5, 12, 0, 9, 5), noisy('C', 7, 4, 1, 2, 9)};
    s.kerns = {{'A', 'B', -2}, {'B', 'A', 3}, {'C', 'C', -4}};
    return s;
}

template <class Px> void draw(Px *dst, int x, int y, const char *text, int size) {
    if constexpr (sizeof(Px) == 2)
        quib_font_drawtext(dst, x, y, text, 0xF81F, size);
    else
        quib_font_drawtext32(dst, x, y, text, 0x3366CC, size);
}

// A target of w x h pixels inside guard pixels on every side, the whole of it noise.
template <class Px> struct Canvas {
    static constexpr int kGuard = 24;
    int w, h, pitch_px;
    std::vector<Px> px;
    Canvas(int width, int height, uint32_t seed)
        : w(width), h(height), pitch_px(width + 2 * kGuard),
          px(static_cast<std::size_t>(pitch_px) * (height + 2 * kGuard)) {
        std::mt19937 rng(seed);
        for (auto &p : px) p = static_cast<Px>(rng());
    }
    Px *origin() { return px.data() + kGuard * pitch_px + kGuard; }
    Px at(int x, int y) const { return px[(y + kGuard) * pitch_px + x + kGuard]; }
    void target() const { quib_font_set_fb(w, h, pitch_px * static_cast<int>(sizeof(Px))); }
};

// A clipped draw changes no guard pixel and leaves inside exactly what the same text drawn
// unclipped on a large canvas shows at those pixels.
template <class Px> void check_clipping() {
    const char *const texts[] = {"ABC", "CCCA", "BAB\xC3"};
    const struct {
        int x, y;
    } places[] = {{-3, -5}, {-20, 2}, {0, 0}, {15, 10}, {28, -9}, {-40, -40}, {5, 20}, {31, 17}};
    for (const char *text : texts)
        for (auto at : places) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(at.x) + "," +
                         std::to_string(at.y));
            Canvas<Px> small(32, 18, 1), big(160, 120, 2), before = small;
            for (int y = 0; y < small.h; ++y) // the same background under the window
                for (int x = 0; x < small.w; ++x)
                    big.px[(y + 50 + big.kGuard) * big.pitch_px + x + 60 + big.kGuard] =
                        small.at(x, y);
            Canvas<Px> big_before = big;
            small.target();
            draw(small.origin(), at.x, at.y, text, 20);
            big.target();
            draw(big.origin(), at.x + 60, at.y + 50, text, 20);
            for (int y = -small.kGuard; y < small.h + small.kGuard; ++y)
                for (int x = -small.kGuard; x < small.w + small.kGuard; ++x) {
                    const bool inside = x >= 0 && y >= 0 && x < small.w && y < small.h;
                    const Px want = inside ? big.at(x + 60, y + 50) : before.at(x, y);
                    ASSERT_EQ(small.at(x, y), want) << "pixel " << x << "," << y;
                }
            EXPECT_NE(big.px, big_before.px) << "the unclipped text draws something";
        }
}

TEST_F(FontLibTest, ClipsToItsTargetAt16And32Bits) {
    ASSERT_EQ(load(save(dir_, make_font({clip_strike()}))), 0);
    check_clipping<uint16_t>();
    check_clipping<uint32_t>();
}

TEST_F(FontLibTest, TargetThatCannotHoldItsWidthDrawsNothing) {
    ASSERT_EQ(load(save(dir_, make_font({clip_strike()}))), 0);
    Canvas<uint16_t> c(16, 16, 3);
    const auto before = c.px;
    for (auto [w, h, pitch] : {std::tuple{16, 16, 31},
                               {16, 16, 33},
                               {16, 16, 30},
                               {0, 16, 64},
                               {16, -1, 64},
                               {-16, 16, 64},
                               {16, 16, -64}}) {
        quib_font_set_fb(w, h, pitch);
        draw(c.origin(), 0, 0, "ABC", 20);
        EXPECT_EQ(c.px, before) << w << "x" << h << " pitch " << pitch;
    }
}

// Glyphs whose boxes fill their advance exactly, so the drawn columns are the text's width.
TStrike solid_strike() {
    TStrike s;
    s.glyphs = {TGlyph{'A', 4, 10, 0, 8, 4, {}}, TGlyph{'B', 7, 10, 0, 8, 7, {}},
                TGlyph{'W', 11, 10, 0, 8, 11, {}}};
    s.kerns = {{'A', 'B', -2}, {'A', 'W', 5}, {'B', 'A', 3}, {'W', 'W', -11}};
    return s;
}

TEST_F(FontLibTest, WidthIsTheDrawnExtent) {
    ASSERT_EQ(load(save(dir_, make_font({solid_strike()}))), 0);
    // What is lacking or invalid draws the missing glyph, here 'A' (index 0).
    const struct {
        const char *text;
        int width;
    } cases[] = {{"", 0},      {"A", 4},     {"AB", 9},          {"BA", 14},
                 {"ABA", 16},  {"AW", 20},   {"WW", 11},         {"WWW", 11},
                 {"AAWB", 31}, {"A\xFF", 8}, {"BAW\xC3\xA9", 34}};
    for (auto c : cases) {
        SCOPED_TRACE(c.text);
        const int width = c.width;
        EXPECT_EQ(quib_font_width_text(c.text, 20), width);
        std::vector<uint32_t> px(128 * 12, 0);
        quib_font_set_fb(128, 12, 128 * 4);
        quib_font_drawtext32(px.data(), 10, 0, c.text, 0xFFFFFF, 20);
        int lo = 128, hi = -1;
        for (int x = 0; x < 128; ++x)
            if (px[x]) lo = std::min(lo, x), hi = std::max(hi, x);
        EXPECT_EQ(hi < 0 ? 0 : hi - lo + 1, width);
        if (hi >= 0) {
            EXPECT_EQ(lo, 10);
        }
    }
}

// Glyphs and pairs on either side of U+0800 (below it the library indexes code points, above
// it searches), at the code space's ends, and of a left that is no glyph's; at size 30 every
// glyph lies above U+0800. Advances are powers of two, so a width names what was found.
TEST_F(FontLibTest, FindsGlyphsAndPairsAcrossTheCodeSpace) {
    TStrike low;
    for (auto [cp, advance] : std::initializer_list<std::pair<uint32_t, int>>{
             {0, 1}, {'A', 2}, {0x7FF, 4}, {0x800, 8}, {0x10FFFF, 16}})
        low.glyphs.push_back(TGlyph{cp, 1, 1, 0, 8, advance, {}});
    low.kerns = {{0, 0x10FFFF, 100}, {'A', 0x7FF, 5},       {0x500, 0x800, 50},
                 {0x7FF, 0x800, 32}, {0x800, 0x7FF, 64},    {0x10FFFF, 0, 200},
                 {0x10FFFF, 'A', 300}};
    TStrike high;
    high.nominal = 30;
    high.glyphs = {TGlyph{0x800, 1, 1, 0, 8, 8, {}}, TGlyph{0x4E00, 1, 1, 0, 8, 16, {}}};
    high.kerns = {{0x800, 0x4E00, 32}, {0x4E00, 0x800, 64}};
    ASSERT_EQ(load(save(dir_, make_font({low, high}))), 0);
    const struct {
        int size;
        const char *text;
        int width;
    } cases[] = {
        {20, "A", 2},
        {20, "\xDF\xBF", 4},                      // U+07FF
        {20, "\xE0\xA0\x80", 8},                  // U+0800
        {20, "\xDF\xBE", 1},                      // U+07FE: lacking, the missing glyph
        {20, "\xE0\xA0\x81", 1},                  // U+0801
        {20, "\xDF\xBF\xE0\xA0\x80", 44},
        {20, "\xE0\xA0\x80\xDF\xBF", 76},
        {20, "A\xDF\xBF", 11},
        {20, "A\xE0\xA0\x80", 10},                // the pair after A's is U+0500's
        {20, "\xD4\x80\xE0\xA0\x80", 9},         // U+0500 is lacking: no pair
        {20, "B\xF4\x8F\xBF\xBF", 117},           // the missing glyph, then U+10FFFF
        {20, "\xF4\x8F\xBF\xBF"
             "B",
         217},
        {20, "\xF4\x8F\xBF\xBF"
             "A",
         318},
        {30, "\xE0\xA0\x80\xE4\xB8\x80", 56},
        {30, "\xE4\xB8\x80\xE0\xA0\x80", 88},
        {30, "\xE4\xB8\x80\xE4\xB8\x80", 32},
        {30, "\xDF\xBF", 8}, // lacking: the missing glyph, U+0800
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quib_font_width_text(c.text, c.size), c.width) << "size " << c.size;
    }
}

// [SECTION] blend ------------------------------------------------------------------------------

// One glyph of every coverage, 0 to 255, in a row.
TStrike ramp_strike() {
    TStrike s;
    TGlyph g{'A', 256, 1, 0, 8, 256, {}};
    for (int a = 0; a < 256; ++a) g.cov.push_back(static_cast<uint8_t>(a));
    s.glyphs = {g};
    return s;
}

class FontLibBlendTest : public quib::test::SurfaceTest {
  protected:
    void TearDown() override {
        quib_font_unload();
        SurfaceTest::TearDown();
    }
    ScratchDir dir_;
};

// Each pixel of the ramp equals the kit's translucent fill of that pixel at that coverage over
// the same noise.
TEST_F(FontLibBlendTest, MatchesTheKitsTranslucentFillAt16And32Bits) {
    for (int bpp : {16, 32}) {
        init_surface(256, 4, bpp);
        ASSERT_EQ(load(save(dir_, make_font({ramp_strike()}))), 0);
        for (uint32_t colour : {0xFFFFFFu, 0x000000u, 0xF81F07u, 0x3C8AE1u, 0x7F007Fu}) {
            SCOPED_TRACE(std::to_string(bpp) + " bpp, colour " + std::to_string(colour));
            quib::test::fill_noise(colour + static_cast<uint32_t>(bpp));
            const Bytes noise = quib::test::back_buf_copy();
            uint8_t *bb = quib_ui_back_buf();
            const int pitch = quib_ui_back_buf_pitch();
            quib_font_set_fb(256, 4, pitch);
            for (int row = 0; row < 4; ++row) {
                if (bpp == 16)
                    quib_font_drawtext(reinterpret_cast<uint16_t *>(bb), 0, row, "A",
                                       quib::gfx::rgb565(colour), 20);
                else
                    quib_font_drawtext32(reinterpret_cast<uint32_t *>(bb), 0, row, "A", colour, 20);
            }
            const Bytes drawn = quib::test::back_buf_copy();
            std::memcpy(bb, noise.data(), noise.size());
            for (int row = 0; row < 4; ++row)
                for (int a = 0; a < 256; ++a) quib_ui_fill_rect_alpha(a, row, 1, 1, colour, a);
            ASSERT_EQ(drawn, quib::test::back_buf_copy());
        }
        quib_font_unload();
    }
}

// [SECTION] hostile files ---------------------------------------------------------------------

// Offsets in the index of the valid font below.
constexpr std::size_t kStrikeAt = QUIB_FONT_HEADER_BYTES;
constexpr std::size_t kGlyphAt = kStrikeAt + QUIB_FONT_STRIKE_BYTES;  // one strike
constexpr std::size_t kKernAt = kGlyphAt + 3 * QUIB_FONT_GLYPH_BYTES; // three glyphs

void set16(Bytes &b, std::size_t at, unsigned v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void set32(Bytes &b, std::size_t at, uint32_t v) {
    set16(b, at, v & 0xFFFF);
    set16(b, at + 2, v >> 16);
}

// A PNG whose header claims w x h (its CRC mended, so only the size is wrong).
Bytes claim_size(Bytes png, uint32_t w, uint32_t h) {
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

struct HostileCase {
    const char *name;
    std::function<void(FontBytes &)> spoil;
};

Bytes repng(const FontBytes &, const PngSpec &spec) {
    const auto strikes = filled({solid_strike()});
    const Laid l = lay_out(strikes);
    return write_png(l.image, l.width, l.height, spec);
}

const HostileCase kHostile[] = {
    {"empty index", [](FontBytes &f) { f.idx.clear(); }},
    {"index shorter than its header", [](FontBytes &f) { f.idx.resize(31); }},
    {"index one byte short", [](FontBytes &f) { f.idx.pop_back(); }},
    {"index one byte long", [](FontBytes &f) { f.idx.push_back(0); }},
    {"bad magic", [](FontBytes &f) { f.idx[0] = 'X'; }},
    {"bad version", [](FontBytes &f) { set16(f.idx, 4, 2); }},
    {"header size below the header", [](FontBytes &f) { set16(f.idx, 6, 16); }},
    {"flags set", [](FontBytes &f) { set16(f.idx, 10, 1); }},
    {"no strike", [](FontBytes &f) { set16(f.idx, 8, 0); }},
    {"strikes past the end", [](FontBytes &f) { set16(f.idx, 8, 2); }},
    {"too many strikes", [](FontBytes &f) { set16(f.idx, 8, QUIB_FONT_MAX_STRIKES + 1); }},
    {"glyph count past the end", [](FontBytes &f) { set32(f.idx, 12, 4); }},
    {"glyph count huge", [](FontBytes &f) { set32(f.idx, 12, 0xFFFFFFFFu); }},
    {"kern count past the end", [](FontBytes &f) { set32(f.idx, 16, 5); }},
    {"kern count wraps", [](FontBytes &f) { set32(f.idx, 16, 0x80000000u); }},
    {"image width not the PNG's", [](FontBytes &f) { set32(f.idx, 20, 24); }},
    {"image height not the PNG's", [](FontBytes &f) { set32(f.idx, 24, 11); }},
    {"image side past the bound", [](FontBytes &f) { set32(f.idx, 20, 60000); }},
    {"strike tier 3", [](FontBytes &f) { f.idx[kStrikeAt] = 3; }},
    {"glyph slice past the table", [](FontBytes &f) { set32(f.idx, kStrikeAt + 12, 1); }},
    {"glyph slice wraps", [](FontBytes &f) { set32(f.idx, kStrikeAt + 12, 0xFFFFFFFFu); }},
    {"empty glyph slice", [](FontBytes &f) { set32(f.idx, kStrikeAt + 16, 0); }},
    {"kern slice past the table", [](FontBytes &f) { set32(f.idx, kStrikeAt + 24, 5); }},
    {"missing glyph past the slice", [](FontBytes &f) { set32(f.idx, kStrikeAt + 28, 3); }},
    {"glyph box right of the image", [](FontBytes &f) { set16(f.idx, kGlyphAt + 4, 22); }},
    {"glyph box below the image", [](FontBytes &f) { set16(f.idx, kGlyphAt + 6, 1); }},
    {"glyph box wider than the image", [](FontBytes &f) { set16(f.idx, kGlyphAt + 8, 0xFFFF); }},
    {"code point past U+10FFFF", [](FontBytes &f) { set32(f.idx, kGlyphAt + 40, 0x110000); }},
    {"unsorted glyph slice", [](FontBytes &f) { set32(f.idx, kGlyphAt, 'X'); }},
    {"duplicate code point", [](FontBytes &f) { set32(f.idx, kGlyphAt + 20, 'A'); }},
    {"unsorted kern slice", [](FontBytes &f) { set32(f.idx, kKernAt + 4, 'Z'); }},
    {"empty PNG", [](FontBytes &f) { f.png.clear(); }},
    {"not a PNG", [](FontBytes &f) { f.png.assign(200, 'x'); }},
    {"PNG cut short", [](FontBytes &f) { f.png.resize(f.png.size() - 20); }},
    {"PNG cut in its header", [](FontBytes &f) { f.png.resize(20); }},
    {"PNG data corrupt", [](FontBytes &f) { f.png[f.png.size() - 30] ^= 0x55; }},
    {"PNG 60000 x 60000", [](FontBytes &f) { f.png = claim_size(f.png, 60000, 60000); }},
    {"PNG larger than the index says", [](FontBytes &f) { f.png = claim_size(f.png, 26, 11); }},
    {"RGBA PNG", [](FontBytes &f) { f.png = repng(f, {PNG_COLOR_TYPE_RGB_ALPHA}); }},
    {"RGB PNG", [](FontBytes &f) { f.png = repng(f, {PNG_COLOR_TYPE_RGB}); }},
    {"grey and alpha PNG", [](FontBytes &f) { f.png = repng(f, {PNG_COLOR_TYPE_GRAY_ALPHA}); }},
    {"palette PNG", [](FontBytes &f) { f.png = repng(f, {PNG_COLOR_TYPE_PALETTE}); }},
    {"16-bit grey PNG",
     [](FontBytes &f) {
         f.png = repng(f, {PNG_COLOR_TYPE_GRAY, 16});
     }},
    {"interlaced grey PNG",
     [](FontBytes &f) {
         f.png = repng(f, {PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_ADAM7});
     }},
};

TEST_F(FontLibTest, RefusesHostileFilesAndKeepsThePreviousFont) {
    const FontBytes good = make_font({solid_strike()});
    // The offsets the cases spoil are those of this font: one strike, three glyphs, four pairs.
    ASSERT_EQ(good.idx.size(), kKernAt + 4 * QUIB_FONT_KERN_BYTES);
    const FontPaths first = save(dir_, make_font({sized(0, 20, 77)}), "first");
    ASSERT_EQ(load(first), 0);
    for (const auto &c : kHostile) {
        SCOPED_TRACE(c.name);
        FontBytes bad = good;
        c.spoil(bad);
        const FontPaths p = save(dir_, bad, "bad");
        EXPECT_NE(load(p), 0);
        EXPECT_NE(quib_font_reload_tier(0, p.png.c_str(), p.idx.c_str()), 0);
        EXPECT_EQ(quib_font_line_height(20), 77);
        EXPECT_EQ(quib_font_width_text("AA", 20), 4);
    }
    const FontPaths p = save(dir_, good, "good");
    const std::string dir_path = dir_.path();
    const struct {
        const char *name, *png, *idx;
    } paths[] = {{"no PNG", "/nonexistent/font.png", p.idx.c_str()},
                 {"no index", p.png.c_str(), "/nonexistent/font.idx"},
                 {"null PNG", nullptr, p.idx.c_str()},
                 {"null index", p.png.c_str(), nullptr},
                 {"directory", dir_path.c_str(), p.idx.c_str()}};
    for (auto c : paths) {
        EXPECT_NE(quib_font_load(c.png, c.idx), 0) << c.name;
        EXPECT_EQ(quib_font_line_height(20), 77) << c.name;
    }
    EXPECT_EQ(load(p), 0) << "the good font itself loads";
    EXPECT_EQ(quib_font_line_height(20), 10);
}

// [SECTION] font classes -----------------------------------------------------------------------

std::string utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

enum { kCjk, kCjkSym, kNum, kLatin, kLatinSym, kOther };

// Each range's ends and the code points just outside them.
const struct {
    uint32_t cp;
    int cls;
} kClassCases[] = {
    {0x1F, kOther},    {0x20, kLatinSym},   {0x2F, kLatinSym},   {0x30, kNum},
    {0x39, kNum},      {0x3A, kLatinSym},   {0x40, kLatinSym},   {0x41, kLatin},
    {0x5A, kLatin},    {0x5B, kLatinSym},   {0x60, kLatinSym},   {0x61, kLatin},
    {0x7A, kLatin},    {0x7B, kLatinSym},   {0x7E, kLatinSym},   {0x7F, kOther},
    {0x9F, kOther},    {0xA0, kLatinSym},   {0xBF, kLatinSym},   {0xC0, kLatin},
    {0xD6, kLatin},    {0xD7, kLatinSym},   {0xD8, kLatin},      {0xF6, kLatin},
    {0xF7, kLatinSym}, {0xF8, kLatin},      {0x24F, kLatin},     {0x250, kOther},
    {0x10FF, kOther},  {0x1100, kCjk},      {0x11FF, kCjk},      {0x1200, kOther},
    {0x1DFF, kOther},  {0x1E00, kLatin},    {0x1EFF, kLatin},    {0x1F00, kOther},
    {0x1FFF, kOther},  {0x2000, kLatinSym}, {0x206F, kLatinSym}, {0x2070, kOther},
    {0x209F, kOther},  {0x20A0, kLatinSym}, {0x20CF, kLatinSym}, {0x20D0, kOther},
    {0x2E7F, kOther},  {0x2E80, kCjk},      {0x2FDF, kCjk},      {0x2FE0, kOther},
    {0x2FFF, kOther},  {0x3000, kCjkSym},   {0x303F, kCjkSym},   {0x3040, kCjk},
    {0x30FF, kCjk},    {0x3100, kCjk},      {0x312F, kCjk},      {0x3130, kCjk},
    {0x318F, kCjk},    {0x3190, kOther},    {0x319F, kOther},    {0x31A0, kCjk},
    {0x31FF, kCjk},    {0x3200, kCjkSym},   {0x33FF, kCjkSym},   {0x3400, kCjk},
    {0x4DBF, kCjk},    {0x4DC0, kOther},    {0x4DFF, kOther},    {0x4E00, kCjk},
    {0x9FFF, kCjk},    {0xA000, kOther},    {0xA95F, kOther},    {0xA960, kCjk},
    {0xA97F, kCjk},    {0xA980, kOther},    {0xABFF, kOther},    {0xAC00, kCjk},
    {0xD7AF, kCjk},    {0xD7B0, kOther},    {0xE000, kOther},    {0xF8FF, kOther},
    {0xF900, kCjk},    {0xFAFF, kCjk},      {0xFB00, kOther},    {0xFE2F, kOther},
    {0xFE30, kCjkSym}, {0xFE4F, kCjkSym},   {0xFE50, kOther},    {0xFEFF, kOther},
    {0xFF00, kCjkSym}, {0xFFEF, kCjkSym},   {0xFFF0, kOther},    {0xFFFD, kOther},
    {0x1FFFF, kOther}, {0x20000, kCjk},     {0x3FFFF, kCjk},     {0x40000, kOther},
    {0xF0000, kOther}, {0x10FFFF, kOther},
};

// And a few more a line of every class takes.
std::vector<uint32_t> class_case_cps() {
    std::vector<uint32_t> cps = {'5', '!', 'B', 0x0400};
    for (auto c : kClassCases) cps.push_back(c.cp);
    return cps;
}

// 1x1 glyphs of one coverage, the font's tag, two columns apart; its missing glyph (code point
// 0) is tag + 1 and U+FFFD, where it has it, tag + 2. Drawn white on black, the red byte of
// every other pixel names the font and glyph drawn there.
TStrike tag_strike(std::vector<uint32_t> cps, uint8_t tag, int tier = 0) {
    cps.push_back(0);
    std::sort(cps.begin(), cps.end());
    cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
    TStrike s;
    s.tier = tier;
    for (uint32_t cp : cps) {
        const uint8_t cov = cp == 0 ? tag + 1 : cp == 0xFFFD ? tag + 2 : tag;
        s.glyphs.push_back(TGlyph{cp, 1, 1, 0, 8, 2, {cov}});
    }
    return s;
}

std::vector<int> drawn_tags(const std::string &text) {
    constexpr int kW = 64, kH = 12;
    std::vector<uint32_t> px(kW * kH, 0);
    quib_font_set_fb(kW, kH, kW * 4);
    quib_font_drawtext32(px.data(), 0, 0, text.c_str(), 0xFFFFFF, 20);
    std::vector<int> tags;
    for (int x = 0; x < kW; x += 2)
        if (px[x]) tags.push_back(static_cast<int>(px[x] >> 24));
    return tags;
}

constexpr int kDefaultTag = 10;

// The default font (tag 10) has every case's code point; each case's font names its classes.
class FontLibClassTest : public FontLibTest {
  protected:
    void SetUp() override {
        def_ = save(dir_, make_font({tag_strike(class_case_cps(), kDefaultTag)}), "default");
        ASSERT_EQ(load(def_), 0);
    }
    FontPaths font(const std::string &name, const std::vector<TStrike> &strikes) {
        return save(dir_, make_font(strikes), name);
    }
    // Each class's pair, or none where null.
    int configure(std::array<const FontPaths *, QUIB_FONT_CLASSES> pairs, int *cap = nullptr,
                  int *capped = nullptr) {
        quib_font_class classes[QUIB_FONT_CLASSES]{};
        for (int c = 0; c < QUIB_FONT_CLASSES; ++c)
            if (pairs[c]) classes[c] = {pairs[c]->png.c_str(), pairs[c]->idx.c_str()};
        return quib_font_config_multifont(1, def_.png.c_str(), def_.idx.c_str(), classes, cap,
                                          capped);
    }
    FontPaths def_;
};

// One class at a time has a font of every case's code point: exactly the characters of that
// class draw from it.
TEST_F(FontLibClassTest, EachCharacterDrawsFromItsClassesFont) {
    const FontPaths all = font("all", {tag_strike(class_case_cps(), 20)});
    for (int cls = 0; cls < QUIB_FONT_CLASSES; ++cls) {
        std::array<const FontPaths *, QUIB_FONT_CLASSES> pairs{};
        pairs[cls] = &all;
        ASSERT_EQ(configure(pairs), 0);
        for (auto c : kClassCases) {
            char trace[32];
            std::snprintf(trace, sizeof trace, "class %d, U+%04X", cls, c.cp);
            SCOPED_TRACE(trace);
            const int want = (c.cls == cls ? 20 : kDefaultTag) + (c.cp == 0xFFFD ? 2 : 0);
            EXPECT_EQ(drawn_tags(utf8(c.cp)), std::vector<int>{want});
            EXPECT_EQ(quib_font_width_text(utf8(c.cp).c_str(), 20), 2);
        }
    }
}

// What the class font lacks, and what no font has, and invalid sequences, go to the default.
TEST_F(FontLibClassTest, LackingAndInvalidFallToTheDefault) {
    // 'A' and U+FFFD only (other and Latin both served by it); U+E000 is in neither font.
    const FontPaths few = font("few", {tag_strike({'A', 0xFFFD}, 20)});
    ASSERT_EQ(configure({nullptr, nullptr, nullptr, &few, nullptr, &few}), 0);
    const struct {
        const char *name;
        std::string text;
        std::vector<int> tags;
    } cases[] = {
        {"in the class font", "A", {20}},
        {"lacking in the class font", "B", {kDefaultTag}},
        {"U+FFFD itself is other", "\xEF\xBF\xBD", {22}},
        {"surrogate", "\xED\xA0\x80", {kDefaultTag + 2}},
        {"invalid lead", "\xFF", {kDefaultTag + 2}},
        {"cut short", "A\xE2\x82", {20, kDefaultTag + 2}},
        {"private use, in the default", "\xEE\x80\x80", {kDefaultTag}},
        {"in no font", "\xE2\x80\xB0", {kDefaultTag + 1}}, // U+2030, Latin symbols, unconfigured
        {"in neither", "\xC5\x80", {kDefaultTag + 1}},     // U+0140, Latin
    };
    for (const auto &c : cases) EXPECT_EQ(drawn_tags(c.text), c.tags) << c.name;
}

// Pairs of the same files load one font (it kerns across its classes); the default's own pair
// is the default; a fourth distinct pair is past the cap and its class takes the default.
TEST_F(FontLibClassTest, SharedPairsAndTheCap) {
    const std::vector<uint32_t> cps = {0x4E00, 0x3000, '5', 'A', '!', 0x0400};
    TStrike a = tag_strike(cps, 20);
    a.kerns = {{0x3000, 0x4E00, 4}};
    const FontPaths fa = font("a", {a}), fb = font("b", {tag_strike(cps, 30)}),
                    fc = font("c", {tag_strike(cps, 40)}), fd = font("d", {tag_strike(cps, 50)});
    const std::string text = "\xE4\xB8\x80\xE3\x80\x80\xE4\xB8\x80"
                             "5A!\xD0\x80";
    const struct {
        const char *name;
        std::array<const FontPaths *, QUIB_FONT_CLASSES> pairs;
        int cap, capped;
        std::vector<int> tags;
        int width;
    } cases[] = {
        {"one shared",
         {&fa, &fa, nullptr, nullptr, nullptr, nullptr},
         1,
         0,
         {20, 20, 20, 10, 10, 10, 10},
         18},
        {"the default's pair",
         {&fa, &def_, &fb, nullptr, nullptr, nullptr},
         2,
         0,
         {20, 10, 20, 30, 10, 10, 10},
         14},
        {"three distinct",
         {&fa, &fa, &fb, &fc, &fc, nullptr},
         3,
         0,
         {20, 20, 20, 30, 40, 40, 10},
         18},
        {"past the cap", {&fa, &fb, &fc, &fd, &fa, &fd}, 3, 1, {20, 30, 20, 40, 10, 20, 10}, 14},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int cap = -1, capped = -1;
        EXPECT_EQ(configure(c.pairs, &cap, &capped), 0);
        EXPECT_EQ(cap, c.cap);
        EXPECT_EQ(capped, c.capped);
        EXPECT_EQ(configure(c.pairs), 0) << "null cap and capped";
        EXPECT_EQ(quib_font_width_text(text.c_str(), 20), c.width);
        EXPECT_EQ(drawn_tags(text), c.tags);
    }
    int cap = -1, capped = -1;
    EXPECT_EQ(quib_font_config_multifont(0, nullptr, nullptr, nullptr, &cap, &capped), 0);
    EXPECT_EQ(cap, 0);
    EXPECT_EQ(capped, 0);
    EXPECT_EQ(drawn_tags(text), std::vector<int>(7, kDefaultTag)) << "multi 0 drops them";
}

// A class font that does not load leaves its class on the default and the others working;
// the next configuration replaces the set.
TEST_F(FontLibClassTest, RefusedClassFontKeepsTheDefaultAndTheOthers) {
    const std::vector<uint32_t> cps = {0x4E00, 'A'};
    const FontBytes good = make_font({tag_strike(cps, 20)});
    const FontPaths latin = font("latin", {tag_strike(cps, 30)});
    const struct {
        const char *name;
        std::function<void(FontBytes &)> spoil;
    } cases[] = {
        {"truncated index", [](FontBytes &f) { f.idx.resize(f.idx.size() - 3); }},
        {"box outside the image",
         [](FontBytes &f) { set16(f.idx, kGlyphAt + QUIB_FONT_GLYPH_BYTES + 4, 60); }},
        {"not a PNG", [](FontBytes &f) { f.png.assign(100, 'x'); }},
        {"no strike for the tier", [](FontBytes &f) { f.idx[kStrikeAt] = 1; }},
        {"missing", [](FontBytes &f) { f.idx.clear(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FontBytes bad = good;
        c.spoil(bad);
        const FontPaths p = save(dir_, bad, "bad");
        if (bad.idx.empty()) std::remove(p.idx.c_str());
        EXPECT_NE(configure({&p, nullptr, nullptr, &latin, nullptr, nullptr}), 0);
        EXPECT_EQ(drawn_tags("\xE4\xB8\x80"
                             "A"),
                  (std::vector<int>{kDefaultTag, 30}));
        EXPECT_EQ(quib_font_line_height(20), 10);
        const FontPaths fixed = save(dir_, good, "fixed");
        EXPECT_EQ(configure({&fixed, nullptr, nullptr, nullptr, nullptr, nullptr}), 0);
        EXPECT_EQ(drawn_tags("\xE4\xB8\x80"
                             "A"),
                  (std::vector<int>{20, kDefaultTag}));
    }
}

// A tier change loads every class font again for the tier; one without it takes the default
// there and comes back at a tier it has; a default that fails keeps every font as it was;
// unloading drops the classes.
TEST_F(FontLibClassTest, TierReloadTakesTheClassFontsAlong) {
    const std::vector<uint32_t> cps = {0x4E00, 'A', '5'};
    const FontPaths def = font("def01", {tag_strike(cps, 10, 0), tag_strike(cps, 60, 1)});
    ASSERT_EQ(load(def), 0);
    const FontPaths both = font("both", {tag_strike(cps, 20, 0), tag_strike(cps, 70, 1)});
    const FontPaths only0 = font("only0", {tag_strike(cps, 30, 0)});
    ASSERT_EQ(configure({&both, nullptr, &only0, nullptr, nullptr, nullptr}), 0);
    const std::string text = "\xE4\xB8\x80"
                             "A5";
    EXPECT_EQ(drawn_tags(text), (std::vector<int>{20, 10, 30}));
    ASSERT_EQ(quib_font_reload_tier(1, def.png.c_str(), def.idx.c_str()), 0);
    EXPECT_EQ(drawn_tags(text), (std::vector<int>{70, 60, 60}));
    EXPECT_NE(quib_font_reload_tier(0, "/nonexistent.png", def.idx.c_str()), 0);
    EXPECT_EQ(drawn_tags(text), (std::vector<int>{70, 60, 60}));
    ASSERT_EQ(quib_font_reload_tier(0, def.png.c_str(), def.idx.c_str()), 0);
    EXPECT_EQ(drawn_tags(text), (std::vector<int>{20, 10, 30}));
    quib_font_unload();
    ASSERT_EQ(load(def), 0);
    EXPECT_EQ(drawn_tags(text), (std::vector<int>{10, 10, 10}));
}

// Solid glyphs that fill their advance in both fonts: a mixed line's width is what it covers,
// and each font's kerning applies only between its own neighbours.
TEST_F(FontLibClassTest, MixedLineWidthIsTheDrawnExtent) {
    TStrike def = solid_strike(); // A 4, B 7, W 11; A-B -2, A-W 5, B-A 3, W-W -11
    def.glyphs.push_back(TGlyph{0x4E00, 9, 10, 0, 8, 9, {}});
    def.kerns.push_back({'A', 0x4E00, 30});
    std::sort(def.kerns.begin(), def.kerns.end(), [](const TKern &a, const TKern &b) {
        return std::tie(a.left, a.right) < std::tie(b.left, b.right);
    });
    ASSERT_EQ(load(save(dir_, make_font({def}), "solid")), 0);
    TStrike cjk;
    cjk.glyphs = {TGlyph{'A', 2, 10, 0, 8, 2, {}}, TGlyph{0x4E00, 6, 10, 0, 8, 6, {}}};
    cjk.kerns = {{'A', 0x4E00, 40}, {0x4E00, 'A', 50}, {0x4E00, 0x4E00, -1}};
    const FontPaths fc = font("cjk", {cjk});
    ASSERT_EQ(configure({&fc, nullptr, nullptr, nullptr, nullptr, nullptr}), 0);
    const struct {
        const char *text;
        int width;
    } cases[] = {{"\xE4\xB8\x80", 6},
                 {"A\xE4\xB8\x80", 10},
                 {"\xE4\xB8\x80"
                  "A",
                  10},
                 {"\xE4\xB8\x80\xE4\xB8\x80", 11},
                 {"AB\xE4\xB8\x80"
                  "BA",
                  29},
                 {"W\xE4\xB8\x80W", 28}};
    for (auto c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quib_font_width_text(c.text, 20), c.width);
        std::vector<uint32_t> px(128 * 12, 0);
        quib_font_set_fb(128, 12, 128 * 4);
        quib_font_drawtext32(px.data(), 10, 0, c.text, 0xFFFFFF, 20);
        int lo = 128, hi = -1;
        for (int x = 0; x < 128; ++x)
            if (px[x]) lo = std::min(lo, x), hi = std::max(hi, x);
        EXPECT_EQ(lo, 10);
        EXPECT_EQ(hi - lo + 1, c.width);
    }
}

// A class glyph taller than the default's line is cut to the line box, rows y .. y + 10, and
// to the target: nothing outside both changes; the default's glyph is drawn as ever.
template <class Px> void check_class_box() {
    for (int y : {6, 0, -4, 14, 17, -12, 30}) {
        SCOPED_TRACE("y " + std::to_string(y));
        Canvas<Px> c(24, 20, 5);
        const Canvas<Px> before = c;
        c.target();
        draw(c.origin(), 2, y, "\xE4\xB8\x80", 20);
        for (int row = -c.kGuard; row < c.h + c.kGuard; ++row)
            for (int x = -c.kGuard; x < c.w + c.kGuard; ++x) {
                const bool in_box = row >= std::max(y, 0) && row < std::min(y + 10, c.h);
                const bool drawn = in_box && x >= 2 && x < 5;
                if (drawn)
                    ASSERT_NE(c.at(x, row), before.at(x, row)) << x << "," << row;
                else
                    ASSERT_EQ(c.at(x, row), before.at(x, row)) << x << "," << row;
            }
    }
}

TEST_F(FontLibClassTest, TallClassGlyphIsCutToTheLineBox) {
    // From 6 rows above the box to 4 below it.
    const FontPaths tall =
        font("tall", {TStrike{0, 20, 30, 20, 10, {TGlyph{0x4E00, 3, 20, 0, 14, 3, {}}}, {}, 0}});
    ASSERT_EQ(configure({&tall, nullptr, nullptr, nullptr, nullptr, nullptr}), 0);
    check_class_box<uint16_t>();
    check_class_box<uint32_t>();
}

// [SECTION] memory --------------------------------------------------------------------------

// Only the tier's glyphs are kept, repacked: each tier of a font whose tiers' glyphs share its
// image, row over row, draws every glyph's coverage exactly as the file has it.
TEST_F(FontLibTest, EachTierDrawsItsGlyphsAsTheFileHasThem) {
    std::mt19937 rng(11);
    std::vector<TStrike> strikes;
    for (int tier = 0; tier < QUIB_FONT_TIERS; ++tier) {
        TStrike s;
        s.tier = tier;
        s.line_height = 30;
        s.ascent = 24;
        for (uint32_t cp = 'A'; cp <= 'L'; ++cp) {
            TGlyph g{
                cp, 1 + static_cast<int>(rng() % 9), 1 + static_cast<int>(rng() % 20), 0, 24, 10,
                {}};
            for (int i = 0; i < g.w * g.h; ++i) g.cov.push_back(static_cast<uint8_t>(rng() | 1));
            s.glyphs.push_back(g);
        }
        strikes.push_back(s);
    }
    // Five glyphs a row: the tiers' glyphs share rows and each spans several.
    const FontPaths p = save(dir_, make_font(strikes, 5));
    for (int tier : {0, 2, 1, 0}) {
        SCOPED_TRACE("tier " + std::to_string(tier));
        ASSERT_EQ(quib_font_reload_tier(tier, p.png.c_str(), p.idx.c_str()), 0);
        constexpr int kW = 130, kH = 30;
        std::vector<uint32_t> px(kW * kH, 0);
        quib_font_set_fb(kW, kH, kW * 4);
        quib_font_drawtext32(px.data(), 0, 0, "ABCDEFGHIJKL", 0xFFFFFF, 20);
        std::vector<uint32_t> want(kW * kH, 0);
        const auto &glyphs = strikes[static_cast<std::size_t>(tier)].glyphs;
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            for (int y = 0; y < glyphs[i].h; ++y)
                for (int x = 0; x < glyphs[i].w; ++x) {
                    const uint32_t a = glyphs[i].cov[static_cast<std::size_t>(y * glyphs[i].w + x)];
                    want[static_cast<std::size_t>(y * kW) + i * 10 + static_cast<std::size_t>(x)] =
                        a << 24 | a << 16 | a << 8 | 0xFF;
                }
        EXPECT_EQ(px, want);
    }
}

// [SECTION] through the kit --------------------------------------------------------------------

class FontLibKitTest : public quib::test::SurfaceTest {};

TEST_F(FontLibKitTest, KitDrawsAndMeasuresWithTheLibrary) {
    ScratchDir dir;
    const FontPaths p = save(dir, make_font({solid_strike()}));
    setenv("QUIB_FONT_PNG", p.png.c_str(), 1);
    setenv("QUIB_FONT_IDX", p.idx.c_str(), 1);
    init_surface(64, 32, 16);
    unsetenv("QUIB_FONT_PNG");
    unsetenv("QUIB_FONT_IDX");
    ASSERT_EQ(quib_gfx_mfont_ready(), 1);
    EXPECT_EQ(quib_ui_text_width("AB", 20), 9);
    EXPECT_EQ(quib_ui_text_height(20), 10);
    quib_ui_text(3, 2, "AB", 20, 0xFFFFFF);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(quib::test::raw_px(x, 2), x >= 3 && x < 12 ? 0xFFFFu : 0u) << x;
    EXPECT_EQ(quib::test::raw_px(5, 11), 0xFFFFu);
    EXPECT_EQ(quib::test::raw_px(5, 12), 0u);
}

// quib_font_load takes the tier the kit is at: a font with tier-1 strikes alone loads only once
// the kit has moved to tier 1 (which reloads through the same library).
TEST_F(FontLibKitTest, LoadTakesTheKitsTier) {
    ScratchDir dir;
    const FontPaths tier1 = save(dir, make_font({sized(1, 20, 220)}));
    EXPECT_NE(load(tier1), 0) << "the kit is at tier 0";
    EXPECT_EQ(quib_font_line_height(20), 0);
    setenv("QUIB_FONT_PNG", tier1.png.c_str(), 1);
    setenv("QUIB_FONT_IDX", tier1.idx.c_str(), 1);
    EXPECT_EQ(quib_font_set_tier(1), 1);
    unsetenv("QUIB_FONT_PNG");
    unsetenv("QUIB_FONT_IDX");
    EXPECT_EQ(quib_font_line_height(20), 220);
    quib_font_unload();
    EXPECT_EQ(load(tier1), 0);
    EXPECT_EQ(quib_font_line_height(20), 220);
    quib_font_unload();
}

// [SECTION] tiers of the shipped font through the kit ------------------------------------------

#ifndef QUIB_SHIPPED_FONT_DIR
#define QUIB_SHIPPED_FONT_DIR "../../font/default"
#endif

// The line heights of the shipped font's strikes at nominal sizes 20 and 28, tier by tier.
constexpr int kShippedLine20[] = {19, 22, 24};
constexpr int kShippedLine28[] = {27, 30, 33};
constexpr const char *kTierText = "Gr\xC3\xB6\xC3\x9F"
                                  "e \xCE\xA9 \xD0\x96";

// The shipped font copied into a scratch directory and named by the environment pair, so that a
// case can take the files away or spoil them between tier changes.
class FontLibTierTest : public quib::test::SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        ::unsetenv("QUIB_FONT_TIER");
        copy_ = {dir_.write("font.png", quib::test::read_file(QUIB_SHIPPED_FONT_DIR "/font.png")),
                 dir_.write("font.idx", quib::test::read_file(QUIB_SHIPPED_FONT_DIR "/font.idx"))};
        setenv("QUIB_FONT_PNG", copy_.png.c_str(), 1);
        setenv("QUIB_FONT_IDX", copy_.idx.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QUIB_FONT_PNG");
        unsetenv("QUIB_FONT_IDX");
        SurfaceTest::TearDown();
        quib::gfx::reset_font_tier_for_test();
    }
    // The kit at tier 0 with the copy loaded.
    void start() {
        quib::gfx::reset_font_tier_for_test();
        init_surface(200, 40, 16);
        ASSERT_EQ(quib_gfx_mfont_ready(), 1) << "no font at " << QUIB_SHIPPED_FONT_DIR;
        ASSERT_EQ(quib_font_tier(), 0);
        ASSERT_EQ(quib_ui_text_height(20), kShippedLine20[0]);
    }
    static Bytes drawn() {
        std::memset(quib_ui_back_buf(), 0, quib::test::back_buf_bytes());
        quib_ui_text(2, 4, kTierText, 20, 0xFFFFFF);
        return quib::test::back_buf_copy();
    }
    ScratchDir dir_;
    FontPaths copy_;
};

// Each change reloads the strikes of the tier it lands on; a tier outside 0..2 lands on the
// nearest, from either side.
TEST_F(FontLibTierTest, ChangeReloadsTheTiersStrikesAndClamps) {
    ASSERT_NO_FATAL_FAILURE(start());
    const int width0 = quib_ui_text_width(kTierText, 20);
    EXPECT_GT(width0, 0);
    const struct {
        int ask, tier;
    } steps[] = {{1, 1}, {2, 2}, {0, 0}, {7, 2}, {-4, 0}, {INT_MAX, 2}, {1, 1}, {INT_MIN, 0}};
    int width_at[3] = {width0, 0, 0};
    for (auto s : steps) {
        SCOPED_TRACE("asked for tier " + std::to_string(s.ask));
        EXPECT_EQ(quib_font_set_tier(s.ask), s.tier);
        EXPECT_EQ(quib_font_tier(), s.tier);
        EXPECT_EQ(quib_ui_text_height(20), kShippedLine20[s.tier]);
        EXPECT_EQ(quib_ui_text_height(28), kShippedLine28[s.tier]);
        const int width = quib_ui_text_width(kTierText, 20);
        if (width_at[s.tier] == 0) width_at[s.tier] = width;
        EXPECT_EQ(width, width_at[s.tier]) << "the same tier measures alike every time";
    }
    EXPECT_LT(width_at[0], width_at[1]);
    EXPECT_LT(width_at[1], width_at[2]);
}

// Asking for the tier in effect reads nothing: with other files under the environment's names
// by then, the font stays; the next real change takes them.
TEST_F(FontLibTierTest, SameTierReloadsNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(quib_font_set_tier(1), 1);
    const Bytes before = drawn();
    save(dir_, make_font({sized(0, 20, 70), sized(1, 20, 71), sized(2, 20, 72)}));
    EXPECT_EQ(quib_font_set_tier(1), 1);
    EXPECT_EQ(quib_ui_text_height(20), kShippedLine20[1]);
    EXPECT_EQ(drawn(), before);
    EXPECT_EQ(quib_font_set_tier(2), 2);
    EXPECT_EQ(quib_ui_text_height(20), 72);
}

// The environment's files gone or spoilt by the time of a change: with the shipped font where
// the library looks for it the change lands on that; with none, the tier and the font drawing
// stay as they were.
TEST_F(FontLibTierTest, FailedReloadTakesTheShippedFontOrKeepsTheTier) {
    const char *shipped_png = nullptr, *shipped_idx = nullptr;
    const bool shipped = quib_font_shipped(&shipped_png, &shipped_idx) == 0;
    const auto overwrite = [](const std::string &path, const std::string &bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    const struct {
        const char *name;
        std::function<void(const FontPaths &)> spoil;
    } cases[] = {
        {"both gone",
         [](const FontPaths &p) {
             std::remove(p.png.c_str());
             std::remove(p.idx.c_str());
         }},
        {"index gone", [](const FontPaths &p) { std::remove(p.idx.c_str()); }},
        {"image cut short",
         [&](const FontPaths &p) {
             overwrite(p.png, quib::test::read_file(p.png).substr(0, 4000));
         }},
        {"index of another image",
         [&](const FontPaths &p) {
             const Bytes other = make_font({sized(0, 20, 70), sized(2, 20, 72)}).idx;
             overwrite(p.idx, std::string(other.begin(), other.end()));
         }},
    };
    const int want = shipped ? 2 : 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (shipped ? ", shipped font found" : ", none shipped"));
        overwrite(copy_.png, quib::test::read_file(QUIB_SHIPPED_FONT_DIR "/font.png"));
        overwrite(copy_.idx, quib::test::read_file(QUIB_SHIPPED_FONT_DIR "/font.idx"));
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_EQ(quib_font_set_tier(2), 2);
        const Bytes at2 = drawn();
        ASSERT_EQ(quib_font_set_tier(1), 1);
        const Bytes at1 = drawn();
        ASSERT_NE(at1, at2);
        c.spoil(copy_);
        EXPECT_EQ(quib_font_set_tier(2), want);
        EXPECT_EQ(quib_font_tier(), want);
        EXPECT_EQ(quib_ui_text_height(20), kShippedLine20[want]);
        EXPECT_EQ(drawn(), shipped ? at2 : at1);
    }
}

} // namespace

// [SECTION] the baker's files --------------------------------------------------------------------

#ifdef QUIB_FONTBAKE_PATH
// What quib-fontbake writes from a real font is what the library loads: a kerned pair is
// narrower than its letters apart, a Cyrillic letter draws, and a character left out of the
// list draws the missing glyph.
TEST(FontLibBaked, LoadsAndDrawsWhatTheBakerWrites) {
    ScratchDir dir;
    const std::string png = dir.file("font.png"), idx = dir.file("font.idx");
    const quib::test::ProgramOutcome baked = quib::test::run_program(
        dir,
        {QUIB_FONTBAKE_PATH, "--font", QUIB_TEST_FONT, "--chars",
         dir.write("list.txt", "AVT\xD0\x96\n"), "--out-png", png, "--out-idx", idx},
        nullptr, 60);
    ASSERT_EQ(baked.status, 0) << baked.err;
    ASSERT_EQ(quib_font_load(png.c_str(), idx.c_str()), 0);
    const int a = quib_font_width_text("A", 20), v = quib_font_width_text("V", 20);
    EXPECT_GT(a, 0);
    EXPECT_LT(quib_font_width_text("AV", 20), a + v) << "the pair is kerned";
    EXPECT_GT(quib_font_width_text("\xD0\x96", 20), 0);
    EXPECT_GT(quib_font_width_text("Q", 20), 0) << "the missing glyph";
    EXPECT_LE(quib_font_line_height(20), 27);
    std::vector<uint16_t> px(64 * 32, 0);
    quib_font_set_fb(64, 32, 64 * 2);
    quib_font_drawtext(px.data(), 2, 2, "AV\xD0\x96", 0xFFFF, 20);
    EXPECT_GT(std::count_if(px.begin(), px.end(), [](uint16_t p) { return p != 0; }), 20);
    quib_font_unload();
}
#endif
