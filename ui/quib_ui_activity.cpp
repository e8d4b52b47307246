// quib_ui_activity: the stack of activity ids that says which page is current. Widgets,
// the page painter and hit tests compare owners with its top; pages push and pop it.
#include "quib_ui_activity.h"

namespace {

constexpr int kActivityDepth = 32;

int g_act[kActivityDepth];
int g_act_n = 0;

} // namespace

extern "C" void quib_ui_activity_push(int id) {
    if (g_act_n >= kActivityDepth) return;
    g_act[g_act_n++] = id;
}

extern "C" void quib_ui_activity_pop(void) {
    if (g_act_n > 0) --g_act_n;
}

extern "C" int quib_ui_activity_active(void) {
    return g_act_n > 0 ? g_act[g_act_n - 1] : 0;
}

extern "C" int quib_ui_activity_depth(void) {
    return g_act_n;
}
