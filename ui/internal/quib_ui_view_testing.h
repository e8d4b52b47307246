// Test seam of the views: which view is the current page, which no public call tells.
#pragma once

#include "quib_ui_view.h"

namespace quib::view {

// The current page's view, entered or not (a push to an id without a view leaves the old one
// current, left); null before the first page.
quib_view *current_page_for_test();

// Forgets every page's view and the current page, as a process starts. Main thread only.
void reset_for_test();

} // namespace quib::view
