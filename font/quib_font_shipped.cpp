// quib_font shipped: where the font that comes with the kit lies. It is looked for from the file
// this library's code was loaded from (the program it was linked into, or a shared library), in
// share/quib/fonts/default where an install and the build tree both keep it, so a program finds
// it wherever `cmake --install --prefix` put the kit, with no path compiled in. A program built
// outside the kit's prefix gets the directory from the kit's CMake package, which defines
// quib_font_shipped_hint in the program as it knows it when the program is configured.
#include "internal/quib_code_dir.h"
#include "quib_font_internal.h"

#include <sys/stat.h>

extern "C" __attribute__((weak)) const char quib_font_shipped_hint[];

namespace quib::font {
namespace {

constexpr char kShippedDir[] = "share/quib/fonts/default";
constexpr DirPlace kShippedPlaces[] = {
    {1, kShippedDir}, // a program in an install's bin/, a library in its lib/; a test in build/tests/
    {2, kShippedDir}, // a library in lib/<architecture>/; an example in build/examples/NAME/
    {0, kShippedDir}, // a program at the top of the build tree
};

bool regular_file(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool font_in(const char *dir, FilePath &png, FilePath &idx) {
    return join(dir, "font.png", png) && join(dir, "font.idx", idx) && regular_file(png) &&
           regular_file(idx);
}

} // namespace

bool find_shipped_font(const void *code, FilePath &png, FilePath &idx) {
    FilePath dir;
    uid_t owner = 0;
    if (code_file(code, dir, owner)) {
        cut_last(dir);
        for (const DirPlace &place : kShippedPlaces) {
            FilePath at;
            if (place_in(dir, place, at) && font_in(at, png, idx)) return true;
        }
    }
    const char *hint = quib_font_shipped_hint;
    return hint && hint[0] == '/' && font_in(hint, png, idx);
}

} // namespace quib::font
