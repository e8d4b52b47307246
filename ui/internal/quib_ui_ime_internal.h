// The keyboard's key record and its actions: what a layout is made of, for the keyboard's code
// and its test seams.
#pragma once

#include <cstdint>

namespace quib::ime {

// What a key does when tapped.
enum : int32_t {
    QUIB_KEY_CHAR = 0,
    QUIB_KEY_SHIFT = 1,
    QUIB_KEY_SPACE = 2,
    QUIB_KEY_BACKSPACE = 3,
    QUIB_KEY_OK = 4,
    QUIB_KEY_CLOSE = 5
};

// One key: its rectangle, its action, and the character it types (for the other keys the
// label character '^', ' ', '<', '>' or 'X').
struct quib_key {
    int32_t x, y, w, h;
    int32_t action;
    char ch;
    bool operator==(const quib_key &) const = default;
};

} // namespace quib::ime
