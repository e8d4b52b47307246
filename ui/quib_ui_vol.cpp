// quib_ui_vol: the public integer reader of key=value settings files and the volume clamp.
// The scanner it reads with is quib_settings.cpp's, shared by every settings reader of the
// kit; the theme module owns its string reader.
#include "quib_ui_vol.h"

#include "internal/quib_settings.h"

#include <algorithm>

extern "C" int quib_ui_vol_read(const char *path, const char *key, int dflt) {
    quib::settings::Value value;
    if (!quib::settings::find(path, key, value)) return dflt;
    return quib::settings::to_int(value.view());
}

extern "C" int quib_ui_vol_clamp(int value, int max) {
    return std::min(std::clamp(value, 0, 100), std::max(max, 0));
}
