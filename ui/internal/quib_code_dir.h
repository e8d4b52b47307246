// Where a piece of the kit's code was loaded from, and the places around it where the build
// tree and an install keep the kit's other files (the simulator's library, the shipped font).
// No install prefix is compiled in: an install chooses its prefix after the build, and seen from
// the code's own file the build tree and an install lay those files out alike. Header-only, so
// that the font library, which links none of the kit, shares it.
#pragma once

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quib {

using FilePath = char[PATH_MAX];

// A directory seen from another: that many directories up, then down into the one named.
struct DirPlace {
    int up;
    const char *down;
};

// Takes the last component off an absolute path ("/a/b" to "/a", "/a" to "/").
inline void cut_last(char *path) {
    char *slash = std::strrchr(path, '/');
    if (!slash) return;
    slash[slash == path ? 1 : 0] = '\0';
}

// dir + "/" + name into out; false when it does not fit.
inline bool join(const char *dir, const char *name, FilePath &out) {
    const char *sep = dir[0] && dir[std::strlen(dir) - 1] == '/' ? "" : "/";
    const int n = std::snprintf(out, sizeof out, "%s%s%s", dir, sep, name);
    return n > 0 && static_cast<std::size_t>(n) < sizeof out;
}

// The directory of a place seen from dir: dir is resolved already, so its parent is what
// remains when its last component is taken off.
inline bool place_in(const char *dir, const DirPlace &place, FilePath &out) {
    if (std::strlen(dir) >= sizeof out) return false;
    std::strcpy(out, dir);
    for (int i = 0; i < place.up; ++i) cut_last(out);
    if (!place.down[0]) return true;
    FilePath down;
    if (!join(out, place.down, down)) return false;
    std::strcpy(out, down);
    return true;
}

// The resolved file that code was loaded from (a shared library, or the program a static
// library was linked into) and its owner; false when the loader cannot say.
inline bool code_file(const void *code, FilePath &file, uid_t &owner) {
    Dl_info info{};
    link_map *map = nullptr;
    if (!dladdr1(code, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) || !map)
        return false;
    // The program has no name in the loader's list (dladdr reports argv[0] for it).
    const char *name = map->l_name[0] ? map->l_name : "/proc/self/exe";
    struct stat st;
    if (!realpath(name, file) || stat(file, &st) != 0) return false;
    owner = st.st_uid;
    return true;
}

} // namespace quib
