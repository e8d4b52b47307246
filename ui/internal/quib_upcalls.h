// Calls from a lower module up into one built later, gathered in one place with the stand-in
// each has until its module exists, so that the module that brings the real call replaces
// the stand-in here and nowhere else.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace quib::upcall {

// Status bar. Until applications can switch it, the bar counts as shown by the system's
// interface process, which owns its rows itself: this process draws none of it and reserves
// no rows of the device for it.
inline bool statusbar_active() {
    return true;
}
inline bool sys_render_enabled() {
    return false;
}
inline int statusbar_height() {
    return 0;
}

// On-screen keyboard: none exists yet, so none is ever open.
inline bool keyboard_active() {
    return false;
}

// Logging: a warning line on standard error, "[app] WARN <message>", written whole so that
// lines of different threads never interleave mid-line.
__attribute__((format(printf, 1, 2))) inline void log_warning(const char *fmt, ...) {
    char message[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    std::fprintf(stderr, "[%s] WARN %s\n", "app", message);
}

} // namespace quib::upcall
