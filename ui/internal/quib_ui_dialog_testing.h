// Test seams of quib_ui_dialog: the geometry of the card and of the sheet for given surface
// metrics, and the buffer that holds the modal background. Main thread only.
#pragma once

#include "quib_ui_dialog.h"

#include <cstdint>

namespace quib::dialog {

// What the geometry depends on: the surface size, the status bar's rows (negative counts as
// none) and the text heights of the theme's title and body sizes.
struct Metrics {
    int W, H, S, T, B;
};
// The metrics of the current surface and theme, with the status bar's rows the kit uses.
Metrics current_metrics();

// The card: (x, y, w, h), the top of its content, the list row height, and the buttons' top,
// width and height.
struct Layout {
    int x, y, w, h;
    int content_y, row_h;
    int btn_y, btn_w, btn_h;
};
Layout layout_of(const quib_dialog &d, const Metrics &m);

// The sheet's panel: its top and height, and the top of its first row.
struct SheetLayout {
    int top, height, rows_y;
};
SheetLayout sheet_layout_of(const quib_sheet &s, const Metrics &m);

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
