// Text with the built-in 5x7 font (the host font library reports failure): glyph pixels at both
// depths and scales, cells, clipping, the dirty rectangle, seeded random text against a
// per-pixel reference, measuring and the font tier.
#include "test_support.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace quib::test {
namespace {

using gfx::Rect;
using Picture = std::vector<std::string>;

// The ink's channels are all different and none is zero, so ink can't be taken for the black that
// the picture helpers read as untouched.
constexpr uint32_t kInk = 0x12C4F8;

// Glyph shapes drawn by hand, independent of the kit's table: '#' is a set pixel.
const std::map<char, Picture> &glyph_pictures() {
    // Each picture must be exactly seven strings of five characters: expected_picture() and
    // FontRowsAgreeWithTheDrawnPictures index them without a bounds check.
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
        // Lower case draws as upper case and '_' shares the glyph of '-', so the map needs only
        // one picture for each pair.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '_') c = '-';
        const auto it = glyph_pictures().find(c);
        if (it == glyph_pictures().end()) {
            const unsigned char byte = static_cast<unsigned char>(c);
            // A letter or digit without a picture would pass as a blank cell and make the
            // expectation wrong, so a new test string that uses one fails here until its picture
            // is added. Bytes such as '?' or a space are meant to be blank.
            if (std::isalnum(byte) || c == '.' || c == '!') ADD_FAILURE() << "no picture of " << c;
            continue; // every other byte is a blank cell
        }
        for (int py = 0; py < 7 * scale; ++py)
            for (int px = 0; px < 5 * scale; ++px) {
                // Dividing by the scale maps each surface pixel back to its glyph bit: at scale 2,
                // px 0 and 1 both read column 0, and px 8 and 9 read column 4.
                if (it->second[py / scale][px / scale] != '#') continue;
                // The sum is 64-bit because tests place text next to the ends of int: x =
                // 2147483600 plus four cells of 12 columns is already past 2147483647.
                const int64_t sx = int64_t{x} + i * 6 * scale + px, sy = int64_t{y} + py;
                // The right and bottom edges of a gfx::Box are exclusive, so a clip ending at 13
                // still shows column 12.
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
    // Every cell starts as '?', so a pixel that is neither ink nor black stays visible in the
    // comparison, for example a half-written one.
    Picture out(box.h, std::string(box.w, '?'));
    for (int y = 0; y < box.h; ++y)
        for (int x = 0; x < box.w; ++x) {
            const Rgb px = read_px(box.x + x, box.y + y);
            // Ink is compared in the form the surface keeps at this depth, not as the raw 24-bit
            // value.
            if (px == stored(kInk, bpp)) out[y][x] = '#';
            if (px == Rgb{0, 0, 0}) out[y][x] = '.';
        }
    return out;
}

// The dirty list as "x,y,w,h" entries separated by blanks.
std::string dirty_list() {
    std::string out;
    for (int i = 0; i < gfx::dirty_count(); ++i) {
        // Entries keep the order in which the gfx layer reports them, and an empty list gives "".
        // Tests with several draws depend on that order.
        const Rect r = gfx::dirty_at(i);
        if (!out.empty()) out += ' ';
        out += std::to_string(r.x) + ',' + std::to_string(r.y) + ',' + std::to_string(r.w) + ',' +
               std::to_string(r.h);
    }
    return out;
}

// Has the same format as one entry of dirty_list(), so a test expecting a single rectangle can
// compare the two strings directly.
std::string rect_str(int x, int y, int w, int h) {
    return std::to_string(x) + ',' + std::to_string(y) + ',' + std::to_string(w) + ',' +
           std::to_string(h);
}

class TextTest : public SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        // A tier set in the environment that runs the tests would be picked up by init_surface()
        // and change what the tests start from.
        unsetenv("QUIB_FONT_TIER");
    }
};

struct GlyphCase {
    // The scale is written out beside the size instead of being worked out from it, so the table
    // itself states where the font doubles: 15 gives 1 and 16 gives 2.
    const char *text;
    int size, scale, x, y;
};

// Every pixel of the text box and a margin: ink exactly where the glyphs are, nothing else.
TEST_F(TextTest, GlyphPixelsMatchTheirShapesAtBothDepthsAndScales) {
    // All of these texts fit on the 120 by 40 surface, so their dirty rectangles are uncut. The
    // last string is split in two because a hex escape takes in every hex digit after it: "\xa9A"
    // would be read as one escape.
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
            // The width counts bytes, not characters, at five glyph columns plus one blank column
            // each. "0459" at scale 1 is 24 by 7, and for x = 3, y = 2 the box compared is
            // 1,0,28,11, which leaves two pixels on every side.
            const int w = static_cast<int>(std::strlen(c.text)) * 6 * c.scale, h = 7 * c.scale;
            const Rect box{std::max(c.x - 2, 0), std::max(c.y - 2, 0), w + 4, h + 4};
            EXPECT_EQ(actual_picture(box, bpp),
                      expected_picture(c.text, c.scale, c.x, c.y, box, {0, 0, 120, 40}));
            // The marked area is made of whole cells, so it includes the blank column after the
            // last glyph and any blank cells, though no ink falls there.
            EXPECT_EQ(dirty_list(), rect_str(c.x, c.y, w, h));
        }
}

TEST_F(TextTest, UnknownBytesAndUtf8TakeOneBlankCellEach) {
    init_surface(120, 20, 16);
    quib_ui_text(0, 0, "ok?", 14, kInk);
    // 'o', 'k' and the blank '?' each count as six columns: 3 * 6 = 18.
    EXPECT_EQ(quib_ui_text_width("ok?", 14), 18);
    // A two-byte character is two blank cells: the A after it starts at column 12.
    quib_ui_text(0, 10,
                 "\xc3\xa9"
                 "A",
                 14, kInk);
    EXPECT_EQ(read_px(12, 13), stored(kInk, 16)); // A's left stroke, row 3
    // The box covers just the two blank cells, columns 0 to 11. The "ok?" above ends at row 6 and
    // can't reach it.
    EXPECT_EQ(actual_picture({0, 10, 12, 7}, 16), Picture(7, std::string(12, '.')));
}

struct ClipCase {
    const char *name;
    // Held as position and size, the form quib_gfx_clip_push() takes. The test converts it to
    // edges for the expectation.
    Rect clip;
    int x, y, size;
};

// The clip cuts glyphs mid-cell and, at scale 2, through the middle of a 2x2 block.
TEST_F(TextTest, ClipCutsGlyphsAndTheDirtyRectangle) {
    // In the second case the text starts at 4, so its blocks begin on even columns and a clip from
    // 9 halves the block at 8 and 9. In the third, a clip from row 5 halves the block at rows 4
    // and 5.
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
            // Converts the size to exclusive edges: 11,4,17,7 becomes left 11, top 4, right 28,
            // bottom 11.
            const gfx::Box clip{c.clip.x, c.clip.y, c.clip.x + c.clip.w, c.clip.y + c.clip.h};
            const Rect whole{0, 0, 100, 40};
            EXPECT_EQ(actual_picture(whole, bpp),
                      expected_picture("AW4K", scale, c.x, c.y, whole, clip));
            // The expected mark is the full text rectangle cut to the clip. For "inner box" the
            // text covers 3,1,48,14, which leaves 11,4,17,7. The surface needs no separate cut
            // here, because every text in the table ends inside it.
            Rect marked{c.x, c.y, 4 * 6 * scale, 7 * scale};
            const int left = std::max(marked.x, clip.left), top = std::max(marked.y, clip.top);
            const int right = std::min(marked.x + marked.w, clip.right);
            const int bottom = std::min(marked.y + marked.h, clip.bottom);
            // When the text and the clip share no pixel, not even an empty rectangle may be
            // listed.
            if (right > left && bottom > top)
                EXPECT_EQ(dirty_list(), rect_str(left, top, right - left, bottom - top));
            else
                EXPECT_EQ(dirty_list(), "");
        }
}

TEST_F(TextTest, TextCrossingTheSurfaceEdgesIsCutToIt) {
    // The first spot halves a 2x2 block at the left edge, since -7 + 6 = -1 covers columns -1 and
    // 0. The fourth makes cell positions pass the top of int. The last is written as a subtraction
    // because 2147483648 doesn't fit an int literal.
    const struct {
        int x, y;
    } spots[] = {{-7, -3},         {90, 35},
                 {-1000000, 0},    {2147483600, 2147483600},
                 {-2147483647, 5}, {-2147483647 - 1, 0}};
    for (const auto &s : spots) {
        SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
        init_surface(100, 40, 32);
        quib_ui_text(s.x, s.y, "B0QW!", 20, kInk);
        // The whole surface is compared, so a run that wraps into the next row shows up as well as
        // a missing cut.
        const Rect whole{0, 0, 100, 40};
        EXPECT_EQ(actual_picture(whole, 32),
                  expected_picture("B0QW!", 2, s.x, s.y, whole, {0, 0, 100, 40}));
    }
}

// The clip stack outlives shutdown: a box from a larger surface must not let glyphs wrap into
// the next row or run past the buffer.
TEST_F(TextTest, StaleClipFromALargerSurfaceIsCutToTheSurface) {
    init_surface(200, 200, 16);
    // The box reaches from 50 to 200 on both axes and is still on the stack when the surface
    // shrinks to 100 by 100.
    quib_gfx_clip_push(50, 50, 150, 150);
    init_surface(100, 100, 16);
    // Eight cells of 12 columns run from 60 to 156, well past the right edge at 100, and rows 86
    // to 99 end on the last row. An uncut run there would leave the buffer, not just wrap.
    quib_ui_text(60, 86, "WWWWWWWW", 20, kInk);
    // Popped in the test itself, because a box left on the stack would survive into later tests.
    quib_gfx_clip_pop();
    const Rect whole{0, 0, 100, 100};
    EXPECT_EQ(actual_picture(whole, 16),
              expected_picture("WWWWWWWW", 2, 60, 86, whole, {50, 50, 100, 100}));
}

TEST_F(TextTest, NullOrEmptyTextDrawsAndMarksNothing) {
    init_surface(60, 20, 16);
    // The aligned calls are included because they must measure the text before they can place it,
    // so null has to get through both steps.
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
    // These calls have no picture to check: what matters is that they return without writing
    // through a buffer that is gone.
    quib_ui_text(0, 0, "A", 14, kInk);
    quib_ui_text_center(20, 0, "A", 14, kInk);
    EXPECT_EQ(quib_ui_back_buf(), nullptr);
}

TEST_F(TextTest, RightAndCentreAlignOnTheBuiltInWidth) {
    init_surface(200, 40, 16);
    quib_ui_text_center(100, 2, "abcde", 14, kInk); // width 30
    quib_ui_text_right(190, 20, "Ab", 16, kInk);    // width 24
    quib_ui_text_center(50, 30, "abc", 14, kInk);   // width 18: starts at 41
    // Centred text starts at the anchor less half the width, 100 - 15 = 85 and 50 - 9 = 41.
    // Right-aligned text ends at the anchor, 190 - 24 = 166. The three areas don't touch and are
    // expected as separate entries in call order.
    EXPECT_EQ(dirty_list(), "85,2,30,7 166,20,24,14 41,30,18,7");
    EXPECT_EQ(read_px(86, 2), stored(kInk, 16)); // A's top stroke starts one column in
    EXPECT_EQ(read_px(85, 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(read_px(166, 20), (Rgb{0, 0, 0})); // A's top row starts one block in
    // At scale 2, the second column of the A covers 168 and 169 and its top row covers 20 and 21,
    // so this is the lower left pixel of the first inked block.
    EXPECT_EQ(read_px(168, 21), stored(kInk, 16));
    EXPECT_EQ(read_px(166, 22), stored(kInk, 16));
}

TEST_F(TextTest, MeasuringFollowsTheScaleOfEachSize) {
    init_surface(100, 40, 16);
    // Width is bytes * 6 * scale and height 7 * scale, with scale 2 from size 16 on. Zero and
    // negative sizes measure at scale 1, not as nothing. Height doesn't depend on the text, so
    // null and "" are 0 wide but 14 high at size 20. The last string is one character of three
    // bytes, hence 18.
    const struct {
        const char *text;
        int size, width, height;
    } cases[] = {
        {"Ab", 14, 12, 7}, {"Ab", 16, 24, 14},          {"Ab", 15, 12, 7},    {"Ab", 28, 24, 14},
        {"", 20, 0, 14},   {nullptr, 20, 0, 14},        {"abcde", 14, 30, 7}, {"x", 0, 6, 7},
        {"x", -40, 6, 7},  {"\xe2\x82\xac", 14, 18, 7},
    };
    for (const auto &c : cases) {
        // Building a std::string from a null pointer is undefined, so the null case gets a
        // printable name.
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " " + std::to_string(c.size));
        EXPECT_EQ(quib_ui_text_width(c.text, c.size), c.width);
        EXPECT_EQ(quib_ui_text_height(c.size), c.height);
    }
}

TEST_F(TextTest, HostLibraryLeavesTheBuiltInFontAndTheTier) {
    init_surface(100, 40, 16);
    EXPECT_EQ(quib_gfx_mfont_ready(), 0);
    EXPECT_EQ(quib_font_tier(), 0);
    // With no host font ready, a request above, below or inside the range 0 to 2 gives 0 and
    // leaves the tier at 0.
    EXPECT_EQ(quib_font_set_tier(7), 0);
    EXPECT_EQ(quib_font_set_tier(-1), 0);
    EXPECT_EQ(quib_font_set_tier(1), 0);
    EXPECT_EQ(quib_font_tier(), 0);
}

TEST_F(TextTest, TierVariableIsReadAtInitialisation) {
    // The value is read as leading blanks, an optional sign and digits up to the first other byte,
    // then held to 0 to 2. Numbers too long for an integer end at the limit on their own side.
    // "junk" follows a case that leaves tier 2, so its 0 shows that text without digits sets the
    // tier to 0 and doesn't just keep the old one.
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
        // Must come before init_surface(), which is when the variable is read.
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
    // Repeated at tier 2 because the first empty case, at tier 0, can't tell "left alone" from
    // "reset to 0".
    setenv("QUIB_FONT_TIER", "", 1);
    init_surface(40, 20, 16);
    EXPECT_EQ(quib_font_tier(), 2);
    unsetenv("QUIB_FONT_TIER");
}

// [SECTION] seeded random text against a per-pixel reference ---------------------------------

// The font's rows as its definition gives them, for the reference: byte r is row r, bit 4 the
// leftmost column. Written out here rather than taken from the kit.
constexpr uint8_t kFontRows[40][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
    {0, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},
};

// The glyph a byte draws: digits, letters of either case, space, '.', '!', '-' and '_';
// every other byte (0x80 to 0xFF among them) is the blank glyph 36.
int ref_glyph(unsigned char c) {
    // The results index kFontRows: digits are rows 0 to 9, letters 10 to 35, then the blank and
    // the three signs. 'K' gives 10 + 10 = 20. The parameter is unsigned so that bytes from 0x80
    // up don't turn negative; callers cast before the call.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return 10 + c - 'A';
    if (c >= 'a' && c <= 'z') return 10 + c - 'a';
    if (c == '.') return 37;
    if (c == '!') return 38;
    if (c == '-' || c == '_') return 39;
    return 36;
}

// The built-in font by its rule: a scale by scale block of clipped single-pixel stores for
// every set bit, each byte one cell of six columns.
void ref_text(int x, int y, const std::string &text, int size, uint32_t colour) {
    const int scale = size >= 16 ? 2 : 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const uint8_t *rows = kFontRows[ref_glyph(static_cast<unsigned char>(text[i]))];
        // Widened before multiplying and adding, so a position near the ends of int can't
        // overflow.
        const int64_t cell_x = x + static_cast<int64_t>(i) * 6 * scale;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c) {
                // Column 0 tests bit 4 and column 4 tests bit 0: a row of 0x13, binary 10011, sets
                // columns 0, 3 and 4.
                if (!(rows[r] & (0x10 >> c))) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int64_t px = cell_x + c * scale + dx,
                                      py = int64_t{y} + r * scale + dy;
                        // gfx::put_px() takes int, so a position beyond int is dropped here
                        // instead of being narrowed to one that might land on the surface. py
                        // needs no lower check, as only non-negative amounts are added to y.
                        if (px >= INT32_MIN && px <= INT32_MAX && py <= INT32_MAX)
                            gfx::put_px(static_cast<int>(px), static_cast<int>(py), colour);
                    }
            }
    }
}

// Ties the two hand-written tables together: the random tests rely on kFontRows alone, so a slip
// in a row that also has a picture shows up here under its own name.
TEST(TextReferenceTest, FontRowsAgreeWithTheDrawnPictures) {
    for (const auto &[c, picture] : glyph_pictures()) {
        SCOPED_TRACE(std::string(1, c));
        const uint8_t *rows = kFontRows[ref_glyph(static_cast<unsigned char>(c))];
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                EXPECT_EQ((rows[r] & (0x10 >> col)) != 0, picture[r][col] == '#');
    }
}

// Values near the edges that matter: of the surface and of the clip box.
class TextPicker {
  public:
    // The generator is fully determined by the seed, so a failing seed can be run again with the
    // same standard library.
    explicit TextPicker(uint32_t seed) : rng_(seed) {}
    // Both ends are included, and lo must not be greater than hi.
    int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool one_in(int n) { return in(1, n) == 1; }
    int coord(int side) {
        // One draw in five falls around the near edge, one in five around the far edge and the
        // rest across the whole side. For a side of 97 the ranges are -14 to 3, 83 to 100 and -24
        // to 97.
        switch (in(0, 4)) {
        case 0:
            return in(-14, 3);
        case 1:
            return side + in(-14, 3);
        default:
            return in(-side / 4, side);
        }
    }
    // Bytes of every kind: glyphs, blanks, and bytes of multi-byte characters.
    std::string text() {
        static const std::string kGlyphs = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz .!-_?#";
        // A length of 0 is possible, so empty text is covered too.
        std::string out(static_cast<std::size_t>(in(0, 14)), ' ');
        // About a third of the bytes are 0x80 or above. None is ever zero, which matters because
        // the text is passed on through c_str() and would be cut short there, while the reference
        // uses the full length.
        for (char &c : out)
            c = one_in(3) ? static_cast<char>(in(0x80, 0xFF))
                          : kGlyphs[static_cast<std::size_t>(in(0, int(kGlyphs.size()) - 1))];
        return out;
    }
    int size() {
        // The sizes lie on both sides of the step at 16, with zero and a negative one added. The
        // index range in the return must follow the number of entries.
        static constexpr int kSizes[] = {14, 15, 16, 20, 28, 0, -3};
        return kSizes[in(0, 6)];
    }
    uint32_t colour() { return uint32_t(rng_()) & 0xFFFFFF; }

  private:
    std::mt19937 rng_;
};

// The parameter is the surface depth in bits per pixel.
class TextRandomTest : public TextTest, public ::testing::WithParamInterface<int> {
  protected:
    std::size_t bytes() const {
        // Pitch times height counts the padding at the end of each row, so stray writes there are
        // compared as well.
        return static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height();
    }
    std::vector<uint8_t> pixels() const {
        // The two pointers select the range constructor. The result is a copy, so it stays as it
        // was when the surface is drawn on again.
        return {quib_ui_back_buf(), quib_ui_back_buf() + bytes()};
    }
    // Arbitrary content, pad bytes included: the glyphs' pixels that are not ink must come
    // back exactly as they were.
    void fill_noise(uint32_t seed) {
        std::mt19937 rng(seed);
        uint8_t *p = quib_ui_back_buf();
        for (std::size_t i = 0; i < bytes(); ++i) p[i] = static_cast<uint8_t>(rng());
    }
};

// The dirty rectangle of text at (x, y): its cells cut to the surface and the clip box.
std::string expected_dirty(int x, int y, const std::string &text, int size, gfx::Box clip) {
    const int scale = size >= 16 ? 2 : 1;
    // Computed in 64 bits and then cut on each side. Three bytes at x = 90 and size 16 end at 126,
    // which a 97-wide surface cuts to a width of 7.
    const int64_t right = x + static_cast<int64_t>(text.size()) * 6 * scale;
    const int64_t left = std::max<int64_t>({x, 0, clip.left});
    const int64_t top = std::max<int64_t>({y, 0, clip.top});
    const int64_t r = std::min<int64_t>({right, quib_ui_width(), clip.right});
    const int64_t b = std::min<int64_t>({int64_t{y} + 7 * scale, quib_ui_height(), clip.bottom});
    // Agrees with dirty_list() on an empty list: nothing is marked for empty text or when the cut
    // leaves no row or column.
    if (text.empty() || r <= left || b <= top) return "";
    return rect_str(int(left), int(top), int(r - left), int(b - top));
}

// Cells wholly inside, cut by the clip box and cut by the surface's edges, over noise.
TEST_P(TextRandomTest, RandomTextMatchesThePerPixelRule) {
    init_surface(97, 41, GetParam()); // small and odd: text meets the edges often
    const int w = quib_ui_width(), h = quib_ui_height();
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        fill_noise(seed);
        // The depth is part of the seed, so the two depths run different sequences.
        TextPicker pick(seed * 7919 + uint32_t(GetParam()));
        for (int op = 0; op < 120; ++op) {
            const bool clipped = !pick.one_in(3);
            // Width and height may be drawn as 0, so clip boxes that hide everything occur too.
            if (clipped)
                quib_gfx_clip_push(pick.coord(w), pick.coord(h), pick.in(0, w), pick.in(0, h));
            // Read after the push, so it is the box really in force, and also when this op pushed
            // none.
            const gfx::Box clip = gfx::clip_cur();
            const std::string text = pick.text();
            // The draws must stay in this order: moving one changes every later value for the
            // seed.
            const int x = pick.coord(w), y = pick.coord(h), size = pick.size();
            const uint32_t colour = pick.colour();
            SCOPED_TRACE("seed " + std::to_string(seed) + " op " + std::to_string(op) + " at " +
                         std::to_string(x) + "," + std::to_string(y) + " size " +
                         std::to_string(size) + " clip " + std::to_string(clip.left) + "," +
                         std::to_string(clip.top) + "," + std::to_string(clip.right) + "," +
                         std::to_string(clip.bottom) + " length " + std::to_string(text.size()));
            const std::vector<uint8_t> start = pixels();
            // Clears the marks of earlier ops, so the list can hold only what this one text adds.
            quib_gfx_dirty_reset();
            quib_ui_text(x, y, text.c_str(), size, colour);
            const std::vector<uint8_t> got = pixels();
            EXPECT_EQ(dirty_list(), expected_dirty(x, y, text, size, clip));
            // The reference must start from the same pixels as the kit did. Otherwise ink missing
            // from the reference would already be there from the first draw and go unnoticed.
            std::memcpy(quib_ui_back_buf(), start.data(), bytes());
            // Runs while the clip box is still pushed, because ref_text() leaves all clipping to
            // gfx::put_px(). The pop therefore has to come last.
            ref_text(x, y, text, size, colour);
            const std::vector<uint8_t> want = pixels();
            // Both copies are bytes() long, which this form of std::mismatch needs, as it is given
            // no end for the second range.
            const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
            if (diff.first != got.end()) {
                // A byte offset, turned into a pixel below: at 16 bpp a pixel takes 2 bytes, so
                // offset 7 within a row is column 3. A column of 97 or more means a padding byte
                // differs.
                const auto at = static_cast<std::size_t>(diff.first - got.begin());
                const auto pitch = static_cast<std::size_t>(quib_ui_back_buf_pitch());
                ADD_FAILURE() << "first differing pixel at ("
                              << at % pitch / static_cast<std::size_t>(GetParam() / 8) << ", "
                              << at / pitch << ")";
            }
            if (clipped) quib_gfx_clip_pop();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothDepths, TextRandomTest, ::testing::Values(16, 32),
                         [](const auto &depth) { return std::to_string(depth.param) + "bpp"; });

} // namespace
} // namespace quib::test
