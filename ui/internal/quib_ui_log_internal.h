// What the kit tells a developer at the DEBUG level, and nowhere else: each refusal of a call
// that would otherwise fail without a word (once per function and reason, with the refused
// values), and one start-up line naming the surface and the input the process got. At any
// other level all of it costs one relaxed atomic load: nothing is formatted. Any thread.
// (quib_ui_log.cpp)
#pragma once

#include "quib_ui_log.h"

#include <poll.h>

#include <cstddef>
#include <cstdint>

namespace quib::log {

// One function and one reason it refuses for; each is told at most once per process.
enum class Misuse : uint8_t {
    view_add_widget_null,
    view_add_widget_twice,
    view_add_widget_full,
    view_add_widget_owner,
    view_add_child_null,
    view_add_child_self,
    view_add_child_twice,
    view_add_child_full,
    page_push_no_page_id,
    page_push_no_view,
    page_replace_no_page_id,
    page_replace_no_view,
    btn_variant,
    slider_range,
    slider_value,
    textfield_cap,
    row_spacing,
    column_spacing,
    spacer_size,
    divider_length,
    progress_value,
    progress_circular_value,
    listview_count,
    listview_sel_mode,
    layout_add_full,
    topappbar_action_full,
    navigationbar_item_full,
    tabbar_tab_full,
    dialog_show_null,
    dialog_show_no_surface,
    dialog_show_no_memory,
    dialog_confirm_null,
    dialog_confirm_kind,
    sheet_open_null,
    sheet_open_no_surface,
    sheet_open_no_memory,
    text_input_null,
    text_input_async_null,
    text_input_no_surface,
    text_input_no_memory,
    count
};

// True while DEBUG lines are written; the caller's cheap test before it gathers values.
bool debug_on();

// At DEBUG, the first time m happens: one line "<function>: <message>" of the printf-style
// message. Nothing at all otherwise.
void misuse(Misuse m, const char *fmt, ...) QUIB_LOG_PRINTF(2, 3);

// Why a device was not used: a step and the error number of its system call (0 for none).
struct Why {
    const char *text = nullptr;
    int err = 0;
};

// The start-up line is written once both halves are known, whichever comes second: the
// surface quib_ui_init settled on and the inputs the touch reader watches.
enum class Surface : uint8_t { device, backend, memory };
// w x h at bpp (the device's own depth for a device); why says what kept the frame buffer
// out, for a memory surface.
void note_surface(Surface kind, int w, int h, int bpp, Why why);
// The reader's descriptors before its thread takes them: the backend's one, or the devices.
void note_input(const pollfd *dev, int n, bool from_backend);

} // namespace quib::log
