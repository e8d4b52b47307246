// Test seam of quib_ui_sys: the status record and the bar's flags as a process starts.
#pragma once

namespace quib::sys {

// Returns the status record, the bar's flags (on, full screen, the redraw request), system
// mode and the pull count to the state a process starts in. Main thread only.
void reset_for_test();

} // namespace quib::sys
