// The wall clock as the kit reads it: the status bar's clock and the timed dark mode ask here,
// so that the pictures of the screen and the tests can pin the time they show; and the sleep of
// the kit's waiting loops, which an application's test may turn into virtual time.
#pragma once

#include <time.h>

namespace quib {

// Seconds since the epoch, as time() gives them unless a test or the pictures pinned them.
time_t wall_time();

// How the kit's waiting loops sleep: through the application's sleep hook when one is set
// (quib_ui_set_sleep: a test advancing virtual time), else for ms of real time. The touch
// reader's idle waits are real time always and do not come here.
void rest_sleep_ms(int ms);

} // namespace quib
