/* quib_font: the kit's font library. It draws and measures text from a glyph image (a PNG of
 * 8-bit grey coverage) and an index file (quib_font_format.h) as quib-fontbake writes them.
 * An application links it with the kit (and with the host stubs, if it takes their overlay
 * hooks: it replaces their weak font functions); the kit then measures its text with it and
 * draws it with it, at 16 bits per pixel through quib_font_drawtext and at 32 through
 * quib_font_drawtext32, and finds the font the kit ships through quib_font_shipped.
 *
 * Text is UTF-8. Each invalid sequence draws one replacement glyph (U+FFFD when the strike has
 * it, else the strike's missing glyph): a byte that cannot start a sequence, a lone
 * continuation byte, a sequence cut short by a byte that does not continue it or by the end,
 * an overlong form, a surrogate, a value past U+10FFFF. A character the strike lacks draws the
 * missing glyph. Reading stops at the terminating zero.
 *
 * Coverage a blends the colour over the destination per channel as the kit's translucent fills
 * do: (a * colour + (255 - a) * destination) / 255 on each field of the pixel.
 *
 * One default font, and up to three class fonts beside it
 * (quib_font_config_multifont), for one tier (0..2), from the main thread. Only the current
 * tier's glyphs of a font are kept in memory. */
#ifndef QUIB_FONT_H
#define QUIB_FONT_H

#include <stdint.h>

#include "quib_ui_gfx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Later draws write only inside width x height pixels from their destination pointer, stepping
 * pitch bytes a row; a geometry whose pitch cannot hold width pixels draws nothing. */
void quib_font_set_fb(int width, int height, int pitch);
/* 0 when both files were read and every field checked, for the tier quib_font_tier() gives;
 * non-zero for a missing, short or inconsistent file, an image that is not 8-bit grey and
 * non-interlaced of the index's size, or no strike for the tier; the previous font then stays.
 * It replaces the default font only: the class fonts stay as they are. */
int quib_font_load(const char *png_path, const char *idx_path);
/* As quib_font_load for tier 0..2; non-zero also for a tier outside that range. Once the default
 * has loaded, every class font is loaded again for the tier from the files its configuration
 * named, and a class whose font fails there draws from the default; when the default fails,
 * every font stays as it was. */
int quib_font_reload_tier(int tier, const char *png_path, const char *idx_path);
/* Releases the default font and the class fonts (a later font needs configuring again); safe
 * with none loaded, and twice. */
void quib_font_unload(void);
/* Draws text in RGB565 with the top-left of its box at (x, y) from dst, clipped to the
 * geometry of quib_font_set_fb; nothing with no font, a null dst or text. */
void quib_font_drawtext(uint16_t *dst, int x, int y, const char *text, uint16_t rgb565, int size);
/* The same on the kit's 32-bit pixels (red in bits 24..31, green 16..23, blue 8..15, 0xFF in
 * 0..7); rgb is 0xRRGGBB, as the kit's colours are. */
void quib_font_drawtext32(uint32_t *dst, int x, int y, const char *text, uint32_t rgb, int size);
/* Advances plus kerning of the text, what the draw calls move the pen by (at most INT_MAX);
 * 0 with no font or a null text. */
int quib_font_width_text(const char *text, int size);
/* The line height of the strike that serves size; 0 with no font. */
int quib_font_line_height(int size);
/* The font shipped with the kit: font.png and font.idx in share/quib/fonts/default, looked for
 * from the file this library's code lies in (a program in bin/ or a library in lib/ under the
 * install's prefix, or in the build tree). 0 with both paths set, valid until the next call,
 * when both files are there; non-zero otherwise. The kit loads it when QUIB_FONT_PNG and
 * QUIB_FONT_IDX name no font and the device keeps none. */
int quib_font_shipped(const char **png_path, const char **idx_path);
/* Class fonts beside the default (the font loaded, which must be there). With multi non-zero
 * each class whose pair names both files loads that font for the current tier (quib_font_tier)
 * and replaces the previous class set; multi 0 drops every class font and returns 0.
 *
 * Each character is drawn from its class's font when that has its glyph, else from the default
 * (its glyph, or its missing glyph); an invalid sequence draws the default's replacement glyph.
 * The classes: CJK U+1100-11FF, 2E80-2FDF, 3040-318F, 31A0-31FF, 3400-4DBF, 4E00-9FFF,
 * A960-A97F, AC00-D7AF, F900-FAFF, 20000-3FFFF; CJK symbols U+3000-303F, 3200-33FF, FE30-FE4F,
 * FF00-FFEF; numerals U+0030-0039; Latin U+0041-005A, 0061-007A, 00C0-024F but for 00D7 and
 * 00F7, 1E00-1EFF; Latin symbols the rest of U+0020-007E, U+00A0-00BF, 00D7, 00F7, 2000-206F,
 * 20A0-20CF; other everything else, private use included. Each glyph advances by its own
 * font's advance; kerning applies only between neighbours drawn from the same font. The line
 * height, ascent and baseline are the default's: a class glyph is cut to the line box, rows
 * y .. y + quib_font_line_height(size), as well as to the target.
 *
 * Pairs naming the same two files share one font, and a pair naming the default's files is the
 * default. At most three distinct fonts are loaded besides the default; the
 * classes whose pair would add another (in class order) draw from the default, and *capped is
 * set to 1. *cap is set to the number of distinct class fonts kept, the default not counted,
 * and *capped to 0 or 1, on every return (either may be null: nothing is written there).
 *
 * Non-zero, with no default font loaded (nothing configured then), or when a pair fails to load
 * (a missing or refused file, no strike for the tier): that class draws from the default, and
 * the other classes are configured all the same. */
int quib_font_config_multifont(int multi, const char *png_path, const char *idx_path,
                               const quib_font_class classes[QUIB_FONT_CLASSES], int *cap,
                               int *capped);

#ifdef __cplusplus
}
#endif

#endif /* QUIB_FONT_H */
