// The labels of the golden frames, one scene for the built-in font (golden_test.cpp) and for the
// shipped font (font_golden.cpp): the three alignments in roles of their own, a line cut with
// "...", and a text wrapped at words, with a word longer than the line and more text than the
// box holds. Rows follow the body text's line height, so the scene fits either font.
#pragma once

#include "quib_ui_gfx.h"
#include "quib_ui_label.h"
#include "quib_ui_theme.h"

#include <vector>

namespace quib::test::golden {

constexpr int kLabelFrameW = 200;
constexpr int kLabelGap = 2, kLabelMargin = 4, kLabelWrappedLines = 3;

inline int label_line_h() {
    return quib_ui_text_height(static_cast<int>(quib_theme_get()->body_size));
}

// Four single-line rows and the wrapped box, between margins.
inline int label_frame_h() {
    return 2 * kLabelMargin + 4 * (label_line_h() + kLabelGap) + kLabelWrappedLines * label_line_h();
}

// The scene's labels, for the caller to free.
inline std::vector<quib_widget *> label_scene_widgets() {
    const int lh = label_line_h(), w = kLabelFrameW - 2 * kLabelMargin;
    struct Row {
        const char *text;
        int align, role, width;
    } rows[] = {
        {"Left", QUIB_LABEL_ALIGN_LEFT, QUIB_LABEL_ROLE_ON_SURFACE, w},
        {"Centre", QUIB_LABEL_ALIGN_CENTER, QUIB_LABEL_ROLE_PRIMARY, w},
        {"Right", QUIB_LABEL_ALIGN_RIGHT, QUIB_LABEL_ROLE_ERROR, w},
        {"Cut where the box ends", QUIB_LABEL_ALIGN_LEFT, QUIB_LABEL_ROLE_ON_SURFACE_VARIANT, 120},
    };
    std::vector<quib_widget *> out;
    int y = kLabelMargin;
    for (const Row &r : rows) {
        quib_widget *l = quib_label_create(kLabelMargin, y, r.width, lh, r.text);
        quib_label_set_align(l, r.align);
        quib_label_set_color_role(l, r.role);
        out.push_back(l);
        y += lh + kLabelGap;
    }
    quib_widget *wrapped =
        quib_label_create(kLabelMargin, y, w, kLabelWrappedLines * lh,
                          "Wrapped at words; an overlongwordcutbycharacters, and more text "
                          "than the box holds");
    quib_label_set_wrap(wrapped, 1);
    quib_label_set_align(wrapped, QUIB_LABEL_ALIGN_CENTER);
    out.push_back(wrapped);
    return out;
}

} // namespace quib::test::golden
