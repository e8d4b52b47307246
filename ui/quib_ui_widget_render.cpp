// quib_ui_widget_render: how every widget kind looks. The common frame (the widget's clip box,
// the theme fetched once, the nesting bound, a shared container drawn once per top-level draw)
// and the drawing of each kind in its state, including a button's press look from the live
// touch. It leaves to others the record and the style helpers (quib_ui_widget.cpp), the lists'
// drawing (quib_ui_widget_list.cpp), when a button is pressed for the tracker
// (quib_ui_widget_hit.cpp), and when anything is painted (quib_ui_draw). Main thread only;
// integer arithmetic, no allocation.
//
// Sections:
//   [SECTION] frame helpers
//   [SECTION] buttons
//   [SECTION] value controls: slider, switch, checkbox, radio
//   [SECTION] progress
//   [SECTION] text field
//   [SECTION] containers and marks: layout, card, divider, badge, FAB
//   [SECTION] bars: top app bar, navigation bar, tab bar
//   [SECTION] common frame
//   [SECTION] C API
#include "quib_ui_widget.h"

#include "internal/quib_int.h"
#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_widget_internal.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "quib_ui_theme.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>

namespace quib::widget {
namespace {

// [SECTION] frame helpers --------------------------------------------------------------------

// A layout (or card) that holds itself would otherwise recurse until the stack runs out.
constexpr int kMaxDrawDepth = 32;
// Containers one top-level draw remembers; past three quarters of them a shared container is
// drawn along every path again, as it would be without marks.
constexpr uint32_t kDrawMarkSlots = 256;
constexpr int kDisabledAlpha = 90;
constexpr int kBadgeClipSide = 32; // the square quib_badge_set marks dirty
constexpr uint32_t kKnobColour = 0xFFFFFF;

// Derived coordinates are formed in 64 bits: a widget near the int limits must saturate, not
// wrap onto the screen.
constexpr int at(int64_t v) {
    return quib::saturate_int(v);
}

int text_height(uint32_t size) {
    return quib_ui_text_height(static_cast<int>(size));
}

// What every kind's drawing needs besides the widget: the theme and the body text metrics,
// looked up once per top-level draw.
struct Ctx {
    const quib_theme *th;
    int body; // body text size
    int tb;   // body text height
    int depth;
    WidgetMarks *marks; // the containers met in this top-level draw; null when it has none
};

bool has(const quib_widget *w, uint32_t bit) {
    return (w->state & bit) != 0;
}

// The translucent veil of a disabled widget over the kind's own shape.
void veil_round(const quib_widget *w, const Ctx &c, int radius) {
    if (widget_disabled(w))
        quib_gfx_fill_round_alpha(w->x, w->y, w->w, w->h, radius, c.th->on_surface, kDisabledAlpha);
}

void veil_plain(const quib_widget *w, const Ctx &c) {
    if (widget_disabled(w))
        quib_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, c.th->on_surface, kDisabledAlpha);
}

void focus_outline(const quib_widget *w, const Ctx &c, int radius) {
    if (has(w, QUIB_STATE_FOCUSED))
        quib_ui_draw_rect_round(w->x, w->y, w->w, w->h, radius, c.th->primary);
}

// Thin lines mark nothing dirty themselves, so their bounding box is marked here.
void thin_line(int x0, int y0, int x1, int y1, int thickness, uint32_t colour) {
    quib_gfx_line(x0, y0, x1, y1, thickness, colour);
    const int left = std::min(x0, x1), top = std::min(y0, y1);
    quib_gfx_mark_dirty(left, top, at(int64_t{std::max(x0, x1)} - left + 1),
                        at(int64_t{std::max(y0, y1)} - top + 1));
}

// Label slots of the bars: the record is public, so a count outside 0..8 is cut to it.
int label_count(const quib_widget *w) {
    return std::clamp<int>(w->nlabels, 0, QUIB_WIDGET_MAX_LABELS);
}

void draw_framed(quib_widget *w, const Ctx &c);

// [SECTION] buttons --------------------------------------------------------------------------

struct ButtonLook {
    bool filled;
    uint32_t fill, label, border;
};

ButtonLook variant_look(int variant, const quib_theme *th) {
    switch (variant) {
    case QUIB_BTN_TONAL:
        return {true, th->secondary_container, th->on_secondary_container, 0};
    case QUIB_BTN_OUTLINED:
        return {false, 0, th->primary, th->outline};
    case QUIB_BTN_TEXT:
        return {false, 0, th->primary, 0};
    case QUIB_BTN_ELEVATED:
        return {true, th->surface_container_low, th->primary, th->outline_variant};
    default:
        return {true, th->primary, th->on_primary, 0};
    }
}

// The look from variant, selection and options; the border is the variant's or the custom
// one, with whether it is drawn decided here too (0: none).
ButtonLook button_look(const quib_widget *w, int variant, const quib_theme *th) {
    ButtonLook k = variant_look(variant, th);
    const bool custom_bg = w->has_opts && w->opts.bg != 0;
    if (has(w, QUIB_STATE_SELECTED) && !custom_bg) {
        k.filled = true;
        k.fill = th->primary_container;
        k.label = th->on_primary_container;
    }
    if (custom_bg) {
        k.filled = true;
        k.fill = w->opts.bg;
    }
    if (w->has_opts && w->opts.fg != 0) k.label = w->opts.fg;
    const bool custom_border = w->has_opts && w->opts.border != 0;
    if (custom_border) k.border = w->opts.border;
    const bool outlined = variant == QUIB_BTN_OUTLINED || variant == QUIB_BTN_ELEVATED;
    if (!(custom_border && w->opts.border_w > 0) && !outlined) k.border = 0;
    return k;
}

struct Press {
    bool pressed, long_held;
};

// The finger is read at the moment of drawing: the tracker redraws when it enters, leaves or
// is held past the long-press time.
Press button_press(const quib_widget *w) {
    if (widget_disabled(w)) return {false, false};
    const int64_t tx = quib_input_touch_x(), ty = quib_input_touch_y();
    const bool touch_in = quib_input_touch_down() && tx >= w->x && tx < int64_t{w->x} + w->w &&
                          ty >= w->y && ty < int64_t{w->y} + w->h;
    const bool long_held =
        touch_in && quib_input_touch_hold_ms() >= static_cast<uint32_t>(quib_ui_long_press_ms());
    return {has(w, QUIB_STATE_PRESSED) || touch_in, long_held};
}

void draw_button(const quib_widget *w, const Ctx &c) {
    const quib_theme *th = c.th;
    const int variant =
        w->variant >= 0 && w->variant <= QUIB_BTN_MAX_VARIANT ? w->variant : QUIB_BTN_FILLED;
    const ButtonLook k = button_look(w, variant, th);
    const Press p = button_press(w);
    const int r = widget_radius(w, 10);
    if (k.filled) {
        const uint32_t pct = p.long_held ? 24 : p.pressed ? 12 : 0;
        quib_gfx_fill_round(w->x, w->y, w->w, w->h, r, pct ? state_tint(k.fill, th, pct) : k.fill);
    } else if (p.pressed) {
        quib_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, th->primary, 12);
    }
    const int64_t pad = widget_pady(w);
    quib_ui_text_center(at(w->x + int64_t{w->w} / 2), at(w->y + pad + (w->h - 2 * pad - c.tb) / 2),
                        w->label, c.body, k.label);
    if (k.border != 0) quib_ui_draw_rect_round(w->x, w->y, w->w, w->h, r, k.border);
    focus_outline(w, c, r);
    veil_round(w, c, r); // rounded: the corners keep what lies beneath
}

// [SECTION] value controls: slider, switch, checkbox, radio ---------------------------------

void draw_slider(const quib_widget *w, const Ctx &c) {
    const int64_t cy = w->y + int64_t{w->h} / 2;
    const int ty = at(cy - 3);
    quib_ui_fill_rect(w->x, ty, w->w, 6, c.th->on_surface_variant);
    const int64_t span = int64_t{w->max} - w->min;
    const int64_t fw = span != 0 ? (int64_t{w->value} - w->min) * w->w / span : 0;
    if (fw > 0) quib_ui_fill_rect(w->x, ty, at(fw), 6, c.th->primary);
    quib_gfx_fill_round(at(w->x + fw - 10), at(cy - 10), 20, 20, 10, c.th->on_surface);
    veil_plain(w, c);
}

void draw_switch(const quib_widget *w, const Ctx &c) {
    const int r = w->h / 2;
    quib_gfx_fill_round(w->x, w->y, w->w, w->h, r,
                        w->on ? c.th->primary : c.th->on_surface_variant);
    const int k = r - 3;
    const int64_t left = w->on ? int64_t{w->x} + w->w - 2 * k - 3 : int64_t{w->x} + 3;
    quib_gfx_fill_round(at(left), at(int64_t{w->y} + 3), 2 * k, 2 * k, k, kKnobColour);
    veil_round(w, c, r);
}

void draw_checkbox(const quib_widget *w, const Ctx &c) {
    const int s = w->w, r = widget_radius(w, 4);
    if (has(w, QUIB_STATE_SELECTED)) {
        quib_gfx_fill_round(w->x, w->y, s, s, r, c.th->primary);
        const int64_t x = w->x, y = w->y;
        thin_line(at(x + 9), at(y + 17), at(x + 15), at(y + 23), 3, c.th->on_primary);
        thin_line(at(x + 15), at(y + 23), at(x + 25), at(y + 11), 3, c.th->on_primary);
    } else {
        quib_ui_draw_rect_round(w->x, w->y, s, s, r, c.th->outline);
    }
    if (has(w, QUIB_STATE_FOCUSED)) quib_ui_draw_rect_round(w->x, w->y, s, s, r, c.th->primary);
    if (widget_disabled(w))
        quib_gfx_fill_round_alpha(w->x, w->y, s, s, r, c.th->on_surface, kDisabledAlpha);
}

void draw_radio(const quib_widget *w, const Ctx &c) {
    const int cx = at(w->x + int64_t{w->w} / 2), cy = at(w->y + int64_t{w->h} / 2);
    const bool on = has(w, QUIB_STATE_SELECTED);
    quib_gfx_ring_arc(cx, cy, 12, 2, 0, 360, on ? c.th->primary : c.th->outline);
    if (on) quib_gfx_fill_circle(cx, cy, 6, c.th->primary);
    veil_round(w, c, w->w / 2);
}

// [SECTION] progress -------------------------------------------------------------------------

void draw_ring_progress(const quib_widget *w, const Ctx &c) {
    const int radius = w->w / 2 - 3;
    if (radius < 1) return; // too small for a ring: not even the veil
    const int cx = at(w->x + int64_t{w->w} / 2), cy = at(w->y + int64_t{w->h} / 2);
    constexpr int kThickness = 4;
    quib_gfx_ring_arc(cx, cy, radius, kThickness, 0, 360, c.th->surface_variant);
    if (w->num < 0) {
        // One degree every 30 ms, from the clock alone: whoever repaints it sets the pace.
        const auto a = static_cast<int>(quib_ui_time_ms() / 30 % 360);
        quib_gfx_ring_arc(cx, cy, radius, kThickness, a - 90, 90, c.th->primary);
    } else if (w->num > 0) {
        const int sweep = static_cast<int>(int64_t{w->num} * 360 / 100);
        if (sweep > 0) quib_gfx_ring_arc(cx, cy, radius, kThickness, -90, sweep, c.th->primary);
    }
    veil_plain(w, c);
}

void draw_bar_progress(const quib_widget *w, const Ctx &c) {
    const int t = w->h >= 1 ? w->h : 4;
    const int ty = at(w->y + int64_t{w->h} / 2 - t / 2);
    quib_ui_fill_rect(w->x, ty, w->w, t, c.th->surface_variant);
    if (w->num < 0 && w->w > 0) {
        // The segment enters fully left of the bar and leaves at its right end, one pixel
        // every 12 ms.
        const int64_t seg = w->w / 3;
        const auto period = static_cast<uint64_t>(w->w + seg);
        const int64_t o = static_cast<int64_t>(quib_ui_time_ms() / 12 % period) - seg;
        quib_ui_fill_rect(at(w->x + o), ty, static_cast<int>(seg), t, c.th->primary);
    } else if (w->num > 0) {
        const int64_t fw = int64_t{w->num} * w->w / 100;
        if (fw > 0) quib_ui_fill_rect(w->x, ty, at(fw), t, c.th->primary);
    }
    veil_plain(w, c);
}

void draw_progress(const quib_widget *w, const Ctx &c) {
    if (w->variant == 1)
        draw_ring_progress(w, c);
    else
        draw_bar_progress(w, c);
}

// [SECTION] text field -----------------------------------------------------------------------

void draw_textfield(const quib_widget *w, const Ctx &c) {
    const quib_theme *th = c.th;
    const int r = widget_radius(w, 8);
    const bool focused = has(w, QUIB_STATE_FOCUSED);
    quib_gfx_fill_round(w->x, w->y, w->w, w->h, r, th->surface_container_lowest);
    if (focused)
        quib_ui_draw_rect_round(w->x, w->y, w->w, w->h, r, th->primary);
    else // a pixel inside the edge, in the quieter colour
        quib_ui_draw_rect_round(at(int64_t{w->x} + 1), at(int64_t{w->y} + 1), at(int64_t{w->w} - 2),
                                at(int64_t{w->h} - 2), std::max(r, 1) - 1, th->outline);
    const bool has_text = w->text && w->text[0] != '\0';
    const int tx = at(int64_t{w->x} + 12), ty = at(w->y + (int64_t{w->h} - c.tb) / 2);
    if (has_text)
        quib_ui_text(tx, ty, w->text, c.body, th->on_surface);
    else if (w->placeholder[0] != '\0')
        quib_ui_text(tx, ty, w->placeholder, c.body, th->on_surface_variant);
    // The caret follows the text; an empty field shows its hint instead.
    if (focused && has_text)
        quib_ui_fill_rect(at(int64_t{tx} + quib_ui_text_width(w->text, c.body)), ty, 2, c.tb,
                          th->primary);
    veil_round(w, c, r);
}

// [SECTION] containers and marks: layout, card, divider, badge, FAB -------------------------

void draw_children(const quib_widget *w, const Ctx &c) {
    Ctx inner = c;
    ++inner.depth;
    const int n = std::clamp<int>(w->nchild, 0, QUIB_WIDGET_MAX_CHILDREN);
    for (int i = 0; i < n; ++i)
        if (w->children[i]) draw_framed(w->children[i], inner);
}

void draw_card(const quib_widget *w, const Ctx &c) {
    const int r = widget_radius(w, static_cast<int>(c.th->radius_large));
    quib_gfx_fill_round(w->x, w->y, w->w, w->h, r, widget_bg(w, c.th->surface_container_low));
    if (w->has_opts && w->opts.border != 0 && w->opts.border_w > 0)
        quib_ui_draw_rect_round(w->x, w->y, w->w, w->h, r, w->opts.border);
    if (has(w, QUIB_STATE_SELECTED))
        quib_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, c.th->primary, 24);
    if (w->nchild > 0 && w->children[0]) {
        Ctx inner = c;
        ++inner.depth;
        draw_framed(w->children[0], inner);
    }
    focus_outline(w, c, r);
    veil_round(w, c, r);
}

void draw_divider(const quib_widget *w, const Ctx &c) {
    const uint32_t colour = widget_bg(w, c.th->outline_variant);
    if (w->variant == 1)
        quib_ui_fill_rect(w->x, w->y, 1, w->h, colour);
    else
        quib_ui_fill_rect(w->x, w->y, w->w, 1, colour);
}

// Centred on (x, y), unlike every other kind: the frame clips it to the square around that
// point instead of its rectangle.
void draw_badge(const quib_widget *w, const Ctx &c) {
    if (w->num < 0) return;
    if (w->num == 0) {
        quib_gfx_fill_circle(w->x, w->y, 5, c.th->error);
        return;
    }
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits - 1, w->num).ptr;
    *end = '\0';
    const int bw = std::max(quib_ui_text_width(digits, c.body) + 12, 18);
    quib_gfx_fill_round(at(w->x - int64_t{bw / 2}), at(int64_t{w->y} - 11), bw, 22, 11,
                        c.th->error);
    quib_ui_text_center(w->x, at(w->y - int64_t{c.tb / 2}), digits, c.body, c.th->on_error);
}

// Not a live button: only the application sets its pressed look.
void draw_fab(const quib_widget *w, const Ctx &c) {
    const int r = widget_radius(w, w->w / 2);
    const uint32_t base = widget_bg(w, c.th->primary_container);
    const uint32_t fill = has(w, QUIB_STATE_PRESSED) ? state_tint(base, c.th, 12) : base;
    quib_gfx_fill_round(w->x, w->y, w->w, w->h, r, fill);
    quib_ui_text_center(at(w->x + int64_t{w->w} / 2), at(w->y + (int64_t{w->h} - c.tb) / 2),
                        w->label, c.body, widget_fg(w, c.th->on_primary_container));
    focus_outline(w, c, r);
    veil_round(w, c, r);
}

// [SECTION] bars: top app bar, navigation bar, tab bar --------------------------------------

void draw_topappbar(const quib_widget *w, const Ctx &c) {
    const quib_theme *th = c.th;
    quib_ui_fill_rect(w->x, w->y, w->w, w->h, th->surface_container_high);
    const int64_t x = w->x, cy = w->y + int64_t{w->h} / 2;
    int64_t tx = x + 16;
    if (w->back) {
        thin_line(at(x + 26), at(cy - 7), at(x + 18), at(cy), 2, th->on_surface);
        thin_line(at(x + 18), at(cy), at(x + 26), at(cy + 7), 2, th->on_surface);
        tx = x + 48;
    }
    if (w->label[0] != '\0')
        quib_ui_text(at(tx), at(cy - text_height(th->title_size) / 2), w->label,
                     static_cast<int>(th->title_size), th->on_surface);
    // From the last added to the first, so that the last added sits rightmost.
    int64_t right = x + w->w - 12;
    for (int i = label_count(w) - 1; i >= 0; --i) {
        const int64_t aw = quib_ui_text_width(w->labels[i], c.body) + 12;
        right -= aw;
        quib_ui_text_center(at(right + aw / 2), at(cy - c.tb / 2), w->labels[i], c.body,
                            th->on_surface);
    }
    quib_ui_fill_rect(w->x, at(int64_t{w->y} + w->h - 1), w->w, 1, th->outline_variant);
}

void draw_navigationbar(const quib_widget *w, const Ctx &c) {
    const quib_theme *th = c.th;
    quib_ui_fill_rect(w->x, w->y, w->w, w->h, th->surface_container);
    const int n = label_count(w);
    if (n == 0) return;
    const int64_t iw = w->w / n;
    const int ly = at(w->y + (int64_t{w->h} - c.tb) / 2 + 12);
    for (int i = 0; i < n; ++i) {
        const int64_t mid = w->x + i * iw + iw / 2;
        const bool current = i == w->current;
        if (current)
            quib_gfx_fill_round(at(mid - 24), at(int64_t{w->y} + 8), 48, 22, 11,
                                th->secondary_container);
        quib_ui_text_center(at(mid), ly, w->labels[i], c.body,
                            current ? th->on_secondary_container : th->on_surface_variant);
    }
    quib_ui_fill_rect(w->x, w->y, w->w, 1, th->outline_variant);
}

void draw_tabbar(const quib_widget *w, const Ctx &c) {
    const quib_theme *th = c.th;
    quib_ui_fill_rect(w->x, w->y, w->w, w->h, th->surface);
    const int n = label_count(w);
    const int tw = n > 0 ? w->w / n : 0;
    const int ly = at(w->y + (int64_t{w->h} - c.tb) / 2);
    const int64_t bottom = int64_t{w->y} + w->h;
    for (int i = 0; i < n; ++i) {
        const int64_t left = w->x + int64_t{i} * tw;
        const bool current = i == w->current;
        quib_ui_text_center(at(left + tw / 2), ly, w->labels[i], c.body,
                            current ? th->primary : th->on_surface_variant);
        if (current) quib_ui_fill_rect(at(left), at(bottom - 2), tw, 2, th->primary);
    }
    // Unlike the navigation bar's, the line stays without tabs: it closes the bar off.
    quib_ui_fill_rect(w->x, at(bottom - 1), w->w, 1, th->outline_variant);
}

// [SECTION] common frame ---------------------------------------------------------------------

void draw_nothing(const quib_widget *, const Ctx &) {}
void draw_list(const quib_widget *w, const Ctx &c) {
    list_draw(w, c.th);
}
void draw_listview(const quib_widget *w, const Ctx &c) {
    listview_draw(w, c.th);
}

using KindDrawer = void (*)(const quib_widget *, const Ctx &);
// Indexed by kind code.
constexpr KindDrawer kKindDrawers[] = {
    draw_button,        // QUIB_W_BTN
    draw_slider,        // QUIB_W_SLIDER
    draw_switch,        // QUIB_W_SWITCH
    draw_list,          // QUIB_W_LIST
    draw_nothing,       // QUIB_W_CUSTOM: its callback, in draw_kind
    draw_children,      // QUIB_W_LAYOUT
    draw_nothing,       // QUIB_W_SPACER
    draw_textfield,     // QUIB_W_TEXTFIELD
    draw_card,          // QUIB_W_CARD
    draw_divider,       // QUIB_W_DIVIDER
    draw_badge,         // QUIB_W_BADGE
    draw_checkbox,      // QUIB_W_CHECKBOX
    draw_radio,         // QUIB_W_RADIO
    draw_progress,      // QUIB_W_PROGRESS
    draw_topappbar,     // QUIB_W_TOPAPPBAR
    draw_navigationbar, // QUIB_W_NAVIGATIONBAR
    draw_tabbar,        // QUIB_W_TABBAR
    draw_fab,           // QUIB_W_FAB
    draw_listview,      // QUIB_W_LISTVIEW
};
constexpr int kKinds = static_cast<int>(std::size(kKindDrawers));
static_assert(kKinds == QUIB_W_LISTVIEW + 1, "one drawer per kind code");

// The custom kind alone hands the widget to the application; unknown kinds draw nothing.
void draw_kind(quib_widget *w, const Ctx &c) {
    if (w->kind == QUIB_W_CUSTOM) {
        if (w->draw_fn) w->draw_fn(w, c.th, w->user);
        return;
    }
    if (w->kind == QUIB_W_LABEL) label_draw(w, c.th);
    if (w->kind >= 0 && w->kind < kKinds) kKindDrawers[w->kind](w, c);
}

// The clip box a widget draws in: its rectangle, but for the badge the square around its
// centre point.
Rect frame_rect(const quib_widget *w) {
    if (w->kind != QUIB_W_BADGE) return {w->x, w->y, w->w, w->h};
    constexpr int half = kBadgeClipSide / 2;
    return {at(int64_t{w->x} - half), at(int64_t{w->y} - half), kBadgeClipSide, kBadgeClipSide};
}

// Marks of a container in one top-level draw: the smallest depth it was drawn from where its
// clip box showed something (low byte), and where it showed nothing (next byte).
constexpr int32_t kNeverMet = 0xFF, kShownShift = 0, kHiddenShift = 8;
constexpr int32_t kFreshDrawMark = kNeverMet << kShownShift | kNeverMet << kHiddenShift;

int mark_depth(int32_t mark, int shift) {
    return (mark >> shift) & 0xFF;
}

// Whether a container held along several paths was already drawn in this top-level draw, so
// that it is not drawn again: along every path, each level that shares would double the cost.
// It is drawn along the first path where its clip box shows something; where the box shows
// nothing it is walked once (a custom widget's callback still runs) and then passed over. A
// path from a shallower depth draws it again, since it reaches deeper inside it.
bool drawn_before(const quib_widget *w, const Ctx &c) {
    if (!c.marks || held_slots(w) == 0) return false;
    int32_t *mark = c.marks->find_or_add(w, kFreshDrawMark);
    if (!mark) return false;
    const bool shows = !gfx::clip_cur().empty();
    const int shown = mark_depth(*mark, kShownShift);
    const int met = shows ? shown : std::min(shown, mark_depth(*mark, kHiddenShift));
    if (met <= c.depth) return true;
    const int shift = shows ? kShownShift : kHiddenShift;
    *mark = (*mark & ~(0xFF << shift)) | c.depth << shift;
    return false;
}

void draw_framed(quib_widget *w, const Ctx &c) {
    if (!w || c.depth >= kMaxDrawDepth) return;
    const Rect r = frame_rect(w);
    // A widget never paints outside its rectangle: with none, nothing of it can show (its clip
    // would be empty), and drawing it under the clip below would paint where it is not.
    if (r.w <= 0 || r.h <= 0) return;
    // The push is ignored for a full stack, and says nothing; the depth
    // tells. Going back to the depth found also undoes pushes a custom callback left behind,
    // which would otherwise clip every later widget of the page.
    const int before = gfx::clip_depth();
    quib_gfx_clip_push(r.x, r.y, r.w, r.h);
    if (!drawn_before(w, c)) draw_kind(w, c);
    while (gfx::clip_depth() > before) quib_gfx_clip_pop();
}

} // namespace
} // namespace quib::widget

// [SECTION] C API ----------------------------------------------------------------------------

extern "C" void quib_widget_draw(quib_widget *w) {
    if (!w) return;
    using namespace quib::widget;
    const quib_theme *th = quib_theme_get();
    const int body = static_cast<int>(th->body_size);
    Ctx c{th, body, quib_ui_text_height(body), 0, nullptr};
    if (held_slots(w) == 0) { // nothing nested: no marks to keep
        draw_framed(w, c);
        return;
    }
    WidgetMark slots[kDrawMarkSlots];
    WidgetMarks marks(slots, kDrawMarkSlots);
    c.marks = &marks;
    draw_framed(w, c);
}
