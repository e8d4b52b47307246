/* gallery_png: frames of the kit's back buffer as 8-bit RGB PNG files, and the reading of
 * such files back. Written for the gallery's own pictures: one IDAT chunk, rows unfiltered,
 * so that a reader of a few lines can compare them pixel for pixel. A build without zlib
 * (GALLERY_NO_ZLIB, a cross build whose target has none) refuses to write or read. */
#ifndef GALLERY_PNG_H
#define GALLERY_PNG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The back buffer as packed RGB bytes (w * h * 3, row after row), each channel widened to
 * 8 bits the way the kit's PPM dump widens it. Null when the kit is not initialised or
 * memory runs out; the caller frees it. */
uint8_t *gallery_frame_rgb(int *w, int *h);
/* The screen as the device shows it: the same, with the status bar the device's system draws
 * above the application composed over its rows (quib_ui_statusbar_compose). */
uint8_t *gallery_screen_rgb(int *w, int *h);

/* 1 when PNG files can be written and read, 0 in a build without zlib. */
int gallery_png_available(void);

/* Writes w x h packed RGB pixels as a PNG file; 0 on success, -1 on any failure (nothing is
 * left behind then). */
int gallery_png_write(const char *path, const uint8_t *rgb, int w, int h);

/* Reads a PNG that gallery_png_write wrote: 8-bit RGB, not interlaced, unfiltered rows. The
 * pixels (w * h * 3 bytes, freed by the caller), or null when the file is missing,
 * truncated, corrupt (a CRC or the zlib stream) or of another kind. */
uint8_t *gallery_png_read(const char *path, int *w, int *h);

#ifdef __cplusplus
}
#endif

#endif /* GALLERY_PNG_H */
