/* The gallery program. `quib_gallery [DIR]` paints the gallery page in the four palettes and
 * writes each frame as a PNG (gallery-<palette>.png) into DIR, docs/ by default.
 * `quib_gallery --run [--events]` shows the page on the screen (the device, the simulator or
 * memory) and runs the main loop until a back swipe or the top bar's back arrow; with --events it
 * prints one line per callback the application receives, so a test driving the input can read what
 * arrived. */
#define _XOPEN_SOURCE 700

#include "gallery_page.h"
#include "gallery_png.h"
#ifdef GALLERY_FIXED_ROOT
#include "gallery_root.h"
#endif

#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"

#include <sys/stat.h>

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- Pictures ------------------------------------------------------------------------------- */

static int write_palette(int i, const char *dir) {
    gallery_set_palette(i);
    quib_ui_paint_full();
    int w = 0, h = 0;
    uint8_t *rgb = gallery_screen_rgb(&w, &h);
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
        quib_ui_shutdown();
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

#ifdef GALLERY_FIXED_ROOT
static int remove_entry(const char *path, const struct stat *st, int flag, struct FTW *ftw) {
    (void)st;
    (void)flag;
    (void)ftw;
    return remove(path);
}

/* In the kit's own tree the pictures must be the same on every machine, so the kit's fixed
 * paths point into an empty directory for as long as they are painted. */
static int paint_all_fixed(const char *dir) {
    char root[] = "/tmp/quib_gallery_XXXXXX";
    if (!mkdtemp(root)) {
        perror("gallery: mkdtemp");
        return -1;
    }
    gallery_kit_root(root);
    gallery_kit_pin_clocks(1);
    const int rc = paint_all(dir);
    gallery_kit_pin_clocks(0);
    gallery_kit_root(NULL);
    nftw(root, remove_entry, 8, FTW_DEPTH | FTW_PHYS);
    return rc;
}
#else
static int paint_all_fixed(const char *dir) {
    return paint_all(dir);
}
#endif

static int write_pictures(const char *dir) {
    if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
        perror("gallery: mkdir");
        return 1;
    }
    return paint_all_fixed(dir) == 0 ? 0 : 1;
}

/* ---- Interactive ---------------------------------------------------------------------------- */

static int g_print_events;

/* One line per callback, written out at once: a reader on a pipe sees each as it happens. */
static void event_line(const char *name, int a, int b) {
    if (!g_print_events) return;
    printf("%s %d %d\n", name, a, b);
    fflush(stdout);
}

static void on_key(int code, int pressed) {
    event_line("key", code, pressed);
}
static gallery_page g_page;

/* The top bar's back arrow leaves, as the back swipe does. */
static void on_tap(int x, int y) {
    event_line("tap", x, y);
    if (quib_topappbar_hit(g_page.bar, x, y) == -2) quib_ui_request_exit();
}
static void on_edge_drag(int start_x, int delta_x) {
    event_line("edge_drag", start_x, delta_x);
}
static void on_touch_down(int x, int y) {
    event_line("touch_down", x, y);
}
static void on_long_press(int x, int y) {
    event_line("long_press", x, y);
}

static void on_swipe(int direction, int distance, int reserved) {
    (void)reserved;
    event_line("swipe", direction, distance);
    if (direction == QUIB_SWIPE_BACK) quib_ui_request_exit();
}

static int run_interactive(void) {
    if (quib_ui_init(NULL) != 0) {
        fprintf(stderr, "gallery: no surface\n");
        return 1;
    }
    if (gallery_page_build(&g_page) != 0) {
        fprintf(stderr, "gallery: out of memory\n");
        quib_ui_shutdown();
        return 1;
    }
    quib_ui_paint_full();
    const quib_ui_events events = {.on_key = on_key,
                                   .on_tap = on_tap,
                                   .on_swipe = on_swipe,
                                   .on_edge_drag = on_edge_drag,
                                   .on_touch_down = on_touch_down};
    quib_ui_set_long_press_cb(on_long_press);
    quib_ui_run(&events);
    quib_ui_set_long_press_cb(NULL);
    gallery_page_free(&g_page);
    quib_ui_shutdown();
    return 0;
}

static int usage(void) {
    fprintf(stderr, "usage: quib_gallery [DIR]\n       quib_gallery --run [--events]\n");
    return 2;
}

int main(int argc, char **argv) {
    if (argc > 1 && strcmp(argv[1], "--run") == 0) {
        if (argc > 3 || (argc == 3 && strcmp(argv[2], "--events") != 0)) return usage();
        g_print_events = argc == 3;
        return run_interactive();
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) return usage();
    return write_pictures(argc > 1 ? argv[1] : "docs");
}
