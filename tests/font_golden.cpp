// Golden frames of the font the kit ships, drawn through the kit with the kit's font library:
// at each tier and at 16 and 32 bits per pixel, one frame holds Latin, Greek and Cyrillic text
// and a line of invalid UTF-8 and a character the font lacks, at sizes 20 and 28, every line
// cut by an edge of the surface (the first row by the top, the last by the bottom, each line by
// the left or the right), on a dark band and a light one so that the blend shows over both.
//
// The label scene of the widget frames is drawn here too, with the shipped font: its cuts and
// its wrapping measure that font's characters.
//
// As with the other golden frames a missing reference fails; QUIB_GOLDEN_UPDATE=1 (make golden)
// writes it instead, and a mismatch writes <name>_err.ppm into the build's tests/golden/.
#include "../font/quib_font.h"
#include "internal/quib_ui_gfx_testing.h"
#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "golden_frames.h"
#include "golden_label.h"
#include "test_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef QUIB_SHIPPED_FONT_DIR
#define QUIB_SHIPPED_FONT_DIR "../../font/default"
#endif
// The CJK class font the build bakes; a cross build has none.
#ifndef QUIB_CJK_FONT_DIR
#define QUIB_CJK_FONT_DIR "../share/quib/fonts/cjk"
#endif

// The overlay hooks, which the host stubs would otherwise bring: this program links the font
// library in their place.
extern "C" void quib_ui_global_render(void) {}
extern "C" int quib_ui_global_hit(int, int) {
    return 0;
}

namespace {

namespace golden = quib::test::golden;
using golden::Frame;

// [SECTION] frames -----------------------------------------------------------------------------

// The back buffer widened the way the kit's PPM dump widens it.
Frame capture() {
    Frame f;
    f.w = quib_ui_width();
    f.h = quib_ui_height();
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            const quib::test::Rgb c = quib::test::read_px(x, y);
            for (int v : {c.r, c.g, c.b}) f.rgb.push_back(static_cast<uint8_t>(v));
        }
    return f;
}

void expect_reference(const Frame &got, const std::string &name) {
    golden::expect_reference(got, std::string(QUIB_GOLDEN_DIR) + "/" + name + ".ppm", name,
                             QUIB_GOLDEN_ERR_DIR);
}

// The moment the other golden frames and the README's pictures are painted at.
struct PinnedClocks {
    PinnedClocks() {
        quib::gfx::set_wall_clock_for_test(+[] { return time_t{1799055660}; });
        quib::gfx::set_clock_for_test(+[] { return uint64_t{123456}; });
    }
    ~PinnedClocks() {
        quib::gfx::set_wall_clock_for_test(nullptr);
        quib::gfx::set_clock_for_test(nullptr);
    }
    PinnedClocks(const PinnedClocks &) = delete;
    PinnedClocks &operator=(const PinnedClocks &) = delete;
};

// [SECTION] the frame --------------------------------------------------------------------------

// In the last, a lone byte 0xFF and the sequence 0xE2 0x82 cut short draw the replacement glyph
// (U+FFFD); U+6F22, which the font lacks, draws its missing glyph.
const char *const kSamples[] = {
    "Gr\xC3\xB6\xC3\x9F"
    "e, na\xC3\xAFve caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9C\xCE\xA9\xE2\x80\x9D",
    "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 "
    "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5",
    "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 "
    "\xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 \xD0\xBC\xD1\x8F\xD0\xB3\xD0\xBA\xD0\xB8\xD1\x85",
    "Bad \xFF"
    " byte, cut \xE2\x82"
    ", \xE6\xBC\xA2 lacks",
};
constexpr int kSampleCount = sizeof kSamples / sizeof kSamples[0];

constexpr int kWidth = 160;
constexpr int kTopCut = 6;    // rows of the first line above the surface
constexpr int kBottomCut = 9; // rows of the last line below it
constexpr int kSideCut = 5;   // columns of a line past the left or the right edge

struct Band {
    int size;
    uint32_t bg, ink[2];
};
constexpr Band kBands[] = {{20, 0x1E2430, {0xFFFFFF, 0xF2B035}},
                           {28, 0xF4F1EA, {0x1E2430, 0x7A3E9D}}};

struct Samples {
    const char *const *lines;
    int count;
    int width;
};
constexpr Samples kShipped{kSamples, kSampleCount, kWidth};

int frame_height(const Samples &samples = kShipped) {
    int h = -kTopCut - kBottomCut;
    for (const Band &b : kBands) h += samples.count * quib_ui_text_height(b.size);
    return h;
}

// Line i starts left of the surface when even, ends right of it when odd; a sample does the
// other at the second size, so each shows its start once and its end once.
void draw_samples(const Samples &samples = kShipped) {
    int y = -kTopCut;
    for (int band = 0; band < 2; ++band) {
        const Band &b = kBands[band];
        const int line_h = quib_ui_text_height(b.size);
        quib_ui_fill_rect(0, y, samples.width, samples.count * line_h, b.bg);
        for (int i = 0; i < samples.count; ++i, y += line_h) {
            const uint32_t ink = b.ink[i % 2];
            if ((i + band) % 2 == 0)
                quib_ui_text(-kSideCut, y, samples.lines[i], b.size, ink);
            else
                quib_ui_text_right(samples.width + kSideCut, y, samples.lines[i], b.size, ink);
        }
    }
}

// [SECTION] tests ------------------------------------------------------------------------------

struct FontCase {
    int tier, bpp;
};

std::string case_name(const FontCase &c) {
    return "font_tier" + std::to_string(c.tier) + "_" + std::to_string(c.bpp);
}

class GoldenFont : public quib::test::SurfaceTest, public ::testing::WithParamInterface<FontCase> {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        ::unsetenv("QUIB_FONT_TIER");
        ::setenv("QUIB_FONT_PNG", QUIB_SHIPPED_FONT_DIR "/font.png", 1);
        ::setenv("QUIB_FONT_IDX", QUIB_SHIPPED_FONT_DIR "/font.idx", 1);
    }
    void TearDown() override {
        SurfaceTest::TearDown();
        quib::gfx::reset_font_tier_for_test();
        ::unsetenv("QUIB_FONT_PNG");
        ::unsetenv("QUIB_FONT_IDX");
    }
};

TEST_P(GoldenFont, MatchesReference) {
    const FontCase &c = GetParam();
    const PinnedClocks pinned;
    // The frame's height follows the tier's line heights; the tier outlives the surface, so the
    // second initialisation loads the font at it.
    init_surface(kWidth, 8, c.bpp);
    ASSERT_EQ(quib_gfx_mfont_ready(), 1) << "no font at " << QUIB_SHIPPED_FONT_DIR;
    ASSERT_EQ(quib_font_set_tier(c.tier), c.tier);
    const int h = frame_height();
    init_surface(kWidth, h, c.bpp);
    ASSERT_EQ(quib_gfx_mfont_ready(), 1);
    ASSERT_EQ(quib_font_tier(), c.tier);
    ASSERT_EQ(frame_height(), h);
    draw_samples();
    expect_reference(capture(), case_name(c));
}

std::vector<FontCase> font_cases() {
    std::vector<FontCase> cases;
    for (int tier = 0; tier <= 2; ++tier)
        for (int bpp : {16, 32}) cases.push_back({tier, bpp});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shipped, GoldenFont, ::testing::ValuesIn(font_cases()),
                         [](const ::testing::TestParamInfo<FontCase> &p) {
                             return case_name(p.param);
                         });

// [SECTION] mixed scripts ----------------------------------------------------------------------

// Hanzi, kana, CJK punctuation and fullwidth forms from the CJK class font, on lines whose Latin,
// digits, Greek and symbols come from the default font, whose line height and baseline they all
// share.
const char *const kMixed[] = {
    "\xE8\xAE\xBE\xE7\xBD\xAE Wi-Fi \xE5\xB7\xB2\xE8\xBF\x9E\xE6\x8E\xA5 42%",
    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x80\x81"
    "\xE4\xB8\x96\xE7\x95\x8C\xEF\xBC\x81 \xCE\xA9",
    "\xE9\x9F\xB3\xE9\x87\x8F 80% \xC2\xB7 \xE4\xBA\xAE\xE5\xBA\xA6 \xE3\x82\xA2\xE3\x83\xBC"
    "\xE3\x83\x88",
};
constexpr Samples kMixedSamples{kMixed, sizeof kMixed / sizeof kMixed[0], 200};

bool cjk_font_baked() {
    return std::ifstream(QUIB_CJK_FONT_DIR "/font.png").good() &&
           std::ifstream(QUIB_CJK_FONT_DIR "/font.idx").good();
}

class GoldenFontMixed : public GoldenFont {
  protected:
    void SetUp() override {
        GoldenFont::SetUp();
        ::setenv("QUIB_MULTI_FONT", "1", 1);
        for (const char *cls : {"CJK", "CJK_SYM"}) {
            ::setenv((std::string("QUIB_FONT_CLS_") + cls + "_PNG").c_str(),
                     QUIB_CJK_FONT_DIR "/font.png", 1);
            ::setenv((std::string("QUIB_FONT_CLS_") + cls + "_IDX").c_str(),
                     QUIB_CJK_FONT_DIR "/font.idx", 1);
        }
    }
    void TearDown() override {
        for (const char *name : {"QUIB_MULTI_FONT", "QUIB_FONT_CLS_CJK_PNG", "QUIB_FONT_CLS_CJK_IDX",
                                 "QUIB_FONT_CLS_CJK_SYM_PNG", "QUIB_FONT_CLS_CJK_SYM_IDX"})
            ::unsetenv(name);
        GoldenFont::TearDown();
    }
};

TEST_P(GoldenFontMixed, MatchesReference) {
    if (!cjk_font_baked()) GTEST_SKIP() << "no CJK font baked in " << QUIB_CJK_FONT_DIR;
    const FontCase &c = GetParam();
    const PinnedClocks pinned;
    init_surface(kMixedSamples.width, 8, c.bpp);
    ASSERT_EQ(quib_gfx_mfont_ready(), 1) << "no font at " << QUIB_SHIPPED_FONT_DIR;
    ASSERT_EQ(quib_font_set_tier(c.tier), c.tier);
    const int h = frame_height(kMixedSamples);
    init_surface(kMixedSamples.width, h, c.bpp);
    ASSERT_EQ(quib_gfx_mfont_ready(), 1);
    // The class font is in use: a hanzi is as wide as the CJK font draws it, not the missing box.
    EXPECT_NE(quib_ui_text_width("\xE4\xB8\x96", 20), quib_ui_text_width("\xE6\xBC\xA2", 20));
    draw_samples(kMixedSamples);
    expect_reference(capture(), "font_mixed_tier" + std::to_string(c.tier) + "_" +
                                    std::to_string(c.bpp));
}

INSTANTIATE_TEST_SUITE_P(Classes, GoldenFontMixed,
                         ::testing::Values(FontCase{0, 16}, FontCase{0, 32}, FontCase{2, 16},
                                           FontCase{2, 32}),
                         [](const ::testing::TestParamInfo<FontCase> &p) {
                             return "tier" + std::to_string(p.param.tier) + "_" +
                                    std::to_string(p.param.bpp);
                         });

// [SECTION] labels -----------------------------------------------------------------------------

class GoldenLabel : public GoldenFont {};

TEST_P(GoldenLabel, MatchesReference) {
    const FontCase &c = GetParam();
    init_surface(golden::kLabelFrameW, 8, c.bpp);
    ASSERT_EQ(quib_gfx_mfont_ready(), 1) << "no font at " << QUIB_SHIPPED_FONT_DIR;
    ASSERT_EQ(quib_font_set_tier(c.tier), c.tier);
    init_surface(golden::kLabelFrameW, golden::label_frame_h(), c.bpp);
    ASSERT_EQ(quib_gfx_mfont_ready(), 1);
    std::vector<quib_widget *> labels = golden::label_scene_widgets();
    quib_ui_paint_full();
    const Frame got = capture();
    for (quib_widget *l : labels) quib_widget_free(l);
    expect_reference(got, "label_font_tier" + std::to_string(c.tier) + "_" +
                              std::to_string(c.bpp));
}

INSTANTIATE_TEST_SUITE_P(Shipped, GoldenLabel,
                         ::testing::Values(FontCase{0, 16}, FontCase{0, 32}, FontCase{2, 16},
                                           FontCase{2, 32}),
                         [](const ::testing::TestParamInfo<FontCase> &p) {
                             return "tier" + std::to_string(p.param.tier) + "_" +
                                    std::to_string(p.param.bpp);
                         });

} // namespace
