/* quib_ui_log: levelled log lines of the application and the kit.
 *
 * The environment is read once, at the first call of quib_log, quib_log_set_level or
 * quib_log_get_level: QUIB_LOG_APP (application id, at most 63 characters), QUIB_LOG_DIR (log
 * directory, at most 255 characters) and QUIB_LOG_LEVEL ("DEBUG", "WARN", "ERROR"; anything
 * else is INFO). With a directory, each process appends to its own file there,
 * <dir>/<YYYYmmdd_HHMMSS>_<pid>.log, then _1.log, _2.log, ... each time the current one has
 * reached 2 MiB, and deletes the directory's oldest other .log files while they exceed 50 MiB
 * in total. Without one, or when the directory or file cannot be made, lines go to standard
 * error. Every function is safe from any thread; a line is written whole with one write.
 *
 * The kit itself writes only font-configuration warnings, except at DEBUG: there it also tells
 * each call it refused (once per function and reason, with the refused values, e.g. a widget
 * added to a page it will never show on, a 33rd widget, a page id without a view), and one
 * start-up line naming the surface (device, backend, or memory and why) and the input it got. */
#ifndef QUIB_UI_LOG_H
#define QUIB_UI_LOG_H

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* Levels; a level outside 0..3 is written as ERROR. */
enum { QUIB_LOG_DEBUG = 0, QUIB_LOG_INFO = 1, QUIB_LOG_WARN = 2, QUIB_LOG_ERROR = 3 };

#if defined(__GNUC__)
#define QUIB_LOG_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define QUIB_LOG_PRINTF(fmt_index, first_arg)
#endif

/* Writes one line of the printf-style message (cut to 1023 characters); drops it unformatted
 * when level is below the current level; a failed or short write is ignored. */
void quib_log(int level, const char *fmt, ...) QUIB_LOG_PRINTF(2, 3);

/* Sets the lowest level written from now on; any value is accepted. */
void quib_log_set_level(int level);

/* The lowest level currently written (INFO unless QUIB_LOG_LEVEL or quib_log_set_level say). */
int quib_log_get_level(void);

/* Makes SIGTERM and SIGINT append "INFO exit:sigterm" / "exit:sigint" to the log file (never to
 * standard error) and end the process with status 0, replacing any handler of the two. */
void quib_log_install_exit_handler(void);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_LOG_H */
