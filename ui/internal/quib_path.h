// The one seam for the kit's fixed paths (device nodes, settings, sysfs, /tmp files, sockets).
// Production never sets a root, so every path is exactly the one named at the call site.
// Tests point the root at a fresh temporary directory before they touch the kit.
#pragma once

#include <cstddef>

namespace quib {

inline constexpr std::size_t kPathMax = 256;

struct FixedPath {
    char str[kPathMax];
    bool ok; // false when root + path did not fit; str is then empty
    const char *c_str() const { return str; }
};

// Returns root + path. The path must be absolute; printf-style only for numbered nodes.
FixedPath fixed_path(const char *path);

// Sets (or, with null or "", clears) the root prefix. Not thread-safe: call before any
// thread of the kit runs.
void set_path_root(const char *root);

} // namespace quib
