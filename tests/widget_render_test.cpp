// Widget drawing read back from the back buffer: the common frame (clip in, clip out, nesting
// bounds, a shared container drawn once), every kind's look in its states at 16 and 32 bpp, a
// button's press look from the live touch, the badge drawn around its point, the text field's
// hint and caret, the animated progress forms, and that no kind paints outside its clip.
//
// Sections: [SECTION] fixture and helpers, [SECTION] common frame, [SECTION] buttons,
// [SECTION] kinds, [SECTION] badge, [SECTION] text field, [SECTION] progress,
// [SECTION] containment.
#include "test_support.h"

#include "internal/quib_ui_widget_internal.h"
#include "quib_ui_draw.h"
#include "quib_ui_input.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// [SECTION] fixture and helpers --------------------------------------------------------------

// A font library double: off, it answers as the host stub does (no font, so the built-in font
// draws and measures); on, it loads and measures every character 4 pixels wide, narrower than
// the built-in font can. Its drawing stays the host stub's, which draws nothing.
namespace {
bool g_narrow_font = false;
}
extern "C" int quib_font_load(const char *, const char *) {
    return g_narrow_font ? 0 : -1;
}
extern "C" int quib_font_width_text(const char *text, int) {
    return text ? static_cast<int>((g_narrow_font ? 4 : 6) * std::strlen(text)) : 0;
}

namespace quib::test {
namespace {

using gfx::Rect;

using Widgets = std::vector<WidgetPtr>;

// The widgets of one case, the one to draw first.
template <typename... W> Widgets widgets(W *...w) {
    Widgets out;
    (out.emplace_back(w), ...);
    return out;
}

// A colour as a theme field names it, or a literal one.
struct Want {
    uint32_t quib_theme::*field;
    uint32_t rgb;
};
constexpr Want theme(uint32_t quib_theme::*f) {
    return {f, 0};
}
constexpr Want literal(uint32_t c) {
    return {nullptr, c};
}
// Whatever the tests clear the page with: no theme colour is this.
constexpr uint32_t kPage = 0x123456;
constexpr Want kUntouched = literal(kPage);

uint32_t resolve(Want w) {
    return w.field ? quib_theme_get()->*w.field : w.rgb;
}

int count_px(Rect a, uint32_t colour) {
    const Rgb want = stored(colour, quib_ui_back_buf_bpp());
    int n = 0;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x) n += read_px(x, y) == want;
    return n;
}

// Every pixel of the area in the colour, at least one, or none.
enum class Mode { all, any, none };
struct Probe {
    Rect area;
    Want colour;
    Mode mode = Mode::all;
};
Probe at(int x, int y, Want colour) {
    return {{x, y, 1, 1}, colour, Mode::all};
}

void expect_probe(const Probe &p) {
    const int n = count_px(p.area, resolve(p.colour));
    const int all = p.area.w * p.area.h;
    SCOPED_TRACE(testing::Message() << "area " << p.area.x << "," << p.area.y << " " << p.area.w
                                    << "x" << p.area.h << " read " << read_px(p.area.x, p.area.y));
    switch (p.mode) {
    case Mode::all:
        EXPECT_EQ(n, all);
        break;
    case Mode::any:
        EXPECT_GT(n, 0);
        break;
    case Mode::none:
        EXPECT_EQ(n, 0);
        break;
    }
}

// What colour over base at alpha looks like at this depth, through the blending primitive on a
// scratch pixel that no case reads.
Rgb over(uint32_t base, uint32_t colour, int alpha) {
    quib_ui_fill_rect(0, 719, 1, 1, base);
    quib_ui_fill_rect_alpha(0, 719, 1, 1, colour, alpha);
    return read_px(0, 719);
}

void draw_on_page(quib_widget *w) {
    quib_ui_clear(kPage);
    quib_widget_draw(w);
}

// Lifts any finger a test placed, so no later draw sees it.
struct TouchGuard {
    ~TouchGuard() { quib_input_touch_set(0, 0, 0, 0); }
};

class WidgetRenderTest : public SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface();
    }
};

class WidgetDrawDepth : public SurfaceTest, public testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface(480, 720, GetParam());
    }
};

std::string depth_name(const testing::TestParamInfo<int> &info) {
    return std::to_string(info.param) + "bpp";
}

// A custom widget's callback that paints the whole surface in the colour user points at.
void fill_surface(quib_widget *, const quib_theme *, void *user) {
    quib_ui_fill_rect(0, 0, quib_ui_width(), quib_ui_height(), *static_cast<uint32_t *>(user));
}

// [SECTION] common frame ---------------------------------------------------------------------

TEST_F(WidgetRenderTest, NullDrawsNothing) {
    quib_widget_draw(nullptr);
    EXPECT_EQ(gfx::dirty_count(), 0);
    EXPECT_FALSE(gfx::dirty_is_full());
    EXPECT_EQ(gfx::clip_depth(), 0);
}

// The spacer's empty rectangle pushes no clip, so it must pop none: the row's box stays in
// force for the child after it, which is taller than the row.
TEST_F(WidgetRenderTest, ZeroSizedSpacerLeavesTheRowClipInForce) {
    static uint32_t ink = 0xCC3311;
    static Rect seen{};
    WidgetPtr row(quib_row_create(0, 100, 200, 40, 0));
    WidgetPtr spacer(quib_layout_spacer(0, 0));
    WidgetPtr tall(quib_widget_custom_create(
        0, 0, 50, 100,
        [](quib_widget *w, const quib_theme *th, void *user) {
            seen = gfx::rect_of(gfx::clip_cur());
            fill_surface(w, th, user);
        },
        nullptr, &ink));
    quib_layout_add(row.get(), spacer.get());
    quib_layout_add(row.get(), tall.get());
    quib_layout_arrange(row.get());
    ASSERT_EQ(tall->y, 100); // taller than the row: placed at its top

    draw_on_page(row.get());
    EXPECT_EQ(seen, (Rect{0, 100, 50, 40}));
    expect_probe({{0, 100, 50, 40}, literal(ink)});
    expect_probe({{0, 140, 50, 60}, kUntouched});
    EXPECT_EQ(gfx::clip_depth(), 0);
}

// A widget with no rectangle has nothing to show: it must not paint through the clip below.
TEST_F(WidgetRenderTest, AWidgetWithoutARectanglePaintsNothing) {
    static uint32_t ink = 0x11CC33;
    WidgetPtr custom(quib_widget_custom_create(100, 100, 0, 50, fill_surface, nullptr, &ink));
    WidgetPtr bar(quib_progress_create(100, 300, 200, 4, 50));
    bar->h = 0; // a linear bar without height would otherwise take its 4-pixel default
    quib_ui_clear(kPage);
    quib_widget_draw(custom.get());
    quib_widget_draw(bar.get());
    expect_probe({{0, 0, 480, 720}, kUntouched});
}

// Past the clip stack's sixteen boxes a push is ignored and nothing is popped for it: the
// innermost widget is clipped by the deepest box that could be pushed, and the stack unwinds.
TEST_F(WidgetRenderTest, NestingDeeperThanTheClipStackClipsByTheDeepestBox) {
    static uint32_t ink = 0x33CC11;
    Widgets boxes;
    for (int i = 0; i < 20; ++i) {
        boxes.emplace_back(quib_box_create(i, i, 400 - 2 * i, 400 - 2 * i));
        if (i > 0) quib_layout_add(boxes[i - 1].get(), boxes[i].get());
    }
    WidgetPtr leaf(quib_widget_custom_create(0, 0, 480, 720, fill_surface, nullptr, &ink));
    quib_layout_add(boxes.back().get(), leaf.get());

    draw_on_page(boxes.front().get());
    expect_probe({{15, 15, 370, 370}, literal(ink)}); // box 15, the sixteenth
    expect_probe(at(14, 200, kUntouched));
    expect_probe(at(385, 200, kUntouched));
    EXPECT_EQ(gfx::clip_depth(), 0);
}

// The adders refuse a cycle, but records can be written into one by hand: drawing the layout
// inside itself again is passed over, so the walk ends at once.
TEST_F(WidgetRenderTest, LayoutWrittenInsideItselfIsDrawnOnce) {
    static int drawn = 0;
    WidgetPtr row(quib_row_create(0, 0, 480, 100, 0)),
        column(quib_column_create(0, 0, 480, 100, 0));
    WidgetPtr leaf(quib_widget_custom_create(
        0, 0, 10, 10, [](quib_widget *, const quib_theme *, void *) { ++drawn; }, nullptr,
        nullptr));
    quib_layout_add(row.get(), leaf.get());
    row->children[row->nchild++] = row.get();
    EXPECT_LT(time_bounded([&] { quib_widget_draw(row.get()); }).count(), 100);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(gfx::clip_depth(), 0);

    row->children[row->nchild - 1] = column.get(); // two layouts holding each other
    column->children[column->nchild++] = row.get();
    column->children[column->nchild++] = column.get();
    drawn = 0;
    EXPECT_LT(time_bounded([&] { quib_widget_draw(column.get()); }).count(), 100);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(gfx::clip_depth(), 0);
}

// A custom widget's callback that blends the colour user points at over its own rectangle, at
// alpha 128, and counts its calls.
int g_blends = 0;
void blend_own_rect(quib_widget *w, const quib_theme *, void *user) {
    ++g_blends;
    quib_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, *static_cast<uint32_t *>(user), 128);
}

// colour blended over base at alpha 128 so many times, on the scratch pixel over() uses.
Rgb blended(int times, uint32_t base, uint32_t colour) {
    quib_ui_fill_rect(0, 719, 1, 1, base);
    for (int i = 0; i < times; ++i) quib_ui_fill_rect_alpha(0, 719, 1, 1, colour, 128);
    return read_px(0, 719);
}

// Level k holds two boxes, each holding both of level k + 1, so 2^k paths reach level k; the
// last level holds leaf. The boxes cover the page.
Widgets shared_ladder(int levels, quib_widget *leaf) {
    Widgets out;
    out.emplace_back(quib_box_create(0, 0, 480, 720));
    quib_widget *prev[2] = {out.back().get(), nullptr};
    for (int k = 1; k <= levels; ++k) {
        quib_widget *next[2] = {};
        for (quib_widget *&n : next) {
            out.emplace_back(quib_box_create(0, 0, 480, 720));
            n = out.back().get();
        }
        for (quib_widget *p : prev)
            for (quib_widget *n : next)
                if (p) quib_layout_add(p, n);
        prev[0] = next[0];
        prev[1] = next[1];
    }
    for (quib_widget *p : prev) quib_layout_add(p, leaf);
    return out;
}

// Drawn along every path, each shared level doubles the work: 30 levels would take minutes.
// A shared container is drawn once per top-level draw; a widget that holds nothing is drawn by
// each container that holds it, as before.
TEST_F(WidgetRenderTest, ThirtySharedLevelsDrawAtOnce) {
    static uint32_t ink = 0x0000FF;
    WidgetPtr leaf(quib_widget_custom_create(10, 10, 20, 20, blend_own_rect, nullptr, &ink));
    const Widgets ladder = shared_ladder(30, leaf.get());
    g_blends = 0;
    EXPECT_LT(time_bounded([&] { draw_on_page(ladder.front().get()); }).count(), 100);
    EXPECT_EQ(g_blends, 2); // by each of the last level's two boxes
    EXPECT_EQ(read_px(15, 15), blended(2, kPage, ink));
}

// Drawn along every path, a shared container would blend twice where two paths show it. It is
// drawn along the first path where its clip box shows anything: a path whose container lies
// elsewhere (the one it was added to before, say) does not hide it from the one it sits in.
TEST_P(WidgetDrawDepth, SharedContainerIsDrawnAlongTheFirstPathThatShowsIt) {
    static uint32_t ink = 0xFF0000;
    WidgetPtr outer(quib_box_create(0, 0, 480, 720));
    WidgetPtr elsewhere(quib_box_create(300, 300, 100, 100));
    WidgetPtr p(quib_box_create(100, 100, 100, 100)), q(quib_box_create(100, 100, 100, 100));
    WidgetPtr shared(quib_box_create(100, 100, 50, 50));
    WidgetPtr leaf(quib_widget_custom_create(100, 100, 50, 50, blend_own_rect, nullptr, &ink));
    for (quib_widget *l : {elsewhere.get(), p.get(), q.get()}) {
        ASSERT_EQ(quib_layout_add(outer.get(), l), 0);
        ASSERT_EQ(quib_layout_add(l, shared.get()), 0);
    }
    ASSERT_EQ(quib_layout_add(shared.get(), leaf.get()), 0);
    g_blends = 0;
    draw_on_page(outer.get());
    // Walked once where it shows nothing (the callback still runs), drawn once where it shows.
    EXPECT_EQ(g_blends, 2);
    const Rgb once = blended(1, kPage, ink);
    int blended_once = 0;
    for (int y = 100; y < 150; ++y)
        for (int x = 100; x < 150; ++x) blended_once += read_px(x, y) == once;
    EXPECT_EQ(blended_once, 50 * 50);
    expect_probe(at(150, 150, kUntouched));
}

TEST_F(WidgetRenderTest, LayoutDrawsChildrenInOrderAndCustomGetsTheTheme) {
    static const quib_theme *given = nullptr;
    WidgetPtr box(quib_box_create(100, 100, 100, 100));
    WidgetPtr first(quib_card_create(0, 0, 100, 100)), second(quib_card_create(0, 0, 100, 100));
    WidgetPtr custom(quib_widget_custom_create(
        0, 0, 1, 1, [](quib_widget *, const quib_theme *th, void *) { given = th; }, nullptr,
        nullptr));
    quib_widget_opts o{};
    o.radius = 0;
    o.bg = 0xAA0000;
    quib_widget_set_opts(first.get(), &o);
    o.bg = 0x00AA00;
    quib_widget_set_opts(second.get(), &o);
    for (quib_widget *c : {first.get(), second.get(), custom.get()}) quib_layout_add(box.get(), c);
    quib_layout_arrange(box.get());
    draw_on_page(box.get());
    expect_probe({{101, 101, 99, 99}, literal(0x00AA00)});
    EXPECT_EQ(given, quib_theme_get());
}

// The page painter draws registered widgets through the same call.
TEST_F(WidgetRenderTest, PagePainterDrawsWidgets) {
    WidgetPtr b(quib_btn_create(100, 100, 200, 60, "OK"));
    quib_ui_paint_full();
    expect_probe(at(150, 130, theme(&quib_theme::primary)));
}

// [SECTION] buttons --------------------------------------------------------------------------

// A disabled button leaves its corner to the page: the veil is rounded like the button.
TEST_P(WidgetDrawDepth, DisabledButtonCornerKeepsThePageBackground) {
    const quib_theme *th = quib_theme_get();
    WidgetPtr b(quib_btn_create(100, 100, 200, 60, "OK"));
    quib_widget_set_enabled(b.get(), 0);
    quib_ui_clear(quib_ui_page_bg());
    quib_widget_draw(b.get());
    EXPECT_EQ(read_px(100, 100), stored(quib_ui_page_bg(), GetParam()));
    EXPECT_EQ(read_px(150, 130), over(th->primary, th->on_surface, 90));
}

struct ButtonCase {
    const char *name;
    void (*setup)(quib_widget *);
    Want fill, edge, label;
};

const quib_widget_opts kNoOpts{0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0};

void variant(quib_widget *b, int v) {
    b->variant = v;
}
void with_opts(quib_widget *b, uint32_t bg, uint32_t fg, uint32_t border, int border_w,
               int selected) {
    quib_widget_opts o = kNoOpts;
    o.bg = bg;
    o.fg = fg;
    o.border = border;
    o.border_w = border_w;
    o.selected = selected;
    quib_widget_set_opts(b, &o);
}

using T = quib_theme;
// clang-format off
const ButtonCase kButtons[] = {
    {"filled", [](quib_widget *) {}, theme(&T::primary), theme(&T::primary), theme(&T::on_primary)},
    {"tonal", [](quib_widget *b) { variant(b, 1); }, theme(&T::secondary_container), theme(&T::secondary_container), theme(&T::on_secondary_container)},
    {"outlined", [](quib_widget *b) { variant(b, 2); }, kUntouched, theme(&T::outline), theme(&T::primary)},
    {"text", [](quib_widget *b) { variant(b, 3); }, kUntouched, kUntouched, theme(&T::primary)},
    {"elevated", [](quib_widget *b) { variant(b, 4); }, theme(&T::surface_container_low), theme(&T::outline_variant), theme(&T::primary)},
    {"variant out of range draws filled", [](quib_widget *b) { variant(b, 9); }, theme(&T::primary), theme(&T::primary), theme(&T::on_primary)},
    {"selected filled", [](quib_widget *b) { quib_widget_set_selected(b, 1); }, theme(&T::primary_container), theme(&T::primary_container), theme(&T::on_primary_container)},
    {"selected text button is filled", [](quib_widget *b) { variant(b, 3); quib_widget_set_selected(b, 1); }, theme(&T::primary_container), theme(&T::primary_container), theme(&T::on_primary_container)},
    {"selected outlined keeps its outline", [](quib_widget *b) { variant(b, 2); quib_widget_set_selected(b, 1); }, theme(&T::primary_container), theme(&T::outline), theme(&T::on_primary_container)},
    {"option bg fills an outlined button, outline stays", [](quib_widget *b) { variant(b, 2); with_opts(b, 0x884422, 0, 0, 0, 0); }, literal(0x884422), theme(&T::outline), theme(&T::primary)},
    {"option bg wins over selection, custom border drawn", [](quib_widget *b) { with_opts(b, 0x884422, 0, 0x22AA44, 3, 1); }, literal(0x884422), literal(0x22AA44), theme(&T::on_primary)},
    {"custom border without width is not drawn", [](quib_widget *b) { with_opts(b, 0, 0, 0x22AA44, 0, 0); }, theme(&T::primary), theme(&T::primary), theme(&T::on_primary)},
    {"option fg on a text button", [](quib_widget *b) { variant(b, 3); with_opts(b, 0, 0xAA2288, 0, 0, 0); }, kUntouched, kUntouched, literal(0xAA2288)},
    {"option fg on a selected button", [](quib_widget *b) { with_opts(b, 0, 0xAA2288, 0, 0, 1); }, theme(&T::primary_container), theme(&T::primary_container), literal(0xAA2288)},
    {"focus outline", [](quib_widget *b) { variant(b, 1); quib_widget_set_state(b, QUIB_STATE_FOCUSED, 1); }, theme(&T::secondary_container), theme(&T::primary), theme(&T::on_secondary_container)},
};
// clang-format on

// A 200 x 60 button: its body left of the label, the middle of its top edge, and the label's
// text box ("OK" at the body size, centred).
TEST_P(WidgetDrawDepth, ButtonVariantsSelectionAndOptions) {
    for (const ButtonCase &c : kButtons) {
        SCOPED_TRACE(c.name);
        WidgetPtr b(quib_btn_create(100, 100, 200, 60, "OK"));
        c.setup(b.get());
        draw_on_page(b.get());
        expect_probe(at(150, 130, c.fill));
        expect_probe(at(200, 100, c.edge));
        expect_probe({{188, 123, 24, 14}, c.label, Mode::any});
        expect_probe(at(100, 100, kUntouched)); // rounded corner
    }
}

TEST_P(WidgetDrawDepth, PressLookFollowsTheFingerButNeverOnADisabledButton) {
    FakeClock clock(100000);
    TouchGuard lift;
    const quib_theme *th = quib_theme_get();
    const uint32_t lp = static_cast<uint32_t>(quib_ui_long_press_ms());
    const Rgb plain = stored(th->primary, GetParam());
    const Rgb light = stored(widget::state_tint(th->primary, th, 12), GetParam());
    const Rgb deep = stored(widget::state_tint(th->primary, th, 24), GetParam());
    const Rgb veiled = over(th->primary, th->on_surface, 90);
    const Rgb outlined_pressed = over(kPage, th->primary, 12);
    struct Case {
        const char *name;
        int variant;
        bool enabled, pressed_bit, touch;
        int tx;
        uint32_t held;
        Rgb body;
    } cases[] = {
        {"no finger", 0, true, false, false, 200, 0, plain},
        {"finger just down", 0, true, false, true, 200, 0, light},
        {"held just short of a long press", 0, true, false, true, 200, lp - 1, light},
        {"held to the long press", 0, true, false, true, 200, lp, deep},
        {"finger on the right edge, outside", 0, true, false, true, 300, lp, plain},
        {"pressed bit without a finger", 0, true, true, false, 200, 0, light},
        {"outlined under a finger", 2, true, false, true, 200, 0, outlined_pressed},
        {"disabled, finger down", 0, false, false, true, 200, 0, veiled},
        {"disabled, long press", 0, false, false, true, 200, lp + 500, veiled},
        {"disabled, pressed bit and finger", 0, false, true, true, 200, lp, veiled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WidgetPtr b(quib_btn_create_variant(100, 100, 200, 60, "OK", c.variant));
        quib_widget_set_enabled(b.get(), c.enabled);
        quib_widget_set_state(b.get(), QUIB_STATE_PRESSED, c.pressed_bit);
        quib_input_touch_set(c.touch, c.tx, 130, c.held);
        draw_on_page(b.get());
        EXPECT_EQ(read_px(150, 130), c.body);
        quib_input_touch_set(0, 0, 0, 0);
    }
}

// [SECTION] kinds ----------------------------------------------------------------------------

struct LookCase {
    const char *name;
    Widgets (*make)();
    std::vector<Probe> probes;
};

quib_widget *selected(quib_widget *w) {
    quib_widget_set_selected(w, 1);
    return w;
}
quib_widget *focused(quib_widget *w) {
    quib_widget_set_state(w, QUIB_STATE_FOCUSED, 1);
    return w;
}
template <int N>
quib_widget *labelled(quib_widget *w, int (*add)(quib_widget *, const char *),
                      const char *const (&labels)[N]) {
    for (const char *s : labels) add(w, s);
    return w;
}

constexpr const char *kAB[] = {"A", "BB"};
constexpr const char *kABC[] = {"A", "B", "C"};

// clang-format off
const LookCase kLooks[] = {
    // Track rows 117..122, filled to x + 100; the knob (190, 110, 20, 20) over it.
    {"slider at half", [] { return widgets(quib_slider_create(100, 100, 200, 0, 100, 50)); },
     {at(120, 118, theme(&T::primary)), at(280, 118, theme(&T::on_surface_variant)),
      at(200, 120, theme(&T::on_surface)), at(200, 105, kUntouched), at(200, 125, theme(&T::on_surface))}},
    // Knob (127, 103, 26, 26) on the right when on, (103, 103) on the left when off.
    {"switch on", [] { return widgets(quib_switch_create(100, 100, 1)); },
     {at(140, 116, literal(0xFFFFFF)), at(108, 116, theme(&T::primary)), at(100, 100, kUntouched)}},
    {"switch off", [] { return widgets(quib_switch_create(100, 100, 0)); },
     {at(116, 116, literal(0xFFFFFF)), at(148, 116, theme(&T::on_surface_variant))}},
    {"checkbox checked", [] { return widgets(selected(quib_checkbox_create(100, 100))); },
     {at(109, 117, theme(&T::on_primary)), at(115, 123, theme(&T::on_primary)),
      at(125, 111, theme(&T::on_primary)), at(103, 130, theme(&T::primary))}},
    {"checkbox unchecked", [] { return widgets(quib_checkbox_create(100, 100)); },
     {at(117, 100, theme(&T::outline)), at(117, 117, kUntouched)}},
    {"checkbox focused", [] { return widgets(focused(quib_checkbox_create(100, 100))); },
     {at(117, 100, theme(&T::primary)), at(117, 117, kUntouched)}},
    // Centre (117, 117): dot of radius 6, ring between radius 11 and 13.
    {"radio selected", [] { return widgets(selected(quib_radio_create(100, 100))); },
     {at(117, 117, theme(&T::primary)), at(126, 117, kUntouched), at(129, 117, theme(&T::primary)),
      at(117, 105, theme(&T::primary))}},
    {"radio unselected and focused: no outline", [] { return widgets(focused(quib_radio_create(100, 100))); },
     {at(117, 117, kUntouched), at(129, 117, theme(&T::outline)), at(117, 100, kUntouched)}},
    {"linear progress at half", [] { return widgets(quib_progress_create(100, 100, 200, 8, 50)); },
     {{{100, 100, 100, 8}, theme(&T::primary)}, {{200, 100, 100, 8}, theme(&T::surface_variant)}}},
    {"card with content", [] {
         Widgets v = widgets(quib_card_create(100, 100, 200, 100), quib_btn_create(120, 120, 40, 30, ""));
         quib_card_set_content(v[0].get(), v[1].get());
         return v; },
     {at(100, 100, kUntouched), at(250, 150, theme(&T::surface_container_low)),
      at(140, 135, theme(&T::primary))}},
    {"card with a custom border", [] {
         Widgets v = widgets(quib_card_create(100, 100, 200, 100));
         quib_widget_opts o = kNoOpts;
         o.border = 0x22AA44;
         o.border_w = 1;
         o.bg = 0x884422;
         quib_widget_set_opts(v[0].get(), &o);
         return v; },
     {at(200, 100, literal(0x22AA44)), at(200, 150, literal(0x884422))}},
    {"horizontal divider", [] { return widgets(quib_divider_create(100, 100, 200, 0)); },
     {{{100, 100, 200, 1}, theme(&T::outline_variant)}}},
    {"vertical divider", [] { return widgets(quib_divider_create(100, 100, 200, 1)); },
     {{{100, 100, 1, 200}, theme(&T::outline_variant)}}},
    // cy = 128; actions right to left from 468: "BB" centred on 450, "A" on 420.
    {"top app bar", [] {
         quib_widget *t = labelled(quib_topappbar_create(0, 100, 480, 56, "T"), quib_topappbar_add_action, kAB);
         quib_topappbar_set_back(t, 1);
         return widgets(t); },
     {at(240, 102, theme(&T::surface_container_high)), {{0, 155, 480, 1}, theme(&T::outline_variant)},
      at(18, 128, theme(&T::on_surface)), at(26, 121, theme(&T::on_surface)), at(26, 135, theme(&T::on_surface)),
      {{48, 121, 12, 14}, theme(&T::on_surface), Mode::any}, {{16, 121, 2, 14}, theme(&T::on_surface), Mode::none},
      {{438, 121, 24, 14}, theme(&T::on_surface), Mode::any}, {{414, 121, 12, 14}, theme(&T::on_surface), Mode::any},
      {{426, 121, 12, 14}, theme(&T::on_surface), Mode::none}, {{462, 100, 18, 55}, theme(&T::surface_container_high)}}},
    // Items 160 wide; the pill (216, 608, 48, 22) behind item 1; labels from row 645.
    {"navigation bar", [] {
         quib_widget *n = labelled(quib_navigationbar_create(0, 600, 480, 80), quib_navigationbar_add_item, kABC);
         quib_navigationbar_set_selected(n, 1);
         return widgets(n); },
     {{{0, 600, 480, 1}, theme(&T::outline_variant)}, at(240, 619, theme(&T::secondary_container)),
      at(80, 619, theme(&T::surface_container)), {{234, 645, 12, 14}, theme(&T::on_secondary_container), Mode::any},
      {{74, 645, 12, 14}, theme(&T::on_surface_variant), Mode::any}}},
    {"navigation bar without items", [] { return widgets(quib_navigationbar_create(0, 600, 480, 80)); },
     {{{0, 600, 480, 80}, theme(&T::surface_container)}}},
    // Tabs 240 wide; the indicator's lower row lies under the bar's line.
    {"tab bar", [] { return widgets(labelled(quib_tabbar_create(0, 100, 480, 48), quib_tabbar_add_tab, kAB)); },
     {{{0, 146, 240, 1}, theme(&T::primary)}, {{0, 147, 480, 1}, theme(&T::outline_variant)},
      {{240, 146, 240, 1}, theme(&T::surface)}, {{114, 117, 12, 14}, theme(&T::primary), Mode::any},
      {{348, 117, 24, 14}, theme(&T::on_surface_variant), Mode::any}}},
    {"tab bar without tabs", [] { return widgets(quib_tabbar_create(0, 100, 480, 48)); },
     {{{0, 100, 480, 47}, theme(&T::surface)}, {{0, 147, 480, 1}, theme(&T::outline_variant)}}},
    {"fab", [] { return widgets(quib_fab_create(100, 100, 56, "A")); },
     {at(100, 100, kUntouched), at(128, 104, theme(&T::primary_container)),
      {{122, 121, 12, 14}, theme(&T::on_primary_container), Mode::any},
      {{100, 100, 56, 4}, theme(&T::primary), Mode::none}}},
    {"fab focused", [] { return widgets(focused(quib_fab_create(100, 100, 56, "A"))); },
     {{{100, 100, 56, 4}, theme(&T::primary), Mode::any}, at(128, 110, theme(&T::primary_container))}},
};
// clang-format on

TEST_P(WidgetDrawDepth, EveryKindLooksAsItsStateSays) {
    for (const LookCase &c : kLooks) {
        SCOPED_TRACE(c.name);
        Widgets ws = c.make();
        draw_on_page(ws.front().get());
        for (const Probe &p : c.probes) expect_probe(p);
    }
}

TEST_P(WidgetDrawDepth, PressedFabAndSelectedCardAreTinted) {
    const quib_theme *th = quib_theme_get();
    WidgetPtr fab(quib_fab_create(100, 100, 56, "+"));
    quib_widget_set_state(fab.get(), QUIB_STATE_PRESSED, 1);
    draw_on_page(fab.get());
    EXPECT_EQ(read_px(128, 104),
              stored(widget::state_tint(th->primary_container, th, 12), GetParam()));

    WidgetPtr card(selected(quib_card_create(100, 100, 200, 100)));
    draw_on_page(card.get());
    EXPECT_EQ(read_px(200, 150), over(th->surface_container_low, th->primary, 24));
    EXPECT_EQ(read_px(100, 100), over(kPage, th->primary, 24)); // the veil is square
}

// [SECTION] badge ----------------------------------------------------------------------------

// The first and last column of row y in the colour; {-1, -1} when none is.
std::pair<int, int> row_extent(int y, uint32_t colour) {
    const Rgb want = stored(colour, quib_ui_back_buf_bpp());
    int first = -1, last = -1;
    for (int x = 0; x < quib_ui_width(); ++x)
        if (read_px(x, y) == want) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

// The pill of a number drawn at (100, 100): rows of the badge against those of the rounded
// rectangle of width bw that the primitive gives.
void expect_pill(quib_widget *b, int bw) {
    const uint32_t error = quib_theme_get()->error;
    const int rows[] = {89, 95, 100, 110};
    std::pair<int, int> want[4];
    quib_ui_clear(kPage);
    quib_gfx_fill_round(100 - bw / 2, 89, bw, 22, 11, error);
    for (int i = 0; i < 4; ++i) want[i] = row_extent(rows[i], error);
    draw_on_page(b);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row_extent(rows[i], error), want[i]) << rows[i];
}

// Drawn centred on its point, so it shows up and left of it too, inside the square the setter
// marks; a number's pill is its text's width plus 12.
TEST_F(WidgetRenderTest, BadgeDotAndPillAreCentredOnThePoint) {
    WidgetPtr b(quib_badge_create(100, 100));
    draw_on_page(b.get());
    expect_probe(at(97, 97, theme(&T::error)));
    expect_probe(at(100, 104, theme(&T::error)));
    expect_probe(at(106, 100, kUntouched));

    quib_badge_set(b.get(), 5);
    const int tw = quib_ui_text_width("5", static_cast<int>(quib_theme_get()->body_size));
    ASSERT_GE(tw + 12, 18);
    expect_pill(b.get(), tw + 12);
    expect_probe(at(90, 99, theme(&T::error)));
    expect_probe(at(100, 90, theme(&T::error)));
    expect_probe(at(87, 100, kUntouched));
    expect_probe({{94, 93, 12, 14}, theme(&T::on_error), Mode::any});

    quib_badge_set(b.get(), -1);
    draw_on_page(b.get());
    expect_probe({{84, 84, 32, 32}, kUntouched});
}

// With a font whose digit is 4 wide, the pill keeps its minimum width of 18 (too narrow for
// its radius, so the primitive squares it).
TEST_F(WidgetRenderTest, NarrowNumberGetsTheMinimumPill) {
    g_narrow_font = true;
    init_surface(480, 720, 16);
    ASSERT_EQ(quib_gfx_mfont_ready(), 1);
    ASSERT_EQ(quib_ui_text_width("7", 20), 4);
    WidgetPtr b(quib_badge_create(100, 100));
    quib_badge_set(b.get(), 7);
    draw_on_page(b.get());
    expect_probe({{91, 89, 18, 22}, theme(&T::error)});
    expect_probe(at(90, 100, kUntouched));
    expect_probe(at(109, 100, kUntouched));
    g_narrow_font = false;
}

// [SECTION] text field -----------------------------------------------------------------------

// A 200 x 40 field at (100, 100): text from x 112, rows 113..126 at the body size.
TEST_P(WidgetDrawDepth, TextFieldHintTextAndCaret) {
    struct Case {
        const char *name;
        const char *text;
        bool focus;
        Want text_colour, edge;
        bool caret;
    } cases[] = {
        {"focused and empty: hint, no caret", "", true, theme(&T::on_surface_variant),
         theme(&T::primary), false},
        {"focused with text: caret after it", "ab", true, theme(&T::on_surface), theme(&T::primary),
         true},
        {"unfocused with text: no caret", "ab", false, theme(&T::on_surface),
         theme(&T::surface_container_lowest), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[16];
        std::strcpy(buf, c.text);
        WidgetPtr t(quib_textfield_create(100, 100, 200, 40, "hint", buf, sizeof buf, 0));
        if (c.focus) focused(t.get());
        draw_on_page(t.get());
        expect_probe({{112, 113, 24, 14}, c.text_colour, Mode::any});
        expect_probe(at(200, 100, c.edge));
        const int body = static_cast<int>(quib_theme_get()->body_size);
        const Rect caret{112 + quib_ui_text_width(buf, body), 113, 2, 14};
        expect_probe({caret, theme(&T::primary), c.caret ? Mode::all : Mode::none});
        expect_probe({{108, 110, 184, 20}, theme(&T::primary), c.caret ? Mode::any : Mode::none});
    }
}

// [SECTION] progress -------------------------------------------------------------------------

// The ring of radius 30 and thickness 4 reaches 32 pixels from its centre.
TEST_P(WidgetDrawDepth, CircularProgressReachesItsOuterEdge) {
    WidgetPtr p(quib_progress_circular_create(240, 200, 30, 100));
    quib_ui_clear(quib_ui_page_bg());
    quib_widget_draw(p.get());
    EXPECT_NE(read_px(208, 200), stored(quib_ui_page_bg(), GetParam()));
    EXPECT_EQ(read_px(208, 200), stored(quib_theme_get()->primary, GetParam()));
}

// The indeterminate forms move with the clock alone: the ring's quarter arc one degree every
// 30 ms, the bar's third one pixel every 12 ms from fully left of the bar.
TEST_F(WidgetRenderTest, IndeterminateProgressAdvancesWithTheClock) {
    FakeClock clock(0);
    WidgetPtr ring(quib_progress_circular_create(240, 200, 30, -1));
    struct RingCase {
        uint64_t t;
        Want right, top, bottom;
    } rings[] = {
        {0, theme(&T::primary), theme(&T::surface_variant), theme(&T::primary)},
        {90 * 30, theme(&T::primary), theme(&T::primary), theme(&T::surface_variant)},
        {360 * 30 + 90 * 30, theme(&T::primary), theme(&T::primary), theme(&T::surface_variant)},
    };
    for (const RingCase &c : rings) {
        SCOPED_TRACE(c.t);
        FakeClock::set(c.t);
        draw_on_page(ring.get());
        expect_probe(at(270, 200, c.right));
        expect_probe(at(240, 170, c.top));
        expect_probe(at(240, 230, c.bottom));
    }

    WidgetPtr bar(quib_progress_create(100, 300, 300, 6, -1)); // a 100-pixel segment
    struct BarCase {
        uint64_t t;
        Rect lit;
    } bars[] = {{0, {100, 300, 0, 6}},
                {12 * 150, {150, 300, 100, 6}},
                {12 * 50, {100, 300, 50, 6}},
                {12 * 390, {390, 300, 10, 6}},
                {12 * 400, {100, 300, 0, 6}}};
    for (const BarCase &c : bars) {
        SCOPED_TRACE(c.t);
        FakeClock::set(c.t);
        draw_on_page(bar.get());
        EXPECT_EQ(count_px({100, 300, 300, 6}, quib_theme_get()->primary), c.lit.w * 6);
        if (c.lit.w > 0) expect_probe({c.lit, theme(&T::primary)});
    }
}

// [SECTION] containment ----------------------------------------------------------------------

int list_item(int index, char *buf, int size, void *) {
    std::snprintf(buf, static_cast<std::size_t>(size), "Item %d", index);
    return 1;
}
int listview_item(int index, quib_listview_item *out, void *) {
    static const char *titles[] = {"One", "Two", "Three"};
    out->title = titles[index % 3];
    out->enabled = 1;
    out->trailing = QUIB_LV_TRAIL_SWITCH;
    return 1;
}

uint32_t g_ink = 0xCC3311;

struct ClipCase {
    const char *name;
    Widgets (*make)();
    Rect clip;
    bool draws;
};

// Each widget drawn where it would naturally spill over its rectangle.
// clang-format off
const ClipCase kClips[] = {
    {"button with a long label", [] { return widgets(focused(quib_btn_create(100, 100, 60, 40, "a label far wider than the button"))); }, {100, 100, 60, 40}, true},
    {"slider at its minimum", [] { return widgets(quib_slider_create(100, 100, 200, 0, 10, 0)); }, {100, 100, 200, 40}, true},
    {"slider at its maximum", [] { return widgets(quib_slider_create(100, 100, 200, 0, 10, 10)); }, {100, 100, 200, 40}, true},
    {"switch", [] { return widgets(quib_switch_create(100, 100, 1)); }, {100, 100, 56, 32}, true},
    {"list scrolled to cut rows at both ends", [] { quib_widget *l = quib_list_create(100, 100, 200, 100, 9, list_item, nullptr); quib_list_set_scroll(l, 20); return widgets(l); }, {100, 100, 200, 100}, true},
    {"custom painting the whole surface", [] { return widgets(quib_widget_custom_create(100, 100, 50, 50, fill_surface, nullptr, &g_ink)); }, {100, 100, 50, 50}, true},
    {"disabled custom without a callback", [] { quib_widget *c = quib_widget_custom_create(100, 100, 50, 50, nullptr, nullptr, nullptr); quib_widget_set_enabled(c, 0); return widgets(c); }, {100, 100, 50, 50}, false},
    {"row with a child larger than it", [] {
         Widgets v = widgets(quib_row_create(100, 100, 100, 40, 0), quib_card_create(0, 0, 300, 300));
         quib_layout_add(v[0].get(), v[1].get());
         quib_layout_arrange(v[0].get());
         return v; }, {100, 100, 100, 40}, true},
    {"spacer", [] { return widgets(quib_layout_spacer(30, 30)); }, {0, 0, 30, 30}, false},
    {"focused text field with a long text", [] {
         static char buf[64] = "a text much longer than its field";
         return widgets(focused(quib_textfield_create(100, 100, 80, 40, nullptr, buf, sizeof buf, 0))); }, {100, 100, 80, 40}, true},
    {"card with content larger than it", [] {
         Widgets v = widgets(selected(quib_card_create(100, 100, 100, 100)), quib_btn_create(50, 50, 300, 300, "X"));
         quib_card_set_content(v[0].get(), v[1].get());
         return v; }, {100, 100, 100, 100}, true},
    {"divider", [] { return widgets(quib_divider_create(100, 100, 50, 0)); }, {100, 100, 50, 1}, true},
    {"badge with a long number", [] { quib_widget *b = quib_badge_create(100, 100); quib_badge_set(b, 1234567); return widgets(b); }, {84, 84, 32, 32}, true},
    {"disabled checkbox", [] { quib_widget *c = selected(quib_checkbox_create(100, 100)); quib_widget_set_enabled(c, 0); return widgets(c); }, {100, 100, 34, 34}, true},
    {"radio", [] { return widgets(selected(quib_radio_create(100, 100))); }, {100, 100, 34, 34}, true},
    {"indeterminate linear progress", [] { return widgets(quib_progress_create(100, 100, 90, 4, -1)); }, {100, 100, 90, 4}, true},
    {"disabled circular progress", [] { quib_widget *p = quib_progress_circular_create(150, 150, 20, 75); quib_widget_set_enabled(p, 0); return widgets(p); }, {127, 127, 46, 46}, true},
    {"top app bar with actions past its left end", [] {
         static constexpr const char *many[] = {"SETTINGS", "SEARCH", "SHARE", "DELETE", "ARCHIVE", "MOVE", "LABEL", "MORE"};
         quib_widget *t = labelled(quib_topappbar_create(100, 100, 200, 56, "Title"), quib_topappbar_add_action, many);
         quib_topappbar_set_back(t, 1);
         return widgets(t); }, {100, 100, 200, 56}, true},
    {"navigation bar of narrow items", [] {
         static constexpr const char *eight[] = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"};
         quib_widget *n = labelled(quib_navigationbar_create(100, 100, 100, 60), quib_navigationbar_add_item, eight);
         quib_navigationbar_set_selected(n, 7);
         return widgets(n); }, {100, 100, 100, 60}, true},
    {"tab bar", [] { return widgets(labelled(quib_tabbar_create(100, 100, 60, 30), quib_tabbar_add_tab, kABC)); }, {100, 100, 60, 30}, true},
    {"fab", [] { return widgets(focused(quib_fab_create(100, 100, 40, "LONG LABEL"))); }, {100, 100, 40, 40}, true},
    {"list view scrolled to cut rows at both ends", [] { quib_widget *v = quib_listview_create(100, 100, 200, 100, 6, listview_item, nullptr, QUIB_SEL_SINGLE); quib_listview_set_scroll(v, 30); return widgets(v); }, {100, 100, 200, 100}, true},
};
// clang-format on

TEST_P(WidgetDrawDepth, NoKindPaintsOutsideItsClip) {
    quib_ui_clear(kPage);
    const uint32_t page = raw_px(0, 0);
    for (const ClipCase &c : kClips) {
        SCOPED_TRACE(c.name);
        Widgets ws = c.make();
        draw_on_page(ws.front().get());
        int outside = 0, inside = 0;
        for (int y = 0; y < quib_ui_height(); ++y)
            for (int x = 0; x < quib_ui_width(); ++x) {
                if (raw_px(x, y) == page) continue;
                const bool in = x >= c.clip.x && x < c.clip.x + c.clip.w && y >= c.clip.y &&
                                y < c.clip.y + c.clip.h;
                (in ? inside : outside) += 1;
            }
        EXPECT_EQ(outside, 0);
        if (c.draws) {
            EXPECT_GT(inside, 0);
        }
        EXPECT_EQ(gfx::clip_depth(), 0);
    }
}

// Rectangles at the ends of the int range: derived coordinates must saturate (the sanitizer
// build traps a wrap), and what lies off the surface draws nothing.
TEST_F(WidgetRenderTest, ExtremeRectanglesDrawWithoutOverflow) {
    struct Place {
        int x, y, w, h;
        bool on_surface;
    } places[] = {{INT_MAX - 100, INT_MIN + 100, INT_MAX, INT_MAX, false},
                  {INT_MIN, INT_MIN, INT_MAX, INT_MAX, false},
                  {-INT_MAX / 2, -INT_MAX / 2, INT_MAX, INT_MAX, true},
                  {100, 100, INT_MAX, INT_MAX, true}};
    quib_ui_clear(kPage);
    const uint32_t page = raw_px(0, 0);
    for (const ClipCase &c : kClips)
        for (const Place &p : places) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << p.x << ", " << p.y);
            Widgets ws = c.make();
            for (const WidgetPtr &w : ws) {
                w->x = p.x;
                w->y = p.y;
                w->w = p.w;
                w->h = p.h;
            }
            draw_on_page(ws.front().get());
            EXPECT_EQ(gfx::clip_depth(), 0);
            if (!p.on_surface) {
                EXPECT_EQ(raw_px(0, 0), page);
                EXPECT_EQ(raw_px(479, 719), page);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Depth, WidgetDrawDepth, testing::Values(16, 32), depth_name);

} // namespace
} // namespace quib::test
