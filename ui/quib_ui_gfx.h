/* quib_ui_gfx: the drawing surface, dirty regions, clipping and presentation, drawing
 * primitives, status-bar icons, text and fonts.
 *
 * Main thread only: nothing here is safe to call from two threads at once.
 * Colours are 0xRRGGBB (bits above 23 ignored); alpha 0 or less draws nothing, 255 or more
 * is opaque. Rectangles are (x, y, w, h); w or h of 0 or less is empty. Drawing calls draw
 * into the back buffer and mark what they touch dirty; only a flush reaches the screen.
 * Drawing, dirty marking, clip pushes and flushes do nothing before quib_ui_init and after
 * quib_ui_shutdown; the clip stack and the refresh settings survive shutdown. */
#ifndef QUIB_UI_GFX_H
#define QUIB_UI_GFX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* ---- Surface ---------------------------------------------------------------------------- */

typedef struct quib_ui_opts {
    int32_t width;  /* 1..4096 replaces the device width; anything else is ignored */
    int32_t height; /* 1..4096 replaces the device height; anything else is ignored */
} quib_ui_opts;

/* 0 on success (also when already initialised); -1 when the back buffer cannot be allocated.
 * Without a usable /dev/fb0 the kit draws into memory only. opts may be null. */
int quib_ui_init(const quib_ui_opts *opts);
/* A surface in memory only, width x height (1..4096 each) at bpp 16 (RGB565) or 32, for an
 * application's tests: the frame-buffer device and a platform backend (QUIB_SIM included) are
 * never opened, and no input device is read unless quib_input_start finds one. 0 on success
 * (also when already initialised: the surface then stays as it is); -1 for a size or depth
 * out of range or when the back buffer cannot be allocated. quib_ui_shutdown ends it. */
int quib_ui_init_memory(int width, int height, int bpp);
/* Releases the font, the device mapping, the back buffer and the dump path. */
void quib_ui_shutdown(void);

int quib_ui_width(void);
int quib_ui_height(void);
/* Back buffer, pitch bytes per row; null when not initialised. */
uint8_t *quib_ui_back_buf(void);
int quib_ui_back_buf_pitch(void);
/* 16 or 32: 32 on a 32-bit device, else 16 (a 24-bit device is fed from 16-bit rows). The
 * back buffer keeps its own layout (RGB565; or red, green, blue from bit 31 down over 0xFF)
 * whatever the device's; presentation converts. */
int quib_ui_back_buf_bpp(void);
/* 1 while the frame-buffer device is mapped, 0 in memory-only mode. */
int quib_gfx_is_device(void);
/* Monotonic clock in milliseconds (the application's, when quib_ui_set_clock gave one). */
uint64_t quib_ui_time_ms(void);
/* Replaces the clocks every timer of the kit reads: monotonic_ms (milliseconds, never going
 * back) drives quib_ui_time_ms and with it the frame cap, ticks, long presses, gestures, flings,
 * the status refresh and the keyboard's redraw; wall_s (seconds since the epoch) drives the
 * status bar's clock and the timed dark mode. Each is called with user; a null one restores the
 * system clock it replaces. The touch reader reads the monotonic clock as it decodes input:
 * set it from the main thread while no input arrives (before quib_ui_init, say). */
void quib_ui_set_clock(uint64_t (*monotonic_ms)(void *user), int64_t (*wall_s)(void *user),
                       void *user);
/* Replaces how the kit's waiting loops sleep: quib_ui_run between passes and the dialog, sheet
 * and synchronous edit loops call sleep_ms(ms, user) on the main thread instead of sleeping ms
 * of real time, so that a test can advance its clock there (and feed input, or end the loop).
 * Null restores real sleeps. The touch reader's own waits stay in real time. Main thread. */
void quib_ui_set_sleep(void (*sleep_ms)(uint32_t ms, void *user), void *user);
/* One clipped pixel, marked dirty. */
void quib_ui_put_px(int x, int y, uint32_t colour);

/* ---- Dirty regions, clipping, presentation ------------------------------------------------ */

void quib_gfx_mark_dirty(int x, int y, int w, int h);
void quib_gfx_mark_full(void);
void quib_gfx_dirty_reset(void);
/* Pushes the intersection with the current clip; ignored when empty or 16 deep.
 * Pop once for each push of your own that took effect. */
void quib_gfx_clip_push(int x, int y, int w, int h);
void quib_gfx_clip_pop(void);
/* The box that drawing reaches now: the top clip box cut to the surface, or the whole surface
 * when none is pushed; a clip that left nothing of the surface gives a width and height of 0.
 * 0; -1 before quib_ui_init and after quib_ui_shutdown (the four are then 0). Null pointers are
 * skipped. */
int quib_gfx_clip_get(int *x, int *y, int *w, int *h);
/* While held, flushes only collect dirty state. */
void quib_gfx_flush_hold(int hold);
/* Presents everything dirty, at most at the effective frame rate; a deferred frame keeps its
 * dirty state for a later flush. Pixels reach the device in its own layout, on the page it
 * shows when another program left it panned. A flush from inside presentation (the overlay's
 * render hook) only adds to the frame being presented. */
void quib_ui_flush(void);
/* Adds the rectangle, then presents everything dirty (unless held). */
void quib_ui_flush_region(int x, int y, int w, int h);
/* A flush that the frame cap deferred leaves a frame owed. -1 when none is owed (nothing was
 * deferred, or presentation is held); else the milliseconds until the cap lets it be
 * presented, 0 meaning now. Dirt that no flush asked for is never owed. */
int quib_ui_frame_owed_ms(void);
/* Presents the owed frame when the cap allows and presentation is not held; nothing
 * otherwise. quib_ui_run and the dialog, sheet and synchronous edit loops call it on every
 * pass, so a change flushed from a callback reaches the screen without further input; a loop
 * of the application's own calls it the same way. */
void quib_ui_present_owed(void);
/* 15, 30 or 60 set both the configured and the effective rate; other values are ignored. */
void quib_ui_set_refresh_rate(int fps);
/* Non-zero: present on every flush, without frame cap or governor. */
void quib_ui_set_refresh_always_max(int flag);
int quib_ui_effective_rate(void);
uint64_t quib_ui_frames_presented(void);
/* The boxes the last presented frame covered, inside the surface, as x, y, w, h quads: the
 * first max of them are written to xywh (which may be null); returns how many there are (at
 * most 12; one box of the whole surface for a full frame; 0 before the first frame). */
int quib_ui_last_frame_rects(int32_t *xywh, int max);

/* ---- Drawing primitives ------------------------------------------------------------------- */

/* Whole surface, or only the top clip box when one is pushed. */
void quib_ui_clear(uint32_t colour);
void quib_ui_fill_rect(int x, int y, int w, int h, uint32_t colour);
void quib_ui_fill_rect_alpha(int x, int y, int w, int h, uint32_t colour, int alpha);
/* 1-pixel outline. */
void quib_ui_draw_rect(int x, int y, int w, int h, uint32_t colour);
/* A radius above half the width or height draws a square rectangle. */
void quib_gfx_fill_round(int x, int y, int w, int h, int radius, uint32_t colour);
void quib_ui_draw_rect_round(int x, int y, int w, int h, int radius, uint32_t colour);
void quib_gfx_fill_round_alpha(int x, int y, int w, int h, int radius, uint32_t colour, int alpha);
/* radius 0 or less draws nothing. */
void quib_gfx_fill_circle(int cx, int cy, int radius, uint32_t colour);
/* Thickness below 4 draws a 1-pixel line and marks nothing dirty: mark the area yourself. */
void quib_gfx_line(int x0, int y0, int x1, int y1, int thickness, uint32_t colour);
/* Degrees, 0 pointing right, counter-clockwise; |sweep| >= 360 draws the full ring. */
void quib_gfx_ring_arc(int cx, int cy, int radius, int thickness, int start_deg, int sweep_deg,
                       uint32_t colour);

enum {
    SB_ICON_WIFI = 0,
    SB_ICON_BT = 1,
    SB_ICON_BATT = 2,
    SB_ICON_VOL = 3,
    SB_ICON_BRIGHT = 4,
    SB_ICON_WIFI_STRONG = 5,
    SB_ICON_WIFI_MEDIUM = 6,
    SB_ICON_WIFI_WEAK = 7,
    SB_ICON_WIFI_NO = 8,
    SB_ICON_WIFI_OFF = 9,
    SB_ICON_BT_NO = 10,
    SB_ICON_BT_CONN = 11,
    SB_ICON_BT_DIS = 12,
    SB_ICON_BT_SEARCH = 13,
    SB_ICON_COUNT = 14
};
/* Status-bar icon scaled to height h (its own height when h <= 0), centred in a 32-wide cell
 * at x and on row cy; top is not used. Marks the cell (x, 0, 32, 28) dirty. */
void quib_gfx_blit_icon(int index, int x, int top, int h, uint32_t colour, int cy);
/* w*h RGBA pixels (4 bytes each, row after row), scaled by opacity/255. */
void quib_gfx_blit_rgba(int x, int y, int w, int h, const uint8_t *pixels, int opacity);

/* ---- Text --------------------------------------------------------------------------------- */

/* (x, y) is the top-left of the text box. Sizes are nominal font sizes; the built-in font
 * draws sizes up to 15 at scale 1 and from 16 at scale 2. */
void quib_ui_text(int x, int y, const char *text, int size, uint32_t colour);
void quib_ui_text_right(int right_x, int y, const char *text, int size, uint32_t colour);
void quib_ui_text_center(int centre_x, int y, const char *text, int size, uint32_t colour);
int quib_ui_text_width(const char *text, int size); /* 0 for null */
int quib_ui_text_height(int size);
/* 1 when the outside font library loaded a font at initialisation. */
int quib_gfx_mfont_ready(void);
int quib_font_tier(void);
/* Clamps to 0..2 and reloads the font for it; returns the tier in effect afterwards (the old
 * one when no font could be loaded for the new tier). */
int quib_font_set_tier(int tier);

/* ---- Status bar --------------------------------------------------------------------------- */

/* Top rows that belong to the status bar for a notification pull: 28 while the bar is active,
 * else 4. */
int quib_ui_statusbar_hotzone(void);
/* Non-zero collapses the bar to its 4-row strip, 0 expands it; a change marks the whole
 * surface dirty and rewrites the mode file, the same state again does nothing. The offset
 * moves towards its target on presented frames that draw the bar. */
void quib_ui_statusbar_set_collapsed(int flag);
/* 1 when collapsed (or collapsing). */
int quib_ui_statusbar_collapsed(void);
/* Rows the bar is slid up by: 0 expanded .. 28 collapsed. */
int quib_ui_statusbar_collapse_offset(void);
/* 1 while the offset has not reached its target. */
int quib_ui_statusbar_animating(void);
/* Slide duration in ms for later changes; 0 (or negative) jumps. */
void quib_ui_statusbar_animate(int duration_ms);
/* Draws the status bar as the device's system shows it above this application (the clock and
 * indicators, or the collapsed strip) into rows laid out like the back buffer's
 * (quib_ui_back_buf_pitch() bytes each), for a window or a picture of the screen: the back
 * buffer itself holds the application's pixels there. Returns the rows drawn,
 * quib_ui_statusbar_height() but at most max_rows; 0 when no bar shows, in system mode (the
 * bar is then in the frames themselves) or before quib_ui_init. Leaves the back buffer, the
 * dirty state and the clip stack as they were. */
int quib_ui_statusbar_compose(uint8_t *rows, int max_rows);
/* Draws a 5-row bar of len pixels from the left edge just under the status bar, saving the
 * rows it covers first; a shorter len puts back the columns it no longer covers, 0 or less
 * removes it. Cut to the width. Nothing before quib_ui_init. */
void quib_ui_swipe_hint(int len);

/* ---- Platform backend ----------------------------------------------------------------------
 * A backend stands in for the frame-buffer and input devices: the desktop simulator is one.
 * While one is in use the kit never opens /dev/fb0 (it draws into memory), hands each
 * presented frame to the backend, and reads touch and key input from the backend's descriptor
 * as from a device. Without a backend set, quib_ui_init loads the simulator when QUIB_SIM is
 * "1" or "2" (the window scale; any other value but "0" is refused with a warning):
 * libquib_sim.so.1, looked for beside the kit's own file where the build tree and an install
 * put it, then by name on the loader's path, and its quib_sim_backend(scale). The backend's
 * own threads call nothing of the kit but request_exit. */

typedef struct quib_ui_backend {
    void *user; /* passed back to every callback */
    /* From quib_ui_init, with the surface size and the back buffer's depth (16: RGB565; 32:
     * red, green, blue from bit 31 down). Returns a descriptor to read evdev input_event
     * records from (a pipe: whole records per write), which the kit then owns and reads until
     * end of file; -1 for no input (the input devices are read as usual); any other negative
     * value refuses, and the kit goes on as if no backend were set. request_exit ends
     * quib_ui_run and may be called from any thread, until close returns. */
    int (*open)(void *user, int width, int height, int bpp, void (*request_exit)(void));
    /* After each presented frame, on the main thread: the back buffer, pitch bytes per row,
     * and the n boxes presented as x, y, w, h quads inside the surface. While a status bar
     * shows outside system mode, the window shows it as the device's system draws it above the
     * application: the frame's boxes come cut below its rows, then a second call brings those
     * rows (0, 0, width, quib_ui_statusbar_height()) from a buffer of the kit's with the same
     * pitch, also once a second on its own as its clock moves. The pointers are valid only
     * during the call. May be null. */
    void (*present)(void *user, const uint8_t *back, int pitch, const int32_t *rects, int n);
    /* From quib_ui_shutdown (or a failing quib_ui_init) after a successful open; no present
     * follows. The backend closes its end of the input descriptor here. May be null. */
    void (*close)(void *user);
} quib_ui_backend;

/* Copies *backend for the next quib_ui_init (one in use stays until shutdown); null, or a
 * backend without open, removes it. */
void quib_ui_set_backend(const quib_ui_backend *backend);
/* 1 while a backend is in use (initialised with one that accepted), else 0. */
int quib_ui_backend_active(void);

/* ---- Provided outside the kit ---------------------------------------------------------------
 * The application links these: a font library, and the global overlay's hooks. The host
 * versions in the check program report failure or do nothing. */

/* Later drawtext calls draw only inside width x height pixels from their destination pointer,
 * stepping pitch bytes per row. */
void quib_font_set_fb(int width, int height, int pitch);
/* 0 when the font was loaded. */
int quib_font_load(const char *png_path, const char *idx_path);
void quib_font_unload(void);
/* 0 when the font was reloaded for tier 0..2. */
int quib_font_reload_tier(int tier, const char *png_path, const char *idx_path);
/* Draws text with the top-left of its box at (x, y) relative to dst (an RGB565 pixel). */
void quib_font_drawtext(uint16_t *dst, int x, int y, const char *text, uint16_t rgb565, int size);
int quib_font_width_text(const char *text, int size);
int quib_font_line_height(int size);
/* One font class (script): both paths null when the class is not configured. */
typedef struct quib_font_class {
    const char *png_path;
    const char *idx_path;
} quib_font_class;
enum { QUIB_FONT_CLASSES = 6 };
/* classes: QUIB_FONT_CLASSES entries in the order CJK, CJK symbols, numerals, Latin, Latin
 * symbols, other. 0 on success; it may then set *capped non-zero and *cap to the number of
 * distinct fonts kept. */
int quib_font_config_multifont(int multi, const char *png_path, const char *idx_path,
                               const quib_font_class classes[QUIB_FONT_CLASSES], int *cap,
                               int *capped);

/* Called once per presented frame; may draw through the public drawing calls. */
void quib_ui_global_render(void);
/* Non-zero when the overlay consumed the tap. */
int quib_ui_global_hit(int x, int y);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_GFX_H */
