// The rows the status bar takes at the top of the screen, as every module counts them: the
// expanded bar, and the strip left while it is collapsed.
#pragma once

namespace quib {

inline constexpr int kStatusBarRows = 28;
inline constexpr int kStatusStripRows = 4;

} // namespace quib
