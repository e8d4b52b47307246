/* quib_font_format: the index file of the kit's font library, as quib-fontbake writes it and
 * the library reads it. The glyphs themselves are a PNG of 8-bit coverage (grey, no alpha)
 * beside it; the index says where each glyph lies in that image and how it is placed.
 *
 * Every integer is little-endian, whatever the host; records are packed as laid out here,
 * with no padding. A reader checks every count, offset and box against the file's length and
 * the image's size before it uses them, and refuses the whole file on the first one that does
 * not fit.
 *
 *   header          32 bytes
 *   strikes         strike_count records of 32 bytes
 *   glyphs          glyph_count records of 20 bytes, each strike's slice sorted by code point
 *   kerning pairs   kern_count records of 12 bytes, each strike's slice sorted by (left, right)
 *
 * The strikes' slices lie one after another in strike order, with no gaps; within a slice the
 * code points (and the kerning pairs' (left, right)) strictly increase, so a reader can search
 * them. The missing glyph has code point 0, which no text can ask for, and so comes first.
 *
 * A strike is one pixel size of the font for one tier and one nominal size of the kit's (the
 * size argument of quib_font_drawtext and its kin); each (tier, nominal size) appears once,
 * and every tier has at least one strike. A nominal size with no strike of its own takes the
 * strike of the same tier with the largest nominal size below it, or the smallest above it
 * when there is none below. A glyph may reach above the ascent or below the descent (accents
 * on capitals): the line box clips it. */
#ifndef QUIB_FONT_FORMAT_H
#define QUIB_FONT_FORMAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QUIB_FONT_INDEX_VERSION = 1,
    QUIB_FONT_HEADER_BYTES = 32,
    QUIB_FONT_STRIKE_BYTES = 32,
    QUIB_FONT_GLYPH_BYTES = 20,
    QUIB_FONT_KERN_BYTES = 12,
    QUIB_FONT_TIERS = 3,
    /* Bounds a reader enforces before it allocates or walks anything. */
    QUIB_FONT_MAX_STRIKES = 64,
    QUIB_FONT_MAX_GLYPHS = 1 << 20,
    QUIB_FONT_MAX_KERNS = 1 << 20,
    QUIB_FONT_MAX_IMAGE_SIDE = 8192
};

/* "QBFI" */
#define QUIB_FONT_INDEX_MAGIC "QBFI"

/* Header, at offset 0. */
typedef struct quib_font_header {
    char magic[4];         /* QUIB_FONT_INDEX_MAGIC */
    uint16_t version;      /* QUIB_FONT_INDEX_VERSION */
    uint16_t header_bytes; /* QUIB_FONT_HEADER_BYTES: where the strike table starts */
    uint16_t strike_count; /* 1..QUIB_FONT_MAX_STRIKES */
    uint16_t flags;        /* 0 */
    uint32_t glyph_count;  /* all strikes' glyphs */
    uint32_t kern_count;   /* all strikes' kerning pairs */
    uint32_t image_width;  /* the PNG's width and height, which must match */
    uint32_t image_height;
    uint32_t reserved; /* 0 */
} quib_font_header;

/* One strike. */
typedef struct quib_font_strike {
    uint8_t tier;          /* 0..2 */
    uint8_t reserved0;     /* 0 */
    uint16_t nominal_size; /* the kit's size argument this strike serves */
    uint16_t pixel_size;   /* the size the glyphs were rendered at (FreeType's pixel size) */
    uint16_t line_height;  /* the text box's height: what quib_font_line_height answers */
    int16_t ascent;        /* rows from the box's top to the baseline */
    int16_t descent;       /* rows from the baseline to the box's bottom (positive) */
    uint32_t first_glyph;  /* its slice of the glyph table */
    uint32_t glyph_count;  /* at least 1 */
    uint32_t first_kern;   /* its slice of the kerning table */
    uint32_t kern_count;
    uint32_t missing_glyph; /* index within the slice of the glyph drawn for what is lacking
                             * (0: the glyph of code point 0) */
} quib_font_strike;

/* One glyph: its box in the image and how it stands on the baseline. */
typedef struct quib_font_glyph {
    uint32_t code_point;
    uint16_t x, y, w, h;   /* its box in the image (w or h 0: nothing to draw, e.g. a space) */
    int16_t left;          /* columns from the pen to the box's left edge */
    int16_t top;           /* rows from the baseline up to the box's top edge */
    uint16_t advance;      /* columns the pen moves after it */
    uint16_t reserved;     /* 0 */
} quib_font_glyph;

/* One kerning pair: columns added to the pen between left and right (negative moves closer). */
typedef struct quib_font_kern {
    uint32_t left, right; /* code points */
    int16_t value;
    uint16_t reserved; /* 0 */
} quib_font_kern;

#ifdef __cplusplus
}
static_assert(sizeof(quib_font_header) == QUIB_FONT_HEADER_BYTES, "header layout");
static_assert(sizeof(quib_font_strike) == QUIB_FONT_STRIKE_BYTES, "strike layout");
static_assert(sizeof(quib_font_glyph) == QUIB_FONT_GLYPH_BYTES, "glyph layout");
static_assert(sizeof(quib_font_kern) == QUIB_FONT_KERN_BYTES, "kerning layout");
#else
_Static_assert(sizeof(quib_font_header) == QUIB_FONT_HEADER_BYTES, "header layout");
_Static_assert(sizeof(quib_font_strike) == QUIB_FONT_STRIKE_BYTES, "strike layout");
_Static_assert(sizeof(quib_font_glyph) == QUIB_FONT_GLYPH_BYTES, "glyph layout");
_Static_assert(sizeof(quib_font_kern) == QUIB_FONT_KERN_BYTES, "kerning layout");
#endif

#endif /* QUIB_FONT_FORMAT_H */
