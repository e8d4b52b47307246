// Test seam of the notification client: the application id as a process starts.
#pragma once

namespace quib::notify {

// Forgets the application id read from the environment: the next call reads it again, as a
// new process's first one does. No other thread may be in the client.
void reset_for_test();

} // namespace quib::notify
