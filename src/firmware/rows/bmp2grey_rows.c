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
    const unsigned char* z;    /* the array: its model from z + 1 */
    const unsigned char* next; /* the next byte of the code */
    const unsigned char* end;
    unsigned range;                      /* 16 bits */
    unsigned offset;                     /* the code read so far, less the interval's low end */
    unsigned char bits, left;            /* the byte being read, and its bits not yet used */
    unsigned char kind;                  /* the template */
    unsigned char w, ww, nw, n, ne, nee; /* the neighbours' levels, a window that slides */
};

static unsigned char next_bit(struct bmp2grey_decoder* d) {
    unsigned char bit;
    if (d->left == 0) {
        d->bits = d->next < d->end ? BMP2GREY_READ(d->next++) : 0;
        d->left = 8;
    }
    bit = d->bits >> 7;
    d->bits = (unsigned char)(d->bits << 1);
    --d->left;
    return bit;
}

static BMP2GREY_ONE_COPY void normalize(struct bmp2grey_decoder* d) {
    while (d->range < 0x8000u) {
        d->range <<= 1;
        d->offset = (unsigned)(d->offset << 1) | next_bit(d);
    }
}

/* One decision of probability p / 256 of yes. */
static BMP2GREY_ONE_COPY unsigned char decision(struct bmp2grey_decoder* d, unsigned char p) {
    const unsigned bound = (unsigned)(unsigned char)(d->range >> 8) * p;
    unsigned char yes = d->offset < bound;
    if (yes) {
        d->range = bound;
    } else {
        d->offset -= bound;
        d->range -= bound;
    }
    normalize(d);
    return yes;
}

/* A pixel's level (0 light, 1 mid, 2 dark) from its two bits (0, 1 or 3), and back. */
#define BMP2GREY_LEVEL(code) ((unsigned char)(((code) + 1) >> 1))
#define BMP2GREY_CODE(level) ((unsigned char)((level) + ((level) >> 1)))

/* The next pixel's level, from its context. */
static BMP2GREY_ONE_COPY unsigned char next_level(struct bmp2grey_decoder* d) {
    const unsigned char* p;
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

void bmp2grey_each_row(const unsigned char* z, unsigned long z_size, unsigned width,
                       unsigned height, unsigned char* rows, bmp2grey_take_row take,
                       void* context) {
    /* Not (width + 3) / 4, which wraps to 0 for a width within 3 of the largest unsigned. */
    unsigned row_bytes = width / 4;
    unsigned char *above, *row, *swap, byte, level;
    struct bmp2grey_decoder d;
    unsigned long model_end;
    unsigned y, x;
    if (width & 3) {
        ++row_bytes;
    }
    above = rows;
    row = rows + row_bytes;
    d.kind = z_size != 0 && BMP2GREY_READ(z) != 0;
    model_end = d.kind ? 1459 : 163;
    d.z = z;
    d.next = d.end = z;
    if (z_size >= model_end) {
        d.end = z + z_size;
        d.next = z + model_end;
    } else {
        /* A model cut short: the picture is light, and nothing past the array is read. */
        d.kind = 2;
    }
    d.range = 1;
    d.offset = 0;
    d.left = 0;
    normalize(&d);
    for (x = 0; x < row_bytes; ++x) {
        above[x] = 0; /* the row above the first is light */
    }
    for (y = 0; y < height; ++y) {
        /* The neighbours as a window that slides one pixel at a time; `ahead` holds the row
           above from pixel x + 3 on, in its top two bits (the padding pairs read light). */
        unsigned char ahead = above[0];
        d.w = d.ww = d.nw = 0;
        d.n = BMP2GREY_LEVEL(ahead >> 6);
        d.ne = BMP2GREY_LEVEL((ahead >> 4) & 3);
        d.nee = BMP2GREY_LEVEL((ahead >> 2) & 3);
        ahead = (unsigned char)(ahead << 4);
        byte = 0;
        for (x = 0; x < width; ++x) {
            level = d.kind == 2 ? 0 : next_level(&d);
            /* Four pixels a byte, the first in the highest bits. */
            byte = (unsigned char)(byte << 2 | BMP2GREY_CODE(level));
            if ((x & 3) == 3) {
                row[x >> 2] = byte;
            }
            d.ww = d.w;
            d.w = level;
            d.nw = d.n;
            d.n = d.ne;
            d.ne = d.nee;
            if ((x & 3) == 1) {
                /* The next byte of the row above, (x + 3) / 4, worked out without x + 3. */
                const unsigned at = (x >> 2) + 1;
                ahead = at < row_bytes ? above[at] : 0;
            } else {
                ahead = (unsigned char)(ahead << 2);
            }
            d.nee = BMP2GREY_LEVEL(ahead >> 6);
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

/* The adapting plane: its own entry, so a firmware with static planes only links none of it.
   A decision whose probability p / 256 learns from each answer, as the encoder's does. */
static BMP2GREY_ONE_COPY unsigned char adapting_decision(struct bmp2grey_decoder* d,
                                                         unsigned char* p) {
    const unsigned char yes = decision(d, *p);
    unsigned q = *p, step;
    if (yes) {
        step = (256u - q) >> 3;
        q += step ? step : 1;
        if (q > 255) {
            q = 255;
        }
    } else {
        step = q >> 3;
        q -= step ? step : 1;
        if (q < 1) {
            q = 1;
        }
    }
    *p = (unsigned char)q;
    return yes;
}

/* The code of pixel x + ahead of `row`, x within the row: 0, light, past its end (asked
   without x + ahead, which could wrap). */
static BMP2GREY_ONE_COPY unsigned char code_at(const unsigned char* row, unsigned x,
                                               unsigned char ahead, unsigned width) {
    if (width - x <= ahead) {
        return 0;
    }
    x += ahead;
    return (unsigned char)((row[x >> 2] >> (6 - 2 * (x & 3))) & 3);
}

/* The neighbours an adapting plane's contexts are made of, the likeliest to tell first: the
   first k are taken. W3 is no neighbour of the context, only of the window that slides. */
enum { NB_W, NB_N, NB_NW, NB_NE, NB_WW, NB_W4, NB_NN, NB_NNW, NB_NEE, NB_NNE, NB_W3, NB_ALL };

void bmp2grey_each_row_adapting(const unsigned char* z, unsigned long z_size, unsigned width,
                                unsigned height, unsigned char* rows, unsigned char* state,
                                unsigned state_size, bmp2grey_take_row take, void* context) {
    unsigned row_bytes = width / 4; /* as bmp2grey_each_row: no wrap */
    unsigned char *above2, *above, *row, *swap, byte, code, same = 128, k, i;
    unsigned char nb[NB_ALL]; /* the neighbours' codes */
    unsigned contexts, light, dark, x, y;
    struct bmp2grey_decoder d;
    if (width & 3) {
        ++row_bytes;
    }
    above2 = rows;
    above = rows + row_bytes;
    row = above + row_bytes;
    k = z_size != 0 ? BMP2GREY_READ(z) : 0;
    /* No code, a template this decoder does not know, or too little state: a light picture,
       and nothing outside the array or the state is touched. */
    d.kind = k < 4 || k > 10 || (2u << k) > state_size ? 2 : 0;
    contexts = d.kind == 2 ? 0 : 1u << k;
    d.next = d.end = z;
    if (d.kind != 2) {
        d.next = z + 1;
        d.end = z + z_size;
    }
    d.range = 1;
    d.offset = 0;
    d.left = 0;
    normalize(&d);
    for (x = 0; x < 2 * contexts; ++x) {
        state[x] = 128;
    }
    for (x = 0; x < 2 * row_bytes; ++x) {
        rows[x] = 0; /* the two rows above the first are light */
    }
    for (y = 0; y < height; ++y) {
        if (d.kind != 2 && adapting_decision(&d, &same)) {
            /* The row the one above is. */
            for (x = 0; x < row_bytes; ++x) {
                row[x] = above[x];
            }
        } else {
            for (i = 0; i < NB_ALL; ++i) {
                nb[i] = 0;
            }
            nb[NB_N] = code_at(above, 0, 0, width);
            nb[NB_NE] = code_at(above, 0, 1, width);
            nb[NB_NN] = code_at(above2, 0, 0, width);
            byte = 0;
            for (x = 0; x < width; ++x) {
                nb[NB_NEE] = code_at(above, x, 2, width);
                nb[NB_NNE] = code_at(above2, x, 1, width);
                code = 0;
                if (d.kind != 2) {
                    /* Which neighbours are light, for the first decision, and dark, for the
                       second: the first neighbour in the highest bit. */
                    light = dark = 0;
                    for (i = 0; i < k; ++i) {
                        light = light << 1 | (nb[i] == 0);
                        dark = dark << 1 | nb[i] >> 1;
                    }
                    if (!adapting_decision(&d, state + light)) {
                        code = adapting_decision(&d, state + contexts + dark) ? 1 : 3;
                    }
                }
                byte = (unsigned char)(byte << 2 | code);
                if ((x & 3) == 3) {
                    row[x >> 2] = byte;
                }
                nb[NB_W4] = nb[NB_W3];
                nb[NB_W3] = nb[NB_WW];
                nb[NB_WW] = nb[NB_W];
                nb[NB_W] = code;
                nb[NB_NW] = nb[NB_N];
                nb[NB_N] = nb[NB_NE];
                nb[NB_NE] = nb[NB_NEE];
                nb[NB_NNW] = nb[NB_NN];
                nb[NB_NN] = nb[NB_NNE];
            }
            if (width & 3) {
                row[width >> 2] = (unsigned char)(byte << (2 * (4 - (width & 3))));
            }
        }
        take(y, row, context);
        swap = above2;
        above2 = above;
        above = row;
        row = swap;
    }
}

/* The red plane, reached only through bmp2grey_each_row_with_red, so a firmware that never
   calls it links none of it: the grey rows come from bmp2grey_each_row as ever, and each is
   handed here, where its red row is decoded beside it. */
struct bmp2grey_red {
    struct bmp2grey_decoder d;
    unsigned char *above, *made; /* the red row above and the one being made */
    unsigned width;
    bmp2grey_take_rows take;
    void* context;
};

/* The red row beside the grey row `grey`: a decision for each light pixel, from its red
   neighbours W, NW, N and NE; then both go to the caller's `take`, and the red rows swap. */
static void take_with_red(unsigned y, const unsigned char* grey, void* context) {
    struct bmp2grey_red* r = (struct bmp2grey_red*)context;
    const unsigned char* above = r->above;
    unsigned char *row = r->made, *swap, byte = 0, w = 0, nw = 0, n = above[0] >> 7, ne, red;
    const unsigned width = r->width;
    unsigned x;
    for (x = 0; x < width; ++x) {
        const unsigned next = x + 1;
        ne = next < width ? (above[next >> 3] >> (7 - (next & 7))) & 1 : 0;
        red = 0;
        if (r->d.kind != 2 && ((grey[x >> 2] >> (6 - 2 * (x & 3))) & 3) == 0) {
            red = decision(&r->d, BMP2GREY_READ(r->d.z + (w | nw << 1 | n << 2 | ne << 3)));
        }
        byte = (unsigned char)(byte << 1 | red);
        if ((x & 7) == 7) {
            row[x >> 3] = byte;
        }
        w = red;
        nw = n;
        n = ne;
    }
    if (width & 7) {
        row[width >> 3] = (unsigned char)(byte << (8 - (width & 7)));
    }
    r->take(y, grey, row, r->context);
    swap = r->above;
    r->above = r->made;
    r->made = swap;
}

/* The red decoder's start, beside either grey decoder. */
static void start_red(struct bmp2grey_red* red, const unsigned char* red_z,
                      unsigned long red_z_size, unsigned width, unsigned char* red_rows,
                      bmp2grey_take_rows take, void* context) {
    const unsigned red_bytes = width / 8 + ((width & 7) != 0); /* as row_bytes: no wrap */
    unsigned x;
    red->above = red_rows;
    red->made = red_rows + red_bytes;
    red->width = width;
    red->take = take;
    red->context = context;
    red->d.z = red_z;
    red->d.next = red->d.end = red_z;
    red->d.kind = 0;
    if (red_z && red_z_size >= 16) {
        red->d.end = red_z + red_z_size;
        red->d.next = red_z + 16;
    } else {
        /* A model cut short: no red, and nothing past the array is read. */
        red->d.kind = 2;
    }
    red->d.range = 1;
    red->d.offset = 0;
    red->d.left = 0;
    normalize(&red->d);
    for (x = 0; x < red_bytes; ++x) {
        red->above[x] = 0; /* no red above the first row */
    }
}

void bmp2grey_each_row_with_red(const unsigned char* z, unsigned long z_size,
                                const unsigned char* red_z, unsigned long red_z_size,
                                unsigned width, unsigned height, unsigned char* rows,
                                unsigned char* red_rows, bmp2grey_take_rows take, void* context) {
    struct bmp2grey_red red;
    start_red(&red, red_z, red_z_size, width, red_rows, take, context);
    bmp2grey_each_row(z, z_size, width, height, rows, take_with_red, &red);
}

void bmp2grey_each_row_adapting_with_red(const unsigned char* z, unsigned long z_size,
                                         const unsigned char* red_z, unsigned long red_z_size,
                                         unsigned width, unsigned height, unsigned char* rows,
                                         unsigned char* red_rows, unsigned char* state,
                                         unsigned state_size, bmp2grey_take_rows take,
                                         void* context) {
    struct bmp2grey_red red;
    start_red(&red, red_z, red_z_size, width, red_rows, take, context);
    bmp2grey_each_row_adapting(z, z_size, width, height, rows, state, state_size, take_with_red,
                               &red);
}
