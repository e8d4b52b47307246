// quib_ui_label: the label kind. Its record, its copy of the text and its setters, and its
// drawing inside the common frame of quib_ui_widget_render.cpp: one line cut with "...", or
// lines wrapped at spaces. The lines are found while drawing, in fixed buffers on the stack:
// where they break depends on the font in use when the label is drawn, and drawing allocates
// nothing. Main thread only.
//
// Sections: [SECTION] text measure, [SECTION] lines, [SECTION] drawing, [SECTION] C API.
#include "quib_ui_label.h"

#include "internal/quib_int.h"
#include "internal/quib_ui_widget_internal.h"
#include "quib_ui_gfx.h"
#include "quib_ui_theme.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quib::widget {
namespace {

// [SECTION] text measure ---------------------------------------------------------------------

// The bytes a drawn line holds; a line that still fits its box past them is cut there, as if
// the box ended. Far more than any screen's width holds characters.
constexpr int kLineBytes = 1020;
constexpr char kDots[] = "...";
constexpr int kDotsBytes = 3;
constexpr uint32_t kDisabledPct = 62; // towards the background: the text stays readable

// A line being built: the text measures only terminated strings, so the line is copied out of
// the label's text, with room for "..." behind it.
class LineBuf {
  public:
    const char *c_str() const { return buf_; }
    int bytes() const { return n_; }
    void clear() { cut(0); }
    void cut(int n) {
        n_ = n;
        buf_[n_] = '\0';
    }
    // False when the bytes would not fit: the line then ends before them.
    bool push(const char *s, int n) {
        if (n_ + n > kLineBytes) return false;
        std::memcpy(buf_ + n_, s, static_cast<std::size_t>(n));
        cut(n_ + n);
        return true;
    }
    void trim_spaces() {
        while (n_ > 0 && buf_[n_ - 1] == ' ') --n_;
        cut(n_);
    }
    void add_dots() {
        std::memcpy(buf_ + n_, kDots, kDotsBytes + 1);
        n_ += kDotsBytes;
    }
    int width(int size) const { return quib_ui_text_width(buf_, size); }
    int width_with_dots(int size) {
        std::memcpy(buf_ + n_, kDots, kDotsBytes + 1);
        const int w = quib_ui_text_width(buf_, size);
        buf_[n_] = '\0';
        return w;
    }

  private:
    char buf_[kLineBytes + kDotsBytes + 1] = {};
    int n_ = 0;
};

struct Metrics {
    int size;
    int room; // the box's width
    bool whole_chars;
};

// Into out: the longest prefix of s[0..n) (cut between characters) that fits the room beside
// "...", then "...". "..." alone when not even one character fits beside it.
void with_dots(const char *s, int n, const Metrics &m, LineBuf &out) {
    out.clear();
    for (int i = 0; i < n;) {
        const int step = std::min(text_cut_step(s, i, m.whole_chars), n - i);
        const int kept = out.bytes();
        if (!out.push(s + i, step)) break;
        if (out.width_with_dots(m.size) > m.room) {
            out.cut(kept);
            break;
        }
        i += step;
    }
    out.add_dots();
}

// [SECTION] lines ----------------------------------------------------------------------------

int skip_spaces(const char *t, int i) {
    while (t[i] == ' ') ++i;
    return i;
}

// Where the line after a break at a space starts: past the spaces, and past one line feed
// right behind them, which would otherwise open an empty line.
int after_break(const char *t, int i) {
    i = skip_spaces(t, i);
    return t[i] == '\n' ? i + 1 : i;
}

// Whether anything but spaces and line feeds is left from t[i] on.
bool text_remains(const char *t, int i) {
    while (t[i] == ' ' || t[i] == '\n') ++i;
    return t[i] != '\0';
}

// Into line: the wrapped line that starts at t[p], without the spaces it ends with; returns
// where the next starts. A line ends before a line feed or the end of the text, else at the
// last space before the first character that does not fit; a word that has no such space
// before it is cut between characters, at least one character on every line.
int next_line(const char *t, int p, const Metrics &m, LineBuf &line) {
    line.clear();
    int brk_bytes = -1, brk_at = 0; // the line's bytes before the last space, and that space
    bool ink = false;               // a character other than a space is on the line
    int i = p;
    while (t[i] != '\0' && t[i] != '\n') {
        if (t[i] == ' ' && ink) {
            brk_bytes = line.bytes();
            brk_at = i;
        }
        const int step = text_cut_step(t, i, m.whole_chars);
        const int kept = line.bytes();
        if (!line.push(t + i, step) || line.width(m.size) > m.room) {
            line.cut(kept);
            if (brk_bytes >= 0) { // a space that does not fit is that last space itself
                line.cut(brk_bytes);
                line.trim_spaces();
                return after_break(t, brk_at);
            }
            if (line.bytes() == 0) { // not even one character fits: it goes alone
                line.push(t + i, step);
                i += step;
            }
            return i;
        }
        ink = ink || t[i] != ' ';
        i += step;
    }
    line.trim_spaces();
    return t[i] == '\n' ? i + 1 : i;
}

// [SECTION] drawing --------------------------------------------------------------------------

uint32_t role_colour(const quib_theme *th, int role) {
    switch (role) {
    case QUIB_LABEL_ROLE_ON_SURFACE_VARIANT:
        return th->on_surface_variant;
    case QUIB_LABEL_ROLE_PRIMARY:
        return th->primary;
    case QUIB_LABEL_ROLE_SECONDARY:
        return th->secondary;
    case QUIB_LABEL_ROLE_TERTIARY:
        return th->tertiary;
    case QUIB_LABEL_ROLE_ERROR:
        return th->error;
    case QUIB_LABEL_ROLE_ON_PRIMARY:
        return th->on_primary;
    case QUIB_LABEL_ROLE_ON_PRIMARY_CONTAINER:
        return th->on_primary_container;
    case QUIB_LABEL_ROLE_ON_SECONDARY_CONTAINER:
        return th->on_secondary_container;
    case QUIB_LABEL_ROLE_ON_TERTIARY_CONTAINER:
        return th->on_tertiary_container;
    case QUIB_LABEL_ROLE_ON_ERROR:
        return th->on_error;
    case QUIB_LABEL_ROLE_ON_ERROR_CONTAINER:
        return th->on_error_container;
    case QUIB_LABEL_ROLE_OUTLINE:
        return th->outline;
    case QUIB_LABEL_ROLE_INVERSE_ON_SURFACE:
        return th->inverse_on_surface;
    case QUIB_LABEL_ROLE_INVERSE_PRIMARY:
        return th->inverse_primary;
    default:
        return th->on_surface; // the record is public: any other number is the default
    }
}

int text_size(const quib_widget *l, const quib_theme *th) {
    return l->item_h > 0 ? l->item_h : static_cast<int>(th->body_size);
}

struct Pen {
    const quib_widget *l;
    int size;
    uint32_t colour;
};

void draw_line(const Pen &pen, int64_t y, const char *s) {
    const quib_widget *l = pen.l;
    const int64_t slack = int64_t{l->w} - quib_ui_text_width(s, pen.size);
    int64_t x = l->x;
    if (l->variant == QUIB_LABEL_ALIGN_CENTER) x += slack / 2;
    if (l->variant == QUIB_LABEL_ALIGN_RIGHT) x += slack;
    quib_ui_text(quib::saturate_int(x), quib::saturate_int(y), s, pen.size, pen.colour);
}

void draw_one_line(const Pen &pen, const char *t, const Metrics &m) {
    if (quib_ui_text_width(t, m.size) <= m.room) {
        draw_line(pen, pen.l->y, t);
        return;
    }
    LineBuf cut;
    with_dots(t, static_cast<int>(std::strlen(t)), m, cut);
    draw_line(pen, pen.l->y, cut.c_str());
}

// The first line is drawn even in a box lower than a line, cut by the frame's clip.
void draw_wrapped(const Pen &pen, const char *t, const Metrics &m) {
    const int line_h = std::max(1, quib_ui_text_height(m.size));
    const int lines = std::max(1, pen.l->h / line_h);
    LineBuf line, cut;
    int p = 0;
    for (int k = 0; k < lines && t[p] != '\0'; ++k) {
        p = next_line(t, p, m, line);
        const int64_t y = pen.l->y + int64_t{k} * line_h;
        if (k == lines - 1 && text_remains(t, p)) {
            with_dots(line.c_str(), line.bytes(), m, cut);
            draw_line(pen, y, cut.c_str());
        } else {
            draw_line(pen, y, line.c_str());
        }
    }
}

} // namespace

void label_draw(const quib_widget *l, const quib_theme *th) {
    if (l->has_opts && l->opts.bg != 0) quib_ui_fill_rect(l->x, l->y, l->w, l->h, l->opts.bg);
    const char *t = l->text ? l->text : "";
    if (t[0] == '\0') return;
    uint32_t colour = widget_fg(l, role_colour(th, l->num));
    if (widget_disabled(l)) colour = blend_color(colour, th->bg, kDisabledPct);
    const Pen pen{l, text_size(l, th), colour};
    const Metrics m{pen.size, l->w, quib_gfx_mfont_ready() != 0};
    if (l->on)
        draw_wrapped(pen, t, m);
    else
        draw_one_line(pen, t, m);
}

} // namespace quib::widget

// [SECTION] C API ----------------------------------------------------------------------------

using namespace quib::widget;

namespace {

// The kit's own copy of text (null: empty), its length in len; null when memory runs out or
// the length does not fit the record.
char *copy_of(const char *text, int32_t *len) {
    const std::size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<std::size_t>(INT32_MAX) - 1) return nullptr;
    auto *copy = static_cast<char *>(std::malloc(n + 1));
    if (!copy) return nullptr;
    if (n > 0) std::memcpy(copy, text, n);
    copy[n] = '\0';
    *len = static_cast<int32_t>(n);
    return copy;
}

} // namespace

extern "C" quib_widget *quib_label_create(int x, int y, int w, int h, const char *text) {
    int32_t len = 0;
    char *copy = copy_of(text, &len);
    if (!copy) return nullptr;
    quib_widget *l = new_record(QUIB_W_LABEL, x, y, w, h);
    if (!l) {
        std::free(copy);
        return nullptr;
    }
    l->text = copy;
    l->len = len;
    return register_record(l);
}

// The copy is made before the old one goes: text may be the label's own, or a part of it.
extern "C" int quib_label_set_text(quib_widget *l, const char *text) {
    if (!is_kind(l, QUIB_W_LABEL)) return -1;
    int32_t len = 0;
    char *copy = copy_of(text, &len);
    if (!copy) return -1;
    std::free(l->text);
    l->text = copy;
    l->len = len;
    mark_dirty(l);
    return 0;
}

extern "C" const char *quib_label_text(const quib_widget *l) {
    return is_kind(l, QUIB_W_LABEL) && l->text ? l->text : "";
}

extern "C" int quib_label_set_color_role(quib_widget *l, int role) {
    if (!is_kind(l, QUIB_W_LABEL) || role < 0 || role >= QUIB_LABEL_ROLE_COUNT) return -1;
    if (role == l->num) return 0;
    l->num = role;
    mark_dirty(l);
    return 0;
}

extern "C" int quib_label_color_role(const quib_widget *l) {
    return is_kind(l, QUIB_W_LABEL) ? l->num : -1;
}

extern "C" void quib_label_set_size(quib_widget *l, int size) {
    if (!is_kind(l, QUIB_W_LABEL)) return;
    const int stored = std::max(size, 0);
    if (stored == l->item_h) return;
    l->item_h = stored;
    mark_dirty(l);
}

extern "C" int quib_label_size(const quib_widget *l) {
    return is_kind(l, QUIB_W_LABEL) ? text_size(l, quib_theme_get()) : 0;
}

extern "C" int quib_label_set_align(quib_widget *l, int align) {
    if (!is_kind(l, QUIB_W_LABEL) || align < QUIB_LABEL_ALIGN_LEFT ||
        align > QUIB_LABEL_ALIGN_RIGHT)
        return -1;
    if (align == l->variant) return 0;
    l->variant = align;
    mark_dirty(l);
    return 0;
}

extern "C" int quib_label_align(const quib_widget *l) {
    return is_kind(l, QUIB_W_LABEL) ? l->variant : -1;
}

extern "C" void quib_label_set_wrap(quib_widget *l, int on) {
    if (!is_kind(l, QUIB_W_LABEL)) return;
    const int32_t wrap = on ? 1 : 0;
    if (wrap == l->on) return;
    l->on = wrap;
    mark_dirty(l);
}

extern "C" int quib_label_wrap(const quib_widget *l) {
    return is_kind(l, QUIB_W_LABEL) ? l->on : 0;
}
