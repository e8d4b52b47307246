// The one place the gallery reaches past the public headers. Its pictures must be the same on
// every machine: with the kit's fixed paths under an empty directory there is no frame-buffer
// device to map (so it draws into memory, 16 bits per pixel) and no settings file whose
// background colour would tint the palettes.
#include "gallery_root.h"

#include "internal/quib_path.h"

extern "C" void gallery_kit_root(const char *dir) {
    quib::set_path_root(dir);
}
