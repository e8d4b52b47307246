/* The gallery program: paints the gallery page in the four palettes and writes each frame as
 * a PNG (gallery-<palette>.png) into the directory given, docs/ by default. */
#define _XOPEN_SOURCE 700

#include "gallery_page.h"
#include "gallery_png.h"
#include "gallery_root.h"

#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"

#include <sys/stat.h>

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

static int remove_entry(const char *path, const struct stat *st, int flag, struct FTW *ftw) {
    (void)st;
    (void)flag;
    (void)ftw;
    return remove(path);
}

static int write_palette(int i, const char *dir) {
    gallery_set_palette(i);
    quib_ui_paint_full();
    int w = 0, h = 0;
    uint8_t *rgb = gallery_frame_rgb(&w, &h);
    char path[4096];
    snprintf(path, sizeof path, "%s/gallery-%s.png", dir, gallery_palette_name(i));
    const int rc = rgb ? gallery_png_write(path, rgb, w, h) : -1;
    free(rgb);
    if (rc != 0) {
        fprintf(stderr, "gallery: cannot write %s\n", path);
        return -1;
    }
    printf("%s\n", path);
    return 0;
}

static int paint_all(const char *dir) {
    const quib_ui_opts size = {GALLERY_W, GALLERY_H};
    if (quib_ui_init(&size) != 0 || quib_gfx_is_device()) {
        fprintf(stderr, "gallery: no memory surface\n");
        return -1;
    }
    gallery_page page;
    int rc = gallery_page_build(&page);
    if (rc != 0) fprintf(stderr, "gallery: out of memory\n");
    for (int i = 0; rc == 0 && i < GALLERY_PALETTES; ++i) rc = write_palette(i, dir);
    gallery_page_free(&page);
    quib_ui_shutdown();
    return rc;
}

int main(int argc, char **argv) {
    const char *dir = argc > 1 ? argv[1] : "docs";
    if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
        perror("gallery: mkdir");
        return 1;
    }
    char root[] = "/tmp/quib_gallery_XXXXXX";
    if (!mkdtemp(root)) {
        perror("gallery: mkdtemp");
        return 1;
    }
    gallery_kit_root(root);
    const int rc = paint_all(dir);
    gallery_kit_root(NULL);
    nftw(root, remove_entry, 8, FTW_DEPTH | FTW_PHYS);
    return rc == 0 ? 0 : 1;
}
