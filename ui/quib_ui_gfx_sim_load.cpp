// quib_ui_gfx sim load: where the desktop simulator's library is looked for when QUIB_SIM asks
// for it, and which files found there may be loaded. Whether it is wanted, and what is done
// with it once loaded, are the backend's (quib_ui_gfx_backend.cpp).
//
// No path is compiled in and none is taken from the environment: an install chooses its prefix
// after the build, and a path variable would let whoever sets it run code in every
// application. The search starts from the kit's own file instead, which the loader knows.
#include "quib_ui_log.h"

#include "internal/quib_code_dir.h"
#include "internal/quib_ui_gfx_sim_load.h"
#include "internal/quib_ui_gfx_testing.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace quib::gfx {
namespace {

constexpr char kSimLibrary[] = "libquib_sim.so.1";

// Where the library lies seen from the directory of the kit's own file, as the build tree and
// an install lay them out.
constexpr DirPlace kSimPlaces[] = {
    {0, ""},    // beside a shared kit (lib/) or a program
    {0, "sim"}, // the build tree's sim/ seen from its shared kit (build/)
    {1, "lib"}, // an install's lib/ seen from a program in its bin/
    {1, "sim"}, // the build tree's sim/ seen from a test (build/tests/)
    {2, "sim"}, // and from an example (build/examples/NAME/)
};

using Path = FilePath;

// A directory tests search from in place of the kit's own; empty when unset.
Path g_search_dir_for_test = "";

// The directory of the file the kit's code was loaded from, resolved, and that file's owner:
// the shared kit itself, or the program (or library) a static kit was linked into.
bool kit_dir(Path &dir, uid_t &owner) {
    if (g_search_dir_for_test[0] != '\0') {
        struct stat st;
        if (!realpath(g_search_dir_for_test, dir) || stat(dir, &st) != 0) return false;
        owner = st.st_uid;
        return true;
    }
    if (!code_file(reinterpret_cast<void *>(&load_sim_library), dir, owner)) return false;
    cut_last(dir);
    return true;
}

// Whether only those the kit already trusts (root, this user, the owner of the kit's own file)
// can change what path names: it and every directory above it belong to one of them and are
// writable by nobody else, except a sticky directory (/tmp) above the file's own, where others
// may add names but not replace ours. level is 0 when path is the file, 1 for its directory.
bool trusted(const char *path, int level, uid_t kit_owner) {
    Path p;
    if (std::strlen(path) >= sizeof p) return false;
    std::strcpy(p, path);
    for (;; ++level) {
        struct stat st;
        if (stat(p, &st) != 0) return false;
        if (st.st_uid != 0 && st.st_uid != geteuid() && st.st_uid != kit_owner) return false;
        const bool sticky_above = level >= 2 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        if ((st.st_mode & S_IWOTH) && !sticky_above) return false;
        if (std::strcmp(p, "/") == 0) return true;
        cut_last(p);
    }
}

// The library in dir when one is there and may be loaded; null otherwise, with a warning when
// one was there but was refused or failed to load. The resolved file is what is loaded, so a
// link changed after the check changes nothing.
void *load_from(const char *dir, uid_t kit_owner) {
    Path name, file, where;
    if (!join(dir, kSimLibrary, name) || !realpath(name, file)) return nullptr;
    struct stat st;
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
        quib_log(QUIB_LOG_WARN, "QUIB_SIM: not loading %s: not a regular file", name);
        return nullptr;
    }
    // The directory the name is found in holds the link, if it is one: it must be as safe.
    if (!realpath(dir, where) || !trusted(where, 1, kit_owner) || !trusted(file, 0, kit_owner)) {
        quib_log(QUIB_LOG_WARN,
                 "QUIB_SIM: not loading %s: it or a directory above it can be changed by "
                 "users other than root, this user and the kit's owner",
                 name);
        return nullptr;
    }
    void *lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char *why = dlerror();
        quib_log(QUIB_LOG_WARN, "QUIB_SIM: %s", why ? why : file);
    }
    return lib;
}

// Tells where the simulator came from: the developer's first question when it is not theirs.
void *loaded(void *lib) {
    link_map *map = nullptr;
    const char *name = dlinfo(lib, RTLD_DI_LINKMAP, &map) == 0 && map ? map->l_name : "";
    quib_log(QUIB_LOG_INFO, "QUIB_SIM: simulator %s", name[0] ? name : kSimLibrary);
    return lib;
}

// A long list is cut short: the log would cut its line there anyway.
void add_looked(char *looked, std::size_t cap, const char *dir) {
    std::size_t n = std::strlen(looked);
    for (const char *part : {n ? ", " : "", dir}) {
        const std::size_t len = std::min(std::strlen(part), cap - 1 - n);
        std::memcpy(looked + n, part, len);
        n += len;
    }
    looked[n] = '\0';
}

} // namespace

void set_sim_search_dir_for_test(const char *dir) {
    std::snprintf(g_search_dir_for_test, sizeof g_search_dir_for_test, "%s", dir ? dir : "");
}

void *load_sim_library() {
    char looked[768] = "";
    Path dir;
    uid_t owner = 0;
    if (kit_dir(dir, owner)) {
        for (const DirPlace &place : kSimPlaces) {
            Path at;
            if (!place_in(dir, place, at)) continue;
            if (void *lib = load_from(at, owner)) return loaded(lib);
            add_looked(looked, sizeof looked, at);
        }
    }
    if (void *lib = dlopen(kSimLibrary, RTLD_NOW | RTLD_LOCAL)) return loaded(lib);
    const char *why = dlerror();
    quib_log(QUIB_LOG_WARN,
             "QUIB_SIM: no simulator: build the kit with SDL2 (tools/ensure-deps sim) or set "
             "LD_LIBRARY_PATH to the directory of %s; looked %s%s%son the loader's path (%s)",
             kSimLibrary, looked[0] ? "in " : "", looked, looked[0] ? " and " : "",
             why ? why : "not found");
    return nullptr;
}

} // namespace quib::gfx
