// Test seam of quib_ui_log: the module as a process starts, before its first call.
#pragma once

namespace quib::log {

// Closes the log file and forgets the level, the application name, the directory and what the
// environment said, the refusals told and the start-up line: the next call reads the
// environment again, as a new process's first one does. No other thread may be logging.
void reset_for_test();

} // namespace quib::log
