// Text with the built-in 5x7 font (the host font library reports failure): glyph pixels at both
// depths and scales, cells, clipping, the dirty rectangle, measuring and the font tier.
#include "test_support.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quib::test {
namespace {

using gfx::Rect;
using Picture = std::vector<std::string>;

constexpr uint32_t kInk = 0x12C4F8;

// Glyph shapes drawn by hand, independent of the kit's table: '#' is a set pixel.
const std::map<char, Picture> &glyph_pictures() {
    static const std::map<char, Picture> pictures = {
        {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
        {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
        {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
        {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
        {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
        {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
        {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
        {'.', {"     ", "     ", "     ", "     ", "     ", "     ", "  #  "}},
        {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    };
    return pictures;
}

// The picture of text at (x, y) over the box (bx, by, bw, bh), cut to the clip box.
Picture expected_picture(const char *text, int scale, int x, int y, Rect box, gfx::Box clip) {
    Picture out(box.h, std::string(box.w, '.'));
    const int n = static_cast<int>(std::strlen(text));
    for (int i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '_') c = '-';
        const auto it = glyph_pictures().find(c);
        if (it == glyph_pictures().end()) {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) || c == '.' || c == '!') ADD_FAILURE() << "no picture of " << c;
            continue; // every other byte is a blank cell
        }
        for (int py = 0; py < 7 * scale; ++py)
            for (int px = 0; px < 5 * scale; ++px) {
                if (it->second[py / scale][px / scale] != '#') continue;
                const int64_t sx = int64_t{x} + i * 6 * scale + px, sy = int64_t{y} + py;
                if (sx < clip.left || sx >= clip.right || sy < clip.top || sy >= clip.bottom)
                    continue;
                if (sx >= box.x && sx < box.x + box.w && sy >= box.y && sy < box.y + box.h)
                    out[sy - box.y][sx - box.x] = '#';
            }
    }
    return out;
}

// What the surface holds over the box: '#' ink, '.' untouched, '?' anything else.
Picture actual_picture(Rect box, int bpp) {
    Picture out(box.h, std::string(box.w, '?'));
    for (int y = 0; y < box.h; ++y)
        for (int x = 0; x < box.w; ++x) {
            const Rgb px = read_px(box.x + x, box.y + y);
            if (px == stored(kInk, bpp)) out[y][x] = '#';
            if (px == Rgb{0, 0, 0}) out[y][x] = '.';
        }
    return out;
}

// The dirty list as "x,y,w,h" entries separated by blanks.
std::string dirty_list() {
    std::string out;
    for (int i = 0; i < gfx::dirty_count(); ++i) {
        const Rect r = gfx::dirty_at(i);
        if (!out.empty()) out += ' ';
        out += std::to_string(r.x) + ',' + std::to_string(r.y) + ',' + std::to_string(r.w) + ',' +
               std::to_string(r.h);
    }
    return out;
}

std::string rect_str(int x, int y, int w, int h) {
    return std::to_string(x) + ',' + std::to_string(y) + ',' + std::to_string(w) + ',' +
           std::to_string(h);
}

class TextTest : public SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        unsetenv("QUIB_FONT_TIER");
    }
};

struct GlyphCase {
    const char *text;
    int size, scale, x, y;
};

// Every pixel of the text box and a margin: ink exactly where the glyphs are, nothing else.
TEST_F(TextTest, GlyphPixelsMatchTheirShapesAtBothDepthsAndScales) {
    const GlyphCase cases[] = {
        {"0459", 14, 1, 3, 2},
        {"ABJK", 15, 1, 0, 0},
        {"OQSW", 16, 2, 5, 4},
        {"a!b.k-", 20, 2, 1, 9},
        {"ok?", 14, 1, 7, 3},
        {"\xc3\xa9"
         "A_",
         28, 2, 2, 2},
    };
    for (int bpp : {16, 32})
        for (const GlyphCase &c : cases) {
            SCOPED_TRACE(std::string(c.text) + " size " + std::to_string(c.size) + " bpp " +
                         std::to_string(bpp));
            init_surface(120, 40, bpp);
            quib_ui_text(c.x, c.y, c.text, c.size, kInk);
            const int w = static_cast<int>(std::strlen(c.text)) * 6 * c.scale, h = 7 * c.scale;
            const Rect box{std::max(c.x - 2, 0), std::max(c.y - 2, 0), w + 4, h + 4};
            EXPECT_EQ(actual_picture(box, bpp),
                      expected_picture(c.text, c.scale, c.x, c.y, box, {0, 0, 120, 40}));
            EXPECT_EQ(dirty_list(), rect_str(c.x, c.y, w, h));
        }
}

TEST_F(TextTest, UnknownBytesAndUtf8TakeOneBlankCellEach) {
    init_surface(120, 20, 16);
    quib_ui_text(0, 0, "ok?", 14, kInk);
    EXPECT_EQ(quib_ui_text_width("ok?", 14), 18);
    // A two-byte character is two blank cells: the A after it starts at column 12.
    quib_ui_text(0, 10,
                 "\xc3\xa9"
                 "A",
                 14, kInk);
    EXPECT_EQ(read_px(12, 13), stored(kInk, 16)); // A's left stroke, row 3
    EXPECT_EQ(actual_picture({0, 10, 12, 7}, 16), Picture(7, std::string(12, '.')));
}

struct ClipCase {
    const char *name;
    Rect clip;
    int x, y, size;
};

// The clip cuts glyphs mid-cell and, at scale 2, through the middle of a 2x2 block.
TEST_F(TextTest, ClipCutsGlyphsAndTheDirtyRectangle) {
    const ClipCase cases[] = {
        {"left part", {0, 0, 13, 40}, 2, 3, 14},
        {"odd column of a block", {9, 0, 100, 40}, 4, 2, 20},
        {"top and bottom rows", {0, 5, 100, 5}, 4, 2, 20},
        {"inner box", {11, 4, 17, 7}, 3, 1, 16},
        {"from the second cell on", {20, 0, 80, 40}, 2, 3, 20},
        {"wholly outside", {60, 30, 10, 5}, 2, 2, 20},
    };
    for (int bpp : {16, 32})
        for (const ClipCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " bpp " + std::to_string(bpp));
            init_surface(100, 40, bpp);
            quib_gfx_clip_push(c.clip.x, c.clip.y, c.clip.w, c.clip.h);
            quib_ui_text(c.x, c.y, "AW4K", c.size, kInk);
            quib_gfx_clip_pop();
            const int scale = c.size >= 16 ? 2 : 1;
            const gfx::Box clip{c.clip.x, c.clip.y, c.clip.x + c.clip.w, c.clip.y + c.clip.h};
            const Rect whole{0, 0, 100, 40};
            EXPECT_EQ(actual_picture(whole, bpp),
                      expected_picture("AW4K", scale, c.x, c.y, whole, clip));
            Rect marked{c.x, c.y, 4 * 6 * scale, 7 * scale};
            const int left = std::max(marked.x, clip.left), top = std::max(marked.y, clip.top);
            const int right = std::min(marked.x + marked.w, clip.right);
            const int bottom = std::min(marked.y + marked.h, clip.bottom);
            if (right > left && bottom > top)
                EXPECT_EQ(dirty_list(), rect_str(left, top, right - left, bottom - top));
            else
                EXPECT_EQ(dirty_list(), "");
        }
}

TEST_F(TextTest, TextCrossingTheSurfaceEdgesIsCutToIt) {
    const struct {
        int x, y;
    } spots[] = {{-7, -3},         {90, 35},
                 {-1000000, 0},    {2147483600, 2147483600},
                 {-2147483647, 5}, {-2147483647 - 1, 0}};
    for (const auto &s : spots) {
        SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
        init_surface(100, 40, 32);
        quib_ui_text(s.x, s.y, "B0QW!", 20, kInk);
        const Rect whole{0, 0, 100, 40};
        EXPECT_EQ(actual_picture(whole, 32),
                  expected_picture("B0QW!", 2, s.x, s.y, whole, {0, 0, 100, 40}));
    }
}

// The clip stack outlives shutdown: a box from a larger surface must not let glyphs wrap into
// the next row or run past the buffer.
TEST_F(TextTest, StaleClipFromALargerSurfaceIsCutToTheSurface) {
    init_surface(200, 200, 16);
    quib_gfx_clip_push(50, 50, 150, 150);
    init_surface(100, 100, 16);
    quib_ui_text(60, 86, "WWWWWWWW", 20, kInk);
    quib_gfx_clip_pop();
    const Rect whole{0, 0, 100, 100};
    EXPECT_EQ(actual_picture(whole, 16),
              expected_picture("WWWWWWWW", 2, 60, 86, whole, {50, 50, 100, 100}));
}

TEST_F(TextTest, NullOrEmptyTextDrawsAndMarksNothing) {
    init_surface(60, 20, 16);
    quib_ui_text(1, 1, nullptr, 20, kInk);
    quib_ui_text_right(50, 1, nullptr, 20, kInk);
    quib_ui_text_center(30, 1, nullptr, 20, kInk);
    quib_ui_text(1, 1, "", 20, kInk);
    EXPECT_EQ(actual_picture({0, 0, 60, 20}, 16), Picture(20, std::string(60, '.')));
    EXPECT_EQ(dirty_list(), "");
}

TEST_F(TextTest, NothingIsDrawnWhileUninitialised) {
    quib_ui_text(0, 0, "A", 14, kInk); // before the first init: no surface to touch
    init_surface(40, 20, 16);
    quib_ui_shutdown();
    quib_ui_text(0, 0, "A", 14, kInk);
    quib_ui_text_center(20, 0, "A", 14, kInk);
    EXPECT_EQ(quib_ui_back_buf(), nullptr);
}

TEST_F(TextTest, RightAndCentreAlignOnTheBuiltInWidth) {
    init_surface(200, 40, 16);
    quib_ui_text_center(100, 2, "abcde", 14, kInk); // width 30
    quib_ui_text_right(190, 20, "Ab", 16, kInk);    // width 24
    quib_ui_text_center(50, 30, "abc", 14, kInk);   // width 18: starts at 41
    EXPECT_EQ(dirty_list(), "85,2,30,7 166,20,24,14 41,30,18,7");
    EXPECT_EQ(read_px(86, 2), stored(kInk, 16)); // A's top stroke starts one column in
    EXPECT_EQ(read_px(85, 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(read_px(166, 20), (Rgb{0, 0, 0})); // A's top row starts one block in
    EXPECT_EQ(read_px(168, 21), stored(kInk, 16));
    EXPECT_EQ(read_px(166, 22), stored(kInk, 16));
}

TEST_F(TextTest, MeasuringFollowsTheScaleOfEachSize) {
    init_surface(100, 40, 16);
    const struct {
        const char *text;
        int size, width, height;
    } cases[] = {
        {"Ab", 14, 12, 7}, {"Ab", 16, 24, 14},          {"Ab", 15, 12, 7},    {"Ab", 28, 24, 14},
        {"", 20, 0, 14},   {nullptr, 20, 0, 14},        {"abcde", 14, 30, 7}, {"x", 0, 6, 7},
        {"x", -40, 6, 7},  {"\xe2\x82\xac", 14, 18, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " " + std::to_string(c.size));
        EXPECT_EQ(quib_ui_text_width(c.text, c.size), c.width);
        EXPECT_EQ(quib_ui_text_height(c.size), c.height);
    }
}

TEST_F(TextTest, HostLibraryLeavesTheBuiltInFontAndTheTier) {
    init_surface(100, 40, 16);
    EXPECT_EQ(quib_gfx_mfont_ready(), 0);
    EXPECT_EQ(quib_font_tier(), 0);
    EXPECT_EQ(quib_font_set_tier(7), 0);
    EXPECT_EQ(quib_font_set_tier(-1), 0);
    EXPECT_EQ(quib_font_set_tier(1), 0);
    EXPECT_EQ(quib_font_tier(), 0);
}

TEST_F(TextTest, TierVariableIsReadAtInitialisation) {
    const struct {
        const char *value;
        int tier;
    } cases[] = {
        {"5", 2},
        {"1", 1},
        {"  +1", 1},
        {"\t2", 2},
        {"-3", 0},
        {"2junk", 2},
        {"junk", 0},
        {"99999999999999999999999", 2},
        {"-99999999999999999999", 0},
        {"1 2", 1},
        {"+", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("QUIB_FONT_TIER=") + c.value);
        setenv("QUIB_FONT_TIER", c.value, 1);
        init_surface(40, 20, 16);
        EXPECT_EQ(quib_font_tier(), c.tier);
        quib_ui_shutdown();
    }
    unsetenv("QUIB_FONT_TIER");
}

TEST_F(TextTest, EmptyTierVariableLeavesTheTierAndItOutlivesShutdown) {
    setenv("QUIB_FONT_TIER", "", 1);
    init_surface(40, 20, 16);
    EXPECT_EQ(quib_font_tier(), 0);
    setenv("QUIB_FONT_TIER", "5", 1);
    init_surface(40, 20, 16);
    EXPECT_EQ(quib_font_tier(), 2);
    unsetenv("QUIB_FONT_TIER");
    init_surface(40, 20, 16); // re-initialised without the variable: the tier stays
    EXPECT_EQ(quib_font_tier(), 2);
    setenv("QUIB_FONT_TIER", "", 1);
    init_surface(40, 20, 16);
    EXPECT_EQ(quib_font_tier(), 2);
    unsetenv("QUIB_FONT_TIER");
}

} // namespace
} // namespace quib::test
