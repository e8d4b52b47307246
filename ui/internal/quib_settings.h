// Where the device's settings file is, and the line reading and key matching for key=value
// settings files that the theme's readers and quib_ui_vol_read share. Stateless: every lookup
// opens the file, scans it from the top and closes it, so the next lookup sees any change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quib::settings {

// Where the device keeps its settings; every reader goes through the path seam with it.
inline constexpr char kSettingsPath[] = "/usr/data/quib/settings.conf";

// A line is what one fgets-style read into a buffer of this size returns: up to and including
// a line feed, at most kLineBytes - 1 characters. A longer line is seen as several pieces,
// each matched on its own. A NUL byte ends the piece's text.
inline constexpr std::size_t kLineBytes = 160;

// Blanks around keys and values are the space and the tab, nothing else.
constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// s without its leading blanks.
std::string_view skip_blanks(std::string_view s);

// The text after the "=" of the matching line, leading blanks skipped, up to the end of the
// line piece (its line feed included when it has one).
struct Value {
    char text[kLineBytes];
    std::size_t len;
    std::string_view view() const { return {text, len}; }
};

// Fills value from the first line of the file at path whose key (the text before the first
// "=", blanks at both ends removed) is exactly key. There is no comment syntax and no quoting.
// False, value untouched, when path or key is null, the file cannot be opened or is not a
// regular file, or no line matches.
bool find(const char *path, const char *key, Value &value);

// atoi semantics: leading white space, an optional sign, then decimal digits up to the first
// non-digit; no digits gives 0. Out-of-range values saturate at INT32_MIN / INT32_MAX.
int32_t to_int(std::string_view text);

} // namespace quib::settings
