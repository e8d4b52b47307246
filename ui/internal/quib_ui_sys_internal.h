// What the system status module shares with the rest of the kit.
#pragma once

namespace quib::sys {

// The status bar's redraw request: set by every change of the status record, taken (read and
// cleared) by whoever draws the bar. The bar does not exist yet; when it does, it takes this
// flag when it decides whether the next frame redraws it.
bool take_statusbar_force();

} // namespace quib::sys
