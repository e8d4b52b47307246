// What the kit's own modules use of the notification client beside its public calls: a panel
// request read from the process on one thread and sent from another. The status bar prepares
// its pulls on the main thread, where the environment and the path root may change, and sends
// them from a worker thread that reads neither.
#pragma once

#include "internal/quib_notify_wire.h"

#include <cstdint>

namespace quib::notify {

// Everything one panel-open exchange needs: the socket path and the record's bytes.
struct PanelOpenFrame {
    char sock_path[kSockPathMax + 1];
    uint8_t rec[kOpenBytes];
};

// What quib_notify_ipc_notif_open with these arguments would send now. Reads the environment
// (the socket, the application id) and the path root, so call it where they may change.
PanelOpenFrame prepare_notif_open(const char *app_id, uint32_t seq, uint16_t x, uint16_t y,
                                  uint16_t hotzone, uint8_t fullscreen);

// The exchange of quib_notify_ipc_notif_open for a prepared frame; its result is dropped. Any
// thread; touches no state of the process.
void send_notif_open(const PanelOpenFrame &frame);

} // namespace quib::notify
