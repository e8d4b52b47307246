// The wall clock as the kit reads it: the status bar's clock and the timed dark mode ask here,
// so that the pictures of the screen and the tests can pin the time they show.
#pragma once

#include <time.h>

namespace quib {

// Seconds since the epoch, as time() gives them unless a test or the pictures pinned them.
time_t wall_time();

} // namespace quib
