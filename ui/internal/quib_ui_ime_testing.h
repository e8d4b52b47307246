// Test seams of quib_ui_ime: the key record and its actions, the layout in use, the answer
// of the edit, and the buffer that holds the rows under the panel. Main thread only.
#pragma once

#include <cstdint>
#include <span>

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

// The keys of the layout built by the last edit that opened, in table order.
std::span<const quib_key> layout();
// 1 when the last answer was OK, else 0.
int result();

// The buffer that keeps the rows under the panel (null until one was needed), with its pitch
// and row count.
struct SavedRows {
    const uint8_t *bytes;
    int line, rows;
};
SavedRows saved_rows();

// Returns the keyboard to the state a process starts in: no edit, no layout built, the saved
// rows freed. No edit may be open.
void reset_for_test();

} // namespace quib::ime
