// Test seams of the graphics core: state probes, a fake clock, device doubles. Tests include
// this header and never write the surface's variables themselves.
#pragma once

#include "internal/quib_ui_gfx_internal.h"

#include <linux/fb.h>
#include <time.h>

#include <cstddef>
#include <cstdint>

namespace quib::gfx {

// The refresh governor's count of cheap windows in a row, and one governor step.
int governor_low_windows();
void refresh_governor(uint64_t cost, uint64_t budget);

// Replaces the monotonic clock (null restores it).
void set_clock_for_test(uint64_t (*clock)());
// Replaces the wall clock that quib::wall_time() reads (null restores it).
void set_wall_clock_for_test(time_t (*clock)());

// The geometry and depth the next memory-only initialisation starts from (they otherwise
// survive shutdown). Ignored while initialised.
void set_surface_for_test(int width, int height, int bpp);

// Presents into ordinary memory as if it were a mapped device with this screen information
// and line length: its bitfields, offsets and geometry count as a real device's would. The
// memory stays the caller's; detach before it goes.
void attach_device_for_test(uint8_t *mem, std::size_t bytes, const fb_var_screeninfo &var,
                            int line_length);
void detach_device_for_test();
// Replaces the device copy of spans that need no conversion; the default is memcpy.
void set_device_copy_for_test(void (*copy)(void *dst, const void *src, std::size_t n));
// Rows at the top of the device that presentation must not write (-1: the kit's own rule).
void set_top_band_for_test(int rows);

// The directory QUIB_SIM looks for the simulator from, in place of the kit's own file's (null
// or "" restores that); the loader's path is still searched after it.
void set_sim_search_dir_for_test(const char *dir);

// What no call takes back, as a process starts: the frames presented and the last one's time
// (the frame cap), the governor's window; the status bar's collapse, its slide and the hot
// zone; the font tier. A program that runs several cases calls them between cases, after a
// shutdown. Main thread only.
void reset_presentation_for_test();
void reset_collapse_for_test();
void reset_font_tier_for_test();

// Text is measured and drawn with the built-in font until the next init, though a font library
// linked into the program has a font loaded: frames of the built-in font stay comparable.
void use_builtin_font_for_test();

} // namespace quib::gfx
