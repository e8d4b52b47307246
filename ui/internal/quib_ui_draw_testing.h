// Test seam of quib_ui_draw: the paint registry as a process starts.
#pragma once

namespace quib::draw {

// Empties the registry, starts the handles and the paint order from the beginning again and
// forgets the page background. Main thread only.
void reset_for_test();

} // namespace quib::draw
