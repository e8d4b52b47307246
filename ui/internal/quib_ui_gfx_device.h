// The frame-buffer device as the surface and presentation see it (quib_ui_gfx_device.cpp).
// Main thread only, like the rest of the graphics core.
#pragma once

#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_log_internal.h"

#include <cstdint>

namespace quib::gfx {

// Opens and maps the frame buffer, settling the surface's size and depth (g_xres, g_yres,
// g_bpp) from the device; on any failure the kit stays in memory-only mode, and the result
// says why. The geometry read from a device that answered is kept even when its mapping
// fails.
log::Why open_device();
// Unmaps and closes the device (or forgets a test's memory); nothing when there is none.
void release_device();
// A device page to present to: the mapped device, or a test's memory standing in for it.
bool device_attached();
// Bits per pixel of the device's own layout (the back buffer feeding it may differ).
int device_bpp();
// One frame to the device: waits for its vertical blank, then copies the dirty boxes (the
// whole surface when full) below the rows another process's status bar covers, converted
// into the device's layout. Returns the milliseconds the copy took, for the governor.
uint64_t present_to_device(const Box *dirty, int ndirty, bool full);

} // namespace quib::gfx
