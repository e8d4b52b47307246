// Host versions of the outside font library and the global overlay. They report failure or
// do nothing, so the kit falls back to its built-in font and never sees an overlay. They are
// weak: a program that links its own font library or overlay replaces them one by one.
#include "quib_ui_gfx.h"

#include <cstring>

extern "C" {

[[gnu::weak]] void quib_font_set_fb(int, int, int) {}
[[gnu::weak]] int quib_font_load(const char *, const char *) {
    return -1;
}
[[gnu::weak]] void quib_font_unload(void) {}
[[gnu::weak]] int quib_font_reload_tier(int, const char *, const char *) {
    return -1;
}
[[gnu::weak]] void quib_font_drawtext(uint16_t *, int, int, const char *, uint16_t, int) {}
[[gnu::weak]] int quib_font_width_text(const char *text, int) {
    return text ? static_cast<int>(6 * std::strlen(text)) : 0;
}
[[gnu::weak]] int quib_font_line_height(int) {
    return 20;
}
[[gnu::weak]] int quib_font_config_multifont(int, const char *, const char *,
                                             const quib_font_class *, int *, int *) {
    return -1;
}

[[gnu::weak]] void quib_ui_global_render(void) {}
[[gnu::weak]] int quib_ui_global_hit(int, int) {
    return 0;
}

} // extern "C"
