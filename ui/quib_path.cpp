// Fixed-path seam: every absolute path the kit opens is built here.
#include "internal/quib_path.h"

#include <cstdio>
#include <cstring>

namespace quib {
namespace {
char g_root[kPathMax / 2];
}

FixedPath fixed_path(const char *path) {
    FixedPath out{};
    int n = std::snprintf(out.str, sizeof out.str, "%s%s", g_root, path ? path : "");
    out.ok = n > 0 && static_cast<std::size_t>(n) < sizeof out.str;
    if (!out.ok) out.str[0] = '\0';
    return out;
}

void set_path_root(const char *root) {
    if (!root) root = "";
    std::size_t n = std::strlen(root);
    if (n >= sizeof g_root) n = 0; // a root that cannot fit is refused rather than cut
    std::memcpy(g_root, root, n);
    g_root[n] = '\0';
}

} // namespace quib
