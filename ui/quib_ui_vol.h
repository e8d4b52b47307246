/* quib_ui_vol: the integer reader of key=value settings files and the volume range clamp.
 *
 * A line of the file is at most 159 characters (a longer one is read as several lines); the
 * key is the text before the first "=", blanks (space, tab) at both ends removed, and must
 * equal the looked-up key exactly; the first matching line wins. No state: safe from any
 * thread. */
#ifndef QUIB_UI_VOL_H
#define QUIB_UI_VOL_H

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* The value of the first line of the file at path whose key is key, converted like atoi
 * (leading blanks, a sign, digits up to the first non-digit; no digits gives 0; values beyond
 * the int range saturate). dflt when path or key is null, the file cannot be opened or no
 * line matches. A key present with a non-numeric or empty value gives 0, not dflt. */
int quib_ui_vol_read(const char *path, const char *key, int dflt);

/* value limited to 0..100, max raised to at least 0; returns the smaller of the two. */
int quib_ui_vol_clamp(int value, int max);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_VOL_H */
