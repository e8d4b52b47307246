// What the painter offers the modules above it besides its public calls: the current page's
// widgets in paint order, for whoever must find the topmost one under a point, and a repaint
// of several regions presented as one frame.
#pragma once

#include "internal/quib_rect.h"

typedef struct quib_widget quib_widget;

namespace quib::draw {

// The widgets of the current page as a page paint draws them, bottom first (automatic z
// recomputed on the way); their number, at most max. Main thread only.
int page_widgets(quib_widget *out[], int max);

// Each box repainted as quib_ui_invalidate repaints one, then a single flush presents them
// all; empty boxes are skipped.
void repaint_boxes(const Box *boxes, int n);

} // namespace quib::draw
