// Test seams of quib_ui_dialog: drawing without a loop, the buffer that holds the modal
// background, and a fresh start. The geometry is quib_ui_dialog_internal.h's. Main thread only.
#pragma once

#include "internal/quib_ui_dialog_internal.h"
#include "quib_ui_dialog.h"

#include <cstdint>

namespace quib::dialog {

// Draws the whole dialog (the dimmed screen and the card) or the sheet exactly as opening
// them does, without a loop, so that a test reads the pixels on the main thread.
void paint(const quib_dialog &d);
void paint_sheet(const quib_sheet &s);

// The modal background: the copy of the back buffer (null until one was needed), its pitch,
// rows and depth, and how many times it was allocated.
struct ModalCapture {
    const uint8_t *bytes;
    int line, rows, bpp;
    int allocations;
};
ModalCapture modal_capture();

// Frees the modal background and its count, as a process starts; no modal may be open.
void reset_for_test();

} // namespace quib::dialog
