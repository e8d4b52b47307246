// Widgets: the record's state and options, the style helpers, the constructors' clamps and
// derived rectangles, the simple setters, the custom state layer, and the layouts: their
// refusal of cycles and where children shared between them end.
#include "test_support.h"

#include "internal/quib_ui_widget_internal.h"
#include "quib_ui_activity.h"
#include "quib_ui_draw.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quib::test {
namespace {

using gfx::Rect;


// The array is left uninitialised, so this relies on quib_widget_rect filling all four numbers,
// also for a null widget; the null test below reads 0, 0, 0, 0 through here.
Rect rect_of(const quib_widget *w) {
    int r[4];
    quib_widget_rect(w, r);
    return {r[0], r[1], r[2], r[3]};
}

class WidgetTest : public SurfaceTest {
  protected:
    // The base fixture goes first, then a surface with the default arguments of init_surface.
    // Tests count dirty rectangles from zero after this, and StateLayer sets up a second surface
    // of its own depth on top.
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface();
    }
    // Copies the marked rectangles in the order the list holds them, so that one comparison checks
    // count, order and coordinates together: an extra or merged rectangle fails it too.
    std::vector<Rect> dirty() const {
        std::vector<Rect> out;
        for (int i = 0; i < gfx::dirty_count(); ++i) out.push_back(gfx::dirty_at(i));
        return out;
    }
};

// [SECTION] state and options ----------------------------------------------------------------

TEST_F(WidgetTest, NullWidgetsGiveTheNeutralValues) {
    // The neutral state has the enabled bit set, yet quib_widget_enabled answers 0 for the same
    // null, so the two must not be derived from each other.
    EXPECT_EQ(quib_widget_state(nullptr), 1u);
    EXPECT_EQ(quib_widget_enabled(nullptr), 0);
    EXPECT_EQ(quib_widget_selected(nullptr), 0);
    EXPECT_EQ(quib_widget_owner(nullptr), 0);
    EXPECT_EQ(rect_of(nullptr), (Rect{0, 0, 0, 0}));
    // Both pointers are null here; the check is only that the call returns.
    quib_widget_rect(nullptr, nullptr);
    quib_widget_opts o{};
    EXPECT_EQ(quib_widget_set_opts(nullptr, &o), -1);
    EXPECT_EQ(quib_widget_opts_get(nullptr, &o), -1);
    EXPECT_EQ(quib_widget_child_at(nullptr, 0), nullptr);
    EXPECT_STREQ(quib_textfield_text(nullptr), "");
    // The calls from here on return nothing, so the dirty count at the end is what shows that they
    // left the surface alone.
    quib_widget_set_state(nullptr, QUIB_STATE_SELECTED, 1);
    quib_widget_draw_state_layer(nullptr, quib_theme_get());
    quib_widget_free(nullptr);
    EXPECT_EQ(gfx::dirty_count(), 0);
}

TEST_F(WidgetTest, StateBitsMarkTheRectangle) {
    WidgetPtr b(quib_btn_create(10, 20, 30, 40, "B"));
    EXPECT_EQ(quib_widget_state(b.get()), uint32_t{QUIB_STATE_ENABLED});
    EXPECT_EQ(gfx::dirty_count(), 0); // constructors draw and mark nothing
    // Two bits are set by one call. The values are selected 2, focused 4 and pressed 8, beside
    // enabled 1, so the state becomes 1 + 4 + 8 = 13.
    quib_widget_set_state(b.get(), QUIB_STATE_PRESSED | QUIB_STATE_FOCUSED, 1);
    EXPECT_EQ(quib_widget_state(b.get()), 1u | 4u | 8u);
    EXPECT_EQ(dirty(), (std::vector<Rect>{{10, 20, 30, 40}}));
    // From 13, clearing pressed leaves 5, selecting gives 7 and disabling leaves 6, which is 2 |
    // 4. Each setter touches its own bit only, so focus survives all three.
    quib_widget_set_state(b.get(), QUIB_STATE_PRESSED, 0);
    // Any nonzero value should select: 5 must read back as 1 and not spill into other bits.
    quib_widget_set_selected(b.get(), 5);
    quib_widget_set_enabled(b.get(), 0);
    EXPECT_EQ(quib_widget_state(b.get()), 2u | 4u);
    EXPECT_EQ(quib_widget_selected(b.get()), 1);
    EXPECT_EQ(quib_widget_enabled(b.get()), 0);
}

TEST_F(WidgetTest, OptionsApplyStateOnceAndReportWhatWasGiven) {
    WidgetPtr b(quib_btn_create(0, 0, 50, 20, "B"));
    quib_widget_opts got{};
    // A radius of -1 stands for "not given", since 0 is a valid radius; for the colours 0 plays
    // that part.
    ASSERT_EQ(quib_widget_opts_get(b.get(), &got), 0); // without options: defaults and state
    EXPECT_EQ(got.radius, -1);
    EXPECT_EQ(got.disabled, 0);
    EXPECT_EQ(got.selected, 0);
    EXPECT_EQ(got.bg, 0u);
    // While no options were set, the getter builds disabled and selected from the live state, so
    // these two setters show up in what it reports.
    quib_widget_set_selected(b.get(), 1);
    quib_widget_set_enabled(b.get(), 0);
    ASSERT_EQ(quib_widget_opts_get(b.get(), &got), 0);
    EXPECT_EQ(got.disabled, 1);
    EXPECT_EQ(got.selected, 1);

    // The two setters above marked the widget, so the list is emptied to let the count below speak
    // for quib_widget_set_opts alone.
    quib_gfx_dirty_reset();
    // The order of the fields matters: radius is the fifth (5), and the last two are disabled (1)
    // and selected (0). The widget was selected before, so applying these must also clear that
    // bit.
    const quib_widget_opts given{0x112233, 0x445566, 0x778899, 2, 5, 6, 7, 8, 9, 1, 0};
    ASSERT_EQ(quib_widget_set_opts(b.get(), &given), 0);
    EXPECT_EQ(quib_widget_enabled(b.get()), 0);
    EXPECT_EQ(quib_widget_selected(b.get()), 0);
    EXPECT_EQ(gfx::dirty_count(), 1);
    EXPECT_EQ(quib_widget_set_opts(b.get(), nullptr), -1);
    // Once options are set, the getter returns them as they were given instead of reading the
    // state. Enabling the widget here therefore changes quib_widget_enabled but not the disabled
    // field.
    quib_widget_set_enabled(b.get(), 1);
    ASSERT_EQ(quib_widget_opts_get(b.get(), &got), 0);
    EXPECT_EQ(std::memcmp(&got, &given, sizeof got), 0); // disabled stays as given
    EXPECT_EQ(quib_widget_enabled(b.get()), 1);
}

TEST_F(WidgetTest, StyleHelpersReadOptionsOnlyWhenSetAndMeaningful) {
    using namespace widget;
    WidgetPtr b(quib_btn_create(0, 0, 50, 20, "B"));
    EXPECT_EQ(widget_bg(b.get(), 7), 7u);
    EXPECT_EQ(widget_radius(b.get(), 9), 9);
    // Writes the field directly, without quib_widget_set_opts, so the record still counts as
    // having no options and the fallback 7 must win.
    b->opts.bg = 0x123456; // ignored while no options were set
    EXPECT_EQ(widget_bg(b.get(), 7), 7u);
    // The fallbacks passed in are 7 for the background, 8 for the foreground and 9 for the radius.
    // The first row gives nothing and gets all three; the second shows that radius 0 is a real
    // choice while padding -4 counts as 0; the third gives a radius and a padding but no colours.
    struct Case {
        quib_widget_opts o;
        uint32_t bg, fg;
        int radius, pady;
    } cases[] = {
        {{0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}, 7, 8, 9, 0},
        {{0x10, 0x20, 0, 0, 0, 0, -4, 0, 0, 0, 0}, 0x10, 0x20, 0, 0},
        {{0, 0, 0, 0, 12, 0, 6, 0, 0, 0, 0}, 7, 8, 12, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radius);
        quib_widget_set_opts(b.get(), &c.o);
        EXPECT_EQ(widget_bg(b.get(), 7), c.bg);
        EXPECT_EQ(widget_fg(b.get(), 8), c.fg);
        EXPECT_EQ(widget_radius(b.get(), 9), c.radius);
        EXPECT_EQ(widget_pady(b.get()), c.pady);
    }
    // The third argument is a percentage of the second colour, applied to each channel and cut
    // down to an integer: 255 * 88 / 100 = 224.4 becomes 224, or 0xE0.
    EXPECT_EQ(blend_color(0xFFFFFF, 0x000000, 12), 0xE0E0E0u);
    EXPECT_EQ(blend_color(0x123456, 0xABCDEF, 0), 0x123456u);
    EXPECT_EQ(blend_color(0x123456, 0xABCDEF, 100), 0xABCDEFu);
    // Three different channels catch a mix-up between them: 200, 100 and 60 halve to 100, 50 and
    // 30, which are 0x64, 0x32 and 0x1E.
    EXPECT_EQ(blend_color(0x000000, 0xC8643C, 50), 0x64321Eu);
    EXPECT_EQ(state_tint(0xFFFFFF, quib_theme_get(), 24),
              blend_color(0xFFFFFF, quib_theme_get()->on_surface, 24));
}

TEST_F(WidgetTest, OwnerIsTheActivityActiveAtCreation) {
    quib_ui_activity_push(3);
    WidgetPtr a(quib_card_create(0, 0, 10, 10));
    quib_ui_activity_push(4);
    WidgetPtr b(quib_card_create(0, 0, 10, 10));
    // Both activities are popped before the owners are read, so the answers 3 and 4 must come from
    // what each widget stored when it was created, not from the activity stack.
    quib_ui_activity_pop();
    quib_ui_activity_pop();
    EXPECT_EQ(quib_widget_owner(a.get()), 3);
    EXPECT_EQ(quib_widget_owner(b.get()), 4);
    EXPECT_EQ(quib_draw_widget_registered(a.get()), 1);
    // Ownership leaves the smart pointer first, otherwise the widget would be freed a second time
    // at the end of the test. Freeing it must leave the other widget registered.
    quib_widget *raw = a.release();
    quib_widget_free(raw);
    EXPECT_EQ(quib_draw_widget_registered(b.get()), 1);
}

// [SECTION] constructors ---------------------------------------------------------------------

struct Made {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Each call
    // makes a new widget that the caller must free.
    quib_widget *(*make)();
    int kind;
    // Often not the numbers passed in. The circular progress takes a centre and a radius: with
    // centre (240, 200) and radius 30 the half side is 33, which gives the corner (207, 167) and a
    // side of 66.
    Rect rect;
    // 1 is enabled alone; 3 adds the selected bit, as for the switch created with a nonzero value.
    uint32_t state;
};

// clang-format off
const Made kMade[] = {
    {"button", [] { return quib_btn_create(1, 2, 3, 4, "OK"); }, QUIB_W_BTN, {1, 2, 3, 4}, 1},
    {"slider is 40 high", [] { return quib_slider_create(5, 6, 200, 0, 10, 3); }, QUIB_W_SLIDER, {5, 6, 200, 40}, 1},
    {"switch on", [] { return quib_switch_create(5, 6, 9); }, QUIB_W_SWITCH, {5, 6, 56, 32}, 3},
    {"switch off", [] { return quib_switch_create(5, 6, 0); }, QUIB_W_SWITCH, {5, 6, 56, 32}, 1},
    {"spacer of negative width", [] { return quib_layout_spacer(-5, 7); }, QUIB_W_SPACER, {0, 0, 0, 7}, 1},
    {"horizontal divider", [] { return quib_divider_create(3, 4, 50, 0); }, QUIB_W_DIVIDER, {3, 4, 50, 1}, 1},
    {"vertical divider", [] { return quib_divider_create(3, 4, 50, 1); }, QUIB_W_DIVIDER, {3, 4, 1, 50}, 1},
    {"empty vertical divider", [] { return quib_divider_create(3, 4, 0, 1); }, QUIB_W_DIVIDER, {3, 4, 1, 1}, 1},
    {"badge", [] { return quib_badge_create(100, 50); }, QUIB_W_BADGE, {100, 50, 24, 24}, 1},
    {"checkbox", [] { return quib_checkbox_create(7, 8); }, QUIB_W_CHECKBOX, {7, 8, 34, 34}, 1},
    {"radio", [] { return quib_radio_create(7, 8); }, QUIB_W_RADIO, {7, 8, 34, 34}, 1},
    {"linear progress, default thickness", [] { return quib_progress_create(0, 9, 100, 0, 5); }, QUIB_W_PROGRESS, {0, 9, 100, 4}, 1},
    {"circular progress", [] { return quib_progress_circular_create(240, 200, 30, 100); }, QUIB_W_PROGRESS, {207, 167, 66, 66}, 1},
    {"fab of default size", [] { return quib_fab_create(10, 10, 0, "+"); }, QUIB_W_FAB, {10, 10, 48, 48}, 1},
    {"fab", [] { return quib_fab_create(10, 10, 56, "+"); }, QUIB_W_FAB, {10, 10, 56, 56}, 1},
    {"top app bar", [] { return quib_topappbar_create(0, 28, 480, 56, "Title"); }, QUIB_W_TOPAPPBAR, {0, 28, 480, 56}, 1},
    {"text field", [] { return quib_textfield_create(1, 1, 100, 40, "hint", nullptr, 0, 0); }, QUIB_W_TEXTFIELD, {1, 1, 100, 40}, 1},
};
// clang-format on

TEST_F(WidgetTest, ConstructorsSetKindRectangleAndState) {
    for (const Made &m : kMade) {
        SCOPED_TRACE(m.name);
        WidgetPtr w(m.make());
        // The fatal form stops the test here, because the next line reads through the pointer.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->kind, m.kind);
        EXPECT_EQ(rect_of(w.get()), m.rect);
        EXPECT_EQ(quib_widget_state(w.get()), m.state);
        EXPECT_EQ(quib_draw_widget_registered(w.get()), 1);
    }
}

TEST_F(WidgetTest, ConstructorClamps) {
    // A maximum not above the minimum becomes the minimum plus one, and the value is then clamped
    // into the result: {10, 5, 7} ends as 10, 11, 10. At INT_MAX adding one would overflow, so
    // there the maximum equals the minimum.
    struct SliderCase {
        int min, max, value, want_min, want_max, want_value;
    } sliders[] = {{10, 5, 7, 10, 11, 10}, {0, 100, 150, 0, 100, 100}, {0, 100, -5, 0, 100, 0},
                   {0, 100, 42, 0, 100, 42}, {3, 3, 3, 3, 4, 3}, {INT_MAX, 0, 0, INT_MAX, INT_MAX, INT_MAX}};
    for (const SliderCase &c : sliders) {
        SCOPED_TRACE(testing::Message() << c.min << " " << c.max << " " << c.value);
        WidgetPtr s(quib_slider_create(0, 0, 100, c.min, c.max, c.value));
        EXPECT_EQ(s->min, c.want_min);
        EXPECT_EQ(s->max, c.want_max);
        EXPECT_EQ(s->value, c.want_value);
    }
    // Anything below 0 collapses to -1, so -5 is stored as -1 and not as 0, while values above 100
    // stop at 100. Only the first entry names std::pair; the others convert to the type deduced
    // from it.
    for (auto [value, want] : {std::pair{-5, -1}, {0, 0}, {100, 100}, {150, 100}, {57, 57}}) {
        WidgetPtr p(quib_progress_create(0, 0, 100, 3, value));
        EXPECT_EQ(p->num, want) << value;
        EXPECT_EQ(p->variant, 0);
    }
    // The array has 256 bytes because capacities of 0, -1 and 1000 all end as 256. The widgets
    // keep this pointer, so the buffer has to outlive them.
    char buf[256] = "hello";
    for (auto [cap, want] : {std::pair{0, 256}, {1000, 256}, {-1, 256}, {1, 1}, {10, 10}}) {
        WidgetPtr t(quib_textfield_create(0, 0, 10, 10, nullptr, buf, cap, 1));
        EXPECT_EQ(t->cap, want) << cap;
        EXPECT_EQ(t->len, 5);
        EXPECT_EQ(t->text, buf); // kept, not copied
        EXPECT_EQ(t->input_mode, 1);
    }
    // The constructor replaces an unknown variant by 0, unlike quib_btn_set_variant, which refuses
    // it with -1. A null label is stored as an empty string.
    for (auto [variant, want] : {std::pair{7, 0}, {-1, 0}, {4, 4}, {2, 2}}) {
        WidgetPtr b(quib_btn_create_variant(0, 0, 10, 10, nullptr, variant));
        EXPECT_EQ(b->variant, want) << variant;
        EXPECT_STREQ(b->label, "");
    }
    // The label is cut, not refused: 127 of the 300 characters stay, followed by the terminator
    // that strlen needs.
    const std::string long_label(300, 'x');
    WidgetPtr b(quib_btn_create(0, 0, 10, 10, long_label.c_str()));
    EXPECT_EQ(std::strlen(b->label), 127u);
    WidgetPtr row(quib_row_create(0, 0, 10, 10, -8));
    EXPECT_EQ(row->spacing, 0);
    EXPECT_EQ(row->dir, 0);
}

TEST_F(WidgetTest, ListsAndListViews) {
    WidgetPtr list(quib_list_create(0, 0, 100, 200, 5, nullptr, nullptr));
    EXPECT_EQ(list->item_h, 0); // the default height applies when drawn
    EXPECT_EQ(list->selected, 0);
    EXPECT_EQ(list->horizontal, 0);
    // The -1 here and the 0 for the row are item heights, and both are replaced at creation, by 44
    // and 60. The plain list above keeps its 0 instead.
    WidgetPtr column(quib_lazycolumn_create(0, 0, 100, 200, -1, 5, nullptr, nullptr));
    EXPECT_EQ(column->item_h, 44);
    WidgetPtr row(quib_lazyrow_create(0, 0, 100, 200, 0, 5, nullptr, nullptr));
    EXPECT_EQ(row->item_h, 60);
    EXPECT_EQ(row->horizontal, 1);

    // Modes outside 0 to 2 fall back to 0 and negative counts to 0. Only mode 2 gets a bit set,
    // one 32-bit word for every 32 items begun: 40 items need 2 words, 32 need 1, and none need 0.
    struct Case {
        int count, mode, want_count, want_mode, words;
    } cases[] = {{10, 3, 10, 0, 0}, {10, -1, 10, 0, 0}, {10, 1, 10, 1, 0}, {40, 2, 40, 2, 2},
                 {32, 2, 32, 2, 1},  {0, 2, 0, 2, 0},    {-3, 2, 0, 2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.mode);
        WidgetPtr v(quib_listview_create(0, 0, 100, 200, c.count, nullptr, nullptr, c.mode));
        EXPECT_EQ(v->count, c.want_count);
        EXPECT_EQ(v->sel_mode, c.want_mode);
        EXPECT_EQ(v->sel_words, c.words);
        // Without words there is no allocation either, so code that reads sel_bits has to go by
        // sel_words first.
        EXPECT_EQ(v->sel_bits != nullptr, c.words > 0);
        for (int i = 0; i < v->sel_words; ++i) EXPECT_EQ(v->sel_bits[i], 0u);
        // Nothing is selected at first, whereas the plain list starts with item 0 selected.
        EXPECT_EQ(v->selected, -1);
        EXPECT_EQ(v->item_h, 56);
    }
}

// [SECTION] setters --------------------------------------------------------------------------

TEST_F(WidgetTest, SettersRefuseOtherKinds) {
    // A card stands in for the wrong kind throughout. Functions that return a status answer -1,
    // but the queries answer 0 or an empty string, so their result alone does not reveal the
    // mismatch.
    WidgetPtr card(quib_card_create(0, 0, 10, 10));
    EXPECT_EQ(quib_btn_set_variant(card.get(), 1), -1);
    EXPECT_EQ(quib_tabbar_add_tab(card.get(), "t"), -1);
    EXPECT_EQ(quib_navigationbar_selected(card.get()), 0);
    EXPECT_EQ(quib_textfield_activate(card.get()), 0);
    EXPECT_STREQ(quib_textfield_text(card.get()), "");
    // These setters return nothing; that they did nothing is read from the card's number, its
    // label and the empty dirty list.
    quib_progress_set(card.get(), 5);
    quib_badge_set(card.get(), 5);
    quib_topappbar_set_title(card.get(), "x");
    EXPECT_EQ(card->num, 0);
    EXPECT_STREQ(card->label, "");
    EXPECT_EQ(gfx::dirty_count(), 0);
}

TEST_F(WidgetTest, ButtonVariant) {
    WidgetPtr b(quib_btn_create(10, 10, 20, 20, "B"));
    EXPECT_EQ(quib_btn_set_variant(b.get(), 5), -1);
    // Setting the variant the button already has succeeds with 0 but takes an early way out, so a
    // caller cannot read a repaint from the return value.
    EXPECT_EQ(quib_btn_set_variant(b.get(), 0), 0);
    EXPECT_EQ(gfx::dirty_count(), 0); // unchanged: nothing to repaint
    EXPECT_EQ(quib_btn_set_variant(b.get(), 3), 0);
    EXPECT_EQ(b->variant, 3);
    EXPECT_EQ(dirty(), (std::vector<Rect>{{10, 10, 20, 20}}));
}

TEST_F(WidgetTest, BarLabelsAndSelection) {
    WidgetPtr nav(quib_navigationbar_create(0, 600, 480, 80));
    // A selection made while the bar is empty has no item to point to, and the getter reports -1.
    quib_navigationbar_set_selected(nav.get(), 2);
    EXPECT_EQ(quib_navigationbar_selected(nav.get()), -1); // no items yet
    for (int i = 0; i < 3; ++i) EXPECT_EQ(quib_navigationbar_add_item(nav.get(), "item"), i);
    // With three items the index is clamped into 0 to 2: 5 becomes 2 and -3 becomes 0.
    for (auto [asked, want] : {std::pair{5, 2}, {-3, 0}, {1, 1}}) {
        quib_navigationbar_set_selected(nav.get(), asked);
        EXPECT_EQ(quib_navigationbar_selected(nav.get()), want) << asked;
    }

    WidgetPtr tabs(quib_tabbar_create(0, 0, 480, 48));
    const std::string long_tab(40, 't');
    // The adder returns the index of the new tab. Eight fit, and the ninth is refused with -1 and
    // leaves the count at 8.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(quib_tabbar_add_tab(tabs.get(), long_tab.c_str()), i);
    EXPECT_EQ(quib_tabbar_add_tab(tabs.get(), "ninth"), -1);
    EXPECT_EQ(tabs->nlabels, 8);
    // Tab labels have much less room than a widget's main label: 23 characters of the 40 are kept.
    EXPECT_EQ(std::strlen(tabs->labels[7]), 23u);
    quib_tabbar_set_selected(tabs.get(), 99);
    EXPECT_EQ(tabs->current, 7);

    WidgetPtr bar(quib_topappbar_create(0, 0, 480, 56, nullptr));
    EXPECT_EQ(quib_topappbar_add_action(bar.get(), nullptr), 0);
    EXPECT_STREQ(bar->labels[0], "");
    quib_topappbar_set_title(bar.get(), "Inbox");
    // The flag is stored as 0 or 1, so 7 reads back as 1.
    quib_topappbar_set_back(bar.get(), 7);
    EXPECT_STREQ(bar->label, "Inbox");
    EXPECT_EQ(bar->back, 1);
}

TEST_F(WidgetTest, BadgeProgressCardAndTextField) {
    WidgetPtr badge(quib_badge_create(100, 50));
    EXPECT_EQ(badge->num, 0);
    quib_badge_set(badge.get(), -7);
    EXPECT_EQ(badge->num, -7); // hidden, not clamped
    // The mark is not the widget's rectangle of 24 by 24 at (100, 50) but 32 by 32 centred on that
    // point: 100 - 16 = 84 and 50 - 16 = 34. Marking the plain rectangle would miss what lies left
    // of and above the point.
    EXPECT_EQ(dirty(), (std::vector<Rect>{{84, 34, 32, 32}}));

    WidgetPtr p(quib_progress_circular_create(50, 50, 10, -4));
    EXPECT_EQ(p->variant, 1);
    EXPECT_EQ(p->num, -1);
    quib_progress_set(p.get(), 250);
    EXPECT_EQ(p->num, 100);

    WidgetPtr card(quib_card_create(0, 0, 100, 100));
    WidgetPtr content(quib_btn_create(5, 5, 10, 10, "in"));
    // The badge and the progress marked the surface above; with the list emptied, the zero at the
    // end shows that setting a card's content marks nothing.
    quib_gfx_dirty_reset();
    quib_card_set_content(card.get(), nullptr);
    EXPECT_EQ(card->nchild, 0);
    quib_card_set_content(card.get(), content.get());
    EXPECT_EQ(card->nchild, 1);
    EXPECT_EQ(card->children[0], content.get());
    // The content sits in children[0] and counts in the record's nchild, but the public count is
    // for layouts, so it answers 0 for a card.
    EXPECT_EQ(quib_widget_nchild(card.get()), 0); // a card's content is no layout child
    EXPECT_EQ(gfx::dirty_count(), 0);

    char buf[16] = "abc";
    WidgetPtr t(quib_textfield_create(0, 0, 100, 40, nullptr, buf, sizeof buf, 0));
    EXPECT_STREQ(quib_textfield_text(t.get()), "abc");
    // The temporary string dies at the end of this statement, so the widget must hold its own
    // copy, cut to 63 characters.
    quib_textfield_set_placeholder(t.get(), std::string(100, 'p').c_str());
    EXPECT_EQ(std::strlen(t->placeholder), 63u);
    // Without a buffer the text reads as empty instead of null, even though a capacity of 8 was
    // given.
    WidgetPtr bare(quib_textfield_create(0, 0, 100, 40, nullptr, nullptr, 8, 0));
    EXPECT_STREQ(quib_textfield_text(bare.get()), "");
}

// Activation runs a real edit on the keyboard: ime_test.cpp drives it with taps from another
// thread (focus, live echo, confirm and cancel).

// [SECTION] state layer ----------------------------------------------------------------------

class StateLayer : public WidgetTest, public testing::WithParamInterface<int> {};

// Runs once for each colour depth. Expected colours are produced on the same surface as the layer,
// so the rounding of a 16-bit pixel is the same on both sides of a comparison.
TEST_P(StateLayer, VeilTintAndFocusOutline) {
    init_surface(64, 64, GetParam());
    const quib_theme *th = quib_theme_get();
    // Covers columns 8 to 47 and rows 8 to 37, which makes (47, 37) the last pixel inside and (48,
    // 37) the first one outside.
    WidgetPtr c(quib_widget_custom_create(8, 8, 40, 30, nullptr, nullptr, nullptr));
    auto layer_over_black = [&](uint32_t state, bool custom_bg) {
        quib_ui_clear(0x000000);
        c->state = state;
        quib_widget_opts o{};
        o.bg = custom_bg ? 0x0000FF : 0;
        o.radius = -1;
        // Kept in step with the wanted state, because applying options writes the enabled and
        // selected bits from them.
        o.disabled = (state & QUIB_STATE_ENABLED) == 0;
        o.selected = 0;
        quib_widget_set_opts(c.get(), &o);
        // Set again after the options, so that exactly the requested bits are in force when the
        // layer is drawn, whatever applying the options did to them.
        c->state = state;
        quib_widget_draw_state_layer(c.get(), th);
    };
    // Blends one pixel of the theme's on_surface over black and reads it back. It clears the whole
    // surface, so the three references are taken before any layer is drawn.
    auto blended = [&](int alpha) {
        quib_ui_clear(0x000000);
        quib_ui_fill_rect_alpha(0, 0, 1, 1, th->on_surface, alpha);
        return read_px(0, 0);
    };
    const Rgb veil = blended(90), light = blended(30), strong = blended(61);

    layer_over_black(0, false); // disabled: the veil only, even when pressed and focused
    EXPECT_EQ(read_px(8, 8), veil);
    EXPECT_EQ(read_px(47, 37), veil);
    EXPECT_EQ(read_px(48, 37), (Rgb{0, 0, 0}));
    layer_over_black(QUIB_STATE_PRESSED | QUIB_STATE_FOCUSED, false);
    EXPECT_EQ(read_px(8, 8), veil);

    layer_over_black(QUIB_STATE_ENABLED | QUIB_STATE_PRESSED, false);
    EXPECT_EQ(read_px(20, 20), light);
    // A background of its own changes the strength of the pressed tint, not its colour: the
    // expected pixel is still on_surface over black, with 61 instead of 30.
    layer_over_black(QUIB_STATE_ENABLED | QUIB_STATE_PRESSED, true);
    EXPECT_EQ(read_px(20, 20), strong);

    layer_over_black(QUIB_STATE_ENABLED | QUIB_STATE_FOCUSED, false);
    // Column 28 is the middle of the top edge, 8 + 40 / 2, far from the rounded corners. The theme
    // colour goes through stored() because a 16-bit surface cannot hold it exactly.
    EXPECT_EQ(read_px(28, 8), stored(th->primary, GetParam())); // top edge of the outline
    EXPECT_EQ(read_px(8, 8), (Rgb{0, 0, 0}));                  // the rounded corner
    EXPECT_EQ(read_px(20, 20), (Rgb{0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Depth, StateLayer, testing::Values(16, 32),
                         [](const auto &depth) { return std::to_string(depth.param) + "bpp"; });

// [SECTION] layouts --------------------------------------------------------------------------

TEST_F(WidgetTest, RowsPlaceChildrenWithSpacingAndMargins) {
    // The row starts at x 10 with a gap of 8, so the second child begins at 10 + 50 + 8 = 68.
    // Centring it would give 100 + (40 - 60) / 2 = 90, above the row, hence the stop at 100.
    WidgetPtr row(quib_row_create(10, 100, 300, 40, 8));
    WidgetPtr a(quib_card_create(0, 0, 50, 20)), b(quib_card_create(0, 0, 30, 60));
    ASSERT_EQ(quib_layout_add(row.get(), a.get()), 0);
    ASSERT_EQ(quib_layout_add(row.get(), b.get()), 0);
    quib_layout_arrange(row.get());
    EXPECT_EQ(rect_of(a.get()), (Rect{10, 110, 50, 20})); // centred on the row
    EXPECT_EQ(rect_of(b.get()), (Rect{68, 100, 30, 60})); // taller than the row: at its top

    quib_widget_opts o{};
    o.radius = -1;
    // A margin counts on both sides of its widget: the first child moves to 10 + 4 = 14 and the
    // second to 14 + 50 + 4 + 8 = 76.
    o.margin_x = 4;
    o.margin_y = 50; // the cross axis ignores it
    quib_widget_set_opts(a.get(), &o);
    quib_layout_arrange(row.get());
    EXPECT_EQ(a->x, 14);
    EXPECT_EQ(a->y, 110);
    EXPECT_EQ(b->x, 76);
    EXPECT_EQ(gfx::dirty_count(), 1); // only the options marked anything
}

TEST_F(WidgetTest, ColumnsBoxesAndNesting) {
    // Going down from y 10 with gaps of 5: the card ends at 40, the spacer starts at 45 and the
    // row at 45 + 12 + 5 = 62. A spacer gets a gap on either side like any other child.
    WidgetPtr column(quib_column_create(20, 10, 100, 400, 5));
    WidgetPtr a(quib_card_create(0, 0, 41, 30)), s(quib_layout_spacer(0, 12));
    WidgetPtr row(quib_row_create(0, 0, 100, 50, 2));
    WidgetPtr r1(quib_card_create(0, 0, 20, 10)), r2(quib_card_create(0, 0, 20, 10));
    quib_layout_add(row.get(), r1.get());
    quib_layout_add(row.get(), r2.get());
    quib_layout_add(column.get(), a.get());
    quib_layout_add(column.get(), s.get());
    quib_layout_add(column.get(), row.get());
    quib_layout_arrange(column.get());
    // (100 - 41) / 2 = 29.5 is cut to 29.
    EXPECT_EQ(rect_of(a.get()), (Rect{49, 10, 41, 30})); // L.x + 29
    EXPECT_EQ(rect_of(s.get()), (Rect{70, 45, 0, 12}));
    EXPECT_EQ(rect_of(row.get()), (Rect{20, 62, 100, 50}));
    EXPECT_EQ(rect_of(r1.get()), (Rect{20, 82, 20, 10})); // from the row's new place
    EXPECT_EQ(rect_of(r2.get()), (Rect{42, 82, 20, 10}));

    // Both children already belong to other layouts. A box puts each of them at its own origin,
    // one over the other, and the latest arrangement decides where a shared widget is.
    WidgetPtr box(quib_box_create(7, 9, 50, 50));
    quib_layout_add(box.get(), a.get());
    quib_layout_add(box.get(), r1.get());
    quib_layout_arrange(box.get());
    EXPECT_EQ(a->x, 7);
    EXPECT_EQ(a->y, 9);
    EXPECT_EQ(r1->x, 7);
    EXPECT_EQ(r1->y, 9);
}

TEST_F(WidgetTest, LayoutAddRefusals) {
    WidgetPtr row(quib_row_create(0, 0, 480, 40, 0));
    WidgetPtr card(quib_card_create(0, 0, 10, 10));
    // The test owns the children through these pointers, and the layout only refers to them. Being
    // declared after the row, they are freed before it.
    std::vector<WidgetPtr> kids;
    for (int i = 0; i < 32; ++i) {
        kids.emplace_back(quib_layout_spacer(1, 1));
        ASSERT_EQ(quib_layout_add(row.get(), kids.back().get()), 0);
    }
    WidgetPtr extra(quib_layout_spacer(1, 1));
    EXPECT_EQ(quib_layout_add(row.get(), extra.get()), -1); // the 33rd
    WidgetPtr other(quib_row_create(0, 0, 10, 10, 0));
    // A refusal leaves the widget free to join another layout, and the same widget is then refused
    // only where it already is.
    ASSERT_EQ(quib_layout_add(other.get(), extra.get()), 0);
    EXPECT_EQ(quib_layout_add(other.get(), extra.get()), -1); // already in it
    EXPECT_EQ(quib_layout_add(other.get(), nullptr), -1);
    EXPECT_EQ(quib_layout_add(nullptr, extra.get()), -1);
    EXPECT_EQ(quib_layout_add(card.get(), extra.get()), -1);
    EXPECT_EQ(quib_widget_nchild(row.get()), 32);
    EXPECT_EQ(quib_widget_child_at(row.get(), 31), kids[31].get());
    EXPECT_EQ(quib_widget_child_at(row.get(), 32), nullptr);
    EXPECT_EQ(quib_widget_child_at(row.get(), -1), nullptr);
    quib_layout_arrange(card.get()); // not a layout: nothing
}

// A child that is its layout, or holds it through layouts and cards, would make every walk
// meet the layout inside itself: the adder refuses it, and a card ignores such a content.
// Children shared without a cycle stay allowed.
TEST_F(WidgetTest, AddsThatWouldMakeACycleAreRefused) {
    // The edges that succeed are a to b and d, b to c and d, c to d and leaf, and d to leaf and
    // other_card. The counts at the end confirm that no refused add left a child behind.
    WidgetPtr a(quib_row_create(0, 0, 100, 10, 0)), b(quib_column_create(0, 0, 100, 10, 0));
    WidgetPtr c(quib_box_create(0, 0, 100, 10)), d(quib_box_create(0, 0, 100, 10));
    WidgetPtr card(quib_card_create(0, 0, 10, 10)), other_card(quib_card_create(0, 0, 10, 10));
    WidgetPtr leaf(quib_layout_spacer(1, 1));
    EXPECT_EQ(quib_layout_add(a.get(), a.get()), -1);
    ASSERT_EQ(quib_layout_add(a.get(), b.get()), 0);
    EXPECT_EQ(quib_layout_add(b.get(), a.get()), -1); // two rows holding each other
    ASSERT_EQ(quib_layout_add(b.get(), c.get()), 0);
    EXPECT_EQ(quib_layout_add(c.get(), a.get()), -1); // three apart
    // Shared without a cycle: a holds d directly and through b and c.
    EXPECT_EQ(quib_layout_add(c.get(), d.get()), 0);
    EXPECT_EQ(quib_layout_add(b.get(), d.get()), 0);
    EXPECT_EQ(quib_layout_add(a.get(), d.get()), 0);
    EXPECT_EQ(quib_layout_add(d.get(), leaf.get()), 0);
    EXPECT_EQ(quib_layout_add(c.get(), leaf.get()), 0);
    // Through a card's content, which drawing follows.
    quib_card_set_content(card.get(), a.get());
    ASSERT_EQ(card->nchild, 1);
    // The card's content is a, and a holds d, so d holding the card would close the loop d, card,
    // a, d.
    EXPECT_EQ(quib_layout_add(d.get(), card.get()), -1);
    // This setter has no return value; a refused content shows only in the count staying at 0.
    quib_card_set_content(other_card.get(), other_card.get());
    EXPECT_EQ(other_card->nchild, 0);
    ASSERT_EQ(quib_layout_add(d.get(), other_card.get()), 0);
    quib_card_set_content(other_card.get(), b.get()); // b holds d, which holds the card
    EXPECT_EQ(other_card->nchild, 0);
    quib_card_set_content(other_card.get(), leaf.get());
    EXPECT_EQ(other_card->children[0], leaf.get());
    EXPECT_EQ(quib_widget_nchild(a.get()), 2);
    EXPECT_EQ(quib_widget_nchild(b.get()), 2);
    EXPECT_EQ(quib_widget_nchild(c.get()), 2);
    EXPECT_EQ(quib_widget_nchild(d.get()), 2);
}

// [SECTION] shared children ------------------------------------------------------------------

// The arrangement as the layouts' algorithm states it: every child placed in index order,
// a layout child arranged from its new place straight after, down to 32 levels.
int reference_margin(const quib_widget *c, bool horizontal) {
    // The options of a record without them are not to be read, even if the fields hold something.
    if (!c->has_opts) return 0;
    return std::max(0, horizontal ? c->opts.margin_x : c->opts.margin_y);
}

// Keeps no record of what it visited: a widget held along several paths is placed, and its
// children walked, once for each, and the last placement stays. Its cost grows with the number of
// paths, so only graphs with few enough of them are compared against it.
void reference_arrange(quib_widget *l, int depth) {
    // The root has depth 0, so layouts at depths 0 to 31 place their children. A layout at depth
    // 32 still gets its own place, but its children stay where they were.
    if (depth >= 32) return;
    // Sums run in 64 bits, so positions and sizes near the limits of int do not overflow before
    // the final cast.
    int64_t cursor = l->dir == 1 ? l->y : l->x;
    for (int i = 0; i < l->nchild; ++i) {
        quib_widget *c = l->children[i];
        if (!c) continue;
        // Centres a child across the layout's direction but never starts it before the layout, so
        // a child larger than the layout sticks out at the far end only.
        const auto across = [](int start, int extent, int size) {
            return std::max<int64_t>(start, start + (int64_t{extent} - size) / 2);
        };
        if (l->dir == 0) {
            const int m = reference_margin(c, true);
            c->x = static_cast<int>(cursor + m);
            c->y = static_cast<int>(across(l->y, l->h, c->h));
            // Continues from the child's placed position, which already includes the margin before
            // it; m is added once more for the side after it.
            cursor = int64_t{c->x} + c->w + m + l->spacing;
        } else if (l->dir == 1) {
            const int m = reference_margin(c, false);
            c->y = static_cast<int>(cursor + m);
            c->x = static_cast<int>(across(l->x, l->w, c->w));
            cursor = int64_t{c->y} + c->h + m + l->spacing;
        } else {
            // Every direction other than 0 and 1 ends here, including the 3 that the random graphs
            // produce. The cursor plays no part.
            c->x = l->x;
            c->y = l->y;
        }
        // Has to come before the next sibling is placed: if a later sibling is also held further
        // down, its placement here must be the one that remains.
        if (c->kind == QUIB_W_LAYOUT) reference_arrange(c, depth + 1);
    }
}

// Widgets held by several layouts, with the first one as the root.
struct Graph {
    // Owns every widget in order of creation, so w[0] is the root. Raw pointers to the widgets
    // stay valid while the vector grows, as only the smart pointers move.
    std::vector<WidgetPtr> w;
    // Creates a row and then overwrites its direction, so that all kinds get a size and a spacing
    // from the same number. With r = 50 the layout is 90 by 70 at (50, 50) with a spacing of 1.
    quib_widget *add_layout(int dir, uint32_t r) {
        w.emplace_back(quib_row_create(static_cast<int>(r % 97), static_cast<int>(r % 89),
                                       40 + static_cast<int>(r % 300),
                                       20 + static_cast<int>(r % 200), static_cast<int>(r % 7)));
        w.back()->dir = dir;
        return w.back().get();
    }
    quib_widget *add_leaf(uint32_t r) {
        w.emplace_back(
            quib_card_create(0, 0, 1 + static_cast<int>(r % 120), 1 + static_cast<int>(r % 90)));
        // A third of the numbers bring options. With r = 9 margin_x is 0 - 2 = -2 and margin_y is
        // 9 - 3 = 6.
        if (r % 3 == 0) {
            quib_widget_opts o{};
            o.radius = -1;
            o.margin_x = static_cast<int>(r % 9) - 2; // negative margins count as 0
            o.margin_y = static_cast<int>(r % 11) - 3;
            quib_widget_set_opts(w.back().get(), &o);
        }
        return w.back().get();
    }
    std::vector<Rect> rects() const {
        std::vector<Rect> out;
        for (const WidgetPtr &p : w) out.push_back(rect_of(p.get()));
        return out;
    }
    // Puts back positions only, since arranging does not change sizes. The list must come from
    // rects() on the same graph, with no widget added in between.
    void restore(const std::vector<Rect> &r) {
        for (std::size_t i = 0; i < w.size(); ++i) {
            w[i]->x = r[i].x;
            w[i]->y = r[i].y;
        }
    }
};

// Level k holds two layouts, each holding both of level k + 1: 2^k paths reach level k.
void build_ladder(Graph &g, int levels) {
    // The root stands alone at level 0, so the second parent is null and is skipped on the first
    // round.
    quib_widget *prev[2] = {g.add_layout(0, 1), nullptr};
    for (int k = 1; k <= levels; ++k) {
        // The first layout of a level alternates between column and row, and the second is a box.
        // Level k lies at depth k, so up to 31 levels the leaf at the bottom is still placed.
        quib_widget *next[2] = {g.add_layout(k % 2, 7u * k), g.add_layout(2, 13u * k)};
        for (quib_widget *p : prev)
            if (p)
                for (quib_widget *n : next) quib_layout_add(p, n);
        prev[0] = next[0];
        prev[1] = next[1];
    }
    quib_widget *leaf = g.add_leaf(5);
    for (quib_widget *p : prev) quib_layout_add(p, leaf);
}

// Layouts hold later layouts and leaves only, so no cycle forms; chain adds a spine of that
// many layouts first, with shortcuts into it, so that the 32-level cut falls inside shared
// parts.
void build_random(Graph &g, uint32_t seed, int chain) {
    // Unsigned arithmetic wraps by definition, so the generator depends on the seed alone and a
    // failing seed can be run again.
    uint32_t r = seed * 2654435761u + 1;
    const auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    std::vector<quib_widget *> layouts, leaves;
    for (int i = 0; i < chain; ++i)
        layouts.push_back(g.add_layout(static_cast<int>(next() % 4), next()));
    const int extra = 3 + static_cast<int>(next() % 10);
    for (int i = 0; i < extra; ++i)
        layouts.push_back(g.add_layout(static_cast<int>(next() % 4), next()));
    for (int i = 0; i < 12; ++i) leaves.push_back(g.add_leaf(next()));
    for (int i = 0; i + 1 < chain; ++i) quib_layout_add(layouts[i], layouts[i + 1]);
    // Without a chain there are no shortcuts, which also keeps the remainder by chain below from
    // dividing by zero.
    const int shortcuts = chain > 0 ? 4 : 0;
    for (int k = 0; k < shortcuts; ++k) {
        // The target is at least two further on, because the next layout in the spine is already a
        // child. It always has a higher index, so no cycle can form.
        const std::size_t from = next() % chain, to = from + 2 + next() % 8;
        if (to < layouts.size()) quib_layout_add(layouts[from], layouts[to]);
    }
    // The spine's earlier layouts keep just their link and shortcuts; random children start at its
    // last layout, or at the first layout when there is no spine.
    for (std::size_t i = chain > 0 ? chain - 1 : 0; i < layouts.size(); ++i) {
        const int n = static_cast<int>(next() % 6);
        for (int k = 0; k < n; ++k) {
            const uint32_t pick = next();
            // This is 0 for the last layout, which then takes leaves only and avoids a remainder
            // by zero. With 10 layouts, i = 2 and pick = 30, later is 7 and the child is 2 + 1 +
            // 10 % 7 = 6.
            const std::size_t later = layouts.size() - i - 1;
            if (later > 0 && pick % 3 == 0)
                quib_layout_add(layouts[i], layouts[i + 1 + pick / 3 % later]);
            else
                quib_layout_add(layouts[i], leaves[pick / 3 % leaves.size()]);
        }
    }
}

// Whatever the sharing, every widget ends where the walk along every path leaves it: the
// last placement along it wins, also for a widget placed again by a layout inside the one
// that placed it first, and past the 32-level cut.
TEST_F(WidgetTest, SharedChildrenEndWhereTheWalkAlongEveryPathPlacesThem) {
    struct Case {
        std::string name;
        std::function<void(Graph &)> build;
    };
    std::vector<Case> cases = {
        {"placed last by the outer layout",
         [](Graph &g) {
             // The inner row is placed at (3, 3) and puts the 9 by 9 leaf at (3, 33). The outer
             // column then places the leaf itself, at y 3 + 70 + 3 = 76 and x 3 + (43 - 9) / 2 =
             // 20, and (20, 76) stays.
             quib_widget *outer = g.add_layout(1, 3), *inner = g.add_layout(0, 50);
             quib_widget *leaf = g.add_leaf(8);
             quib_layout_add(outer, inner);
             quib_layout_add(inner, leaf);
             quib_layout_add(outer, leaf);
         }},
        {"placed last by the inner layout",
         [](Graph &g) {
             // With the order reversed the leaf first goes to (20, 3), the inner row to y 3 + 9 +
             // 3 = 15, and the row then moves the leaf to (3, 45).
             quib_widget *outer = g.add_layout(1, 3), *inner = g.add_layout(0, 50);
             quib_widget *leaf = g.add_leaf(8);
             quib_layout_add(outer, leaf);
             quib_layout_add(outer, inner);
             quib_layout_add(inner, leaf);
         }},
        {"a ladder of 12 shared levels", [](Graph &g) { build_ladder(g, 12); }},
    };
    for (uint32_t seed = 0; seed < 150; ++seed)
        cases.push_back(
            {"seed " + std::to_string(seed), [seed](Graph &g) { build_random(g, seed, 0); }});
    for (uint32_t seed = 0; seed < 60; ++seed)
        cases.push_back({"a spine of 40 with shortcuts, seed " + std::to_string(seed),
                         [seed](Graph &g) { build_random(g, seed, 40); }});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        c.build(g);
        // Both arrangements run on the same records. Going back to the starting positions in
        // between matters, since otherwise a widget that quib_layout_arrange failed to place would
        // still show the reference's answer.
        const std::vector<Rect> before = g.rects();
        reference_arrange(g.w[0].get(), 0);
        const std::vector<Rect> want = g.rects();
        g.restore(before);
        quib_layout_arrange(g.w[0].get());
        EXPECT_EQ(g.rects(), want);
    }
}

// Along every path, each shared level doubles the work: 30 levels would take seconds.
TEST_F(WidgetTest, ThirtySharedLevelsArrangeAtOnce) {
    Graph g;
    build_ladder(g, 30);
    EXPECT_LT(time_bounded([&] { quib_layout_arrange(g.w[0].get()); }).count(), 100);
    // The leaf was created last and the box of the deepest level just before it. That box is also
    // the last to place the leaf, after its sibling at the same level.
    quib_widget *leaf = g.w.back().get(), *last = g.w[g.w.size() - 2].get();
    EXPECT_EQ(leaf->x, last->x); // the last level is a box: its leaf at its origin
    EXPECT_EQ(leaf->y, last->y);
}

// Records can still be written into a cycle by hand; its arrangement ends, and soon: each
// layout is walked once per depth at most.
TEST_F(WidgetTest, CyclesWrittenIntoTheRecordsArrangeAtOnce) {
    WidgetPtr row(quib_row_create(0, 0, 480, 40, 0)), column(quib_column_create(0, 0, 480, 40, 0));
    WidgetPtr a(quib_card_create(0, 0, 10, 10)), b(quib_card_create(0, 0, 10, 10));
    quib_layout_add(row.get(), a.get());
    // Writes past quib_layout_add, which would refuse this, to make the row its own second child.
    row->children[row->nchild++] = row.get();
    EXPECT_LT(time_bounded([&] { quib_layout_arrange(row.get()); }).count(), 100);
    EXPECT_EQ(a->x, 0);
    // The row's own turn comes at 0 + 10 with no spacing. The card stays at 0, so it is not placed
    // again from the row's new position.
    EXPECT_EQ(row->x, 10); // placed once more, after a

    // Drops the link to itself and keeps the card, to build a loop of two layouts next.
    row->nchild = 1;
    quib_layout_add(row.get(), column.get());
    quib_layout_add(column.get(), b.get());
    column->children[column->nchild++] = row.get();
    // The second round meets the denser graph, with the row and the column holding themselves and
    // each other. Only the time is checked, as no position is promised here.
    for (quib_widget *l : {row.get(), column.get()}) {
        l->children[l->nchild++] = l; // and each holds itself too
        EXPECT_LT(time_bounded([&] { quib_layout_arrange(l); }).count(), 100);
    }
}

} // namespace
} // namespace quib::test
