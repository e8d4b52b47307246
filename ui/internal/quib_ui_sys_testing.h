// Test seam of quib_ui_sys: the status record and the bar's flags as a process starts.
#pragma once

namespace quib::sys {

// Returns the status record, the bar's flags (on, full screen, the redraw request), system
// mode and the pull count to the state a process starts in. Main thread only.
void reset_for_test();

// Returns once every notification pull made so far has been sent or given up on (its exchange
// runs on a worker thread). Main thread only.
void wait_for_pulls();

// True while a run of the Bluetooth tool is out: started and not yet reaped. Its answer lands
// in a refresh after its output ends. reset_for_test ends such a run and reaps it.
bool bt_query_out();

} // namespace quib::sys
