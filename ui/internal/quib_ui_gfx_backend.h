// The platform backend as presentation and the touch reader see it (quib_ui_gfx_backend.cpp).
#pragma once

#include <cstdint>

namespace quib::gfx {

// Chooses the backend for this initialisation (the one set, else the simulator QUIB_SIM asks
// for) and opens it for a surface of this size and depth; false when there is none or it
// refused, and the kit then uses the devices. Main thread, from quib_ui_init.
bool backend_open(int width, int height, int bpp);
// True between a successful backend_open and backend_close.
bool backend_in_use();
// Hands one presented frame to the backend: n boxes as x, y, w, h quads.
void backend_present(const uint8_t *back, int pitch, const int32_t *rects, int n);
// Closes the backend in use, and the input descriptor when the reader never took it.
void backend_close();
// Hands the backend the status bar as the system would show it now, alone: its clock moves
// while the application presents nothing. Nothing without a backend or in system mode.
void backend_present_statusbar();

} // namespace quib::gfx

namespace quib::input {

// The backend's input descriptor (non-blocking, close-on-exec), handed over once; -1 when
// there is none or it was taken already. The taker owns it. Any thread.
int take_backend_input();

} // namespace quib::input
