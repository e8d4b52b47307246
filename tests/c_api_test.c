#define _DEFAULT_SOURCE
/* Compiled as C: every public header must be valid C and the kit callable from C. */
#include "quib_all_headers.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

void c_api_test_set_path_root(const char *root);

int main(void) {
    char root[] = "/tmp/quib_c_api_XXXXXX";
    if (!mkdtemp(root)) return 1;
    c_api_test_set_path_root(root);
    quib_ui_opts opts = {64, 48};
    if (quib_ui_init(&opts) != 0) return 1;
    quib_ui_put_px(1, 1, 0xFFFFFFu);
    quib_ui_flush();
    int ok = quib_ui_width() == 64 && quib_ui_height() == 48 && quib_ui_back_buf() != NULL &&
             quib_ui_frames_presented() == 1;
    /* No settings file under the scratch root: dark palette of style 0. */
    ok = ok && quib_theme_get()->bg == 0x141824u && quib_theme_get_mode() == QUIB_THEME_DARK;
    ok = ok && quib_ui_vol_clamp(150, 80) == 80 && quib_ui_vol_read(NULL, "k", 7) == 7;
    quib_ui_shutdown();
    rmdir(root);
    if (!ok) {
        fprintf(stderr, "C API check failed\n");
        return 1;
    }
    return 0;
}
