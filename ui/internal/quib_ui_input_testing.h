// Test seams of quib_ui_input: decoding without the reader thread, and a stand-in for the
// frame-buffer check of the activity marker.
#pragma once

#include "internal/quib_ui_input_internal.h"

#include <cstdint>

namespace quib::input {

// Decodes one evdev record (type, code, value) of the device described by axes into the touch
// state and the queue, exactly as the reader thread does. Safe to call while the reader runs:
// it shares only atomic words with it.
void decode_record(uint16_t type, uint16_t code, int32_t value, DeviceAxes &axes);

// Replaces quib_gfx_is_device() for the activity marker (null restores it). Main thread only.
void set_device_check_for_test(int (*is_device)());

// Return the queue, the touch state, the long press and the activity marker (reset_for_test),
// and the main loop (reset_loop_for_test), to the state a process starts in. The touch reader, once started, keeps
// its thread and the devices it opened: a process starts it once. Main thread only, with no
// loop running.
void reset_for_test();
void reset_loop_for_test();

// Name of the reader thread as /proc shows it.
inline constexpr char kReaderThreadName[] = "quib_input";

} // namespace quib::input
