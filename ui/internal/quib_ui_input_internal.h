// Private entry points of quib_ui_input for tests: decoding without the reader thread, and a
// stand-in for the frame-buffer check of the activity marker.
#pragma once

#include <cstdint>

namespace quib::input {

// Decodes one evdev record (type, code, value) into the touch state and the queue, exactly as
// the reader thread does. Safe to call while the reader runs: it shares only atomic words.
void decode_record(uint16_t type, uint16_t code, int32_t value);

// Replaces quib_gfx_is_device() for the activity marker (null restores it). Main thread only.
void set_device_check_for_test(int (*is_device)());

// Name of the reader thread as /proc shows it.
inline constexpr char kReaderThreadName[] = "quib_input";

} // namespace quib::input
