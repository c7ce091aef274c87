/* The decoder of bmp2grey's compressed grey plane; the format is in bmp2grey_rows.h. Small
   enough for the smallest part: no data but one table of 16 bytes in flash, the state in a few
   locals, the rows (and an adapting plane's odds) in the caller's room. */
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

/* The arithmetic decoder's state, reached through one pointer: on a small part that keeps
   the code short. */
struct bmp2grey_decoder {
    const unsigned char* z;    /* the red plane's model */
    const unsigned char* next; /* the next byte of the code */
    const unsigned char* end;
    unsigned range;           /* 16 bits */
    unsigned offset;          /* the code read so far, less the interval's low end */
    unsigned char bits, left; /* the byte being read, and its bits not yet used */
    unsigned char kind;       /* 2: nothing to decode (every answer the first) */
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

/* A code from `next` to `end`, started afresh. */
static BMP2GREY_ONE_COPY void start_code(struct bmp2grey_decoder* d, const unsigned char* next,
                                         const unsigned char* end) {
    d->next = next;
    d->end = end;
    d->range = 1;
    d->offset = 0;
    d->left = 0;
    normalize(d);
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

/* The odds a static model's nibbles name, in 256ths. */
static const unsigned char kOdds[16] BMP2GREY_FLASH = {1,   2,   4,   8,   15,  27,  46,  80,
                                                       176, 210, 229, 241, 248, 252, 254, 255};

/* The context of a pixel from the windows of its rows, a bit a pixel (the row being made's
   from x - 1 in bit 0 to x - 8, the two rows above's from x + 2 in bit 0 to x - 8): neighbour
   i of the order in bit i, the likeliest to
   tell first, so that the first k are its low k bits.
     order 0  W  N  NW  NE  WW  W4  NN  NNW  NEE  NNE
     order 1  W  N  W4  W8  N_W8  NN  NW  NE  WW  NN_W8  (an ordered dither, whose pattern
                                                         repeats eight pixels on) */
static BMP2GREY_ONE_COPY unsigned context_of(unsigned char order, unsigned char w0, unsigned w1,
                                             unsigned w2) {
    unsigned c = 0;
    if (w0 & 1) {
        c |= 1; /* W */
    }
    if (w1 & 4) {
        c |= 2; /* N */
    }
    if (order == 0) {
        if (w1 & 8) {
            c |= 4; /* NW */
        }
        if (w1 & 2) {
            c |= 8; /* NE */
        }
        if (w0 & 2) {
            c |= 16; /* WW */
        }
        if (w0 & 8) {
            c |= 32; /* W4 */
        }
        if (w2 & 4) {
            c |= 64; /* NN */
        }
        if (w2 & 8) {
            c |= 128; /* NNW */
        }
        if (w1 & 1) {
            c |= 256; /* NEE */
        }
        if (w2 & 2) {
            c |= 512; /* NNE */
        }
    } else {
        if (w0 & 8) {
            c |= 4; /* W4 */
        }
        if (w0 & 128) {
            c |= 8; /* W8 */
        }
        if (w1 & 1024) {
            c |= 16; /* N_W8 */
        }
        if (w2 & 4) {
            c |= 32; /* NN */
        }
        if (w1 & 8) {
            c |= 64; /* NW */
        }
        if (w1 & 2) {
            c |= 128; /* NE */
        }
        if (w0 & 2) {
            c |= 256; /* WW */
        }
        if (w2 & 1024) {
            c |= 512; /* NN_W8 */
        }
    }
    return c;
}

/* The grey plane's decoder. */
struct bmp2grey_plane {
    struct bmp2grey_decoder d;
    const unsigned char* model; /* a static plane's nibbles, its row odds after them */
    unsigned char* state;       /* an adapting plane's odds, or null */
    const unsigned char* table; /* the restart points */
    const unsigned char* code;  /* the first segment's code */
    const unsigned char* end;   /* the array's end */
    unsigned reach;             /* how far past `code` a restart point may say, at most */
    unsigned contexts;          /* 1 << k; 0 for a light picture */
    unsigned every, segments;   /* rows between restarts (0: none), and segments */
    unsigned char* rows;        /* the caller's three rows */
    unsigned row_bytes;
    unsigned char k, family, same;
};

/* A number of two bytes, the higher first. */
static BMP2GREY_ONE_COPY unsigned number_at(const unsigned char* at) {
    return (unsigned)BMP2GREY_READ(at) << 8 | BMP2GREY_READ(at + 1);
}

/* The array's template, model and restart points, checked; a light picture (k 0) when
   they are not all there or not known. */
static BMP2GREY_ONE_COPY void open_plane(struct bmp2grey_plane* p, const unsigned char* z,
                                         unsigned long z_size, unsigned height,
                                         unsigned state_size) {
    /* What the checks need of the size: a restart point says at most 65535. */
    const unsigned size = z_size > 0xFFFFu ? 0xFFFFu : (unsigned)z_size;
    const unsigned char t = size != 0 ? BMP2GREY_READ(z) : 0;
    unsigned head, i;
    p->k = 0;
    p->contexts = 0;
    p->every = 0;
    p->segments = 1;
    /* k 4 to 10, order 0 or 1 */
    if ((t & 15) < 4 || (t & 15) > 10 || t > 0x1A) {
        return;
    }
    i = 1u << (t & 15);
    if (p->state && 2 * i > state_size) {
        return;
    }
    head = 1 + (p->state ? 0 : i + 1);
    if (size < head + 2) {
        return;
    }
    p->every = number_at(z + head);
    if (p->every != 0) {
        p->segments = (height - 1) / p->every + 1;
    }
    /* Two bytes a restart point past the first segment's. */
    if ((size - head - 2) / 2 < p->segments - 1) {
        p->every = 0;
        p->segments = 1;
        return;
    }
    p->contexts = i;
    p->model = z + 1;
    p->table = z + head + 2;
    p->code = p->table + 2 * (p->segments - 1);
    p->end = z + z_size;
    p->reach = size - head - 2 - 2 * (p->segments - 1);
    p->k = t & 15;
    p->family = t >> 4;
}

/* The start of segment `segment`: its code, the rows above light, the odds afresh. */
static BMP2GREY_ONE_COPY void restart(struct bmp2grey_plane* p, unsigned segment) {
    unsigned from = 0, to, x;
    if (p->k != 0) {
        if (segment != 0) {
            from = number_at(p->table + 2 * (segment - 1));
            from = from < p->reach ? from : p->reach;
        }
        if (segment + 1 < p->segments) {
            to = number_at(p->table + 2 * segment);
            to = to < p->reach ? to : p->reach;
            start_code(&p->d, p->code + from, p->code + (to < from ? from : to));
        } else {
            start_code(&p->d, p->code + from, p->end);
        }
    }
    for (x = 0; x < 2 * p->row_bytes; ++x) {
        p->rows[x] = 0;
    }
    p->same = 128;
    for (x = 0; p->state && x < 2 * p->contexts; ++x) {
        p->state[x] = 128;
    }
}

/* The hot loop: the decoder's state in locals, each decision written out where it is taken,
   so that a small part keeps them in registers. */

/* A decision of probability `prob` / 256 of yes into `yes`, then the code made whole again,
   as decision() and normalize() do. */
#define BMP2GREY_DECIDE(prob, yes)                                                                 \
    do {                                                                                           \
        const unsigned bound_ = (unsigned)(unsigned char)(range >> 8) * (prob);                    \
        if (offset < bound_) {                                                                     \
            range = bound_;                                                                        \
            (yes) = 1;                                                                             \
        } else {                                                                                   \
            offset -= bound_;                                                                      \
            range -= bound_;                                                                       \
            (yes) = 0;                                                                             \
        }                                                                                          \
        while (range < 0x8000u) {                                                                  \
            if (left == 0) {                                                                       \
                bits = next < end ? BMP2GREY_READ(next++) : 0;                                     \
                left = 8;                                                                          \
            }                                                                                      \
            range <<= 1;                                                                           \
            offset = (unsigned)(offset << 1) | (bits >> 7);                                        \
            bits = (unsigned char)(bits << 1);                                                     \
            --left;                                                                                \
        }                                                                                          \
    } while (0)

/* Odds that learn, as adapting_decision() moves them. */
#define BMP2GREY_LEARN(odds, yes)                                                                  \
    do {                                                                                           \
        unsigned q_ = (odds), step_;                                                               \
        if (yes) {                                                                                 \
            step_ = (256u - q_) >> 3;                                                              \
            q_ += step_ ? step_ : 1;                                                               \
            q_ = q_ > 255 ? 255 : q_;                                                              \
        } else {                                                                                   \
            step_ = q_ >> 3;                                                                       \
            q_ -= step_ ? step_ : 1;                                                               \
            q_ = q_ < 1 ? 1 : q_;                                                                  \
        }                                                                                          \
        (odds) = (unsigned char)q_;                                                                \
    } while (0)

/* The decision of context `index`: the model's odds, or the learnt ones, which learn. */
#define BMP2GREY_CONTEXT(index, yes)                                                               \
    do {                                                                                           \
        const unsigned at_ = (index);                                                              \
        unsigned char odds_;                                                                       \
        if (state) {                                                                               \
            odds_ = state[at_];                                                                    \
        } else {                                                                                   \
            odds_ = BMP2GREY_READ(model + (at_ >> 1));                                             \
            odds_ = BMP2GREY_READ(kOdds + ((at_ & 1) ? odds_ & 15 : odds_ >> 4));                  \
        }                                                                                          \
        BMP2GREY_DECIDE(odds_, yes);                                                               \
        if (state) {                                                                               \
            BMP2GREY_LEARN(state[at_], yes);                                                       \
        }                                                                                          \
    } while (0)

/* The next pixel of both rows above, read two ahead of the one being made, into their
   windows; light past the rows' end. */
#define BMP2GREY_AHEAD()                                                                           \
    do {                                                                                           \
        if (ahead == 0) {                                                                          \
            up_byte = up2_byte = 0;                                                                \
            if (at < p->row_bytes) {                                                               \
                up_byte = lines[1][at];                                                            \
                up2_byte = lines[2][at++];                                                         \
            }                                                                                      \
            ahead = 4;                                                                             \
        }                                                                                          \
        --ahead;                                                                                   \
        code = (unsigned char)(up_byte >> 6);                                                      \
        l1 = l1 << 1 | (code == 0);                                                                \
        d1 = d1 << 1 | code >> 1;                                                                  \
        code = (unsigned char)(up2_byte >> 6);                                                     \
        l2 = l2 << 1 | (code == 0);                                                                \
        d2 = d2 << 1 | code >> 1;                                                                  \
        up_byte = (unsigned char)(up_byte << 2);                                                   \
        up2_byte = (unsigned char)(up2_byte << 2);                                                 \
    } while (0)

/* Row lines[0], from the rows above it, lines[1] and lines[2]. */
static BMP2GREY_ONE_COPY void decode_row(struct bmp2grey_plane* p, unsigned char** lines,
                                         unsigned width) {
    unsigned char *row = lines[0], *state = p->state, bits = p->d.bits, left = p->d.left;
    const unsigned char *model = p->model, *next = p->d.next, *end = p->d.end;
    unsigned range = p->d.range, offset = p->d.offset, mask = p->contexts - 1, x, at = 0;
    unsigned l1 = 0xFFFF, d1 = 0, l2 = 0xFFFF, d2 = 0;
    unsigned char code, yes, byte = 0, l0 = 0xFF, d0 = 0, up_byte = 0, up2_byte = 0, ahead = 0,
                             order = p->family;
    for (x = 0; x < p->row_bytes; ++x) {
        row[x] = 0;
    }
    if (p->k == 0) {
        return;
    }
    /* The row the one above is? */
    code = state ? p->same : BMP2GREY_READ(model + p->contexts);
    BMP2GREY_DECIDE(code, yes);
    if (state) {
        BMP2GREY_LEARN(p->same, yes);
    }
    if (yes) {
        for (x = 0; x < p->row_bytes; ++x) {
            row[x] = lines[1][x];
        }
        width = 0;
    }
    /* Each row's window, a bit a pixel, 1 where light (l) and where dark (d): outside the
       picture, light. The rows above are read two pixels ahead. */
    if (width != 0) {
        BMP2GREY_AHEAD();
        BMP2GREY_AHEAD();
    }
    for (x = 0; x < width; ++x) {
        BMP2GREY_AHEAD();
        /* "Light?", from which neighbours are light; if not, "mid?", from which are dark. */
        for (code = 0; code < 3; code += 2) {
            BMP2GREY_CONTEXT(code == 0 ? context_of(order, l0, l1, l2) & mask
                                       : p->contexts + (context_of(order, d0, d1, d2) & mask),
                             yes);
            if (yes) {
                break;
            }
        }
        /* 0 light (yes at once), 1 mid (yes the second time), 3 dark (no twice) */
        code = code == 0 ? 0 : yes ? 1 : 3;
        byte = (unsigned char)(byte << 2 | code);
        if ((x & 3) == 3) {
            row[x >> 2] = byte;
        }
        l0 = (unsigned char)(l0 << 1 | (code == 0));
        d0 = (unsigned char)(d0 << 1 | code >> 1);
    }
    if (width & 3) {
        row[width >> 2] = (unsigned char)(byte << (2 * (4 - (width & 3))));
    }
    p->d.range = range;
    p->d.offset = offset;
    p->d.bits = bits;
    p->d.left = left;
    p->d.next = next;
}

void bmp2grey_rows(const unsigned char* z, unsigned long z_size, unsigned width, unsigned height,
                   unsigned first, unsigned count, unsigned char* rows, unsigned char* state,
                   unsigned state_size, bmp2grey_take_row take, void* context) {
    struct bmp2grey_plane p;
    unsigned char *lines[3], *swap; /* the row being made, the one above, the one above that */
    unsigned y, last, segment, until = 0;
    /* The rows handed out: from `first`, `count` of them, within the picture. */
    if (first >= height) {
        return;
    }
    last = count > height - first ? height : first + count;
    /* Not (width + 3) / 4, which wraps to 0 for a width within 3 of the largest unsigned. */
    p.row_bytes = width / 4 + ((width & 3) != 0);
    p.rows = rows;
    p.state = state;
    open_plane(&p, z, z_size, height, state_size);
    /* From the last restart at or above `first`. */
    segment = p.every != 0 ? first / p.every : 0;
    for (y = segment * p.every; y < last; ++y) {
        if (until == 0) {
            restart(&p, segment++);
            until = p.every;
            lines[2] = rows;
            lines[1] = rows + p.row_bytes;
            lines[0] = lines[1] + p.row_bytes;
        }
        --until;
        decode_row(&p, lines, width);
        if (y >= first) {
            take(y, lines[0], context);
        }
        swap = lines[2];
        lines[2] = lines[1];
        lines[1] = lines[0];
        lines[0] = swap;
    }
}

/* The red plane, reached only through bmp2grey_rows_with_red, so a firmware that never calls
   it links none of it: the grey rows come from bmp2grey_rows as ever, and each is handed here,
   where its red row is decoded beside it. */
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

void bmp2grey_rows_with_red(const unsigned char* z, unsigned long z_size,
                            const unsigned char* red_z, unsigned long red_z_size, unsigned width,
                            unsigned height, unsigned char* rows, unsigned char* red_rows,
                            unsigned char* state, unsigned state_size, bmp2grey_take_rows take,
                            void* context) {
    struct bmp2grey_red red;
    const unsigned red_bytes = width / 8 + ((width & 7) != 0); /* as row_bytes: no wrap */
    unsigned x;
    red.above = red_rows;
    red.made = red_rows + red_bytes;
    red.width = width;
    red.take = take;
    red.context = context;
    red.d.z = red_z;
    red.d.kind = 0;
    if (red_z && red_z_size >= 16) {
        start_code(&red.d, red_z + 16, red_z + red_z_size);
    } else {
        /* A model cut short: no red, and nothing past the array is read. */
        red.d.kind = 2;
    }
    for (x = 0; x < red_bytes; ++x) {
        red.above[x] = 0; /* no red above the first row */
    }
    bmp2grey_rows(z, z_size, width, height, 0, height, rows, state, state_size, take_with_red,
                  &red);
}
