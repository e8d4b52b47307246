// Labels: the kit's copy of the text (kept, replaced, freed), the setters and their dirty marks,
// and what a label draws, read back from the back buffer against the same text drawn straight:
// alignment, the cut with "..." on one line, wrapping at words with long words cut, lines past
// the box, empty and null text, the clip to the box and the page painter. A font double shows
// that with a font the cuts fall between UTF-8 characters.
//
// Sections: [SECTION] font double, [SECTION] fixture, [SECTION] text and setters,
// [SECTION] one line, [SECTION] wrapping, [SECTION] with a font.
#include "test_support.h"

#include "internal/quib_ui_gfx_internal.h"
#include "quib_ui_draw.h"
#include "quib_ui_label.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// [SECTION] font double ----------------------------------------------------------------------

// Off, it answers as the host stub does (no font: the built-in font draws and measures); on, it
// loads, measures 6 pixels a byte, so that a cut between the bytes of a character would fit
// where the whole character does not, and records the strings it is asked to draw.
namespace {
bool g_font = false;
std::vector<std::string> g_drawn;
} // namespace
extern "C" int quib_font_load(const char *, const char *) {
    return g_font ? 0 : -1;
}
extern "C" int quib_font_width_text(const char *text, int) {
    return text ? static_cast<int>(6 * std::strlen(text)) : 0;
}
extern "C" int quib_font_line_height(int) {
    return 10;
}
extern "C" void quib_font_drawtext(uint16_t *, int, int, const char *text, uint16_t, int) {
    g_drawn.emplace_back(text);
}

namespace quib::test {
namespace {

using gfx::Rect;

// [SECTION] fixture --------------------------------------------------------------------------

constexpr int kW = 240, kH = 120;
constexpr int kSize = 12; // the built-in font at scale 1: cells 6 wide, lines 7 high
constexpr int kCell = 6, kLine = 7;

struct Line {
    int x, y;
    const char *text;
};

class LabelTest : public SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface(kW, kH, 16);
    }
    void TearDown() override {
        g_font = false;
        g_drawn.clear();
        SurfaceTest::TearDown();
    }
    static const quib_theme &theme() { return *quib_theme_get(); }
    static void clear() {
        std::memset(quib_ui_back_buf(), 0, back_buf_bytes());
        quib_gfx_dirty_reset();
    }
    static std::vector<uint32_t> snapshot() {
        std::vector<uint32_t> px;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) px.push_back(raw_px(x, y));
        return px;
    }
    static std::vector<Rect> dirty() {
        std::vector<Rect> out;
        for (int i = 0; i < gfx::dirty_count(); ++i) out.push_back(gfx::dirty_at(i));
        return out;
    }
    // A label at kSize, as built by the cases.
    static WidgetPtr label(int x, int y, int w, int h, const char *text, bool wrap = false) {
        WidgetPtr l(quib_label_create(x, y, w, h, text));
        EXPECT_NE(l, nullptr);
        quib_label_set_size(l.get(), kSize);
        quib_label_set_wrap(l.get(), wrap ? 1 : 0);
        return l;
    }
    // What the label draws, against the lines drawn straight in colour inside its box.
    static void expect_shows(quib_widget *l, const std::vector<Line> &lines, uint32_t colour) {
        clear();
        quib_widget_draw(l);
        const std::vector<uint32_t> drawn = snapshot();
        clear();
        quib_gfx_clip_push(l->x, l->y, l->w, l->h);
        for (const Line &line : lines) quib_ui_text(line.x, line.y, line.text, kSize, colour);
        quib_gfx_clip_pop();
        EXPECT_EQ(drawn, snapshot());
    }
    static void expect_shows(quib_widget *l, const std::vector<Line> &lines) {
        expect_shows(l, lines, theme().on_surface);
    }
};

// [SECTION] text and setters -----------------------------------------------------------------

// The label keeps a copy: the caller's buffer may change or go, and setting the label's own
// text (or a part of it) reads it before the old copy is freed. AddressSanitizer sees every
// copy freed with the label.
TEST_F(LabelTest, KeepsItsOwnCopyOfTheText) {
    std::string source(5000, 'x');
    source += " end";
    WidgetPtr l(quib_label_create(0, 0, 100, 20, source.c_str()));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind, QUIB_W_LABEL);
    EXPECT_NE(quib_label_text(l.get()), source.c_str());
    const std::string kept = source;
    source.assign("changed");
    source.shrink_to_fit();
    EXPECT_EQ(quib_label_text(l.get()), kept);
    EXPECT_EQ(l->len, static_cast<int32_t>(kept.size()));
    std::string label_text = std::string(QUIB_WIDGET_LABEL_BYTES, 'y');
    EXPECT_EQ(quib_label_set_text(l.get(), label_text.c_str()), 0); // past the fixed label[]
    EXPECT_EQ(quib_label_text(l.get()), label_text);
    EXPECT_EQ(l->label[0], '\0');

    EXPECT_EQ(quib_label_set_text(l.get(), quib_label_text(l.get())), 0);
    EXPECT_EQ(quib_label_text(l.get()), label_text);
    EXPECT_EQ(quib_label_set_text(l.get(), quib_label_text(l.get()) + 100), 0);
    EXPECT_EQ(quib_label_text(l.get()), std::string(QUIB_WIDGET_LABEL_BYTES - 100, 'y'));
    EXPECT_EQ(l->len, QUIB_WIDGET_LABEL_BYTES - 100);

    EXPECT_EQ(quib_label_set_text(l.get(), nullptr), 0);
    EXPECT_STREQ(quib_label_text(l.get()), "");
    EXPECT_EQ(l->len, 0);
    WidgetPtr empty(quib_label_create(0, 0, 10, 10, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(quib_label_text(empty.get()), "");
}

// Each setter marks the label's box once when it changes what the label shows; the style
// setters mark nothing for the value already set; other kinds and bad values are refused.
TEST_F(LabelTest, SettersMarkTheBoxAndRefuseWhatTheyCannotShow) {
    WidgetPtr l(quib_label_create(10, 20, 30, 40, "a"));
    WidgetPtr b(quib_btn_create(0, 0, 10, 10, "b"));
    const std::vector<Rect> box{{10, 20, 30, 40}};
    struct Setter {
        const char *name;
        void (*set)(quib_widget *);
        bool marks;
    } setters[] = {
        {"text", [](quib_widget *w) { quib_label_set_text(w, "b"); }, true},
        {"same text", [](quib_widget *w) { quib_label_set_text(w, "b"); }, true},
        {"role", [](quib_widget *w) { quib_label_set_color_role(w, QUIB_LABEL_ROLE_ERROR); }, true},
        {"same role", [](quib_widget *w) { quib_label_set_color_role(w, QUIB_LABEL_ROLE_ERROR); },
         false},
        {"size", [](quib_widget *w) { quib_label_set_size(w, 28); }, true},
        {"same size", [](quib_widget *w) { quib_label_set_size(w, 28); }, false},
        {"align", [](quib_widget *w) { quib_label_set_align(w, QUIB_LABEL_ALIGN_RIGHT); }, true},
        {"same align", [](quib_widget *w) { quib_label_set_align(w, QUIB_LABEL_ALIGN_RIGHT); },
         false},
        {"wrap", [](quib_widget *w) { quib_label_set_wrap(w, 5); }, true},
        {"same wrap", [](quib_widget *w) { quib_label_set_wrap(w, 1); }, false},
    };
    for (const Setter &s : setters) {
        SCOPED_TRACE(s.name);
        quib_gfx_dirty_reset();
        s.set(l.get());
        EXPECT_EQ(dirty(), s.marks ? box : std::vector<Rect>{});
        quib_gfx_dirty_reset();
        s.set(b.get());
        s.set(nullptr);
        EXPECT_EQ(gfx::dirty_count(), 0);
    }
    EXPECT_STREQ(quib_label_text(l.get()), "b");
    EXPECT_EQ(quib_label_color_role(l.get()), QUIB_LABEL_ROLE_ERROR);
    EXPECT_EQ(quib_label_size(l.get()), 28);
    EXPECT_EQ(quib_label_align(l.get()), QUIB_LABEL_ALIGN_RIGHT);
    EXPECT_EQ(quib_label_wrap(l.get()), 1);
    quib_label_set_size(l.get(), -3);
    EXPECT_EQ(quib_label_size(l.get()), static_cast<int>(theme().body_size));

    for (int bad : {-1, int{QUIB_LABEL_ROLE_COUNT}})
        EXPECT_EQ(quib_label_set_color_role(l.get(), bad), -1);
    for (int bad : {-1, 3}) EXPECT_EQ(quib_label_set_align(l.get(), bad), -1);
    EXPECT_EQ(quib_label_color_role(l.get()), QUIB_LABEL_ROLE_ERROR);
    EXPECT_EQ(quib_label_align(l.get()), QUIB_LABEL_ALIGN_RIGHT);
    EXPECT_EQ(quib_label_set_text(b.get(), "x"), -1);
    EXPECT_STREQ(b->label, "b");
    EXPECT_STREQ(quib_label_text(b.get()), "");
    EXPECT_STREQ(quib_label_text(nullptr), "");
    EXPECT_EQ(quib_label_color_role(b.get()), -1);
    EXPECT_EQ(quib_label_align(nullptr), -1);
    EXPECT_EQ(quib_label_size(b.get()), 0);
    EXPECT_EQ(quib_label_wrap(b.get()), 0);
}

// [SECTION] one line -------------------------------------------------------------------------

TEST_F(LabelTest, AlignsTheLineInItsBox) {
    const char *text = "Label"; // 30 wide
    struct Case {
        int align, x;
    } cases[] = {{QUIB_LABEL_ALIGN_LEFT, 20},
                 {QUIB_LABEL_ALIGN_CENTER, 20 + 35},
                 {QUIB_LABEL_ALIGN_RIGHT, 20 + 70}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.align);
        WidgetPtr l = label(20, 10, 100, 20, text);
        ASSERT_EQ(quib_label_set_align(l.get(), c.align), 0);
        expect_shows(l.get(), {{c.x, 10, text}});
    }
}

// The built-in font draws a cell a byte, so with it the cut falls between bytes, as the list
// view cuts its titles; a cut line is aligned by its own width.
TEST_F(LabelTest, CutsALineThatDoesNotFitWithDots) {
    struct Case {
        int w, align;
        const char *text, *shown;
        int x;
    } cases[] = {
        {60, QUIB_LABEL_ALIGN_LEFT, "0123456789", "0123456789", 0},
        {60, QUIB_LABEL_ALIGN_LEFT, "0123456789A", "0123456...", 0},
        {60, QUIB_LABEL_ALIGN_LEFT, "abcdef\xC3\xA9xyz", "abcdef\xC3...", 0},
        {63, QUIB_LABEL_ALIGN_RIGHT, "0123456789A", "0123456...", 3},
        {65, QUIB_LABEL_ALIGN_CENTER, "0123456789A", "0123456...", 2},
        {20, QUIB_LABEL_ALIGN_LEFT, "0123", "...", 0},   // not one character beside the dots
        {10, QUIB_LABEL_ALIGN_RIGHT, "0123", "...", -8}, // the dots alone, cut by the box
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WidgetPtr l = label(0, 0, c.w, 20, c.text);
        quib_label_set_align(l.get(), c.align);
        expect_shows(l.get(), {{c.x, 0, c.shown}});
    }
}

// Role, options, size and state all reach the drawn text; disabled is dimmed towards the
// background, not veiled.
TEST_F(LabelTest, DrawsInItsRoleSizeAndState) {
    WidgetPtr l = label(0, 0, 200, 40, "Role");
    quib_label_set_color_role(l.get(), QUIB_LABEL_ROLE_ERROR);
    expect_shows(l.get(), {{0, 0, "Role"}}, theme().error);
    quib_label_set_color_role(l.get(), QUIB_LABEL_ROLE_INVERSE_PRIMARY);
    expect_shows(l.get(), {{0, 0, "Role"}}, theme().inverse_primary);
    quib_widget_opts o{};
    o.fg = 0x123456;
    o.radius = -1;
    quib_widget_set_opts(l.get(), &o);
    expect_shows(l.get(), {{0, 0, "Role"}}, 0x123456);

    WidgetPtr big(quib_label_create(0, 0, 200, 40, "Big"));
    clear();
    quib_widget_draw(big.get());
    const std::vector<uint32_t> drawn = snapshot();
    clear();
    quib_ui_text(0, 0, "Big", static_cast<int>(theme().body_size), theme().on_surface);
    EXPECT_EQ(drawn, snapshot()) << "the theme's body size by default";

    quib_widget_set_enabled(big.get(), 0);
    clear();
    quib_widget_draw(big.get());
    const Rgb on = stored(theme().on_surface, 16), bg = stored(theme().bg, 16);
    int ink = 0, full = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            const Rgb p = read_px(x, y);
            ink += p != Rgb{0, 0, 0} ? 1 : 0;
            full += p == on ? 1 : 0;
        }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(full, 0);
    EXPECT_NE(on, bg);
    EXPECT_EQ(read_px(199, 39), (Rgb{0, 0, 0})) << "no veil over the box";
}

// Nothing outside the box, whatever the alignment and the line height would reach; the page
// painter draws labels.
TEST_F(LabelTest, StaysInItsBoxAndThePagePainterDrawsIt) {
    // Lower than a line: its first line still shows. Narrower than "...", which sits right.
    const Rect boxes[] = {{50, 30, 16, 5}, {100, 30, 30, 5}};
    WidgetPtr narrow = label(50, 30, 16, 5, "Wide text", true);
    WidgetPtr low = label(100, 30, 30, 5, "Wide text", true);
    quib_label_set_align(narrow.get(), QUIB_LABEL_ALIGN_RIGHT);
    clear();
    quib_ui_set_page_bg(0);
    quib_ui_paint_full();
    int inside[2] = {0, 0};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (raw_px(x, y) == 0) continue;
            int in = -1;
            for (int i = 0; i < 2; ++i)
                if (x >= boxes[i].x && x < boxes[i].x + boxes[i].w && y >= boxes[i].y &&
                    y < boxes[i].y + boxes[i].h)
                    in = i;
            EXPECT_GE(in, 0) << "drawn at " << x << "," << y;
            if (in >= 0) ++inside[in];
        }
    EXPECT_GT(inside[1], 0) << "\"Wi...\", its top rows";
}

// [SECTION] wrapping -------------------------------------------------------------------------

// Lines at the line height from the top, broken at the last space that fits (the spaces at the
// break are drawn on neither line), a line feed always breaking, a word longer than the line
// cut between characters, and alignment per line.
TEST_F(LabelTest, WrapsAtWordsAndCutsLongWords) {
    struct Case {
        const char *text;
        int align;
        std::vector<Line> lines;
    } cases[] = {
        {"the quick brown fox",
         QUIB_LABEL_ALIGN_LEFT,
         {{0, 0, "the quick"}, {0, kLine, "brown fox"}}},
        {"exactly10c   next", QUIB_LABEL_ALIGN_LEFT, {{0, 0, "exactly10c"}, {0, kLine, "next"}}},
        {"aaaaaaaaaabbbbbbbbbbcc",
         QUIB_LABEL_ALIGN_LEFT,
         {{0, 0, "aaaaaaaaaa"}, {0, kLine, "bbbbbbbbbb"}, {0, 2 * kLine, "cc"}}},
        {"ab cdefghijklmnop",
         QUIB_LABEL_ALIGN_LEFT,
         {{0, 0, "ab"}, {0, kLine, "cdefghijkl"}, {0, 2 * kLine, "mnop"}}},
        {"one\n\ntwo  \nthree",
         QUIB_LABEL_ALIGN_LEFT,
         {{0, 0, "one"}, {0, 2 * kLine, "two"}, {0, 3 * kLine, "three"}}},
        {"one  \ntwo ",
         QUIB_LABEL_ALIGN_RIGHT,
         {{60 - 3 * kCell, 0, "one"}, {60 - 3 * kCell, kLine, "two"}}},
        {"the quick brown fox",
         QUIB_LABEL_ALIGN_RIGHT,
         {{60 - 9 * kCell, 0, "the quick"}, {60 - 9 * kCell, kLine, "brown fox"}}},
        {"ab cd efghi",
         QUIB_LABEL_ALIGN_CENTER,
         {{(60 - 5 * kCell) / 2, 0, "ab cd"}, {(60 - 5 * kCell) / 2, kLine, "efghi"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WidgetPtr l = label(0, 0, 60, 70, c.text, true);
        quib_label_set_align(l.get(), c.align);
        expect_shows(l.get(), c.lines);
    }
}

// Only whole lines that end inside the box are drawn; the last one ends with "..." while any
// text (but spaces and line feeds) remains, its words kept when they fit beside the dots.
TEST_F(LabelTest, DrawsNoLinePastTheBoxAndMarksTheRest) {
    struct Case {
        int h;
        const char *text;
        std::vector<Line> lines;
    } cases[] = {
        {2 * kLine + 6,
         "one two three four five six",
         {{0, 0, "one two"}, {0, kLine, "three f..."}}},
        {kLine, "one two three", {{0, 0, "one two..."}}},
        {kLine, "one two  \n \n", {{0, 0, "one two"}}},
        {kLine, "abcdefghijklmnop", {{0, 0, "abcdefg..."}}},
        {2 * kLine, "one\ntwo", {{0, 0, "one"}, {0, kLine, "two"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WidgetPtr l = label(0, 0, 60, c.h, c.text, true);
        expect_shows(l.get(), c.lines);
    }
    // A text far longer than the box costs only the lines it shows.
    std::string book;
    while (book.size() < 1 << 20) book += "lorem ipsum ";
    WidgetPtr l = label(0, 0, 60, kLine, book.c_str(), true);
    expect_shows(l.get(), {{0, 0, "lorem..."}});
}

TEST_F(LabelTest, EmptyAndNullTextDrawNothing) {
    for (const char *text : {static_cast<const char *>(nullptr), "", "   "}) {
        for (bool wrap : {false, true}) {
            WidgetPtr l = label(0, 0, 60, 30, text, wrap);
            clear();
            quib_widget_draw(l.get());
            int drawn = 0;
            for (uint32_t px : snapshot()) drawn += px != 0 ? 1 : 0;
            EXPECT_EQ(drawn, 0) << (text ? text : "null") << " wrap " << wrap;
        }
    }
}

// [SECTION] with a font ----------------------------------------------------------------------

// With a font loaded the cuts fall between UTF-8 characters: "é" is one character of two
// bytes, kept or dropped whole, on one line and where a long word wraps.
TEST_F(LabelTest, WithAFontCutsBetweenCharacters) {
    g_font = true;
    init_surface(kW, kH, 16);
    ASSERT_EQ(quib_gfx_mfont_ready(), 1);
    struct Case {
        bool wrap;
        int h;
        const char *text;
        std::vector<std::string> drawn;
    } cases[] = {
        {false, 10, "\xC3\xA9\xC3\xA9", {"\xC3\xA9\xC3\xA9"}},
        {false, 10, "abcdef\xC3\xA9xyz", {"abcdef..."}},
        {false, 10, "abcde\xE2\x82\xACxyz", {"abcde..."}},
        {false, 10, "abcd\xE2\x82\xACxyzw", {"abcd\xE2\x82\xAC..."}},
        {true,
         30,
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
          "\xC3\xA9"}},
        {true, 10, "na\xC3\xAFve caf\xC3\xA9 cr\xC3\xA8me", {"na\xC3\xAFve..."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WidgetPtr l = label(0, 0, 60, c.h, c.text, c.wrap);
        g_drawn.clear();
        quib_widget_draw(l.get());
        EXPECT_EQ(g_drawn, c.drawn);
    }
}

} // namespace
} // namespace quib::test
