// What the main loop asks of standard behaviour (quib_ui_behave.cpp): each popped gesture
// event first, and the end of every pass.
#pragma once

#include "quib_ui_input.h"

#include <cstdint>

namespace quib::behave {

// Offers a touch down, touch move, long press, tap, swipe or wheel popped by the main loop to
// the current page's widgets; true when one consumed it (the application is then not told). now
// is the main loop's clock reading at the pop.
bool offer(const quib_input_event &ev, uint64_t now);

// At the end of every main-loop pass: an answered edit lands in its field, a fling moves on
// to now, and what changed is repainted and presented once.
void end_pass(uint64_t now);

// Forgets every opt-in, callback, contact, fling and pending edit. Main thread only, with no
// loop running and no edit open.
void reset_for_test();

} // namespace quib::behave
