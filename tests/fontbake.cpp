// The font baker, run as a program on DejaVu Sans. Its index is read back by a reader of this
// file that checks every rule of the format (byte offsets written out here, not taken from the
// library's header, so that a layout slip shows on both sides); its glyphs must be FreeType's
// own rendering byte for byte, its advances and kerning must add up to HarfBuzz's shaping of
// the same text, the body size's line must fit the kit's rows at every tier, and what it cannot
// bake it refuses with a message, a non-zero status and no files.
#include "test_support.h"

// The build passes the baker's and the font's paths; compiled outside it, the build tree's
// layout from tests/ and Debian's DejaVu Sans.
#ifndef QUIB_FONTBAKE_PATH
#define QUIB_FONTBAKE_PATH "../tools/fontbake/quib-fontbake"
#endif
#ifndef QUIB_TEST_FONT
#define QUIB_TEST_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif
// The CJK font the build bakes from Debian's Droid Sans Fallback, when it does.
#ifndef QUIB_CJK_FONT_BAKED
#define QUIB_CJK_FONT_BAKED 0
#endif
#ifndef QUIB_CJK_FONT_DIR
#define QUIB_CJK_FONT_DIR "../share/quib/fonts/cjk"
#endif
#ifndef QUIB_CJK_FONT_SOURCE
#define QUIB_CJK_FONT_SOURCE "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
#endif
#ifndef QUIB_CJK_CHARS
#define QUIB_CJK_CHARS "../../tools/fontbake/cjk_common.chars"
#endif

#include <gtest/gtest.h>

// FreeType and HarfBuzz keep their headers in directories of their own, which the build names;
// compiled without them, there is nothing here to build.
#if __has_include(<ft2build.h>) && __has_include(<hb.h>)

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <png.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using quib::test::ScratchDir;
using Bytes = std::vector<uint8_t>;

constexpr const char *kFont = QUIB_TEST_FONT;
// Kerned pairs of DejaVu Sans (A-V, T-o, V-A, W-o), unkerned neighbours, a Latin-1 and a Greek
// and a Cyrillic capital, and punctuation.
constexpr const char *kSmallList = "AVTWo.,\nU+00C5 U+0391-U+0393 Ж\n# a comment: Q\n";
const std::vector<uint32_t> kSmallChars = {0,   ' ',  ',',   '.',   'A',   'T',   'V',   'W',
                                           'o', 0xC5, 0x391, 0x392, 0x393, 0x416, 0xFFFD};

// [SECTION] running the baker -------------------------------------------------------------------

using quib::test::read_file;
using Outcome = quib::test::ProgramOutcome;

// A baker that never ends fails the test instead of hanging it.
Outcome run_baker(const ScratchDir &dir, std::vector<std::string> args) {
    args.insert(args.begin(), QUIB_FONTBAKE_PATH);
    return quib::test::run_program(dir, std::move(args), nullptr, 60);
}

// Bakes list into dir's font.png and font.idx.
Outcome bake(const ScratchDir &dir, const std::string &list, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--font",    kFont,
                                     "--chars",   dir.write("list.txt", list),
                                     "--out-png", dir.file("font.png"),
                                     "--out-idx", dir.file("font.idx")};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_baker(dir, args);
}

std::vector<std::string> dir_entries(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *d = ::opendir(path.c_str())) {
        while (const dirent *e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// [SECTION] reading the files -------------------------------------------------------------------

struct GlyphRec {
    uint32_t cp;
    int x, y, w, h, left, top, advance;
};
struct KernRec {
    uint32_t left, right;
    int value;
};
struct StrikeRec {
    int tier, nominal, pixel, line_height, ascent, descent;
    std::vector<GlyphRec> glyphs;
    std::vector<KernRec> kerns;
    uint32_t missing;

    const GlyphRec *find(uint32_t cp) const {
        for (const GlyphRec &g : glyphs)
            if (g.cp == cp) return &g;
        return nullptr;
    }
    int kern(uint32_t l, uint32_t r) const {
        for (const KernRec &k : kerns)
            if (k.left == l && k.right == r) return k.value;
        return 0;
    }
};
struct Image {
    int width = 0, height = 0;
    Bytes px;
    uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y * width + x)]; }
};
struct Font {
    std::vector<StrikeRec> strikes;
    Image image;
};

std::optional<Image> read_png(const std::string &path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
    // 8-bit grey without alpha is the only kind the library reads.
    if (img.format != PNG_FORMAT_GRAY) {
        png_image_free(&img);
        return std::nullopt;
    }
    Image out;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.px.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr)) return std::nullopt;
    return out;
}

class IndexReader {
  public:
    explicit IndexReader(Bytes b) : b_(std::move(b)) {}
    uint32_t u(std::size_t off, int n) const {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | b_.at(off + static_cast<std::size_t>(i));
        return v;
    }
    int s16(std::size_t off) const { return static_cast<int16_t>(u(off, 2)); }
    std::size_t size() const { return b_.size(); }
    bool magic() const {
        return b_.size() >= 4 && std::string(b_.begin(), b_.begin() + 4) == "QBFI";
    }

  private:
    Bytes b_;
};

// Every rule of the format a reader enforces, as test failures; the records as read.
StrikeRec read_strike(const IndexReader &r, std::size_t off) {
    StrikeRec s{};
    s.tier = static_cast<int>(r.u(off, 1));
    EXPECT_EQ(r.u(off + 1, 1), 0u) << "reserved0";
    s.nominal = static_cast<int>(r.u(off + 2, 2));
    s.pixel = static_cast<int>(r.u(off + 4, 2));
    s.line_height = static_cast<int>(r.u(off + 6, 2));
    s.ascent = r.s16(off + 8);
    s.descent = r.s16(off + 10);
    s.missing = r.u(off + 28, 4);
    return s;
}

void read_slices(const IndexReader &r, std::size_t off, uint32_t glyphs, uint32_t kerns,
                 StrikeRec &s) {
    const uint32_t first_glyph = r.u(off + 12, 4), glyph_count = r.u(off + 16, 4);
    const uint32_t first_kern = r.u(off + 20, 4), kern_count = r.u(off + 24, 4);
    ASSERT_GE(glyph_count, 1u);
    ASSERT_LE(uint64_t{first_glyph} + glyph_count, glyphs);
    ASSERT_LE(uint64_t{first_kern} + kern_count, kerns);
    ASSERT_LT(s.missing, glyph_count);
    const std::size_t gbase = 32 + r.u(8, 2) * std::size_t{32}, kbase = gbase + glyphs * 20u;
    for (uint32_t i = 0; i < glyph_count; ++i) {
        const std::size_t g = gbase + (first_glyph + i) * std::size_t{20};
        s.glyphs.push_back({r.u(g, 4), static_cast<int>(r.u(g + 4, 2)),
                            static_cast<int>(r.u(g + 6, 2)), static_cast<int>(r.u(g + 8, 2)),
                            static_cast<int>(r.u(g + 10, 2)), r.s16(g + 12), r.s16(g + 14),
                            static_cast<int>(r.u(g + 16, 2))});
        EXPECT_EQ(r.u(g + 18, 2), 0u) << "glyph reserved";
    }
    for (uint32_t i = 0; i < kern_count; ++i) {
        const std::size_t k = kbase + (first_kern + i) * std::size_t{12};
        s.kerns.push_back({r.u(k, 4), r.u(k + 4, 4), r.s16(k + 8)});
        EXPECT_EQ(r.u(k + 10, 2), 0u) << "kern reserved";
    }
}

void check_order(const StrikeRec &s, const Image &img) {
    for (std::size_t i = 0; i < s.glyphs.size(); ++i) {
        const GlyphRec &g = s.glyphs[i];
        if (i > 0) {
            EXPECT_LT(s.glyphs[i - 1].cp, g.cp) << "glyphs sorted by code point";
        }
        EXPECT_LE(g.x + g.w, img.width);
        EXPECT_LE(g.y + g.h, img.height);
    }
    for (std::size_t i = 0; i < s.kerns.size(); ++i) {
        const KernRec &k = s.kerns[i];
        if (i > 0) {
            const KernRec &p = s.kerns[i - 1];
            EXPECT_TRUE(p.left < k.left || (p.left == k.left && p.right < k.right))
                << "pairs sorted by (left, right)";
        }
        EXPECT_NE(k.value, 0);
        EXPECT_TRUE(s.find(k.left) && s.find(k.right)) << "pairs of glyphs the strike has";
    }
}

std::optional<Font> read_font(const std::string &idx_path, const std::string &png_path) {
    const std::string idx = read_file(idx_path);
    const IndexReader r(Bytes(idx.begin(), idx.end()));
    const auto img = read_png(png_path);
    if (!img || r.size() < 32 || !r.magic()) return std::nullopt;
    EXPECT_EQ(r.u(4, 2), 1u) << "version";
    EXPECT_EQ(r.u(6, 2), 32u) << "header bytes";
    const uint32_t strikes = r.u(8, 2), glyphs = r.u(12, 4), kerns = r.u(16, 4);
    EXPECT_EQ(r.u(10, 2), 0u) << "flags";
    EXPECT_EQ(r.u(28, 4), 0u) << "reserved";
    EXPECT_EQ(r.u(20, 4), static_cast<uint32_t>(img->width));
    EXPECT_EQ(r.u(24, 4), static_cast<uint32_t>(img->height));
    EXPECT_LE(std::max(img->width, img->height), 8192);
    if (strikes < 1 || strikes > 64 ||
        r.size() != 32 + strikes * std::size_t{32} + glyphs * std::size_t{20} + kerns * 12u) {
        ADD_FAILURE() << "strike count or file length wrong: " << strikes << ", " << r.size();
        return std::nullopt;
    }
    Font f{{}, *img};
    for (uint32_t i = 0; i < strikes; ++i) {
        StrikeRec s = read_strike(r, 32 + i * std::size_t{32});
        read_slices(r, 32 + i * std::size_t{32}, glyphs, kerns, s);
        if (::testing::Test::HasFatalFailure()) return std::nullopt;
        check_order(s, *img);
        f.strikes.push_back(std::move(s));
    }
    return f;
}

std::optional<Font> read_font(const ScratchDir &dir) {
    return read_font(dir.file("font.idx"), dir.file("font.png"));
}

// Each tier's boxes in rows of their own, tier 0 at the top, so that a library drawing at one
// tier can keep only that band of the image.
void check_tier_bands(const Font &f) {
    int prev_bottom = -1, prev_tier = -1;
    for (int tier = 0; tier < 3; ++tier) {
        int top = f.image.height, bottom = -1;
        for (const StrikeRec &s : f.strikes)
            if (s.tier == tier)
                for (const GlyphRec &g : s.glyphs)
                    if (g.w > 0 && g.h > 0) {
                        top = std::min(top, g.y);
                        bottom = std::max(bottom, g.y + g.h - 1);
                    }
        if (bottom < 0) continue;
        EXPECT_GT(top, prev_bottom) << "tier " << tier << " shares rows with tier " << prev_tier;
        prev_bottom = bottom;
        prev_tier = tier;
    }
}

// Boxes one pixel apart at least, and nothing drawn outside them.
void check_packing(const Font &f) {
    std::vector<const GlyphRec *> boxes;
    for (const StrikeRec &s : f.strikes)
        for (const GlyphRec &g : s.glyphs)
            if (g.w > 0 && g.h > 0) boxes.push_back(&g);
    Bytes covered(f.image.px.size(), 0);
    for (const GlyphRec *g : boxes)
        for (int r = 0; r < g->h; ++r)
            for (int c = 0; c < g->w; ++c) covered[(g->y + r) * f.image.width + g->x + c] = 1;
    for (std::size_t i = 0; i < f.image.px.size(); ++i)
        if (!covered[i]) {
            ASSERT_EQ(f.image.px[i], 0) << "pixel " << i << " outside every box";
        }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const GlyphRec &a = *boxes[i], &b = *boxes[j];
            const bool apart =
                a.x + a.w < b.x || b.x + b.w < a.x || a.y + a.h < b.y || b.y + b.h < a.y;
            ASSERT_TRUE(apart) << "boxes of U+" << std::hex << a.cp << " and U+" << b.cp;
        }
}

// [SECTION] FreeType and HarfBuzz as the references ---------------------------------------------

struct FreeType {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit FreeType(const char *path = kFont) {
        if (FT_Init_FreeType(&lib) == 0) FT_New_Face(lib, path, 0, &face);
    }
    ~FreeType() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    FreeType(const FreeType &) = delete;
    FreeType &operator=(const FreeType &) = delete;
};

// The text's width as HarfBuzz shapes it at the strike's size with the glyphs' hinted advances,
// rounded to pixels once at the end.
int shaped_width(FT_Face face, int pixel, const std::u32string &text) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel));
    hb_font_t *font = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(font, FT_LOAD_DEFAULT);
    hb_buffer_t *buf = hb_buffer_create();
    hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t *>(text.data()),
                        static_cast<int>(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, &n);
    long total = 0;
    for (unsigned i = 0; i < n; ++i) total += pos[i].x_advance;
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    return static_cast<int>((total + 32) >> 6);
}

int baked_width(const StrikeRec &s, const std::u32string &text) {
    int w = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const GlyphRec *g = s.find(text[i]);
        w += g ? g->advance : 0;
        if (i > 0) w += s.kern(text[i - 1], text[i]);
    }
    return w;
}

// [SECTION] the baked font ----------------------------------------------------------------------

class FontBake : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::access(kFont, R_OK), 0) << kFont << " (fonts-dejavu-core, tools/ensure-deps)";
        const Outcome o = bake(dir_, kSmallList);
        ASSERT_EQ(o.status, 0) << o.err;
        auto f = read_font(dir_);
        ASSERT_TRUE(f) << "the files do not read back";
        font_ = std::move(*f);
    }
    ScratchDir dir_;
    Font font_;
};

TEST_F(FontBake, IndexHoldsOneStrikePerTierAndSizeWithEveryListedCharacter) {
    struct Expected {
        int tier, nominal, pixel;
    };
    constexpr Expected kStrikes[] = {{0, 20, 16}, {0, 28, 22}, {1, 20, 18},
                                     {1, 28, 25}, {2, 20, 20}, {2, 28, 28}};
    ASSERT_EQ(font_.strikes.size(), std::size(kStrikes));
    for (std::size_t i = 0; i < std::size(kStrikes); ++i) {
        const StrikeRec &s = font_.strikes[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(s.tier, kStrikes[i].tier);
        EXPECT_EQ(s.nominal, kStrikes[i].nominal);
        EXPECT_EQ(s.pixel, kStrikes[i].pixel);
        EXPECT_EQ(s.line_height, s.ascent + s.descent);
        std::vector<uint32_t> cps;
        for (const GlyphRec &g : s.glyphs) cps.push_back(g.cp);
        EXPECT_EQ(cps, kSmallChars) << "the list, the space, U+FFFD and the missing glyph";
        const GlyphRec &missing = s.glyphs.at(s.missing);
        EXPECT_EQ(missing.cp, 0u);
        EXPECT_GT(missing.w * missing.h, 0) << "the missing glyph shows something";
        EXPECT_EQ(s.find(' ')->w * s.find(' ')->h, 0);
        EXPECT_GT(s.find(' ')->advance, 0);
    }
    check_packing(font_);
    check_tier_bands(font_);
}

// Every step-th glyph of each strike against FreeType's rendering of the same font.
void check_rendering(const Font &font, const char *path, std::size_t step) {
    FreeType ft(path);
    ASSERT_TRUE(ft.face);
    for (const StrikeRec &s : font.strikes) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(s.pixel)), 0);
        EXPECT_EQ(s.ascent, (ft.face->size->metrics.ascender + 63) >> 6);
        EXPECT_EQ(s.descent, (-ft.face->size->metrics.descender + 63) >> 6);
        for (std::size_t i = 0; i < s.glyphs.size(); i += step) {
            const GlyphRec &g = s.glyphs[i];
            SCOPED_TRACE(::testing::Message() << s.pixel << " px, U+" << std::hex << g.cp);
            const FT_UInt gi = FT_Get_Char_Index(ft.face, g.cp);
            ASSERT_EQ(FT_Load_Glyph(ft.face, gi, FT_LOAD_DEFAULT), 0);
            ASSERT_EQ(FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL), 0);
            const FT_GlyphSlot slot = ft.face->glyph;
            if (g.cp == 0 && slot->bitmap.width == 0) {
                // The font's glyph 0 is blank: the baker drew a box for it.
                EXPECT_GT(g.w * g.h, 0);
                continue;
            }
            ASSERT_EQ(g.w, static_cast<int>(slot->bitmap.width));
            ASSERT_EQ(g.h, static_cast<int>(slot->bitmap.rows));
            EXPECT_EQ(g.left, slot->bitmap_left);
            EXPECT_EQ(g.top, slot->bitmap_top);
            EXPECT_EQ(g.advance, (slot->advance.x + 32) >> 6);
            for (int r = 0; r < g.h; ++r)
                for (int c = 0; c < g.w; ++c)
                    ASSERT_EQ(font.image.at(g.x + c, g.y + r),
                              slot->bitmap.buffer[r * slot->bitmap.pitch + c])
                        << "row " << r << " column " << c;
        }
    }
}

TEST_F(FontBake, GlyphsAreFreeTypesOwnRendering) {
    check_rendering(font_, kFont, 1);
}

// Every pair of the list is as wide as HarfBuzz shapes it. A longer text rounds each pair's
// kerning to whole pixels, HarfBuzz only the sum: they may differ by half a pixel a pair.
// DejaVu Sans kerns A-V by -1 px from 16 to 22 px, by -2 at 25 and 28.
TEST_F(FontBake, WidthsAreHarfBuzzShaping) {
    FreeType ft;
    ASSERT_TRUE(ft.face);
    for (const StrikeRec &s : font_.strikes) {
        EXPECT_LT(s.kern('A', 'V'), 0) << s.pixel << " px";
        EXPECT_LT(s.kern('T', 'o'), 0) << s.pixel << " px";
        for (uint32_t a : kSmallChars)
            for (uint32_t b : kSmallChars) {
                if (a == 0 || b == 0) continue;
                const std::u32string pair = {char32_t(a), char32_t(b)};
                SCOPED_TRACE(::testing::Message()
                             << s.pixel << " px, U+" << std::hex << a << " U+" << b);
                ASSERT_EQ(baked_width(s, pair), shaped_width(ft.face, s.pixel, pair));
            }
        for (const std::u32string t : {U"AVATAW", U"Wo.", U"ΑΒΓ Ж", U"A,V.", U"VAT,To"}) {
            const int diff = baked_width(s, t) - shaped_width(ft.face, s.pixel, t);
            EXPECT_LE(2 * std::abs(diff), static_cast<int>(t.size())) << s.pixel << " px";
        }
    }
}

TEST_F(FontBake, BodyLineFitsTheRowsAtEveryTier) {
    int body = 0;
    for (const StrikeRec &s : font_.strikes)
        if (s.nominal == 20) {
            ++body;
            EXPECT_LE(s.line_height, 27) << "tier " << s.tier;
        }
    EXPECT_EQ(body, 3);
}

// [SECTION] sizes and lists ---------------------------------------------------------------------

TEST(FontBakeOptions, SizesAddAndOverrideStrikes) {
    ScratchDir dir;
    const Outcome o = bake(dir, "U+0041-U+0043\n", {"--sizes", "14,28:22/24/26"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto f = read_font(dir);
    ASSERT_TRUE(f);
    std::map<std::pair<int, int>, int> pixels;
    for (const StrikeRec &s : f->strikes) {
        pixels[{s.tier, s.nominal}] = s.pixel;
        ASSERT_TRUE(s.find('A') && s.find('B') && s.find('C'));
        EXPECT_FALSE(s.find('D'));
    }
    const std::map<std::pair<int, int>, int> expected = {
        {{0, 14}, 11}, {{0, 20}, 16}, {{0, 28}, 22}, {{1, 14}, 13}, {{1, 20}, 18},
        {{1, 28}, 24}, {{2, 14}, 14}, {{2, 20}, 20}, {{2, 28}, 26}};
    EXPECT_EQ(pixels, expected);
    // The same input bakes the same bytes: packing does not depend on the run.
    const std::string idx = read_file(dir.file("font.idx")), png = read_file(dir.file("font.png"));
    ASSERT_EQ(bake(dir, "U+0041-U+0043\n", {"--sizes", "14,28:22/24/26"}).status, 0);
    EXPECT_EQ(read_file(dir.file("font.idx")), idx);
    EXPECT_EQ(read_file(dir.file("font.png")), png);
}

// --freq keeps the first --top distinct characters the font has, in the list's order; --chars
// adds its own. U+E000 and U+E001 (private use) are not in DejaVu Sans.
struct FreqCase {
    const char *name;
    const char *chars; // nullptr: no --chars
    const char *freq;
    const char *top;
    const char *baked;   // the characters baked besides the space, U+FFFD and the missing glyph
    const char *message; // a piece of what the baker says about the frequency list
};

void PrintTo(const FreqCase &c, std::ostream *os) {
    *os << c.name;
}

class FontBakeFreq : public ::testing::TestWithParam<FreqCase> {};

TEST_P(FontBakeFreq, KeepsTheFirstCharactersTheFontHas) {
    const FreqCase &c = GetParam();
    ScratchDir dir;
    std::vector<std::string> args = {"--font",    kFont,
                                     "--freq",    dir.write("freq.txt", c.freq),
                                     "--top",     c.top,
                                     "--out-png", dir.file("font.png"),
                                     "--out-idx", dir.file("font.idx")};
    if (c.chars) {
        args.push_back("--chars");
        args.push_back(dir.write("list.txt", c.chars));
    }
    const Outcome o = run_baker(dir, args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    const auto f = read_font(dir);
    ASSERT_TRUE(f);
    std::set<uint32_t> expected = {0, ' ', 0xFFFD};
    for (const char *p = c.baked; *p; ++p) expected.insert(static_cast<unsigned char>(*p));
    for (const StrikeRec &s : f->strikes) {
        std::set<uint32_t> cps;
        for (const GlyphRec &g : s.glyphs) cps.insert(g.cp);
        EXPECT_EQ(cps, expected) << "tier " << s.tier << " nominal " << s.nominal;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FontBakeFreq,
    ::testing::Values(
        FreqCase{"OrderKept", nullptr, "ZYX\nWV\n", "3", "XYZ", "kept the first 3 of 3"},
        FreqCase{"DuplicatesCountOnce", nullptr, "AAB\nBAC D", "3", "ABC", "skipped 0"},
        FreqCase{"TopPastTheList", nullptr, "CBA", "10", "ABC", "kept the first 3 of 10"},
        FreqCase{"LackingSkippedAndCounted", nullptr, "A U+E000 B U+E001 C", "2", "AB",
                 "kept the first 2 of 2 asked for, skipped 1 characters"},
        FreqCase{"LackingPastTheListCounted", nullptr, "A U+E000 B U+E001", "5", "AB",
                 "kept the first 2 of 5 asked for, skipped 2 characters"},
        FreqCase{"CommentsAndRanges", nullptr, "# XYZ\nU+0041-U+0043\nD", "3", "ABC",
                 "kept the first 3"},
        FreqCase{"UnionWithChars", "xy", "ABC", "2", "ABxy", "kept the first 2 of 2"},
        FreqCase{"OverlapWithChars", "A", "AB", "1", "A", "kept the first 1 of 1"}),
    [](const ::testing::TestParamInfo<FreqCase> &p) { return std::string(p.param.name); });

struct Refusal {
    const char *name;
    const char *list;
    std::vector<std::string> args; // replacing the usual ones when they name --font
    const char *message;           // a piece of what the baker says
};

void PrintTo(const Refusal &r, std::ostream *os) {
    *os << r.name;
}

class FontBakeRefuses : public ::testing::TestWithParam<Refusal> {};

// Nothing is written, not even a temporary file, and the reason is given.
TEST_P(FontBakeRefuses, WithAMessageAndNoFiles) {
    const Refusal &r = GetParam();
    ScratchDir dir;
    dir.write("not_a_font.ttf", "a text file\n");
    std::vector<std::string> args = r.args;
    for (std::string &a : args)
        if (a.rfind("@", 0) == 0) a = dir.file(a.substr(1));
    Outcome o;
    if (!args.empty() && args[0] == "--font") {
        dir.write("list.txt", r.list);
        o = run_baker(dir, args);
    } else {
        o = bake(dir, r.list, args);
    }
    EXPECT_NE(o.status, 0);
    EXPECT_NE(o.status, -1) << "the baker did not exit by itself";
    EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
    EXPECT_EQ(dir_entries(dir.path()),
              (std::vector<std::string>{"list.txt", "not_a_font.ttf", "stderr", "stdout"}));
}

const std::vector<std::string> kOut = {"--chars",   "@list.txt", "--out-png",
                                       "@font.png", "--out-idx", "@font.idx"};
std::vector<std::string> with_font(const std::string &font) {
    std::vector<std::string> a = {"--font", font};
    a.insert(a.end(), kOut.begin(), kOut.end());
    return a;
}

std::vector<std::string> with_freq(const std::string &top) {
    return {"--font", kFont,       "--freq",    "@list.txt", "--top",
            top,      "--out-png", "@font.png", "--out-idx", "@font.idx"};
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, FontBakeRefuses,
    ::testing::Values(
        Refusal{"MissingFont", "AV", with_font("@no_such.ttf"), "cannot open the font"},
        Refusal{"NotAFont", "AV", with_font("@not_a_font.ttf"), "cannot open the font"},
        Refusal{"EmptyList", "", {}, "names no character"},
        Refusal{"OnlyBlanksAndComments", " \n\t\n# AV\n", {}, "names no character"},
        Refusal{"BadUtf8", "A\xC3(", {}, "line 1: not UTF-8"},
        Refusal{"Surrogate", "A\xED\xA0\x80", {}, "not UTF-8"},
        Refusal{"BackwardsRange", "A\nU+0050-U+0041", {}, "line 2: bad range"},
        Refusal{"NulCodePoint", "U+0000", {}, "not a code point"},
        Refusal{"NoCharOfTheFont", "U+E000-U+E0FF", {}, "none of the listed characters"},
        Refusal{"BadSizes", "AV", {"--sizes", "20:16/18"}, "bad --sizes"},
        Refusal{"TooManySizes",
                "AV",
                {"--sizes", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,21,22"},
                "too many sizes"},
        // 23 px DejaVu Sans is a 28-pixel line: it would overflow the status bar.
        Refusal{"BodyLineTooTall", "AV", {"--sizes", "20:16/18/23"}, "more than the 27"},
        Refusal{"NoOutputIndex",
                "AV",
                {"--font", kFont, "--chars", "@list.txt", "--out-png", "@font.png"},
                "are all needed"},
        Refusal{"UnknownArgument", "AV", {"--colour", "red"}, "unknown argument"},
        Refusal{"FreqWithoutTop", "AV", {"--freq", "@list.txt"}, "--freq and --top go together"},
        Refusal{"TopWithoutFreq", "AV", {"--top", "5"}, "--freq and --top go together"},
        Refusal{"TopZero", "AV", {"--freq", "@list.txt", "--top", "0"}, "bad --top"},
        Refusal{"FreqBadUtf8", "A\n\xC3(", with_freq("5"), "line 2: not UTF-8"},
        Refusal{"FreqOnlyComments", "# AV\n", with_freq("5"), "the frequency list"},
        Refusal{"NoListAtAll",
                "AV",
                {"--font", kFont, "--out-png", "@font.png", "--out-idx", "@font.idx"},
                "--chars or --freq is needed"}),
    [](const ::testing::TestParamInfo<Refusal> &p) { return std::string(p.param.name); });

// [SECTION] the CJK font the build bakes -------------------------------------------------------

// The code points of a character list, read here on its own: U+XXXX and U+XXXX-U+YYYY words,
// characters of other words, lines of a lone '#' skipped. The generated list is valid UTF-8.
std::vector<uint32_t> list_code_points(const std::string &text) {
    std::vector<uint32_t> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(start, nl - start);
        start = nl + 1;
        if (line.rfind("# ", 0) == 0 || line == "#") continue;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            std::size_t end = line.find_first_of(" \t", i);
            if (end == std::string::npos) end = line.size();
            const std::string word = line.substr(i, end - i);
            i = end;
            if (word.empty()) continue;
            if (word.rfind("U+", 0) == 0) {
                const std::size_t dash = word.find('-');
                const uint32_t lo = static_cast<uint32_t>(std::stoul(word.substr(2), nullptr, 16));
                const uint32_t hi =
                    dash == std::string::npos
                        ? lo
                        : static_cast<uint32_t>(std::stoul(word.substr(dash + 3), nullptr, 16));
                for (uint32_t cp = lo; cp <= hi; ++cp) out.push_back(cp);
                continue;
            }
            for (std::size_t k = 0; k < word.size();) {
                const auto b = static_cast<unsigned char>(word[k]);
                const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                uint32_t cp = n == 1 ? b : b & (0x7Fu >> n);
                for (int j = 1; j < n; ++j) cp = cp << 6 | (word[k + j] & 0x3Fu);
                out.push_back(cp);
                k += static_cast<std::size_t>(n);
            }
        }
    }
    return out;
}

class FontBakeCjk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QUIB_CJK_FONT_BAKED) GTEST_SKIP() << "this build bakes no CJK font";
        auto f = read_font(QUIB_CJK_FONT_DIR "/font.idx", QUIB_CJK_FONT_DIR "/font.png");
        ASSERT_TRUE(f) << "the CJK font in " QUIB_CJK_FONT_DIR " does not read back";
        font_ = std::move(*f);
    }
    Font font_;
};

// Every character of the list that Droid Sans Fallback has, and nothing else but the space,
// U+FFFD (where the font has them) and the missing glyph, at every tier and both sizes.
TEST_F(FontBakeCjk, HoldsEveryListedCharacterTheFontHas) {
    FreeType ft(QUIB_CJK_FONT_SOURCE);
    ASSERT_TRUE(ft.face);
    const std::vector<uint32_t> listed = list_code_points(read_file(QUIB_CJK_CHARS));
    ASSERT_GT(listed.size(), 3755u);
    std::set<uint32_t> expected = {0};
    for (uint32_t cp : listed)
        if (FT_Get_Char_Index(ft.face, cp) != 0) expected.insert(cp);
    for (uint32_t cp : {uint32_t{' '}, uint32_t{0xFFFD}})
        if (FT_Get_Char_Index(ft.face, cp) != 0) expected.insert(cp);
    // The hanzi, the kana and the punctuation are nearly all there.
    EXPECT_GT(expected.size(), listed.size() * 95 / 100);
    std::set<std::pair<int, int>> strikes;
    for (const StrikeRec &s : font_.strikes) {
        SCOPED_TRACE(::testing::Message() << "tier " << s.tier << " nominal " << s.nominal);
        strikes.insert({s.tier, s.nominal});
        std::set<uint32_t> cps;
        for (const GlyphRec &g : s.glyphs) cps.insert(g.cp);
        EXPECT_EQ(cps, expected);
        if (s.nominal == 20) {
            EXPECT_LE(s.line_height, 27);
        }
    }
    const std::set<std::pair<int, int>> sizes = {{0, 20}, {0, 28}, {1, 20},
                                                 {1, 28}, {2, 20}, {2, 28}};
    EXPECT_EQ(strikes, sizes);
    check_tier_bands(font_);
}

// A sample of the glyphs (every 61st of each strike) is FreeType's rendering of the font, byte
// for byte, wherever the wider image put it.
TEST_F(FontBakeCjk, GlyphsAreFreeTypesOwnRendering) {
    check_rendering(font_, QUIB_CJK_FONT_SOURCE, 61);
}

} // namespace

#endif // FreeType and HarfBuzz
