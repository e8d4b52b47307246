// Test seams of quib_ui_ime: the layout in use, the answer of the edit, and the buffer that
// holds the rows under the panel. Main thread only.
#pragma once

#include "internal/quib_ui_ime_internal.h"

#include <cstdint>
#include <span>

namespace quib::ime {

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
