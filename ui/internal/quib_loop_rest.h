// How the kit's waiting loops (the main loop and the dialog, sheet and synchronous edit
// loops) rest between passes: a frame that a flush left owed at the frame cap is presented on
// the pass where it falls due, so no loop sleeps past that moment.
#pragma once

#include "internal/quib_clock.h"
#include "quib_ui_gfx.h"

#include <time.h>

#include <algorithm>

namespace quib {

// Real time, whatever the application's sleep hook: the touch reader's idle waits.
inline void sleep_ms(int ms) {
    const timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// Sleeps ms, or less when an owed frame falls due sooner: at least a millisecond, so that a
// frame the cap still holds cannot make a loop spin.
inline void rest_ms(int ms) {
    const int owed = quib_ui_frame_owed_ms();
    rest_sleep_ms(owed >= 0 && owed < ms ? std::max(owed, 1) : ms);
}

} // namespace quib
