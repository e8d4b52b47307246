// What the widget module's files share: the kind check and the dirty mark every setter
// makes, the lists' default row heights, the style helpers, the live-button registry the
// constructors and quib_widget_free keep, the marks the walks over nested widgets keep, and
// the list drawers the renderer calls.
#pragma once

#include "internal/quib_rect.h"
#include "internal/quib_upcalls.h"
#include "quib_ui_gfx.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <cstdint>

namespace quib::widget {

// The rows of a list and of a list view whose item height was never set to a positive value.
inline constexpr int kListItemH = 44, kListViewItemH = 56;

// The constructors' common start and end, for the kinds built in files of their own: a zeroed
// record of the kind, owned by the active activity and enabled (null when memory runs out), and
// its registration for the painter once its fields are set, as the last step.
quib_widget *new_record(int kind, int x, int y, int w, int h);
quib_widget *register_record(quib_widget *w);

// Every public call refuses a null widget or one of another kind.
inline bool is_kind(const quib_widget *w, int kind) {
    return w && w->kind == kind;
}

// A setter that changed what the widget shows marks its whole rectangle for the painter (and,
// when the widget behaves, has it repainted after the main-loop pass).
inline void mark_dirty(const quib_widget *w, int x, int y, int wd, int h) {
    quib_gfx_mark_dirty(x, y, wd, h);
    quib::upcall::widget_changed(w, quib::box_of(x, y, wd, h));
}
inline void mark_dirty(const quib_widget *w) {
    mark_dirty(w, w->x, w->y, w->w, w->h);
}

// The options' colour when options are set and the colour is not 0, else def.
uint32_t widget_bg(const quib_widget *w, uint32_t def);
uint32_t widget_fg(const quib_widget *w, uint32_t def);
// The options' radius when options are set and it is not negative, else def.
int widget_radius(const quib_widget *w, int def);
// The options' vertical padding when set and positive, else 0.
int widget_pady(const quib_widget *w);
bool widget_disabled(const quib_widget *w);

// a mixed towards b by pct percent (0..100), channel by channel, truncating.
constexpr uint32_t blend_color(uint32_t a, uint32_t b, uint32_t pct) {
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * (100 - pct) + cb * pct) / 100) << shift;
    }
    return out;
}
static_assert(blend_color(0xFFFFFF, 0x000000, 12) == 0xE0E0E0);

// The pressed and long-pressed looks: c mixed towards the theme's on_surface.
inline uint32_t state_tint(uint32_t c, const quib_theme *th, uint32_t pct) {
    return blend_color(c, th->on_surface, pct);
}

// How many child slots a walk over nested widgets follows: a layout's children (the record is
// public, so a count past the array is cut to it), a card's content, nothing for other kinds.
inline int held_slots(const quib_widget *w) {
    if (w->kind == QUIB_W_LAYOUT) return std::clamp<int>(w->nchild, 0, QUIB_WIDGET_MAX_CHILDREN);
    return w->kind == QUIB_W_CARD && w->nchild > 0 ? 1 : 0;
}

// A mark per widget for one walk over nested widgets: a widget held by several containers
// is met once per path to it, and paths double with every level that shares, so the walks
// remember what they have met. An open-addressed table from widget to a small value; its
// slots are either the caller's fixed array (drawing allocates nothing) or its own, doubled
// on the heap as it fills (quib_ui_widget.cpp).
struct WidgetMark {
    const quib_widget *w;
    int32_t value;
};

class WidgetMarks {
  public:
    // Heap slots, grown as needed.
    WidgetMarks() = default;
    // The caller's slots, a power of two of them; a full table stays full.
    WidgetMarks(WidgetMark *slots, uint32_t capacity);
    ~WidgetMarks();
    WidgetMarks(const WidgetMarks &) = delete;
    WidgetMarks &operator=(const WidgetMarks &) = delete;

    // The value kept for w, added as fresh when w is new; null when there is no room (the
    // fixed slots are full, or memory ran out). The pointer holds until the next call.
    int32_t *find_or_add(const quib_widget *w, int32_t fresh);

  private:
    bool grow();

    WidgetMark *slots_ = nullptr;
    uint32_t capacity_ = 0, used_ = 0;
    bool owned_ = true;
};

// Live buttons (quib_ui_widget_hit.cpp): every button from its constructor until it is freed,
// up to 64; buttons past that get no press feedback from the tracker.
void live_btn_register(quib_widget *b);
void live_btn_unregister(quib_widget *w);

// The list kinds' drawing inside the common frame (quib_ui_widget_list.cpp).
void list_draw(const quib_widget *w, const quib_theme *th);
void listview_draw(const quib_widget *w, const quib_theme *th);
// The label's drawing inside the common frame (quib_ui_label.cpp).
void label_draw(const quib_widget *w, const quib_theme *th);

// Bytes from s[at] that a cut of a text keeps or drops together: one for the built-in font,
// which draws every byte as a cell; with a font, the whole UTF-8 character that starts there
// (its lead byte and the continuation bytes 0x80..0xBF it announces), so that no cut leaves half
// a character to be drawn as a replacement glyph. A stray continuation byte is a character of
// its own. Never steps past the terminating zero.
inline int text_cut_step(const char *s, int at, bool whole_chars) {
    if (!whole_chars) return 1;
    const auto lead = static_cast<unsigned char>(s[at]);
    const int len = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    int n = 1;
    while (n < len && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) ++n;
    return n;
}

} // namespace quib::widget
