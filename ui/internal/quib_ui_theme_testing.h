// Test seams of the theme: its settings-file readers and the test of a background image name,
// the time of day the timed mode sees, and a fresh start. Main thread only, like the theme.
#pragma once

#include <cstdint>

namespace quib::theme {

// The value of key in the settings file, blanks at both ends removed, cut to size - 1
// characters. 0 when found; -1, out untouched, when size < 1, the file cannot be opened or no
// line matches.
int get_setting_str(const char *key, char *out, int size);
// The value of key converted like atoi (saturating). 0 when found; -1, out untouched, when not.
int get_setting_int(const char *key, int32_t *out);

// Whether a background value names an image file (.png, .jpg, .jpeg, any case).
bool bg_is_image(const char *text);

// Minutes after local midnight, 0..1439, or -1 when the local time is unknown.
int now_min_of_day();

// Makes the theme's time of day minutes after midnight; a negative value returns it to the
// wall clock.
void set_time_of_day_for_test(int minutes);

// Returns the theme to the state a process starts in: nothing loaded, style 0, no listeners,
// the wall clock's time of day.
void reset_for_test();

} // namespace quib::theme
