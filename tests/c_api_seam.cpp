// Lets the C API test point the kit's fixed paths at a scratch directory.
#include "internal/quib_path.h"

extern "C" void c_api_test_set_path_root(const char *root) {
    quib::set_path_root(root);
}
