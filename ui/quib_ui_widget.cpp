// quib_ui_widget: the widget record's common state (state bits, options, owner, children),
// the style helpers the drawing code shares, the constructors of every kind with their
// clamps, the simple setters, the text field's activation, the row, column and box layouts,
// and the marks every walk over nested widgets keeps. Drawing is quib_ui_widget_render.cpp, hit
// tests, press feedback and value setters quib_ui_widget_hit.cpp, lists' scrolling, selection and
// rows quib_ui_widget_list.cpp; registration and painting belong to quib_ui_draw.
//
// Sections: [SECTION] helpers, [SECTION] style helpers, [SECTION] walk marks,
// [SECTION] state and options, [SECTION] constructors, [SECTION] setters and getters,
// [SECTION] text field, [SECTION] layouts.
#include "quib_ui_widget.h"

#include "internal/quib_copy_text.h"
#include "internal/quib_int.h"
#include "internal/quib_ui_log_internal.h"
#include "internal/quib_ui_widget_internal.h"
#include "internal/quib_upcalls.h"
#include "quib_ui_activity.h"
#include "quib_ui_gfx.h"
#include "quib_ui_ime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quib::widget {
namespace {

// [SECTION] helpers --------------------------------------------------------------------------

constexpr int kSliderHeight = 40;
constexpr int kSwitchW = 56, kSwitchH = 32;
constexpr int kLazyRowItemH = 60;
// A badge's record is 24 on a side, but quib_badge_set repaints a square of 32 around its
// position. The two must be kept in step if the badge's size changes.
constexpr int kBadgeSide = 24, kBadgeDirtySide = 32;
constexpr int kCheckSide = 34;
// The ring margin is added to the radius on every side, so a circular progress has a rectangle a
// little larger than its circle.
constexpr int kProgressThickness = 4, kRingMargin = 3;
constexpr int kFabSize = 48;
// Deeper nesting than any screen holds; it also ends a cycle written into the records by hand
// (the adders refuse to make one).
constexpr int kMaxArrangeDepth = 32;

// The common start of every constructor: a zeroed record of the kind, its rectangle, the
// active activity as its owner, enabled. Null when memory runs out.
quib_widget *new_widget(int kind, int x, int y, int w, int h) {
    // Constructors rely on the zeroed memory: fields they do not set are 0 or null, so has_opts is
    // off, texts are empty strings and a bar's current item is the first.
    auto *wd = static_cast<quib_widget *>(std::calloc(1, sizeof(quib_widget)));
    if (!wd) return nullptr;
    wd->kind = kind;
    wd->x = x;
    wd->y = y;
    wd->w = w;
    wd->h = h;
    // The owner is read once, here. Nothing below changes it, so a widget belongs to the activity
    // that was active when it was created, even if another one is active later.
    wd->owner = quib_ui_activity_active();
    wd->state = QUIB_STATE_ENABLED;
    return wd;
}

// The common end: registration is always the last step, so a widget is never painted before
// its fields are set.
quib_widget *registered(quib_widget *w) {
    if (w) quib::upcall::register_widget(w);
    return w;
}

// Every negative value becomes -1, which stays distinct from 0, and values above 100 become 100:
// -7 gives -1, 0 stays 0, 140 gives 100.
int clamp_progress(int value) {
    return value < 0 ? -1 : std::min(value, 100);
}

// The adder of each bar kind, for the refusal it tells when the bar is full.
quib::log::Misuse label_full_reason(int kind) {
    if (kind == QUIB_W_TOPAPPBAR) return quib::log::Misuse::topappbar_action_full;
    if (kind == QUIB_W_NAVIGATIONBAR) return quib::log::Misuse::navigationbar_item_full;
    return quib::log::Misuse::tabbar_tab_full;
}

int add_short_label(quib_widget *w, int kind, const char *s) {
    if (!is_kind(w, kind)) return -1;
    if (w->nlabels >= QUIB_WIDGET_MAX_LABELS) {
        quib::log::misuse(label_full_reason(kind),
                          "bar %p holds %d labels, its capacity; \"%s\" refused",
                          static_cast<const void *>(w), QUIB_WIDGET_MAX_LABELS, s ? s : "");
        return -1;
    }
    const int index = w->nlabels++;
    copy_text_terminated(w->labels[index], s ? s : "");
    mark_dirty(w);
    return index;
}

void set_current_label(quib_widget *w, int kind, int i) {
    if (!is_kind(w, kind)) return;
    // The lower bound is applied first and the upper one second; that order is what leaves an
    // empty bar at -1 rather than 0. With three labels, -4 selects 0 and 7 selects 2.
    if (i < 0) i = 0;
    if (i >= w->nlabels) i = w->nlabels - 1; // -1 on a bar without labels
    w->current = i;
    mark_dirty(w);
}

// Plain lists, lazy columns and lazy rows are all the same kind and differ only in item_h and
// horizontal. A plain list passes 0 for item_h, while the lazy ones replace a height of 0 or less
// with their default before they call this. user is stored as given and is not freed with the
// widget.
quib_widget *new_list(int x, int y, int w, int h, int item_h, int count, quib_list_item_fn item_fn,
                      void *user, bool horizontal) {
    quib_widget *l = new_widget(QUIB_W_LIST, x, y, w, h);
    if (!l) return nullptr;
    l->count = count;
    l->item_fn = item_fn;
    l->user = user;
    l->item_h = item_h;
    l->horizontal = horizontal ? 1 : 0;
    return registered(l);
}

// Marks of the search below: the smallest depth a container was searched from.
constexpr int32_t kUnsearched = kMaxArrangeDepth + 1;

enum class Reach { no, yes, unknown };

// Whether target is w or lies under it, through layouts' children and cards' contents, down to
// the nesting the walks follow. A container is searched again only from a shallower depth than
// before, so one held along many paths costs at most one search per depth.
Reach reaches(const quib_widget *w, const quib_widget *target, int depth, WidgetMarks &marks) {
    if (w == target) return Reach::yes;
    const int n = held_slots(w);
    if (n == 0 || depth >= kMaxArrangeDepth) return Reach::no;
    int32_t *mark = marks.find_or_add(w, kUnsearched);
    if (!mark) return Reach::unknown;
    if (*mark <= depth) return Reach::no;
    *mark = depth;
    for (int i = 0; i < n; ++i) {
        if (!w->children[i]) continue;
        const Reach r = reaches(w->children[i], target, depth + 1, marks);
        if (r != Reach::no) return r;
    }
    return Reach::no;
}

// True when child may go under container: container is not child and does not lie under it,
// so no walk meets a container inside itself. Without memory to search, the answer is no.
bool adds_no_cycle(const quib_widget *container, const quib_widget *child) {
    WidgetMarks marks;
    return reaches(child, container, 0, marks) == Reach::no;
}

quib_widget *new_layout(int dir, int x, int y, int w, int h, int spacing) {
    if (spacing < 0)
        quib::log::misuse(dir == 0 ? quib::log::Misuse::row_spacing
                                   : quib::log::Misuse::column_spacing,
                          "spacing %d is below 0; 0 used", spacing);
    quib_widget *l = new_widget(QUIB_W_LAYOUT, x, y, w, h);
    if (!l) return nullptr;
    l->dir = dir;
    l->spacing = std::max(0, spacing);
    return registered(l);
}

} // namespace

quib_widget *new_record(int kind, int x, int y, int w, int h) {
    return new_widget(kind, x, y, w, h);
}

quib_widget *register_record(quib_widget *w) {
    return registered(w);
}

// [SECTION] style helpers --------------------------------------------------------------------

uint32_t widget_bg(const quib_widget *w, uint32_t def) {
    // A bg of 0 in the options means "not set", so the caller's default is used. The colour value
    // 0 itself therefore cannot be asked for through the options; widget_fg works the same way.
    return w && w->has_opts && w->opts.bg != 0 ? w->opts.bg : def;
}

uint32_t widget_fg(const quib_widget *w, uint32_t def) {
    return w && w->has_opts && w->opts.fg != 0 ? w->opts.fg : def;
}

int widget_radius(const quib_widget *w, int def) {
    // Unlike the colours, 0 is a real choice here and gives square corners. Only a negative radius
    // falls back to the default, so options filled with zeros do override the kind's own radius.
    return w && w->has_opts && w->opts.radius >= 0 ? w->opts.radius : def;
}

int widget_pady(const quib_widget *w) {
    return w && w->has_opts && w->opts.pad_y > 0 ? w->opts.pad_y : 0;
}

// Null counts as not disabled here, although quib_widget_enabled returns 0 for null. The two are
// opposites only for a real widget.
bool widget_disabled(const quib_widget *w) {
    return w && (w->state & QUIB_STATE_ENABLED) == 0;
}

// [SECTION] walk marks -----------------------------------------------------------------------

namespace {

constexpr uint32_t kFirstHeapMarks = 64;

// Fibonacci hashing: allocations differ in their middle bits, which the multiply carries up
// to the bits kept.
uint32_t home_slot(const quib_widget *w, uint32_t capacity) {
    const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(w)) * 0x9E3779B97F4A7C15u;
    return static_cast<uint32_t>(h >> 32) & (capacity - 1);
}

// The first slot from w's home on that holds w or nothing; the table is never full, so the
// probe ends.
uint32_t probe(const WidgetMark *slots, uint32_t capacity, const quib_widget *w) {
    uint32_t k = home_slot(w, capacity);
    while (slots[k].w && slots[k].w != w) k = (k + 1) & (capacity - 1);
    return k;
}

} // namespace

WidgetMarks::WidgetMarks(WidgetMark *slots, uint32_t capacity)
    : slots_(slots), capacity_(capacity), owned_(false) {
    std::fill_n(slots, capacity, WidgetMark{nullptr, 0});
}

WidgetMarks::~WidgetMarks() {
    if (owned_) std::free(slots_);
}

bool WidgetMarks::grow() {
    const uint32_t capacity = capacity_ == 0 ? kFirstHeapMarks : capacity_ * 2;
    if (!owned_ || capacity <= capacity_) return false;
    auto *slots = static_cast<WidgetMark *>(std::calloc(capacity, sizeof(WidgetMark)));
    if (!slots) return false;
    for (uint32_t i = 0; i < capacity_; ++i)
        if (slots_[i].w) slots[probe(slots, capacity, slots_[i].w)] = slots_[i];
    std::free(slots_);
    slots_ = slots;
    capacity_ = capacity;
    return true;
}

int32_t *WidgetMarks::find_or_add(const quib_widget *w, int32_t fresh) {
    if (capacity_ > 0) {
        const uint32_t k = probe(slots_, capacity_, w);
        if (slots_[k].w == w) return &slots_[k].value;
    }
    // At most three quarters full: probes stay short, and one always ends on an empty slot.
    if (uint64_t{used_ + 1} * 4 > uint64_t{capacity_} * 3 && !grow()) return nullptr;
    const uint32_t k = probe(slots_, capacity_, w);
    slots_[k] = {w, fresh};
    ++used_;
    return &slots_[k].value;
}

} // namespace quib::widget

using namespace quib::widget;
using quib::copy_text_terminated;
using quib::log::Misuse;
using quib::log::misuse;

// [SECTION] state and options ----------------------------------------------------------------

extern "C" void quib_widget_set_state(quib_widget *w, uint32_t mask, int on) {
    if (!w) return;
    // mask may carry several bits, which are set or cleared together while the others stay. The
    // widget is repainted even when no bit changed.
    if (on)
        w->state |= mask;
    else
        w->state &= ~mask;
    mark_dirty(w);
}

extern "C" uint32_t quib_widget_state(const quib_widget *w) {
    // Null reports an enabled widget with no other bit set, the same state a fresh record starts
    // with.
    return w ? w->state : uint32_t{QUIB_STATE_ENABLED};
}

extern "C" int quib_widget_enabled(const quib_widget *w) {
    return w && (w->state & QUIB_STATE_ENABLED) ? 1 : 0;
}

extern "C" void quib_widget_set_enabled(quib_widget *w, int on) {
    quib_widget_set_state(w, QUIB_STATE_ENABLED, on != 0);
}

extern "C" int quib_widget_selected(const quib_widget *w) {
    return w && (w->state & QUIB_STATE_SELECTED) ? 1 : 0;
}

extern "C" void quib_widget_set_selected(quib_widget *w, int on) {
    quib_widget_set_state(w, QUIB_STATE_SELECTED, on != 0);
}

// Copies the options and then brings the enabled and selected bits in line with them; the pressed
// and focused bits are kept. Because both bits are written every time, options with disabled and
// selected left at 0 enable the widget and clear its selection.
extern "C" int quib_widget_set_opts(quib_widget *w, const quib_widget_opts *o) {
    if (!w || !o) return -1;
    w->opts = *o;
    w->has_opts = 1;
    w->state = o->disabled ? w->state & ~uint32_t{QUIB_STATE_ENABLED}
                           : w->state | QUIB_STATE_ENABLED;
    w->state = o->selected ? w->state | QUIB_STATE_SELECTED
                           : w->state & ~uint32_t{QUIB_STATE_SELECTED};
    mark_dirty(w);
    return 0;
}

// Without options the record reports the kind's defaults and the current state.
extern "C" int quib_widget_opts_get(const quib_widget *w, quib_widget_opts *out) {
    if (!w || !out) return -1;
    // Stored options are returned as they were given. State bits changed later through
    // quib_widget_set_state are not folded into them, so ask quib_widget_state for the current
    // state.
    if (w->has_opts) {
        *out = w->opts;
        return 0;
    }
    *out = quib_widget_opts{};
    // -1 is the value widget_radius reads as "not set". With it, a caller can take these options,
    // change one field and hand them to quib_widget_set_opts without forcing square corners.
    out->radius = -1;
    out->disabled = (w->state & QUIB_STATE_ENABLED) ? 0 : 1;
    out->selected = (w->state & QUIB_STATE_SELECTED) ? 1 : 0;
    return 0;
}

extern "C" int quib_widget_owner(const quib_widget *w) {
    return w ? w->owner : 0;
}

extern "C" void quib_widget_rect(const quib_widget *w, int out[4]) {
    if (!out) return;
    // All four numbers are written even for a null widget, so the caller never reads an array left
    // unset.
    out[0] = w ? w->x : 0;
    out[1] = w ? w->y : 0;
    out[2] = w ? w->w : 0;
    out[3] = w ? w->h : 0;
}

extern "C" int quib_widget_is_layout(const quib_widget *w) {
    return is_kind(w, QUIB_W_LAYOUT) ? 1 : 0;
}

// A card also keeps its content in children, but this and quib_widget_child_at answer for layouts
// only, so a card reports 0 children.
extern "C" int quib_widget_nchild(const quib_widget *w) {
    return is_kind(w, QUIB_W_LAYOUT) ? w->nchild : 0;
}

extern "C" quib_widget *quib_widget_child_at(const quib_widget *w, int i) {
    if (!is_kind(w, QUIB_W_LAYOUT) || i < 0 || i >= w->nchild) return nullptr;
    return w->children[i];
}

extern "C" void quib_widget_draw_state_layer(const quib_widget *w, const quib_theme *th) {
    if (!w || !th) return;
    // The disabled veil replaces the other layers: a disabled widget shows neither its pressed
    // tint nor its focus outline.
    if (widget_disabled(w)) {
        quib_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, th->on_surface, 90);
        return;
    }
    if (w->state & QUIB_STATE_PRESSED) {
        const int pct = w->has_opts && w->opts.bg != 0 ? 24 : 12; // stronger on custom colours
        // The percentage is scaled to an alpha of 0..255 in whole numbers: 12 gives 30 and 24
        // gives 61.
        quib_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, th->on_surface, pct * 255 / 100);
    }
    if (w->state & QUIB_STATE_FOCUSED)
        quib_ui_draw_rect_round(w->x, w->y, w->w, w->h, widget_radius(w, 10), th->primary);
}

extern "C" void quib_widget_free(quib_widget *w) {
    if (!w) return;
    quib::upcall::widget_freed(w);
    quib::upcall::unregister_widget(w);
    live_btn_unregister(w);
    std::free(w->sel_bits);
    if (w->kind == QUIB_W_LABEL) std::free(w->text); // the label's own copy of its text
    std::free(w);
}

// [SECTION] constructors ---------------------------------------------------------------------

extern "C" quib_widget *quib_btn_create(int x, int y, int w, int h, const char *label) {
    return quib_btn_create_variant(x, y, w, h, label, 0);
}

extern "C" quib_widget *quib_btn_create_variant(int x, int y, int w, int h, const char *label,
                                                int variant) {
    if (variant < 0 || variant > QUIB_BTN_MAX_VARIANT)
        misuse(Misuse::btn_variant, "variant %d is outside 0..%d; 0 (filled) used", variant,
               QUIB_BTN_MAX_VARIANT);
    quib_widget *b = new_widget(QUIB_W_BTN, x, y, w, h);
    if (!b) return nullptr;
    if (label) copy_text_terminated(b->label, label);
    b->variant = variant >= 0 && variant <= QUIB_BTN_MAX_VARIANT ? variant : 0;
    live_btn_register(b);
    return registered(b);
}

extern "C" quib_widget *quib_slider_create(int x, int y, int w, int min, int max, int value) {
    quib_widget *s = new_widget(QUIB_W_SLIDER, x, y, w, kSliderHeight);
    if (!s) return nullptr;
    // min == INT_MAX leaves no room above it: the range then ends at min.
    const int top = max <= min ? quib::saturate_int(int64_t{min} + 1) : max;
    if (max <= min)
        misuse(Misuse::slider_range, "max %d is not above min %d; max %d used", max, min, top);
    if (value < min || value > top)
        misuse(Misuse::slider_value, "value %d is outside %d..%d; %d used", value, min, top,
               value < min ? min : top);
    s->min = min;
    s->max = top;
    s->value = value < min ? min : std::min(value, top);
    return registered(s);
}

extern "C" quib_widget *quib_switch_create(int x, int y, int on) {
    quib_widget *s = new_widget(QUIB_W_SWITCH, x, y, kSwitchW, kSwitchH);
    if (!s) return nullptr;
    s->on = on ? 1 : 0;
    // A switch holds its position twice, in on and in the selected bit, and starts with both
    // agreeing. Code that flips one must flip the other.
    if (on) s->state |= QUIB_STATE_SELECTED;
    return registered(s);
}

extern "C" quib_widget *quib_list_create(int x, int y, int w, int h, int count,
                                         quib_list_item_fn item_fn, void *user) {
    return new_list(x, y, w, h, 0, count, item_fn, user, false);
}

extern "C" quib_widget *quib_lazycolumn_create(int x, int y, int w, int h, int item_h, int count,
                                               quib_list_item_fn item_fn, void *user) {
    return new_list(x, y, w, h, item_h > 0 ? item_h : kListItemH, count, item_fn, user, false);
}

extern "C" quib_widget *quib_lazyrow_create(int x, int y, int w, int h, int item_h, int count,
                                            quib_list_item_fn item_fn, void *user) {
    return new_list(x, y, w, h, item_h > 0 ? item_h : kLazyRowItemH, count, item_fn, user, true);
}

extern "C" quib_widget *quib_widget_custom_create(int x, int y, int w, int h,
                                                  quib_widget_draw_fn draw_fn,
                                                  quib_widget_hit_fn hit_fn, void *user) {
    quib_widget *c = new_widget(QUIB_W_CUSTOM, x, y, w, h);
    if (!c) return nullptr;
    c->draw_fn = draw_fn;
    c->hit_fn = hit_fn;
    c->user = user;
    return registered(c);
}

extern "C" quib_widget *quib_row_create(int x, int y, int w, int h, int spacing) {
    return new_layout(0, x, y, w, h, spacing);
}

extern "C" quib_widget *quib_column_create(int x, int y, int w, int h, int spacing) {
    return new_layout(1, x, y, w, h, spacing);
}

extern "C" quib_widget *quib_box_create(int x, int y, int w, int h) {
    return new_layout(2, x, y, w, h, 0);
}

extern "C" quib_widget *quib_layout_spacer(int w, int h) {
    if (w < 0 || h < 0)
        misuse(Misuse::spacer_size, "size %dx%d has a side below 0; %dx%d used", w, h,
               std::max(0, w), std::max(0, h));
    return registered(new_widget(QUIB_W_SPACER, 0, 0, std::max(0, w), std::max(0, h)));
}

extern "C" quib_widget *quib_textfield_create(int x, int y, int w, int h, const char *placeholder,
                                              char *buf, int cap, int input_mode) {
    if (cap <= 0 || cap > QUIB_TEXTFIELD_MAX_CAP)
        misuse(Misuse::textfield_cap, "cap %d is outside 1..%d; %d used%s", cap,
               QUIB_TEXTFIELD_MAX_CAP, QUIB_TEXTFIELD_MAX_CAP,
               buf ? ", so the buffer must hold that many bytes" : "");
    quib_widget *t = new_widget(QUIB_W_TEXTFIELD, x, y, w, h);
    if (!t) return nullptr;
    if (placeholder) copy_text_terminated(t->placeholder, placeholder);
    t->text = buf;
    t->len = buf ? static_cast<int32_t>(std::strlen(buf)) : 0;
    t->cap = cap <= 0 || cap > QUIB_TEXTFIELD_MAX_CAP ? QUIB_TEXTFIELD_MAX_CAP : cap;
    t->input_mode = input_mode;
    return registered(t);
}

extern "C" quib_widget *quib_card_create(int x, int y, int w, int h) {
    return registered(new_widget(QUIB_W_CARD, x, y, w, h));
}

extern "C" quib_widget *quib_divider_create(int x, int y, int length, int vertical) {
    const int along = length > 0 ? length : 1;
    if (length <= 0) misuse(Misuse::divider_length, "length %d is not above 0; 1 used", length);
    quib_widget *d = new_widget(QUIB_W_DIVIDER, x, y, vertical ? 1 : along, vertical ? along : 1);
    if (!d) return nullptr;
    d->variant = vertical ? 1 : 0;
    return registered(d);
}

extern "C" quib_widget *quib_badge_create(int x, int y) {
    return registered(new_widget(QUIB_W_BADGE, x, y, kBadgeSide, kBadgeSide)); // num 0: a dot
}

extern "C" quib_widget *quib_checkbox_create(int x, int y) {
    return registered(new_widget(QUIB_W_CHECKBOX, x, y, kCheckSide, kCheckSide));
}

extern "C" quib_widget *quib_radio_create(int x, int y) {
    return registered(new_widget(QUIB_W_RADIO, x, y, kCheckSide, kCheckSide));
}

extern "C" quib_widget *quib_progress_create(int x, int y, int w, int thickness, int value) {
    if (value < -1 || value > 100)
        misuse(Misuse::progress_value, "value %d is outside -1..100; %d used", value,
               clamp_progress(value));
    quib_widget *p =
        new_widget(QUIB_W_PROGRESS, x, y, w, thickness > 0 ? thickness : kProgressThickness);
    if (!p) return nullptr;
    p->num = clamp_progress(value);
    return registered(p);
}

extern "C" quib_widget *quib_progress_circular_create(int cx, int cy, int r, int value) {
    if (value < -1 || value > 100)
        misuse(Misuse::progress_circular_value, "value %d is outside -1..100; %d used", value,
               clamp_progress(value));
    const int64_t reach = int64_t{r} + kRingMargin;
    quib_widget *p = new_widget(QUIB_W_PROGRESS, quib::saturate_int(cx - reach),
                                quib::saturate_int(cy - reach), quib::saturate_int(2 * reach),
                                quib::saturate_int(2 * reach));
    if (!p) return nullptr;
    p->variant = 1;
    p->num = clamp_progress(value);
    return registered(p);
}

extern "C" quib_widget *quib_fab_create(int x, int y, int size, const char *label) {
    const int side = size > 0 ? size : kFabSize;
    quib_widget *f = new_widget(QUIB_W_FAB, x, y, side, side);
    if (!f) return nullptr;
    if (label) copy_text_terminated(f->label, label);
    return registered(f);
}

extern "C" quib_widget *quib_topappbar_create(int x, int y, int w, int h, const char *title) {
    quib_widget *t = new_widget(QUIB_W_TOPAPPBAR, x, y, w, h);
    if (!t) return nullptr;
    if (title) copy_text_terminated(t->label, title);
    return registered(t);
}

extern "C" quib_widget *quib_navigationbar_create(int x, int y, int w, int h) {
    return registered(new_widget(QUIB_W_NAVIGATIONBAR, x, y, w, h));
}

extern "C" quib_widget *quib_tabbar_create(int x, int y, int w, int h) {
    return registered(new_widget(QUIB_W_TABBAR, x, y, w, h));
}

extern "C" quib_widget *quib_listview_create(int x, int y, int w, int h, int count,
                                             quib_listview_item_fn item_fn, void *user,
                                             int sel_mode) {
    if (count < 0) misuse(Misuse::listview_count, "count %d is below 0; 0 used", count);
    if (sel_mode < QUIB_SEL_NONE || sel_mode > QUIB_SEL_MULTI)
        misuse(Misuse::listview_sel_mode, "selection mode %d is outside %d..%d; %d (none) used",
               sel_mode, QUIB_SEL_NONE, QUIB_SEL_MULTI, QUIB_SEL_NONE);
    quib_widget *v = new_widget(QUIB_W_LISTVIEW, x, y, w, h);
    if (!v) return nullptr;
    v->count = std::max(0, count);
    v->lv_item_fn = item_fn;
    v->user = user;
    v->selected = -1;
    v->item_h = kListViewItemH;
    v->sel_mode = sel_mode >= QUIB_SEL_NONE && sel_mode <= QUIB_SEL_MULTI ? sel_mode : 0;
    if (v->sel_mode == QUIB_SEL_MULTI && v->count > 0) {
        const int words = static_cast<int>((int64_t{v->count} + 31) / 32);
        v->sel_bits = static_cast<uint32_t *>(std::calloc(static_cast<std::size_t>(words), 4));
        if (!v->sel_bits) {
            std::free(v);
            return nullptr;
        }
        v->sel_words = words;
    }
    return registered(v);
}

// [SECTION] setters and getters --------------------------------------------------------------

extern "C" int quib_btn_set_variant(quib_widget *b, int v) {
    if (!is_kind(b, QUIB_W_BTN) || v < 0 || v > QUIB_BTN_MAX_VARIANT) return -1;
    // Setting the variant the button already has succeeds without a repaint.
    if (v == b->variant) return 0;
    b->variant = v;
    mark_dirty(b);
    return 0;
}

extern "C" void quib_textfield_set_placeholder(quib_widget *t, const char *s) {
    if (!is_kind(t, QUIB_W_TEXTFIELD)) return;
    if (s) copy_text_terminated(t->placeholder, s);
    mark_dirty(t);
}

extern "C" const char *quib_textfield_text(const quib_widget *t) {
    return is_kind(t, QUIB_W_TEXTFIELD) && t->text ? t->text : "";
}

// A content that holds the card would make drawing the card draw it again inside itself.
extern "C" void quib_card_set_content(quib_widget *c, quib_widget *content) {
    if (!is_kind(c, QUIB_W_CARD) || !content || !adds_no_cycle(c, content)) return;
    c->children[0] = content;
    c->nchild = 1;
}

extern "C" void quib_badge_set(quib_widget *b, int n) {
    if (!is_kind(b, QUIB_W_BADGE)) return;
    b->num = n;
    // The badge is drawn centred on its position, so its square reaches up and left of it.
    mark_dirty(b, quib::saturate_int(int64_t{b->x} - kBadgeDirtySide / 2),
               quib::saturate_int(int64_t{b->y} - kBadgeDirtySide / 2), kBadgeDirtySide,
               kBadgeDirtySide);
}

extern "C" void quib_progress_set(quib_widget *p, int v) {
    if (!is_kind(p, QUIB_W_PROGRESS)) return;
    p->num = clamp_progress(v);
    mark_dirty(p);
}

extern "C" void quib_topappbar_set_title(quib_widget *t, const char *s) {
    if (!is_kind(t, QUIB_W_TOPAPPBAR)) return;
    if (s) copy_text_terminated(t->label, s);
    mark_dirty(t);
}

extern "C" void quib_topappbar_set_back(quib_widget *t, int on) {
    if (!is_kind(t, QUIB_W_TOPAPPBAR)) return;
    t->back = on != 0;
    mark_dirty(t);
}

extern "C" int quib_topappbar_add_action(quib_widget *t, const char *s) {
    return add_short_label(t, QUIB_W_TOPAPPBAR, s);
}

extern "C" int quib_navigationbar_add_item(quib_widget *n, const char *s) {
    return add_short_label(n, QUIB_W_NAVIGATIONBAR, s);
}

extern "C" int quib_tabbar_add_tab(quib_widget *t, const char *s) {
    return add_short_label(t, QUIB_W_TABBAR, s);
}

extern "C" void quib_navigationbar_set_selected(quib_widget *n, int i) {
    set_current_label(n, QUIB_W_NAVIGATIONBAR, i);
}

extern "C" void quib_tabbar_set_selected(quib_widget *t, int i) {
    set_current_label(t, QUIB_W_TABBAR, i);
}

extern "C" int quib_navigationbar_selected(const quib_widget *n) {
    // Can be -1 after a selection was made on a bar that had no items yet. Adding items does not
    // move it, so it stays -1 until the next selection.
    return is_kind(n, QUIB_W_NAVIGATIONBAR) ? n->current : 0;
}

// [SECTION] text field -----------------------------------------------------------------------

namespace quib::widget {
namespace {

// Copies text into the field's buffer, cut to its capacity and terminated at its end.
void store_field_text(quib_widget *t, const char *text) {
    // The cap counts the terminator. With a cap of 8, "hello world" is cut to the 7 bytes "hello
    // w" and index 7 is the end; a shorter text is terminated twice, after its last byte and at
    // the end of the buffer. t->text must not be null, which both callers check.
    const std::size_t room = static_cast<std::size_t>(t->cap) - 1;
    const std::size_t n = std::min(std::strlen(text), room);
    std::memcpy(t->text, text, n);
    t->text[n] = '\0';
    t->text[room] = '\0';
}

// The edit's live echo: the field shows every change at once, repainted through the
// registry while the edit's loop keeps the keyboard on screen.
void textfield_changed(const char *text, void *user) {
    auto *t = static_cast<quib_widget *>(user);
    if (!is_kind(t, QUIB_W_TEXTFIELD)) return;
    if (t->text && text) store_field_text(t, text);
    t->len = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    quib::upcall::invalidate(t->x, t->y, t->w, t->h);
}

} // namespace
} // namespace quib::widget

// Runs one edit of the field and returns what the input call reports, or 0 for null or another
// kind. The field is marked focused for the length of the call, so its outline shows, and
// textfield_changed updates it meanwhile. The widget must not be freed from a callback during the
// edit, because it is written again once the call returns.
extern "C" int quib_textfield_activate(quib_widget *t) {
    if (!is_kind(t, QUIB_W_TEXTFIELD)) return 0;
    quib_widget_set_state(t, QUIB_STATE_FOCUSED, 1);
    quib_text_input req{};
    req.mode = t->input_mode;
    req.max_len = t->cap;
    req.on_change = textfield_changed;
    req.user = t;
    if (t->text) {
        // The request starts zeroed and at most one byte less than its buffer is copied, so the
        // text handed over is terminated even when the field's own text is longer.
        const std::size_t n = strnlen(t->text, sizeof req.buf - 1);
        std::memcpy(req.buf, t->text, n);
    }
    const int confirmed = quib::upcall::text_input(&req);
    if (confirmed && t->text) store_field_text(t, req.buf);
    // The length is taken again from the buffer, since textfield_changed sets it from the edit's
    // text before any cut to the capacity.
    t->len = t->text ? static_cast<int32_t>(std::strlen(t->text)) : 0;
    quib_widget_set_state(t, QUIB_STATE_FOCUSED, 0);
    return confirmed;
}

// [SECTION] layouts --------------------------------------------------------------------------

namespace quib::widget {
namespace {

// The margin of a child along the layout's direction: margin_x in a row, margin_y in a column.
// arrange applies it on both sides of the child. Negative margins, and children without options,
// count as 0.
int main_axis_margin(const quib_widget *c, bool horizontal) {
    if (!c->has_opts) return 0;
    return std::max(0, horizontal ? c->opts.margin_x : c->opts.margin_y);
}

// Positions of the cross axis: centred, but never before the container's start.
int centred(int start, int extent, int size) {
    // A child of 20 in a container that starts at 0 and is 60 long lands at 20. One of 100 would
    // land at -20, so it is put at the start and runs over the far end only.
    return std::max(start, quib::saturate_int(start + (int64_t{extent} - size) / 2));
}

// The walk along every path: each child placed, then arranged from its new place when it is a
// layout. A layout held by several others is arranged once per path to it, so this is only the
// fallback when the marks below find no memory.
void arrange_each_path(quib_widget *l, int depth) {
    if (depth >= kMaxArrangeDepth) return;
    int64_t cursor = l->dir == 1 ? l->y : l->x;
    for (int i = 0; i < held_slots(l); ++i) {
        quib_widget *c = l->children[i];
        if (!c) continue;
        if (l->dir == 0) {
            const int m = main_axis_margin(c, true);
            c->x = quib::saturate_int(cursor + m);
            c->y = centred(l->y, l->h, c->h);
            cursor = int64_t{c->x} + c->w + m + l->spacing;
        } else if (l->dir == 1) {
            const int m = main_axis_margin(c, false);
            c->y = quib::saturate_int(cursor + m);
            c->x = centred(l->x, l->w, c->w);
            cursor = int64_t{c->y} + c->h + m + l->spacing;
        } else { // a box, and any other direction: children stack at its origin
            c->x = l->x;
            c->y = l->y;
        }
        if (c->kind == QUIB_W_LAYOUT) arrange_each_path(c, depth + 1);
    }
}

struct Spot {
    int x, y;
};

// Where the layout, standing at `at`, places each child. The cursor moves by the children's
// sizes and margins, which no arrangement changes, so the places follow from the layout's own.
void place_children(const quib_widget *l, Spot at, Spot out[]) {
    int64_t cursor = l->dir == 1 ? at.y : at.x;
    for (int i = 0; i < held_slots(l); ++i) {
        const quib_widget *c = l->children[i];
        if (!c) continue;
        if (l->dir == 0) {
            const int m = main_axis_margin(c, true);
            out[i] = {quib::saturate_int(cursor + m), centred(at.y, l->h, c->h)};
            cursor = int64_t{out[i].x} + c->w + m + l->spacing;
        } else if (l->dir == 1) {
            const int m = main_axis_margin(c, false);
            out[i] = {centred(at.x, l->w, c->w), quib::saturate_int(cursor + m)};
            cursor = int64_t{out[i].y} + c->h + m + l->spacing;
        } else {
            out[i] = at;
        }
    }
}

// Marks of the backward walk: the smallest depth a layout's arrangement was walked from, and
// whether the widget has its final place.
constexpr int32_t kDepthBits = 0xFF, kPlaced = 0x100;
constexpr int32_t kUnwalked = kDepthBits;

// The places the walk along every path writes, met from the last back to the first, so the
// first met for a widget is the one that stays and is the one written. A layout met again
// from no shallower depth than before is not walked into: everything its arrangement would
// place there, the later arrangement already met placed again, and reached as deep. Each
// layout is therefore walked at most once per depth; false when the marks find no memory.
bool arrange_backwards(quib_widget *l, Spot at, int depth, WidgetMarks &marks) {
    Spot spots[QUIB_WIDGET_MAX_CHILDREN];
    place_children(l, at, spots);
    const int inner = depth + 1;
    for (int i = held_slots(l) - 1; i >= 0; --i) {
        quib_widget *c = l->children[i];
        if (!c) continue;
        int32_t *mark = marks.find_or_add(c, kUnwalked);
        if (!mark) return false;
        if (c->kind == QUIB_W_LAYOUT && inner < kMaxArrangeDepth && (*mark & kDepthBits) > inner) {
            *mark = (*mark & kPlaced) | inner;
            if (!arrange_backwards(c, spots[i], inner, marks)) return false;
            mark = marks.find_or_add(c, kUnwalked); // the table may have grown meanwhile
        }
        if (*mark & kPlaced) continue;
        *mark |= kPlaced;
        c->x = spots[i].x;
        c->y = spots[i].y;
    }
    return true;
}

void arrange(quib_widget *root) {
    const Spot at{root->x, root->y};
    WidgetMarks marks;
    // The root's own arrangement is the shallowest: a record that holds it below itself is
    // not walked into again.
    if (marks.find_or_add(root, 0) && arrange_backwards(root, at, 0, marks)) return;
    root->x = at.x;
    root->y = at.y;
    arrange_each_path(root, 0);
}

} // namespace
} // namespace quib::widget

// A child that holds the layout, or is the layout, would make every walk meet the layout inside
// itself: refused like a full layout.
extern "C" int quib_layout_add(quib_widget *layout, quib_widget *child) {
    if (!is_kind(layout, QUIB_W_LAYOUT) || !child) return -1;
    if (layout->nchild >= QUIB_WIDGET_MAX_CHILDREN) {
        misuse(Misuse::layout_add_full,
               "layout %p holds %d children, its capacity; widget %p refused",
               static_cast<const void *>(layout), QUIB_WIDGET_MAX_CHILDREN,
               static_cast<const void *>(child));
        return -1;
    }
    quib_widget **end = layout->children + std::max(layout->nchild, 0);
    if (std::find(layout->children, end, child) != end) return -1;
    if (!adds_no_cycle(layout, child)) return -1;
    *end = child;
    layout->nchild = static_cast<int32_t>(end - layout->children) + 1;
    return 0;
}

extern "C" void quib_layout_arrange(quib_widget *layout) {
    if (is_kind(layout, QUIB_W_LAYOUT)) arrange(layout);
}
