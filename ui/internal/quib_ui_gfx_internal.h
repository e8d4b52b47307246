// Private declarations shared by the graphics core's source files (surface, presentation,
// primitives, text). Not installed; main thread only, like the rest of the graphics core.
#pragma once

#include "internal/quib_rect.h"

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

namespace quib::gfx {

using quib::Box;
using quib::box_of;
using quib::contains;
using quib::intersect;
using quib::overlaps;
using quib::Rect;
using quib::rect_of;
using quib::unite;

inline constexpr int kMaxDirty = 12;
inline constexpr int kMaxClip = 16;
inline constexpr int kMaxSide = 4096;

// ---- Surface state (defined in quib_ui_gfx.cpp) -------------------------------------------
extern uint8_t *g_back_buf; // pitch * height bytes
extern uint8_t *g_fb;       // the drawing target: the back buffer while initialised
extern int g_xres, g_yres;  // surface size in pixels
extern int g_bpp;           // 16 or 32
extern int g_line;          // pitch of the back buffer: g_bpp / 8 * g_xres
extern int g_init_ok;
extern int g_mfont_ready;

// ---- Pixel formats -------------------------------------------------------------------------
constexpr uint16_t rgb565(uint32_t c) {
    return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}
constexpr uint32_t pack32(uint32_t c) {
    return (c << 8) | 0xFF;
}
constexpr uint32_t ex5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
constexpr uint32_t ex6(uint32_t v) {
    return (v << 2) | (v >> 4);
}

inline uint8_t *row_ptr(int y) {
    return g_fb + static_cast<std::size_t>(y) * g_line;
}
inline void px_write_rgb565(int x, int y, uint16_t v) {
    reinterpret_cast<uint16_t *>(row_ptr(y))[x] = v;
}
inline uint16_t px_read_rgb565(int x, int y) {
    return reinterpret_cast<const uint16_t *>(row_ptr(y))[x];
}

// Clipped store in the surface format; marks nothing dirty.
void put_px(int x, int y, uint32_t colour);

// ---- Dirty list and clip stack -----------------------------------------------------------
void dirty_add(int x, int y, int w, int h);
void dirty_full();
void dirty_reset();
// The dirty list as it stands: shapes that mark many boxes look at it to mark them as one.
int dirty_count();
Rect dirty_at(int i);
bool dirty_is_full();
// Folds r into the surface and then the top clip box; false when nothing is left.
bool clamp_rect(Rect &r);
// The whole surface as a box.
inline Box surface_box() {
    return {0, 0, g_xres, g_yres};
}
// The top clip box, or the whole surface when none is pushed.
Box clip_cur();
bool clip_contains(int x, int y);
bool clip_active();
// Clip boxes pushed and not yet popped. The push ignores some requests silently, so a caller
// that must pop only its own push compares the depth before and after it.
int clip_depth();

// ---- Device pixel layouts (quib_ui_gfx_convert.cpp) ---------------------------------------

// One colour field of a pixel: bits offset .. offset + length - 1; length 0 is no field.
struct Channel {
    int offset, length;
    bool operator==(const Channel &) const = default;
};
struct PixelLayout {
    int bytes; // bytes per pixel: 2, 3 or 4
    Channel red, green, blue, transp;
    bool operator==(const PixelLayout &) const = default;
};

// How the back buffer stores a pixel at depth bpp (16 or 32).
PixelLayout back_layout(int bpp);
// How a device stores a pixel, from its screen information. Bitfields that cannot describe a
// pixel of its depth (a length of 0, a field past the depth) leave the back buffer's layout
// at that depth; a 24-bit device without them is taken as packed red, green, blue.
PixelLayout device_layout(const fb_var_screeninfo &var, int back_bpp);

// Converts runs of back-buffer pixels into a device's layout. Every channel is widened by
// bit replication or cut to its high bits, so each device bit copies one source bit: the
// conversion is a few shift-and-mask terms over the source word (bits moving up, bits moving
// down), and the device's transparency field, when it has one, is set opaque.
class SpanConverter {
  public:
    // Terms each way: three channels of up to four copies each, whatever the field widths.
    static constexpr int kMaxShifts = 12;

    SpanConverter() = default; // 16-bit to 16-bit, unchanged
    SpanConverter(const PixelLayout &from, const PixelLayout &to);
    // True when device pixels equal back-buffer pixels byte for byte.
    bool plain_copy() const { return plain_; }
    int src_bytes() const { return src_bytes_; }
    int dst_bytes() const { return dst_bytes_; }
    // n pixels from src (back-buffer layout) to dst (device layout). dst is written once,
    // front to back, in whole stores: device memory may be uncached.
    void convert(uint8_t *dst, const uint8_t *src, std::size_t n) const;

    // The terms: v << up[i] & up_mask[i] and v >> down[i] & down_mask[i], or-ed over
    // constant.
    struct Shifts {
        uint32_t up[kMaxShifts], up_mask[kMaxShifts];
        uint32_t down[kMaxShifts], down_mask[kMaxShifts];
        int nup, ndown;
        uint32_t constant;
    };

  private:
    void add_channel(const Channel &from, const Channel &to);
    void add_term(int shift, uint32_t out_mask);

    bool plain_ = true;
    int src_bytes_ = 2, dst_bytes_ = 2;
    Shifts shifts_{};
};

// ---- Status bar (quib_ui_gfx_bar.cpp) -------------------------------------------------------
// Recomputes the hot zone the touch reader reads from its thread; run after every change of
// the bar's on, full-screen or collapsed state.
void refresh_hotzone();

// ---- Text and fonts (quib_ui_gfx_text.cpp) ------------------------------------------------
// Finds and loads the font library's font (environment pair, memory card, system); 0 when one
// was loaded. Run once by quib_ui_init, after the library knows the surface geometry.
int load_font();
// Hands the per-script font classes to the library; run by quib_ui_init after a load.
void quib_gfx_load_multifont();

// ---- Drawing primitives (quib_ui_gfx_fill.cpp, icon artwork in quib_ui_gfx_icons.cpp) ----

// Clipped blended store for 0 < alpha < 255 (callers keep to that range); marks nothing dirty.
void put_px_blend(int x, int y, uint32_t colour, int alpha);
// A filled circle at a centre given in 64 bits (line and arc points may lie far off the
// surface), and a full ring of thickness t around radius r; both clipped and marked dirty.
void fill_disc(int64_t cx, int64_t cy, int64_t r, uint32_t colour);
void full_ring(int cx, int cy, int r, int t, uint32_t colour);
// Cosine and sine of whole degrees (any int), scaled by 1024, from a 91-entry table.
int m_cos_deg(int deg);
int m_sin_deg(int deg);

inline constexpr int kIconSide = 32;
inline constexpr int kIconCount = 14;
inline constexpr int kIconBytes = kIconSide * kIconSide;
// Opacity above this counts as icon content when an icon is trimmed to its content box.
inline constexpr int kIconContentMin = 31;
// The content box of an icon, inclusive on all sides.
struct IconBox {
    int minx, miny, maxx, maxy;
};
// Coverage maps of the status-bar icons, one byte per pixel, rows top to bottom, and the
// content box of each (computed from the map at compile time).
extern const uint8_t *const sb_icons[kIconCount];
extern const IconBox sb_icon_box[kIconCount];

// ---- Status-bar collapse and swipe hint (quib_ui_gfx_bar.cpp) ------------------------------
// Presentation's side of the collapse: whether the offset still moves, one step of the slide
// (only on frames that draw the bar), the offset it reached, and the collapsed strip.
bool statusbar_collapse_in_transition();
void statusbar_collapse_step();
int statusbar_collapse_offset_now();
void statusbar_collapsed_render();
// 1 when this frame's dirty state reaches into the bar's rows (defined with the dirty list).
bool statusbar_touched();
// Frees the hint's saved rows; shutdown calls it, since the next surface is a new one.
void hint_release();

} // namespace quib::gfx
