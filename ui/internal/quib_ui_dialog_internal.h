// The geometry of the dialog's card and of the sheet's panel for given surface metrics: what
// the dialog module draws and hit-tests with, and what its tests check.
#pragma once

#include "quib_ui_dialog.h"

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

} // namespace quib::dialog
