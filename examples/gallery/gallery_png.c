/* gallery_png: the back buffer as RGB bytes, a PNG writer and the reader of what it writes.
 * zlib does the deflating and the checksums; the chunk framing is done here. */
#include "gallery_png.h"

#include "quib_ui_gfx.h"
#include "quib_ui_sys.h"

#ifndef GALLERY_NO_ZLIB
#include <zlib.h>
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The kit's dump widens 5 and 6 bits by repeating their top bits; the pictures must show the
 * same bytes as a dump of the same frame. */
static uint8_t widen5(uint32_t v) {
    /* Copying the top bits into the low end makes the range reach both ends: 31 gives 248 | 7 =
       255, 16 gives 128 | 4 = 132, and 0 stays 0. */
    return (uint8_t)((v << 3) | (v >> 2));
}
static uint8_t widen6(uint32_t v) {
    return (uint8_t)((v << 2) | (v >> 4));
}

static void row_to_rgb(const uint8_t *row, int w, int bpp, uint8_t *out) {
    for (int x = 0; x < w; ++x, out += 3) {
        if (bpp == 16) {
            uint16_t v;
            /* The pixel is copied out rather than read through a cast pointer, so the row needs no
               particular alignment. */
            memcpy(&v, row + 2 * (size_t)x, 2);
            /* Red has the top five bits, green the middle six, blue the low five: 0xF81F splits
               into 31, 0 and 31 and comes out as 255, 0, 255. */
            out[0] = widen5((uint32_t)v >> 11);
            out[1] = widen6(((uint32_t)v >> 5) & 0x3F);
            out[2] = widen5((uint32_t)v & 0x1F);
        } else {
            uint32_t v;
            memcpy(&v, row + 4 * (size_t)x, 4);
            /* Every depth other than 16 is read as 32-bit words with red in the top byte; the low
               byte is dropped, so 0x11223344 becomes 0x11, 0x22, 0x33. */
            out[0] = (uint8_t)(v >> 24);
            out[1] = (uint8_t)(v >> 16);
            out[2] = (uint8_t)(v >> 8);
        }
    }
}

uint8_t *gallery_frame_rgb(int *w, int *h) {
    const uint8_t *buf = quib_ui_back_buf();
    const int width = quib_ui_width(), height = quib_ui_height();
    if (!buf || !w || !h || width <= 0 || height <= 0) return NULL;
    const size_t row_bytes = (size_t)width * 3;
    uint8_t *rgb = malloc(row_bytes * (size_t)height);
    if (!rgb) return NULL;
    /* Source rows are stepped by the buffer's own pitch, output rows by width * 3, so any padding
       in the back buffer stays out of the packed result. */
    const size_t pitch = (size_t)quib_ui_back_buf_pitch();
    for (int y = 0; y < height; ++y)
        row_to_rgb(buf + pitch * (size_t)y, width, quib_ui_back_buf_bpp(),
                   rgb + row_bytes * (size_t)y);
    *w = width;
    *h = height;
    return rgb;
}

uint8_t *gallery_screen_rgb(int *w, int *h) {
    uint8_t *rgb = gallery_frame_rgb(w, h);
    const int band = quib_ui_statusbar_height();
    /* Two cases share this return: a failed frame passes on its null, and a screen without a
       status bar is the plain frame. */
    if (!rgb || band <= 0) return rgb;
    const size_t pitch = (size_t)quib_ui_back_buf_pitch();
    /* The bar gets the back buffer's pitch and depth, so row_to_rgb converts its rows just like
       the frame's. */
    uint8_t *bar = malloc(pitch * (size_t)band);
    if (!bar) {
        free(rgb);
        return NULL;
    }
    const int rows = quib_ui_statusbar_compose(bar, band);
    /* Only the rows the compose call reports are replaced; the others keep the frame's pixels.
       Reading *w is fine here, as gallery_frame_rgb returns null for a null w. */
    for (int y = 0; y < rows; ++y)
        row_to_rgb(bar + pitch * (size_t)y, *w, quib_ui_back_buf_bpp(), rgb + (size_t)*w * 3 * y);
    free(bar);
    return rgb;
}

int gallery_png_available(void) {
#ifdef GALLERY_NO_ZLIB
    return 0;
#else
    return 1;
#endif
}

#ifdef GALLERY_NO_ZLIB
/* Built without zlib (a cross build whose target has none): no pictures are written or read. */
int gallery_png_write(const char *path, const uint8_t *rgb, int w, int h) {
    (void)path;
    (void)rgb;
    (void)w;
    (void)h;
    return -1;
}

uint8_t *gallery_png_read(const char *path, int *w, int *h) {
    (void)path;
    (void)w;
    (void)h;
    return NULL;
}
#else
/* The side limit also bounds the arithmetic: 4096 rows of 4096 * 3 + 1 bytes are 50,335,744 bytes,
   which fits in 32 bits. */
enum { PNG_MAX_SIDE = 4096, PNG_MAX_FILE = 64 << 20 };

static const uint8_t k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

/* ---- Writing ------------------------------------------------------------------------------ */

static void put_be32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

static uint32_t get_be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static uint32_t chunk_crc(const uint8_t *type, const uint8_t *data, uint32_t len) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, type, 4);
    /* An empty chunk must skip this call: given a null buffer, crc32 returns its starting value
       and would lose the type bytes already summed. */
    if (len > 0) crc = crc32(crc, data, len);
    return (uint32_t)crc;
}

static int write_chunk(FILE *f, const char *type, const uint8_t *data, uint32_t len) {
    uint8_t head[8], tail[4];
    put_be32(head, len);
    memcpy(head + 4, type, 4);
    /* The checksum covers the type and the data but not the length, hence the start at head + 4. */
    put_be32(tail, chunk_crc(head + 4, data, len));
    if (fwrite(head, 1, 8, f) != 8) return -1;
    if (len > 0 && fwrite(data, 1, len, f) != len) return -1;
    return fwrite(tail, 1, 4, f) == 4 ? 0 : -1;
}

/* Unfiltered rows: the pictures are flat colours and straight edges, which deflate finds as
 * repeats anyway, and a reader then needs no filter arithmetic. */
static uint8_t *deflate_rows(const uint8_t *rgb, int w, int h, uLongf *out_len) {
    const size_t row_bytes = (size_t)w * 3;
    /* Each row carries one extra byte in front for its filter type: 480 x 720 needs 1441 * 720 =
       1,037,520 bytes. */
    const size_t raw_len = (row_bytes + 1) * (size_t)h;
    uint8_t *raw = malloc(raw_len);
    if (!raw) return NULL;
    for (int y = 0; y < h; ++y) {
        uint8_t *row = raw + (row_bytes + 1) * (size_t)y;
        row[0] = 0;
        memcpy(row + 1, rgb + row_bytes * (size_t)y, row_bytes);
    }
    /* len is the capacity going into compress2 and the compressed size coming out; compressBound
       makes it large enough for any input of this length. */
    uLongf len = compressBound((uLong)raw_len);
    uint8_t *z = malloc(len);
    if (z && compress2(z, &len, raw, (uLong)raw_len, Z_BEST_COMPRESSION) != Z_OK) {
        free(z);
        z = NULL;
    }
    free(raw);
    *out_len = len;
    return z;
}

int gallery_png_write(const char *path, const uint8_t *rgb, int w, int h) {
    if (!path || !rgb || w <= 0 || h <= 0 || w > PNG_MAX_SIDE || h > PNG_MAX_SIDE) return -1;
    uLongf z_len = 0;
    /* Compression comes before fopen, so running out of memory here leaves an existing file at
       path untouched. */
    uint8_t *z = deflate_rows(rgb, w, h, &z_len);
    if (!z) return -1;
    FILE *f = fopen(path, "wb");
    int rc = f ? 0 : -1;
    /* The last three bytes stay zero: deflate, standard filtering, no interlace. accept_ihdr
       insists on exactly these values. */
    uint8_t ihdr[13] = {0};
    put_be32(ihdr, (uint32_t)w);
    put_be32(ihdr + 4, (uint32_t)h);
    ihdr[8] = 8; /* bits per channel */
    ihdr[9] = 2; /* RGB */
    if (rc == 0 && fwrite(k_signature, 1, sizeof k_signature, f) != sizeof k_signature) rc = -1;
    if (rc == 0) rc = write_chunk(f, "IHDR", ihdr, sizeof ihdr);
    if (rc == 0) rc = write_chunk(f, "IDAT", z, (uint32_t)z_len);
    if (rc == 0) rc = write_chunk(f, "IEND", NULL, 0);
    /* Buffered bytes may reach the disk only at fclose, so its result counts as a write error too. */
    if (f && fclose(f) != 0) rc = -1;
    if (f && rc != 0) remove(path);
    free(z);
    return rc;
}

/* ---- Reading ------------------------------------------------------------------------------ */

static uint8_t *read_file(const char *path, size_t *len) {
    FILE *f = fopen(path, "rb");
    if (!f) return NULL;
    size_t cap = 1 << 16, n = 0;
    uint8_t *data = malloc(cap);
    while (data) {
        n += fread(data + n, 1, cap - n, f);
        /* A short read means end of file or an error, told apart below. Otherwise the buffer is
           full and doubles, from 64 KiB up to 64 MiB at most. */
        if (n < cap || cap >= PNG_MAX_FILE) break;
        uint8_t *bigger = realloc(data, cap * 2);
        if (!bigger) {
            free(data);
            data = NULL;
        } else {
            data = bigger;
            cap *= 2;
        }
    }
    if (data && (ferror(f) || n == cap)) { /* a read error, or larger than any picture of ours */
        free(data);
        data = NULL;
    }
    fclose(f);
    *len = n;
    return data;
}

/* Filled by split_chunks; z belongs to gallery_png_read, which frees it whether or not parsing
   succeeded. */
typedef struct png_parts {
    uint32_t w, h;
    uint8_t *z; /* the IDAT chunks' data, in order */
    size_t z_len;
} png_parts;

static int accept_ihdr(png_parts *p, const uint8_t *d, uint32_t len) {
    if (len != 13) return -1;
    p->w = get_be32(d);
    p->h = get_be32(d + 4);
    const int ours = d[8] == 8 && d[9] == 2 && d[10] == 0 && d[11] == 0 && d[12] == 0;
    if (!ours || p->w == 0 || p->h == 0 || p->w > PNG_MAX_SIDE || p->h > PNG_MAX_SIDE) return -1;
    return 0;
}

static int append_idat(png_parts *p, const uint8_t *d, uint32_t len) {
    /* The spare byte keeps the size above zero for an empty first IDAT, so null can only mean that
       memory ran out. p->z is then still valid for the caller to free. */
    uint8_t *z = realloc(p->z, p->z_len + len + 1);
    if (!z) return -1;
    memcpy(z + p->z_len, d, len);
    p->z = z;
    p->z_len += len;
    return 0;
}

/* Walks the chunks after the signature up to IEND, checking every length and CRC. */
static int split_chunks(const uint8_t *file, size_t len, png_parts *p) {
    size_t at = sizeof k_signature;
    int seen_ihdr = 0;
    /* Twelve bytes are the smallest chunk: length, type and CRC. at never passes len, so the
       unsigned subtraction cannot wrap. */
    while (len - at >= 12) {
        const uint32_t n = get_be32(file + at);
        const uint8_t *type = file + at + 4, *data = file + at + 8;
        /* Compared by subtraction because adding 12 to a huge n could overflow. It must precede
           the CRC check, which reads n bytes. */
        if (n > len - at - 12) return -1;
        if (get_be32(data + n) != chunk_crc(type, data, n)) return -1;
        at += 12 + (size_t)n;
        if (memcmp(type, "IHDR", 4) == 0) {
            /* A second IHDR is refused, so the size cannot change once data has been collected. */
            if (seen_ihdr++ || accept_ihdr(p, data, n) != 0) return -1;
        } else if (memcmp(type, "IDAT", 4) == 0) {
            if (!seen_ihdr || append_idat(p, data, n) != 0) return -1;
        } else if (memcmp(type, "IEND", 4) == 0) {
            /* Bytes after IEND are ignored. Chunks of other types were skipped once their CRC
               matched. */
            return seen_ihdr && p->z_len > 0 ? 0 : -1;
        }
    }
    return -1;
}

static uint8_t *inflate_rows(const png_parts *p) {
    const size_t row_bytes = (size_t)p->w * 3;
    const uLongf raw_len = (uLongf)((row_bytes + 1) * p->h);
    uint8_t *raw = malloc(raw_len), *rgb = malloc(row_bytes * p->h);
    uLongf got = raw_len;
    /* The stream must fill the buffer exactly: a longer one makes uncompress fail, a shorter one
       leaves got below raw_len. */
    int ok = raw && rgb && uncompress(raw, &got, p->z, (uLong)p->z_len) == Z_OK && got == raw_len;
    for (uint32_t y = 0; ok && y < p->h; ++y) {
        const uint8_t *row = raw + (row_bytes + 1) * y;
        /* A row with any other filter type ends the loop and discards the whole picture. */
        ok = row[0] == 0;
        memcpy(rgb + row_bytes * y, row + 1, row_bytes);
    }
    free(raw);
    if (!ok) {
        free(rgb);
        return NULL;
    }
    return rgb;
}

uint8_t *gallery_png_read(const char *path, int *w, int *h) {
    if (!path || !w || !h) return NULL;
    size_t len = 0;
    uint8_t *file = read_file(path, &len);
    if (!file) return NULL;
    png_parts parts = {0, 0, NULL, 0};
    uint8_t *rgb = NULL;
    /* The length test comes first because memcmp reads eight bytes and split_chunks subtracts the
       signature's size from len. */
    if (len >= sizeof k_signature && memcmp(file, k_signature, sizeof k_signature) == 0 &&
        split_chunks(file, len, &parts) == 0)
        rgb = inflate_rows(&parts);
    free(parts.z);
    free(file);
    /* The caller's w and h are written only on success. */
    if (rgb) {
        *w = (int)parts.w;
        *h = (int)parts.h;
    }
    return rgb;
}
#endif /* GALLERY_NO_ZLIB */
