/* The decoder of bmp2grey's compressed grey plane; the format is in bmp2grey_rows.h. Small
   enough for the smallest part: no static data, the state in a few locals, the row above and
   the row being made in the caller's two rows. */
#include "bmp2grey_rows.h"

#if defined(__AVR__)
#define BMP2GREY_READ(p) pgm_read_byte(p)
#else
#define BMP2GREY_READ(p) (*(p))
#endif

/* Called from several places: one copy keeps the code small on a small part. */
#if defined(__GNUC__)
#define BMP2GREY_ONE_COPY __attribute__((noinline))
#else
#define BMP2GREY_ONE_COPY
#endif

/* The decoder's whole state, reached through one pointer: on a small part that keeps the
   code short. */
struct bmp2grey_decoder {
    const unsigned char *z;    /* the array: its model from z + 1 */
    const unsigned char *next; /* the next byte of the range code */
    const unsigned char *end;
    unsigned long range;
    unsigned long code;
    unsigned char kind;        /* the template */
    unsigned char w, ww, nw, n, ne, nee; /* the neighbours' levels, a window that slides */
};

static BMP2GREY_ONE_COPY unsigned char next_byte(struct bmp2grey_decoder *d) {
    return d->next < d->end ? BMP2GREY_READ(d->next++) : 0;
}

/* One decision of probability p / 256 of yes. */
static BMP2GREY_ONE_COPY unsigned char decision(struct bmp2grey_decoder *d, unsigned char p) {
    const unsigned long bound = (d->range >> 8) * p;
    unsigned char yes = d->code < bound;
    if (yes) {
        d->range = bound;
    } else {
        d->code -= bound;
        d->range -= bound;
    }
    while (d->range < 0x1000000UL) {
        d->range <<= 8;
        d->code = (d->code << 8) | next_byte(d);
    }
    return yes;
}

/* The level (0 light, 1 mid, 2 dark) of pixel x of a packed row; light past its end. */
static BMP2GREY_ONE_COPY unsigned char level_at(const unsigned char *row, unsigned width,
                                                unsigned x) {
    unsigned char code;
    if (x >= width) {
        return 0;
    }
    code = (unsigned char)((row[x >> 2] >> (6 - 2 * (x & 3))) & 3);
    return code == 3 ? 2 : code;
}

/* The next pixel's level, from its context. */
static BMP2GREY_ONE_COPY unsigned char next_level(struct bmp2grey_decoder *d) {
    const unsigned char *p;
    unsigned c = d->ne;
    if (d->kind) {
        c += 3u * d->nee;
    }
    c = d->n + 3u * c;
    c = d->nw + 3u * c;
    if (d->kind) {
        c = d->ww + 3u * c;
    }
    c = d->w + 3u * c;
    p = d->z + 1 + 2 * c;
    return decision(d, BMP2GREY_READ(p)) ? 0 : decision(d, BMP2GREY_READ(p + 1)) ? 1 : 2;
}

void bmp2grey_each_row(const unsigned char *z, unsigned long z_size, unsigned width,
                       unsigned height, unsigned char *rows, bmp2grey_take_row take,
                       void *context) {
    const unsigned row_bytes = (width + 3) / 4;
    unsigned char *above = rows, *row = rows + row_bytes, *swap, byte, level;
    struct bmp2grey_decoder d;
    unsigned long model_end;
    unsigned y, x;
    d.kind = z_size != 0 && BMP2GREY_READ(z) != 0;
    model_end = d.kind ? 1459 : 163;
    d.z = z;
    d.end = z + z_size;
    d.next = z + model_end;
    if (z_size < model_end) {
        /* A model cut short: the picture is light, and nothing past the array is read. */
        d.kind = 2;
        d.next = d.end;
    }
    d.range = 0xFFFFFFFFUL;
    d.code = 0;
    for (x = 0; x < 5; ++x) {
        d.code = (d.code << 8) | next_byte(&d);
    }
    for (x = 0; x < row_bytes; ++x) {
        above[x] = 0; /* the row above the first is light */
    }
    for (y = 0; y < height; ++y) {
        d.w = d.ww = d.nw = 0;
        d.n = level_at(above, width, 0);
        d.ne = level_at(above, width, 1);
        d.nee = level_at(above, width, 2);
        byte = 0;
        for (x = 0; x < width; ++x) {
            level = d.kind == 2 ? 0 : next_level(&d);
            /* Four pixels a byte, the first in the highest bits; dark is code 3. */
            byte = (unsigned char)(byte << 2 | (level == 2 ? 3 : level));
            if ((x & 3) == 3) {
                row[x >> 2] = byte;
            }
            d.ww = d.w;
            d.w = level;
            d.nw = d.n;
            d.n = d.ne;
            d.ne = d.nee;
            d.nee = level_at(above, width, x + 3);
        }
        if (width & 3) {
            row[width >> 2] = (unsigned char)(byte << (2 * (4 - (width & 3))));
        }
        take(y, row, context);
        swap = above;
        above = row;
        row = swap;
    }
}
