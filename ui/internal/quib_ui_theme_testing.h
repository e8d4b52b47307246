// Test seam of the theme: the time of day the timed mode sees.
#pragma once

namespace quib::theme {

// Makes the theme's time of day minutes after midnight; a negative value returns it to the
// wall clock.
void set_time_of_day_for_test(int minutes);

// Returns the theme to the state a process starts in: nothing loaded, style 0, no listeners,
// the wall clock's time of day.
void reset_for_test();

} // namespace quib::theme
