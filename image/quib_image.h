/* quib_image: pictures for applications. Loads PNG (libpng) and JPEG (libjpeg-turbo) files into
 * an image record of straight-alpha RGBA8 pixels, as quib_gfx_blit_rgba takes them, and draws
 * an image scaled into any box of the kit's surface, through the current clip, with opacity.
 * It also gives the kit its image scaler, quib_ui_img_scaled, whose icon pointer is then a
 * quib_image: list views draw their image icons in any program that links this library.
 *
 * Link it with the kit (quib::image, pkg-config quib-image), named before a static kit, whose
 * functions it draws through. Main thread, like the kit's drawing. */
#ifndef QUIB_IMAGE_H
#define QUIB_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest image loaded: each side at most QUIB_IMAGE_MAX_SIDE pixels and at most
 * QUIB_IMAGE_MAX_PIXELS pixels in all (64 MiB of RGBA8). */
enum { QUIB_IMAGE_MAX_SIDE = 4096, QUIB_IMAGE_MAX_PIXELS = 16 * 1024 * 1024 };

/* An image the application owns: width x height pixels, each 4 bytes R, G, B, A (straight
 * alpha), rows stride bytes apart (stride >= 4 * width). An application may fill one itself;
 * the loaders' images are freed with quib_image_free. */
typedef struct quib_image {
    int width;
    int height;
    int stride;
    uint8_t *pixels;
} quib_image;

/* A PNG or JPEG file (told by its first bytes, not its name) as RGBA8: palette, grey, 16-bit,
 * interlaced and transparent PNGs and baseline and progressive JPEGs alike. Null for a file
 * that is missing, not a regular file, truncated, damaged (a bad checksum included), of another
 * format, or larger than the limits above; nothing is leaked then. */
quib_image *quib_image_load(const char *path);
/* The same from size bytes in memory. */
quib_image *quib_image_load_memory(const void *data, size_t size);
/* Frees an image of the loaders; null is ignored. */
void quib_image_free(quib_image *image);

/* Draws image scaled into the box (x, y, w, h) of the surface, through the current clip, at
 * opacity 0..255 (clamped; 0 draws nothing), and marks the drawn part of the box dirty. Each
 * axis shrinks by area averaging and grows bilinearly, on premultiplied values in integer
 * arithmetic, pixel centres at half pixels, edges clamped; at 1:1 the pixels are copied exactly
 * (blended by their alpha and the opacity). Nothing for a null or empty image, an empty box, or
 * before the kit's init. */
void quib_image_draw(const quib_image *image, int x, int y, int w, int h, int opacity);

/* The kit's image scaler: quib_image_draw(image, x, y, w, h, 255) on a quib_image; returns 0,
 * or -1 for a null image. */
int quib_ui_img_scaled(int x, int y, int w, int h, const void *image);

#ifdef __cplusplus
}
#endif

#endif /* QUIB_IMAGE_H */
