// Finding the desktop simulator's library for QUIB_SIM (quib_ui_gfx_sim_load.cpp).
#pragma once

namespace quib::gfx {

// Loads libquib_sim.so.1: from beside the kit's own file first (the shared kit, or the program
// a static kit lives in), where the build tree and an install put it, then by that name alone
// on the loader's path. Only a regular file that nobody but root, the user or the kit's owner
// can change is loaded. The handle, or null after a warning that says where it looked and what
// to do. Main thread.
void *load_sim_library();

} // namespace quib::gfx
