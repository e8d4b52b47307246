// Private declarations shared by the graphics core's source files (surface, presentation,
// primitives, text). Not installed; main thread only, like the rest of the graphics core.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quib::gfx {

// (x, y, w, h); empty when w or h is 0 or less.
struct Rect {
    int32_t x, y, w, h;
    bool operator==(const Rect &) const = default;
};
// (left, top, right, bottom) with right and bottom exclusive.
struct Box {
    int32_t left, top, right, bottom;
    bool operator==(const Box &) const = default;
};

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
// Folds r into the surface and then the top clip box; false when nothing is left.
bool clamp_rect(Rect &r);
bool rect_hit(const Rect &a, const Rect &b);
// The top clip box, or the whole surface when none is pushed.
Box clip_cur();
bool clip_contains(int x, int y);
bool clip_active();

// ---- Text and fonts (quib_ui_gfx_text.cpp) ------------------------------------------------
// Finds and loads the font library's font (environment pair, memory card, system); 0 when one
// was loaded. Run once by quib_ui_init, after the library knows the surface geometry.
int load_font();
// Hands the per-script font classes to the library; run by quib_ui_init after a load.
void quib_gfx_load_multifont();
// A font-configuration warning, one line on standard error: "[app] WARN <message>".
void font_warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- Internal entry points for tests -------------------------------------------------------
int dirty_count();
Rect dirty_at(int i);
bool dirty_is_full();
int clip_depth();
int governor_low_windows();
void refresh_governor(uint64_t cost, uint64_t budget);

// Replaces the monotonic clock (null restores it).
void set_clock_for_test(uint64_t (*clock)());
// Presents into ordinary memory as if it were a mapped device of the given geometry
// (null detaches). The memory stays the caller's.
void attach_device_for_test(uint8_t *mem, std::size_t bytes, int line_length, int xres, int yres);
// Replaces the device row copy; the default is memcpy.
void set_device_copy_for_test(void (*copy)(void *dst, const void *src, std::size_t n));
// Rows at the top of the device that presentation must not write (-1: the kit's own rule).
void set_top_band_for_test(int rows);

// ---- Drawing primitives (quib_ui_gfx_draw.cpp, icon artwork in quib_ui_gfx_icons.cpp) ----

// Clipped blended store for 0 < alpha < 255 (callers keep to that range); marks nothing dirty.
void put_px_blend(int x, int y, uint32_t colour, int alpha);
// Membership of pixel (px, py) in the rounded rectangle (x, y, w, h, r), and in its 1-pixel
// border. A radius above half the width or height makes the rectangle square.
bool rr_inside(int px, int py, int x, int y, int w, int h, int r);
bool rr_border(int px, int py, int x, int y, int w, int h, int r);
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

} // namespace quib::gfx
