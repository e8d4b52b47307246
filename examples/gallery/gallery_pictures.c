/* The pictures program of the kit's tree: `quib_pictures DIR` paints the gallery page and
 * every example's main screen in the four palettes, at 16 bits per pixel in memory with the
 * kit's fixed paths in an empty directory and its clocks pinned, and writes
 * <screen>-<palette>.png into DIR: the screen as the device shows it, its status bar included.
 * These are the README's pictures; the golden test compares them with what the kit draws now. */
#define _XOPEN_SOURCE 700

#include "gallery_page.h"
#include "gallery_png.h"
#include "gallery_root.h"
#include "gallery_screens.h"

#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_sys.h"

#include <sys/stat.h>

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

static int write_frame(const char *dir, const char *screen, int palette) {
    gallery_set_palette(palette);
    quib_ui_paint_full();
    int w = 0, h = 0;
    uint8_t *rgb = gallery_screen_rgb(&w, &h);
    char path[4096];
    snprintf(path, sizeof path, "%s/%s-%s.png", dir, screen, gallery_palette_name(palette));
    const int rc = rgb ? gallery_png_write(path, rgb, w, h) : -1;
    free(rgb);
    if (rc != 0) {
        fprintf(stderr, "pictures: cannot write %s\n", path);
        return -1;
    }
    printf("%s\n", path);
    return 0;
}

static int write_screen(const char *dir, const gallery_screen *s) {
    if (s->build() != 0) {
        fprintf(stderr, "pictures: %s: out of memory\n", s->name);
        return -1;
    }
    int rc = 0;
    for (int p = 0; rc == 0 && p < GALLERY_PALETTES; ++p) rc = write_frame(dir, s->name, p);
    s->free();
    return rc;
}

static gallery_page g_page;

static int gallery_build(void) {
    return gallery_page_build(&g_page);
}

static void gallery_free(void) {
    gallery_page_free(&g_page);
}

/* Each screen from a kit just started, as its program shows it: the gallery page asks for full
 * screen, which must not take the status bar from the screens painted after it. */
static int paint_screen(const char *dir, const gallery_screen *s) {
    const quib_ui_opts size = {GALLERY_W, GALLERY_H};
    if (quib_ui_init(&size) != 0 || quib_gfx_is_device()) {
        fprintf(stderr, "pictures: no memory surface\n");
        quib_ui_shutdown();
        return -1;
    }
    const int rc = write_screen(dir, s);
    quib_ui_set_fullscreen(0);
    quib_ui_shutdown();
    return rc;
}

static int paint_all(const char *dir) {
    const gallery_screen gallery = {"gallery", gallery_build, gallery_free};
    int rc = paint_screen(dir, &gallery);
    for (int i = 0; rc == 0 && i < GALLERY_SCREENS; ++i) rc = paint_screen(dir, &gallery_screens[i]);
    return rc;
}

static int remove_entry(const char *path, const struct stat *st, int flag, struct FTW *ftw) {
    (void)st;
    (void)flag;
    (void)ftw;
    return remove(path);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: quib_pictures DIR\n");
        return 2;
    }
    if (mkdir(argv[1], 0755) != 0 && errno != EEXIST) {
        perror("pictures: mkdir");
        return 1;
    }
    char root[] = "/tmp/quib_pictures_XXXXXX";
    if (!mkdtemp(root)) {
        perror("pictures: mkdtemp");
        return 1;
    }
    /* The socket the notification example shows is the default one on every machine. */
    unsetenv("QUIB_IPC_SOCK");
    gallery_kit_root(root);
    gallery_kit_pin_clocks(1);
    const int rc = paint_all(argv[1]);
    gallery_kit_pin_clocks(0);
    gallery_kit_root(NULL);
    nftw(root, remove_entry, 8, FTW_DEPTH | FTW_PHYS);
    return rc == 0 ? 0 : 1;
}
