/* The decoder of bmp2grey's compressed grey plane; the format is in bmp2grey_rows.h. Made for
   the smallest part: no data but one table of 16 bytes in flash, the state in a few locals,
   the rows (and an adapting plane's odds) in a room on the stack. On AVR the pixels are decoded
   by loops written for the part in assembly (below), the rest in C; elsewhere all in C. */
#include "bmp2grey_rows.h"

#include <stdint.h>

/* The AVR loops, where the part has the instructions they take (an ATtiny without a multiplier
   runs the C, as does a build that defines BMP2GREY_NO_AVR_LOOPS). */
#if defined(__AVR__) && defined(__AVR_HAVE_MUL__) && defined(__AVR_HAVE_MOVW__) &&                 \
    defined(__AVR_HAVE_LPMX__) && !defined(BMP2GREY_NO_AVR_LOOPS)
#define BMP2GREY_AVR_LOOPS 1
#endif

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

/* Each entry, and each piece only some entries need, in a section of its own whatever the
   firmware compiles this file with, so that a link with --gc-sections (Arduino's, and most
   firmware builds') keeps only the decoding its pictures use: a static plane's firmware has
   none of the adapting loop, a firmware without red none of the red's. */
#if defined(__GNUC__) && defined(__ELF__)
#define BMP2GREY_OWN_SECTION(name) __attribute__((section(".text.bmp2grey_" #name)))
#else
#define BMP2GREY_OWN_SECTION(name)
#endif

/* The arithmetic decoder's state. The byte being read holds its bits not yet used at the top
   and a 1 below them, so that it is empty when only that 1 is left: 0x80. */
struct bmp2grey_decoder {
    const unsigned char* next; /* the next byte of the code */
    const unsigned char* end;
    uint16_t range;
    uint16_t offset; /* the code read so far, less the interval's low end */
    uint8_t bits;
};

static uint8_t next_bit(struct bmp2grey_decoder* d) {
    uint8_t bit, byte;
    if (d->bits == 0x80) {
        byte = d->next < d->end ? BMP2GREY_READ(d->next++) : 0;
        bit = byte >> 7;
        d->bits = (uint8_t)(byte << 1 | 1);
    } else {
        bit = d->bits >> 7;
        d->bits = (uint8_t)(d->bits << 1);
    }
    return bit;
}

/* While range < 32768: range <<= 1, offset = offset << 1 | the next bit. */
static BMP2GREY_ONE_COPY void normalize(struct bmp2grey_decoder* d) {
    while (!(d->range & 0x8000u)) {
        d->range = (uint16_t)(d->range << 1);
        d->offset = (uint16_t)(d->offset << 1 | next_bit(d));
    }
}

/* A code from `next` to `end`, started afresh. */
static BMP2GREY_ONE_COPY void start_code(struct bmp2grey_decoder* d, const unsigned char* next,
                                         const unsigned char* end) {
    d->next = next;
    d->end = end;
    d->range = 1;
    d->offset = 0;
    d->bits = 0x80;
    normalize(d);
}

/* An 8 by 8 bit product (avr-gcc makes two multiplies of the plain expression). */
static inline uint16_t product(uint8_t a, uint8_t b) {
#if defined(BMP2GREY_AVR_LOOPS)
    uint16_t r;
    __asm__("mul %1, %2\n\tmovw %0, r0\n\tclr r1" : "=r"(r) : "r"(a), "r"(b));
    return r;
#else
    return (uint16_t)(a * b);
#endif
}

/* One decision whose yes takes `bound` of the range. */
static BMP2GREY_ONE_COPY uint8_t decide(struct bmp2grey_decoder* d, uint16_t bound) {
    const uint8_t yes = d->offset < bound;
    if (yes) {
        d->range = bound;
    } else {
        d->offset = (uint16_t)(d->offset - bound);
        d->range = (uint16_t)(d->range - bound);
    }
    normalize(d);
    return yes;
}

/* One decision of probability p / 256 of yes. */
static uint8_t decision(struct bmp2grey_decoder* d, uint8_t p) {
    return decide(d, product((uint8_t)(d->range >> 8), p));
}

/* Odds that learn: `learn` 256ths of the way towards the answer (32, an eighth, or 16, a
   sixteenth: a product's high byte is the shift, as the AVR loop makes it), a step at least,
   within 1 to 255. */
static uint8_t learnt(uint8_t p, uint8_t yes, uint8_t learn) {
    /* how far the answer is: 256 - p or p, 1 to 255 */
    const uint8_t far = yes ? (uint8_t)(0u - p) : p;
    uint8_t step = (uint8_t)((uint16_t)(far * learn) >> 8);
    step = step ? step : far != 1;
    return (uint8_t)(yes ? p + step : p - step);
}

/* The odds a static model's nibbles name, in 256ths; on 16 bytes' bounds, so that the AVR loop
   finds an odds' place with an or. Nibble 0 names an eighth of a 256th, finer than a byte can
   say (range >> 11 of the range): the flat areas of an ordered dither are "not light" and "not
   mid" almost everywhere, and at a 256th they cost a bit every 180 pixels. Its entry here is
   never read. */
#if defined(__GNUC__)
__attribute__((aligned(16), used)) /* used: on AVR only the assembly reads it */
#endif
static const unsigned char kOdds[16] BMP2GREY_FLASH = {0,   2,   4,   8,   15,  27,  46,  80,
                                                       176, 210, 229, 241, 248, 252, 254, 255};

struct bmp2grey_run;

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
    unsigned row_bytes;         /* of a row, four pixels a byte */
    unsigned char k, family, same;
    unsigned char learn;       /* an adapting plane's step, in 256ths of the way (see learnt()) */
    unsigned char runs;        /* 1: "that level, the four?" for four pixels amid one level */
    unsigned char run_odds[3]; /* an adapting plane's odds of that, each level's */
    unsigned char flip;        /* which of each pair of bytes is the row above's (see struct
                                  bmp2grey_run) */
    void (*pixels)(struct bmp2grey_run* r); /* pixels_static() or pixels_adapting() */
};

/* A number of two bytes, the higher first. */
static BMP2GREY_ONE_COPY unsigned number_at(const unsigned char* at) {
    return (unsigned)BMP2GREY_READ(at) << 8 | BMP2GREY_READ(at + 1);
}

/* The array's template, model and restart points, checked; a light picture (k 0) when
   they are not all there or not known. */
static void open_plane(struct bmp2grey_plane* p, const unsigned char* z, unsigned long z_size,
                       unsigned height, unsigned state_size) {
    /* What the checks need of the size: a restart point says at most 65535. */
    const unsigned size = z_size > 0xFFFFu ? 0xFFFFu : (unsigned)z_size;
    const unsigned char t = size != 0 ? BMP2GREY_READ(z) : 0;
    unsigned head, i;
    p->k = 0;
    p->contexts = 0;
    p->every = 0;
    p->segments = 1;
    /* this format's mark; k 4 to 10, order 0 or 1, runs or not (bit 6, learning slowly, is
       read only where the odds learn) */
    if ((t & 15) < 4 || (t & 15) > 10 || !(t & 0x80)) {
        return;
    }
    i = 1u << (t & 15);
    if (p->state && 2 * i > state_size) {
        return;
    }
    head = 1 + (p->state ? 0 : i + 1 + (t >> 5 & 1) * 3);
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
    p->family = t >> 4 & 1;
    p->runs = t >> 5 & 1;
    p->learn = (uint8_t)(t & 0x40 ? 16 : 32);
}

/* The start of segment `segment`: its code, the rows light, the odds afresh. `rows` is the row
   handed out, then the pairs of bytes of the two above (see struct bmp2grey_run). */
static void restart(struct bmp2grey_plane* p, unsigned segment, unsigned char* rows) {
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
    for (x = 0; x < 3 * p->row_bytes + 4; ++x) {
        rows[x] = x < p->row_bytes ? 0 : 0xF0;
    }
    p->same = 128;
    p->run_odds[0] = p->run_odds[1] = p->run_odds[2] = 128;
    for (x = 0; p->state && x < 2 * p->contexts; ++x) {
        p->state[x] = 128;
    }
}

#if defined(__AVR__)
typedef __uint24 bmp2grey_window;
#else
typedef uint32_t bmp2grey_window;
#endif

/* A row's pixels being decoded. The rows above are read as a byte each four pixels: their
   light bits in the high nibble, the leftmost highest, their dark bits in the low one; the bytes
   of the two rows in pairs, byte i of each in pair i, the row above's first when `flip` is 0,
   and two pairs more past them, light. The row being made takes the place of the one two above,
   a pair behind where that is read; then it is the row above, and `flip` turns. Each row above
   has a window of a bit a pixel for light and one for dark, 24 bits, moved one pixel on before
   each pixel: bits 8 up are the pixels from x + 2 leftwards, the low byte the bits still to
   come, from bit 7 (left of the picture, light). On AVR the assembly loop reads this struct by
   offset: its fields are laid out without gaps, in the order the offsets in it say. */
struct bmp2grey_run {
    uint16_t range, offset;     /*  0,  2 */
    const unsigned char* model; /*  4: a static plane's nibbles, a byte a context */
    uint16_t mask;              /*  6: (1 << k) - 1; bit 13: runs, 14: `flip`, 15: the order */
    const unsigned char* next;  /*  8: the code's next byte */
    const unsigned char* end;   /* 10 */
    uint8_t bits;               /* 12: as struct bmp2grey_decoder's */
    uint8_t l0, d0;             /* 13, 14: this row's light and dark bits, x - 1 in bit 0 */
    uint8_t codes;              /* 15: the pixels of the byte being made, above a 1 */
    unsigned char* out;         /* 16: the next byte of the row handed out */
    unsigned char* out_end;     /* 18: where the run ends */
    unsigned char* pair;        /* 20: the pair of the byte being made */
    uint8_t l1[3], d1[3], l2[3], d2[3]; /* 22: the windows, low byte first */
    uint8_t run_odds[3];                /* 34: the odds of "that level, the four?", each level's */
    unsigned char* state2;              /* 37: an adapting plane's odds of the second decisions */
    unsigned char* state;               /* 39: an adapting plane's odds, or null (the C's) */
    uint8_t learn;                      /* 41: an adapting plane's step (see learnt()) */
};

#if defined(BMP2GREY_AVR_LOOPS)
#include <stddef.h>
/* The assembly reads the run by these offsets: a compiler laying it out otherwise stops here. */
typedef char bmp2grey_run_layout[offsetof(struct bmp2grey_run, out) == 16 &&
                                         offsetof(struct bmp2grey_run, l1) == 22 &&
                                         offsetof(struct bmp2grey_run, run_odds) == 34 &&
                                         offsetof(struct bmp2grey_run, state2) == 37 &&
                                         offsetof(struct bmp2grey_run, learn) == 41
                                     ? 1
                                     : -1];
#endif

/* The pixels of a run: a static plane's or an adapting one's, so that a firmware links only
   the kind its pictures are. */
typedef void (*bmp2grey_pixels)(struct bmp2grey_run* r);

/* A row above's windows at a row's start, from its first two bytes: pixels 0 and 1 in bits 9
   and 8, 2 to 7 to come in bits 7 to 2, light left of the picture. */
static void start_window(uint8_t* l, uint8_t* d, uint8_t first, uint8_t second) {
    const uint8_t l0 = (uint8_t)(first >> 2) & 0x3C, d0 = (uint8_t)(first << 2) & 0x3C;
    l[0] = (uint8_t)((l0 << 4 & 0xC0) | ((second >> 2) & 0x3C));
    l[1] = (uint8_t)(l0 >> 4 | 0xFC);
    l[2] = 0xFF;
    d[0] = (uint8_t)((d0 << 4 & 0xC0) | ((second << 2) & 0x3C));
    d[1] = (uint8_t)(d0 >> 4);
    d[2] = 0;
}

/* The run of a row of `p` into `out`, from the pairs at `pairs`: the rows above' first eight
   pixels in the windows, two of them moved in. */
static BMP2GREY_ONE_COPY void start_run(struct bmp2grey_run* r, struct bmp2grey_plane* p,
                                        unsigned char* out, unsigned char* pairs) {
    uint8_t i;
    r->range = p->d.range;
    r->offset = p->d.offset;
    r->next = p->d.next;
    r->end = p->d.end;
    r->bits = p->d.bits;
    r->model = p->model;
    r->mask = (uint16_t)((p->contexts - 1) | (unsigned)p->runs << 13 | (unsigned)p->flip << 14 |
                         (unsigned)p->family << 15);
    for (i = 0; i < 3; ++i) {
        r->run_odds[i] = p->state  ? p->run_odds[i]
                         : p->runs ? BMP2GREY_READ(p->model + p->contexts + 1 + i)
                                   : 0;
    }
    r->state = p->state;
    r->learn = p->learn;
    if (p->state) {
        r->model = p->state;
        r->state2 = p->state + p->contexts;
    }
    r->l0 = 0xFF;
    r->d0 = 0;
    r->codes = 1;
    r->out = out;
    r->pair = pairs;
    start_window(r->l1, r->d1, pairs[p->flip], pairs[2 + p->flip]);
    start_window(r->l2, r->d2, pairs[1 - p->flip], pairs[3 - p->flip]);
}

#if !defined(BMP2GREY_AVR_LOOPS)
/* The C of the pixels, which on most AVR parts are decoded in assembly (below). */

/* A decision of a static model's nibble n. */
static uint8_t nibble_decision(struct bmp2grey_decoder* d, uint8_t n) {
    return n ? decision(d, BMP2GREY_READ(kOdds + n)) : decide(d, d->range >> 11);
}

/* Each row above's next four pixels, from `byte` (light past the rows' end), into its windows'
   bits 5 to 2, to come after the two still there. */
static void feed(bmp2grey_window* l, bmp2grey_window* d, uint8_t byte) {
    *l |= (uint8_t)(byte >> 2) & 0x3C;
    *d |= (uint8_t)(byte << 2) & 0x3C;
}

static void put_window(uint8_t* at, bmp2grey_window w) {
    at[0] = (uint8_t)w;
    at[1] = (uint8_t)(w >> 8);
    at[2] = (uint8_t)(w >> 16);
}

static bmp2grey_window window_at(const uint8_t* at) {
    return (bmp2grey_window)at[0] | (bmp2grey_window)at[1] << 8 | (bmp2grey_window)at[2] << 16;
}

/* The context of a pixel from its rows' windows, a byte each: w0 the row being made's, x - 1 in
   bit 0; w1 and w2 the rows above', x + 2 in bit 0, and their next bytes h1 and h2, x - 6 in bit
   0. Neighbour i of the template's order in bit i. */
static uint16_t context_of(uint8_t order, uint8_t w0, uint8_t w1, uint8_t h1, uint8_t w2,
                           uint8_t h2) {
    uint8_t lo, hi;
    if (order == 0) {
        /* W N NW NE WW W4 NN NNW NEE NNE */
        lo = (uint8_t)((w0 & 1) | ((w1 >> 1) & 6) | ((w1 & 2) << 2) | ((w0 & 2) << 3) |
                       ((w0 & 8) << 2) | ((w2 & 12) << 4));
        hi = (uint8_t)((w1 & 1) | (w2 & 2));
    } else {
        /* W N W4 W8 N_W8 NN NW NE WW NN_W8 */
        lo = (uint8_t)((w0 & 1) | ((w1 >> 1) & 2) | ((w0 >> 1) & 4) | ((w0 >> 4) & 8) |
                       ((h1 & 4) << 2) | ((w2 & 4) << 3) | ((w1 & 8) << 3) | ((w1 & 2) << 6));
        hi = (uint8_t)(((w0 >> 1) & 1) | ((h2 >> 1) & 2));
    }
    return (uint16_t)(hi << 8 | lo);
}

/* With runs, the level all round four pixels (0 light, 1 mid, 2 dark), else 3: the eight
   before them (l0, d0) and both rows above from six before to two past (the windows' bits 4
   to 15). */
static uint8_t run_level(uint16_t mask, uint8_t l0, uint8_t d0, bmp2grey_window l1,
                         bmp2grey_window d1, bmp2grey_window l2, bmp2grey_window d2) {
    const bmp2grey_window all = 0xFFF;
    if (!(mask & 0x2000)) {
        return 3;
    }
    if (l0 == 0xFF) {
        return (l1 >> 4 & all) == all && (l2 >> 4 & all) == all ? 0 : 3;
    }
    if (d0 == 0xFF) {
        return (d1 >> 4 & all) == all && (d2 >> 4 & all) == all ? 2 : 3;
    }
    return (l0 | d0) == 0 && ((l1 | d1) >> 4 & all) == 0 && ((l2 | d2) >> 4 & all) == 0 ? 1 : 3;
}

/* The row's pixels, in C, as the AVR loop decodes them: until r->out is r->out_end, a byte made
   when the 1 below its pixels' codes has moved out of it. `state` is an adapting plane's
   odds, or null; `learn` its step (see learnt()), 0 for a static plane. */
static BMP2GREY_ONE_COPY void run_pixels(struct bmp2grey_run* r, unsigned char* state,
                                         uint8_t learn) {
    struct bmp2grey_decoder d;
    bmp2grey_window l1 = window_at(r->l1), d1 = window_at(r->d1), l2 = window_at(r->l2),
                    d2 = window_at(r->d2);
    const uint16_t mask = r->mask & 0x0FFF;
    const uint8_t order = (uint8_t)(r->mask >> 15), flip = (r->mask >> 14) & 1;
    uint16_t c;
    uint8_t yes, odds, level, b1, b2, l0 = r->l0, d0 = r->d0, codes = r->codes, fresh = 1;
    d.next = r->next;
    d.end = r->end;
    d.range = r->range;
    d.offset = r->offset;
    d.bits = r->bits;
    for (;;) {
        yes = 0;
        /* With runs, four pixels amid one level take "that level, the four?" first. */
        level = run_level(r->mask, l0, d0, l1, d1, l2, d2);
        if (fresh && level != 3) {
            odds = r->run_odds[level];
            yes = decision(&d, odds);
            if (learn) {
                r->run_odds[level] = learnt(odds, yes, learn);
            }
        }
        if (yes) {
            /* l0 and d0 stay as they are */
            l1 <<= 4;
            d1 <<= 4;
            l2 <<= 4;
            d2 <<= 4;
            *r->out++ = (uint8_t)(level == 0 ? 0 : level == 1 ? 0x55 : 0xFF);
        } else {
            fresh = 0;
            l1 <<= 1;
            d1 <<= 1;
            l2 <<= 1;
            d2 <<= 1;
            /* "Light?", from which neighbours are light; if not, "mid?", from which are dark. */
            c = context_of(order, l0, (uint8_t)(l1 >> 8), (uint8_t)(l1 >> 16), (uint8_t)(l2 >> 8),
                           (uint8_t)(l2 >> 16)) &
                mask;
            if (state) {
                odds = state[c];
                yes = decision(&d, odds);
                state[c] = learnt(odds, yes, learn);
            } else {
                yes = nibble_decision(&d, BMP2GREY_READ(r->model + c) >> 4);
            }
            level = 0;
            if (!yes) {
                c = context_of(order, d0, (uint8_t)(d1 >> 8), (uint8_t)(d1 >> 16),
                               (uint8_t)(d2 >> 8), (uint8_t)(d2 >> 16)) &
                    mask;
                if (state) {
                    c = (uint16_t)(c + mask + 1);
                    odds = state[c];
                    yes = decision(&d, odds);
                    state[c] = learnt(odds, yes, learn);
                } else {
                    yes = nibble_decision(&d, BMP2GREY_READ(r->model + c) & 15);
                }
                /* mid 1, dark 3 */
                level = yes ? 1 : 3;
            }
            l0 = (uint8_t)(l0 << 1 | (level == 0));
            d0 = (uint8_t)(d0 << 1 | (level == 3));
            yes = codes & 0x40; /* the byte's fourth pixel? */
            codes = (uint8_t)(codes << 2 | level);
            if (yes) {
                *r->out++ = codes;
            }
        }
        if (yes) {
            /* The byte read below, the next of the rows above. */
            codes = 1;
            fresh = 1;
            r->pair[1 - flip] = (uint8_t)(l0 << 4 | (d0 & 15));
            b1 = r->pair[4 + flip];
            b2 = r->pair[5 - flip];
            r->pair += 2;
            feed(&l1, &d1, b1);
            feed(&l2, &d2, b2);
            if (r->out == r->out_end) {
                break;
            }
        }
    }
    r->l0 = l0;
    r->d0 = d0;
    r->codes = codes;
    put_window(r->l1, l1);
    put_window(r->d1, d1);
    put_window(r->l2, l2);
    put_window(r->d2, d2);
    r->range = d.range;
    r->offset = d.offset;
    r->next = d.next;
    r->bits = d.bits;
}
#endif

#if defined(BMP2GREY_AVR_LOOPS)
/* The static plane's pixels on AVR: run_pixels(r, 0) with each variable in a register of its own
   (r2 to r13 the windows, r14 and r15 l0 and d0, r16 codes, r17 bits, r18 to r21 range and
   offset, r22 and r23 the mask, r24 and r25 the model, X the pixels left, Y the run, Z the
   context), the decision a subroutine, the byte's end the only place the run's memory is
   written. About three times faster than the C, which avr-gcc keeps mostly on the stack. */
void bmp2grey_avr_pixels(struct bmp2grey_run* r);
/* The same for an adapting plane: the odds from r->model and r->state2, in RAM, learning. */
void bmp2grey_avr_adapting(struct bmp2grey_run* r);
__asm__(
    /* A static model's nibble 0, an eighth of a 256th: the bound range >> 11, made of the
       range's high byte, then on to the comparison at `back`. */
    ".macro bmp2grey_eighth back\n"
    "mov r0, r19\n"
    "lsr r0\n"
    "lsr r0\n"
    "lsr r0\n"
    "clr r1\n"
    "rjmp \\back\n"
    ".endm\n"
    /* An adapting plane's odds at Z learn from the answer, as learnt() does, the step at the
       run's offset 41 (32 or 16: the product's high byte is the shift); r1 cleared after.
       The step of r0, 1 at least, into r1, and the odds back in r0. */
    ".macro bmp2grey_step\n"
    "ldd r1, Y+41\n"
    "mul r0, r1\n"
    "ld r0, Z\n"
    "tst r1\n"
    "brne .Lbmp2grey_step\\@\n"
    "inc r1\n"
    ".Lbmp2grey_step\\@:\n"
    ".endm\n"
    /* Yes: p += the step of 256 - p, at most 255. */
    ".macro bmp2grey_learn_yes\n"
    "ld r0, Z\n"
    "neg r0\n"
    "bmp2grey_step\n"
    "add r0, r1\n"
    "brcc .Lbmp2grey_learnt\\@\n"
    "com r0\n"
    ".Lbmp2grey_learnt\\@:\n"
    "st Z, r0\n"
    "clr r1\n"
    ".endm\n"
    /* No: p -= the step of p, at least 1. */
    ".macro bmp2grey_learn_no\n"
    "ld r0, Z\n"
    "bmp2grey_step\n"
    "sub r0, r1\n"
    "brne .Lbmp2grey_learnt\\@\n"
    "inc r0\n"
    ".Lbmp2grey_learnt\\@:\n"
    "st Z, r0\n"
    "clr r1\n"
    ".endm\n"
    /* One loop for both kinds of plane: the macro's `adaptive` 1 for a plane whose odds learn */
    ".macro bmp2grey_loops name, adaptive\n"
    ".pushsection .text.\\name,\"ax\",@progbits\n"
    ".global \\name\n"
    ".type \\name, @function\n"
    "\\name:\n"
    "push r2\n"
    "push r3\n"
    "push r4\n"
    "push r5\n"
    "push r6\n"
    "push r7\n"
    "push r8\n"
    "push r9\n"
    "push r10\n"
    "push r11\n"
    "push r12\n"
    "push r13\n"
    "push r14\n"
    "push r15\n"
    "push r16\n"
    "push r17\n"
    "push r28\n"
    "push r29\n"
    "movw r28, r24\n"
    "ldd r18, Y+0\n"
    "ldd r19, Y+1\n"
    "ldd r20, Y+2\n"
    "ldd r21, Y+3\n"
    "ldd r24, Y+4\n"
    "ldd r25, Y+5\n"
    "ldd r22, Y+6\n"
    "ldd r23, Y+7\n"
    "ldd r17, Y+12\n"
    "ldd r14, Y+13\n"
    "ldd r15, Y+14\n"
    "ldd r16, Y+15\n"
    "ldd r26, Y+16\n"
    "ldd r27, Y+17\n"
    "ldd r2, Y+22\n"
    "ldd r3, Y+23\n"
    "ldd r4, Y+24\n"
    "ldd r5, Y+25\n"
    "ldd r6, Y+26\n"
    "ldd r7, Y+27\n"
    "ldd r8, Y+28\n"
    "ldd r9, Y+29\n"
    "ldd r10, Y+30\n"
    "ldd r11, Y+31\n"
    "ldd r12, Y+32\n"
    "ldd r13, Y+33\n"
    /* each byte: with runs, "that level, the four?" first for four pixels amid one level (the
       eight before, l0 and d0, and both rows above from six before to two past: the windows' bits
       4 to 15), the level kept in r23's bits 2 and 3 */
    "2:\n"
    "andi r23, 0xF3\n"
    "sbrs r23, 5\n"
    "rjmp 1f\n"
    "mov r30, r14\n"
    "cpi r30, 0xFF\n"
    "breq 90f\n"
    "mov r30, r15\n"
    "cpi r30, 0xFF\n"
    "breq 91f\n"
    "or r30, r14\n"
    "brne 1f\n"
    "mov r30, r3\n"
    "or r30, r6\n"
    "or r30, r9\n"
    "or r30, r12\n"
    "brne 1f\n"
    "mov r30, r2\n"
    "or r30, r5\n"
    "or r30, r8\n"
    "or r30, r11\n"
    "andi r30, 0xF0\n"
    "brne 1f\n"
    "ori r23, 0x04\n"
    ".if \\adaptive\n"
    "movw r30, r28\n"
    "adiw r30, 35\n"
    "ld r0, Z\n"
    ".else\n"
    "ldd r0, Y+35\n"
    ".endif\n"
    "rjmp 80f\n"
    /* light */
    "90:\n"
    "and r30, r3\n"
    "and r30, r9\n"
    "cpi r30, 0xFF\n"
    "brne 1f\n"
    "mov r30, r2\n"
    "and r30, r8\n"
    "ori r30, 0x0F\n"
    "cpi r30, 0xFF\n"
    "brne 1f\n"
    ".if \\adaptive\n"
    "movw r30, r28\n"
    "adiw r30, 34\n"
    "ld r0, Z\n"
    ".else\n"
    "ldd r0, Y+34\n"
    ".endif\n"
    "rjmp 80f\n"
    /* dark */
    "91:\n"
    "and r30, r6\n"
    "and r30, r12\n"
    "cpi r30, 0xFF\n"
    "brne 1f\n"
    "mov r30, r5\n"
    "and r30, r11\n"
    "ori r30, 0x0F\n"
    "cpi r30, 0xFF\n"
    "brne 1f\n"
    "ori r23, 0x08\n"
    ".if \\adaptive\n"
    "movw r30, r28\n"
    "adiw r30, 36\n"
    "ld r0, Z\n"
    ".else\n"
    "ldd r0, Y+36\n"
    ".endif\n"
    "rjmp 80f\n"
    /* each pixel, in a loop of each order's own */
    "1:\n"
    "sbrc r23, 7\n"
    "rjmp 200f\n"
    /* order 0 (W N NW NE WW W4 NN NNW NEE NNE): the rows above' windows one pixel on */
    "100:\n"
    "lsl r2\n"
    "rol r3\n"
    "lsl r5\n"
    "rol r6\n"
    "lsl r8\n"
    "rol r9\n"
    "lsl r11\n"
    "rol r12\n"
    /* "light?": its context from the light windows into Z */
    "mov r30, r3\n"
    "lsr r30\n"
    "andi r30, 0x06\n"
    "bst r3, 1\n"
    "bld r30, 3\n"
    "bst r14, 0\n"
    "bld r30, 0\n"
    "bst r14, 1\n"
    "bld r30, 4\n"
    "bst r14, 3\n"
    "bld r30, 5\n"
    "bst r9, 2\n"
    "bld r30, 6\n"
    "bst r9, 3\n"
    "bld r30, 7\n"
    "mov r31, r3\n"
    "andi r31, 1\n"
    "bst r9, 1\n"
    "bld r31, 1\n"
    "and r30, r22\n"
    "and r31, r23\n"
    /* its odds */
    ".if \\adaptive\n"
    "add r30, r24\n"
    "adc r31, r25\n"
    "ld r0, Z\n"
    ".else\n"
    "add r30, r24\n"
    "adc r31, r25\n"
    "lpm r0, Z\n"
    "mov r30, r0\n"
    "swap r30\n"
    "andi r30, 0x0F\n"
    "breq 1110f\n"
    "ori r30, lo8(kOdds)\n"
    "ldi r31, hi8(kOdds)\n"
    "lpm r0, Z\n"
    ".endif\n"
    ".if \\adaptive\n"
    "mul r19, r0\n"
    "cp r20, r0\n"
    "cpc r21, r1\n"
    "brsh 1101f\n"
    "movw r18, r0\n"
    "bmp2grey_learn_yes\n"
    "sbrc r19, 7\n"
    "rjmp 118f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 1103f\n"
    "rcall 56f\n"
    "1103:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "rjmp 118f\n"
    "1101:\n"
    "sub r20, r0\n"
    "sbc r21, r1\n"
    "sub r18, r0\n"
    "sbc r19, r1\n"
    "bmp2grey_learn_no\n"
    "sbrc r19, 7\n"
    "rjmp 1105f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 1104f\n"
    "rcall 56f\n"
    "1104:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "1105:\n"
    ".else\n"
    "mul r19, r0\n"
    "1111:\n"
    "cp r20, r0\n"
    "cpc r21, r1\n"
    "brsh 1101f\n"
    "movw r18, r0\n"
    "clr r1\n"
    "sbrc r19, 7\n"
    "rjmp 118f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 1103f\n"
    "rcall 56f\n"
    "1103:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "rjmp 118f\n"
    /* nibble 0 */
    "1110:\n"
    "bmp2grey_eighth 1111b\n"
    "1101:\n"
    "sub r20, r0\n"
    "sbc r21, r1\n"
    "sub r18, r0\n"
    "sbc r19, r1\n"
    "clr r1\n"
    "sbrc r19, 7\n"
    "rjmp 1105f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 1104f\n"
    "rcall 56f\n"
    "1104:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "1105:\n"
    ".endif\n"
    /* "mid?": its context from the dark windows */
    "mov r30, r6\n"
    "lsr r30\n"
    "andi r30, 0x06\n"
    "bst r6, 1\n"
    "bld r30, 3\n"
    "bst r15, 0\n"
    "bld r30, 0\n"
    "bst r15, 1\n"
    "bld r30, 4\n"
    "bst r15, 3\n"
    "bld r30, 5\n"
    "bst r12, 2\n"
    "bld r30, 6\n"
    "bst r12, 3\n"
    "bld r30, 7\n"
    "mov r31, r6\n"
    "andi r31, 1\n"
    "bst r12, 1\n"
    "bld r31, 1\n"
    "and r30, r22\n"
    "and r31, r23\n"
    ".if \\adaptive\n"
    "ldd r0, Y+37\n"
    "add r30, r0\n"
    "ldd r0, Y+38\n"
    "adc r31, r0\n"
    "ld r0, Z\n"
    ".else\n"
    "add r30, r24\n"
    "adc r31, r25\n"
    "lpm r0, Z\n"
    "mov r30, r0\n"
    "andi r30, 0x0F\n"
    "breq 1310f\n"
    "ori r30, lo8(kOdds)\n"
    "ldi r31, hi8(kOdds)\n"
    "lpm r0, Z\n"
    ".endif\n"
    ".if \\adaptive\n"
    "mul r19, r0\n"
    "cp r20, r0\n"
    "cpc r21, r1\n"
    "brsh 1301f\n"
    "movw r18, r0\n"
    "bmp2grey_learn_yes\n"
    "sbrc r19, 7\n"
    "rjmp 124f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 1303f\n"
    "rcall 56f\n"
    "1303:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "rjmp 124f\n"
    "1301:\n"
    "sub r20, r0\n"
    "sbc r21, r1\n"
    "sub r18, r0\n"
    "sbc r19, r1\n"
    "bmp2grey_learn_no\n"
    "sbrc r19, 7\n"
    "rjmp 1305f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 1304f\n"
    "rcall 56f\n"
    "1304:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "1305:\n"
    ".else\n"
    "mul r19, r0\n"
    "1311:\n"
    "cp r20, r0\n"
    "cpc r21, r1\n"
    "brsh 1301f\n"
    "movw r18, r0\n"
    "clr r1\n"
    "sbrc r19, 7\n"
    "rjmp 124f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 1303f\n"
    "rcall 56f\n"
    "1303:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "rjmp 124f\n"
    /* nibble 0 */
    "1310:\n"
    "bmp2grey_eighth 1311b\n"
    "1301:\n"
    "sub r20, r0\n"
    "sbc r21, r1\n"
    "sub r18, r0\n"
    "sbc r19, r1\n"
    "clr r1\n"
    "sbrc r19, 7\n"
    "rjmp 1305f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 1304f\n"
    "rcall 56f\n"
    "1304:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "1305:\n"
    ".endif\n"
    /* dark */
    "lsl r14\n"
    "sec\n"
    "rol r15\n"
    "lsl r16\n"
    "lsl r16\n"
    "ori r16, 3\n"
    "brcs 125f\n"
    "rjmp 100b\n"
    /* light */
    "118:\n"
    "sec\n"
    "rol r14\n"
    "lsl r15\n"
    "lsl r16\n"
    "lsl r16\n"
    "brcs 125f\n"
    "rjmp 100b\n"
    /* mid */
    "124:\n"
    "lsl r14\n"
    "lsl r15\n"
    "lsl r16\n"
    "lsl r16\n"
    "ori r16, 1\n"
    "brcs 125f\n"
    "rjmp 100b\n"
    "125:\n"
    "rjmp 40f\n"
    /* order 1 (W N W4 W8 N_W8 NN NW NE WW NN_W8): the rows above' windows one pixel on (only the
       order 1 reads their third bytes) */
    "200:\n"
    "lsl r2\n"
    "rol r3\n"
    "rol r4\n"
    "lsl r5\n"
    "rol r6\n"
    "rol r7\n"
    "lsl r8\n"
    "rol r9\n"
    "rol r10\n"
    "lsl r11\n"
    "rol r12\n"
    "rol r13\n"
    /* "light?": its context from the light windows into Z */
    "clr r31\n"
    "mov r30, r14\n"
    "andi r30, 1\n"
    "bst r3, 2\n"
    "bld r30, 1\n"
    "bst r14, 3\n"
    "bld r30, 2\n"
    "bst r14, 7\n"
    "bld r30, 3\n"
    "bst r4, 2\n"
    "bld r30, 4\n"
    "bst r9, 2\n"
    "bld r30, 5\n"
    "bst r3, 3\n"
    "bld r30, 6\n"
    "bst r3, 1\n"
    "bld r30, 7\n"
    "bst r14, 1\n"
    "bld r31, 0\n"
    "bst r10, 2\n"
    "bld r31, 1\n"
    "and r30, r22\n"
    "and r31, r23\n"
    /* its odds */
    ".if \\adaptive\n"
    "add r30, r24\n"
    "adc r31, r25\n"
    "ld r0, Z\n"
    ".else\n"
    "add r30, r24\n"
    "adc r31, r25\n"
    "lpm r0, Z\n"
    "mov r30, r0\n"
    "swap r30\n"
    "andi r30, 0x0F\n"
    "breq 2110f\n"
    "ori r30, lo8(kOdds)\n"
    "ldi r31, hi8(kOdds)\n"
    "lpm r0, Z\n"
    ".endif\n"
    ".if \\adaptive\n"
    "mul r19, r0\n"
    "cp r20, r0\n"
    "cpc r21, r1\n"
    "brsh 2101f\n"
    "movw r18, r0\n"
    "bmp2grey_learn_yes\n"
    "sbrc r19, 7\n"
    "rjmp 218f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 2103f\n"
    "rcall 56f\n"
    "2103:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "rjmp 218f\n"
    "2101:\n"
    "sub r20, r0\n"
    "sbc r21, r1\n"
    "sub r18, r0\n"
    "sbc r19, r1\n"
    "bmp2grey_learn_no\n"
    "sbrc r19, 7\n"
    "rjmp 2105f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 2104f\n"
    "rcall 56f\n"
    "2104:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "2105:\n"
    ".else\n"
    "mul r19, r0\n"
    "2111:\n"
    "cp r20, r0\n"
    "cpc r21, r1\n"
    "brsh 2101f\n"
    "movw r18, r0\n"
    "clr r1\n"
    "sbrc r19, 7\n"
    "rjmp 218f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 2103f\n"
    "rcall 56f\n"
    "2103:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "rjmp 218f\n"
    /* nibble 0 */
    "2110:\n"
    "bmp2grey_eighth 2111b\n"
    "2101:\n"
    "sub r20, r0\n"
    "sbc r21, r1\n"
    "sub r18, r0\n"
    "sbc r19, r1\n"
    "clr r1\n"
    "sbrc r19, 7\n"
    "rjmp 2105f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 2104f\n"
    "rcall 56f\n"
    "2104:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "2105:\n"
    ".endif\n"
    /* "mid?": its context from the dark windows */
    "clr r31\n"
    "mov r30, r15\n"
    "andi r30, 1\n"
    "bst r6, 2\n"
    "bld r30, 1\n"
    "bst r15, 3\n"
    "bld r30, 2\n"
    "bst r15, 7\n"
    "bld r30, 3\n"
    "bst r7, 2\n"
    "bld r30, 4\n"
    "bst r12, 2\n"
    "bld r30, 5\n"
    "bst r6, 3\n"
    "bld r30, 6\n"
    "bst r6, 1\n"
    "bld r30, 7\n"
    "bst r15, 1\n"
    "bld r31, 0\n"
    "bst r13, 2\n"
    "bld r31, 1\n"
    "and r30, r22\n"
    "and r31, r23\n"
    ".if \\adaptive\n"
    "ldd r0, Y+37\n"
    "add r30, r0\n"
    "ldd r0, Y+38\n"
    "adc r31, r0\n"
    "ld r0, Z\n"
    ".else\n"
    "add r30, r24\n"
    "adc r31, r25\n"
    "lpm r0, Z\n"
    "mov r30, r0\n"
    "andi r30, 0x0F\n"
    "breq 2310f\n"
    "ori r30, lo8(kOdds)\n"
    "ldi r31, hi8(kOdds)\n"
    "lpm r0, Z\n"
    ".endif\n"
    ".if \\adaptive\n"
    "mul r19, r0\n"
    "cp r20, r0\n"
    "cpc r21, r1\n"
    "brsh 2301f\n"
    "movw r18, r0\n"
    "bmp2grey_learn_yes\n"
    "sbrc r19, 7\n"
    "rjmp 224f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 2303f\n"
    "rcall 56f\n"
    "2303:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "rjmp 224f\n"
    "2301:\n"
    "sub r20, r0\n"
    "sbc r21, r1\n"
    "sub r18, r0\n"
    "sbc r19, r1\n"
    "bmp2grey_learn_no\n"
    "sbrc r19, 7\n"
    "rjmp 2305f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 2304f\n"
    "rcall 56f\n"
    "2304:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "2305:\n"
    ".else\n"
    "mul r19, r0\n"
    "2311:\n"
    "cp r20, r0\n"
    "cpc r21, r1\n"
    "brsh 2301f\n"
    "movw r18, r0\n"
    "clr r1\n"
    "sbrc r19, 7\n"
    "rjmp 224f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 2303f\n"
    "rcall 56f\n"
    "2303:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "rjmp 224f\n"
    /* nibble 0 */
    "2310:\n"
    "bmp2grey_eighth 2311b\n"
    "2301:\n"
    "sub r20, r0\n"
    "sbc r21, r1\n"
    "sub r18, r0\n"
    "sbc r19, r1\n"
    "clr r1\n"
    "sbrc r19, 7\n"
    "rjmp 2305f\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 2304f\n"
    "rcall 56f\n"
    "2304:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rcall 53f\n"
    "2305:\n"
    ".endif\n"
    /* dark */
    "lsl r14\n"
    "sec\n"
    "rol r15\n"
    "lsl r16\n"
    "lsl r16\n"
    "ori r16, 3\n"
    "brcs 225f\n"
    "rjmp 200b\n"
    /* light */
    "218:\n"
    "sec\n"
    "rol r14\n"
    "lsl r15\n"
    "lsl r16\n"
    "lsl r16\n"
    "brcs 225f\n"
    "rjmp 200b\n"
    /* mid */
    "224:\n"
    "lsl r14\n"
    "lsl r15\n"
    "lsl r16\n"
    "lsl r16\n"
    "ori r16, 1\n"
    "brcs 225f\n"
    "rjmp 200b\n"
    "225:\n"
    "rjmp 40f\n"
    /* the byte's last pixel: the byte handed out, the byte read below, the rows above' next; the
       end after the last byte */
    "40:\n"
    "st X+, r16\n"
    "41:\n"
    "mov r30, r14\n"
    "swap r30\n"
    "andi r30, 0xF0\n"
    "mov r16, r15\n"
    "andi r16, 0x0F\n"
    "or r16, r30\n"
    "ldd r30, Y+20\n"
    "ldd r31, Y+21\n"
    "sbrc r23, 6\n"
    "rjmp 45f\n"
    "std Z+1, r16\n"
    "ldd r0, Z+4\n"
    "ldd r16, Z+5\n"
    "rjmp 46f\n"
    "45:\n"
    "std Z+0, r16\n"
    "ldd r0, Z+5\n"
    "ldd r16, Z+4\n"
    "46:\n"
    "adiw r30, 2\n"
    "std Y+20, r30\n"
    "std Y+21, r31\n"
    "mov r30, r0\n"
    "lsr r30\n"
    "lsr r30\n"
    "andi r30, 0x3C\n"
    "or r2, r30\n"
    "mov r30, r0\n"
    "lsl r30\n"
    "lsl r30\n"
    "andi r30, 0x3C\n"
    "or r5, r30\n"
    "mov r30, r16\n"
    "lsr r30\n"
    "lsr r30\n"
    "andi r30, 0x3C\n"
    "or r8, r30\n"
    "mov r30, r16\n"
    "lsl r30\n"
    "lsl r30\n"
    "andi r30, 0x3C\n"
    "or r11, r30\n"
    "ldi r16, 1\n"
    "ldd r0, Y+18\n"
    "cp r26, r0\n"
    "ldd r0, Y+19\n"
    "cpc r27, r0\n"
    "brne 47f\n"
    "rjmp 60f\n"
    "47:\n"
    "rjmp 2b\n"
    /* "that level, the four?" */
    "80:\n"
    ".if \\adaptive\n"
    "rcall 58f\n"
    ".else\n"
    "rcall 50f\n"
    ".endif\n"
    "brts 85f\n"
    "rjmp 1b\n"
    /* four pixels of the level: the byte handed out its code four times, l0 and d0 as they were;
       the rows above of the level from two before to two past the next four, so their windows'
       bytes are (the bits past six before them are never read), the bits to come moved up */
    "85:\n"
    "ldi r30, 0x00\n"
    "ldi r31, 0xFF\n"
    "clr r0\n"
    "sbrc r23, 2\n"
    "ldi r30, 0x55\n"
    "sbrc r23, 2\n"
    "clr r31\n"
    "sbrs r23, 3\n"
    "rjmp 86f\n"
    "ldi r30, 0xFF\n"
    "clr r31\n"
    "com r0\n"
    "86:\n"
    "st X+, r30\n"
    "mov r3, r31\n"
    "mov r4, r31\n"
    "mov r9, r31\n"
    "mov r10, r31\n"
    "mov r6, r0\n"
    "mov r7, r0\n"
    "mov r12, r0\n"
    "mov r13, r0\n"
    "mov r30, r2\n"
    "swap r30\n"
    "andi r30, 0xF0\n"
    "mov r2, r30\n"
    "mov r30, r5\n"
    "swap r30\n"
    "andi r30, 0xF0\n"
    "mov r5, r30\n"
    "mov r30, r8\n"
    "swap r30\n"
    "andi r30, 0xF0\n"
    "mov r8, r30\n"
    "mov r30, r11\n"
    "swap r30\n"
    "andi r30, 0xF0\n"
    "mov r11, r30\n"
    "rjmp 41b\n"
    /* a decision of odds r0, T the answer, then the code made whole */
    "50:\n"
    "mul r19, r0\n"
    "cp r20, r0\n"
    "cpc r21, r1\n"
    "brsh 51f\n"
    "movw r18, r0\n"
    "clr r1\n"
    "set\n"
    "rjmp 52f\n"
    "51:\n"
    "sub r20, r0\n"
    "sbc r21, r1\n"
    "sub r18, r0\n"
    "sbc r19, r1\n"
    "clr r1\n"
    "clt\n"
    "52:\n"
    "sbrs r19, 7\n"
    "rjmp 53f\n"
    "ret\n"
    ".if \\adaptive\n"
    "58:\n"
    "mul r19, r0\n"
    "cp r20, r0\n"
    "cpc r21, r1\n"
    "brsh 59f\n"
    "movw r18, r0\n"
    "set\n"
    "bmp2grey_learn_yes\n"
    "rjmp 52b\n"
    "59:\n"
    "sub r20, r0\n"
    "sbc r21, r1\n"
    "sub r18, r0\n"
    "sbc r19, r1\n"
    "clt\n"
    "bmp2grey_learn_no\n"
    "rjmp 52b\n"
    ".endif\n"
    /* the code made whole: range <<= 1, offset = offset << 1 | the next bit, until range has its
       top bit */
    "53:\n"
    "lsl r18\n"
    "rol r19\n"
    "lsl r17\n"
    "brne 54f\n"
    "rcall 56f\n"
    "54:\n"
    "rol r20\n"
    "rol r21\n"
    "sbrs r19, 7\n"
    "rjmp 53b\n"
    "ret\n"
    /* the code's next byte into r17, its first bit in the carry (0 past the end) */
    "56:\n"
    "ldd r30, Y+8\n"
    "ldd r31, Y+9\n"
    "ldd r0, Y+10\n"
    "cp r30, r0\n"
    "ldd r0, Y+11\n"
    "cpc r31, r0\n"
    "ldi r17, 0\n"
    "brsh 57f\n"
    "lpm r17, Z+\n"
    "std Y+8, r30\n"
    "std Y+9, r31\n"
    "57:\n"
    "sec\n"
    "rol r17\n"
    "ret\n"
    "60:\n"
    "std Y+0, r18\n"
    "std Y+1, r19\n"
    "std Y+2, r20\n"
    "std Y+3, r21\n"
    "std Y+12, r17\n"
    "std Y+13, r14\n"
    "std Y+14, r15\n"
    "std Y+15, r16\n"
    "std Y+16, r26\n"
    "std Y+17, r27\n"
    "std Y+7, r23\n"
    "std Y+22, r2\n"
    "std Y+23, r3\n"
    "std Y+24, r4\n"
    "std Y+25, r5\n"
    "std Y+26, r6\n"
    "std Y+27, r7\n"
    "std Y+28, r8\n"
    "std Y+29, r9\n"
    "std Y+30, r10\n"
    "std Y+31, r11\n"
    "std Y+32, r12\n"
    "std Y+33, r13\n"
    "pop r29\n"
    "pop r28\n"
    "pop r17\n"
    "pop r16\n"
    "pop r15\n"
    "pop r14\n"
    "pop r13\n"
    "pop r12\n"
    "pop r11\n"
    "pop r10\n"
    "pop r9\n"
    "pop r8\n"
    "pop r7\n"
    "pop r6\n"
    "pop r5\n"
    "pop r4\n"
    "pop r3\n"
    "pop r2\n"
    "ret\n"
    ".size \\name, .-\\name\n"
    ".popsection\n"
    ".endm\n"
    "bmp2grey_loops bmp2grey_avr_pixels, 0\n"
    "bmp2grey_loops bmp2grey_avr_adapting, 1\n");
#endif

/* The pixels: on AVR a static plane's in assembly. */
static BMP2GREY_OWN_SECTION(pixels_static) void pixels_static(struct bmp2grey_run* r) {
#if defined(BMP2GREY_AVR_LOOPS)
    bmp2grey_avr_pixels(r);
#else
    run_pixels(r, 0, 0);
#endif
}

static BMP2GREY_OWN_SECTION(pixels_adapting) void pixels_adapting(struct bmp2grey_run* r) {
#if defined(BMP2GREY_AVR_LOOPS)
    bmp2grey_avr_adapting(r);
#else
    run_pixels(r, r->state, r->learn);
#endif
}

/* One row into `out`, from the pairs of the rows above at `pairs`. */
static BMP2GREY_ONE_COPY void decode_row(struct bmp2grey_plane* p, unsigned char* out,
                                         unsigned char* pairs, unsigned width) {
    struct bmp2grey_run r;
    unsigned x;
    uint8_t yes, left;
    if (p->k == 0) {
        return; /* a light picture: `out` stays as restart() left it */
    }
    /* The row the one above is? */
    if (p->state) {
        yes = decision(&p->d, p->same);
        p->same = learnt(p->same, yes, p->learn);
    } else {
        yes = decision(&p->d, BMP2GREY_READ(p->model + p->contexts));
    }
    if (yes || width == 0) {
        /* `out` still holds the row above; the row two above becomes it too */
        for (x = 0; x < p->row_bytes; ++x) {
            pairs[2 * x + 1 - p->flip] = pairs[2 * x + p->flip];
        }
        return;
    }
    start_run(&r, p, out, pairs);
    /* The whole bytes, then the last if it has less than four pixels: the 1 above its codes
       placed so that it moves out with its last, then its pixels moved up, the rest past the
       picture, light. */
    r.out_end = out + width / 4;
    if (r.out != r.out_end) {
        p->pixels(&r);
    }
    left = (uint8_t)(4 - (width & 3));
    if (left != 4) {
        r.out_end = r.out + 1;
        r.codes = (uint8_t)(1 << 2 * left);
        p->pixels(&r);
        /* the byte made holds its pixels' codes in its low bits */
        r.out[-1] = (uint8_t)(r.out[-1] << 2 * left);
        r.pair[-2 + 1 - p->flip] =
            (uint8_t)((r.l0 << left | 15 >> (4 - left)) << 4 | ((r.d0 << left) & 15));
    }
    p->flip ^= 1;
    for (x = 0; p->state && x < 3; ++x) {
        p->run_odds[x] = r.run_odds[x];
    }
    p->d.range = r.range;
    p->d.offset = r.offset;
    p->d.next = r.next;
    p->d.bits = r.bits;
}

/* Rows `first` to `first + count - 1` of `picture` (its grey plane) to `take`. The picture
   comes whole, in RAM, rather than as its fields: fewer arguments to pass on a small part. */
static void rows_using(const struct bmp2grey_picture* picture, unsigned first, unsigned count,
                       unsigned char* rows, unsigned char* state, bmp2grey_take_row take,
                       void* context, bmp2grey_pixels pixels) {
    struct bmp2grey_plane p;
    const unsigned width = picture->width, height = picture->height;
    unsigned y, last, segment, until = 0;
    /* The rows handed out: from `first`, `count` of them, within the picture. */
    if (first >= height) {
        return;
    }
    last = count > height - first ? height : first + count;
    /* Not (width + 3) / 4, which wraps to 0 for a width within 3 of the largest unsigned. */
    p.row_bytes = width / 4 + ((width & 3) != 0);
    p.state = state;
    p.pixels = pixels;
    open_plane(&p, picture->z, picture->z_size, height, picture->state_size);
    /* From the last restart at or above `first`. */
    segment = p.every != 0 ? first / p.every : 0;
    p.flip = 0;
    for (y = segment * p.every; y < last; ++y) {
        if (until == 0) {
            restart(&p, segment++, rows);
            until = p.every;
        }
        --until;
        decode_row(&p, rows, rows + p.row_bytes, width);
        if (y >= first) {
            take(y, rows, context);
        }
    }
}

BMP2GREY_OWN_SECTION(rows)
void bmp2grey_rows(const unsigned char* z, unsigned long z_size, unsigned width, unsigned height,
                   unsigned first, unsigned count, unsigned char* rows, unsigned char* state,
                   unsigned state_size, bmp2grey_take_row take, void* context) {
    const struct bmp2grey_picture picture = {z, z_size, 0, 0, width, height, state_size};
    rows_using(&picture, first, count, rows, state, take, context,
               state ? pixels_adapting : pixels_static);
}

/* The red plane, reached only through bmp2grey_rows_with_red, so a firmware that never calls
   it links none of it: the grey rows come from bmp2grey_rows as ever, and each is handed here,
   where its red row is decoded beside it. */
struct bmp2grey_red {
    struct bmp2grey_decoder d;
    const unsigned char* z;      /* the red plane's model */
    uint8_t none;                /* a model cut short: no red */
    unsigned char *above, *made; /* the red row above and the one being made */
    unsigned width;
    bmp2grey_take_rows take;
    void* context;
};

/* The red row beside the grey row `grey`: a decision for each light pixel, from its red
   neighbours W, NW, N and NE; then both go to the caller's `take`, and the red rows swap. */
static BMP2GREY_OWN_SECTION(take_with_red) void take_with_red(unsigned y, const unsigned char* grey,
                                                              void* context) {
    struct bmp2grey_red* r = (struct bmp2grey_red*)context;
    const unsigned char* above = r->above;
    unsigned char *row = r->made, *swap, byte = 0, w = 0, nw = 0, n = above[0] >> 7, ne, red;
    const unsigned width = r->width;
    unsigned x;
    for (x = 0; x < width; ++x) {
        const unsigned next = x + 1;
        ne = next < width ? (above[next >> 3] >> (7 - (next & 7))) & 1 : 0;
        red = 0;
        if (!r->none && ((grey[x >> 2] >> (6 - 2 * (x & 3))) & 3) == 0) {
            red = decision(&r->d, BMP2GREY_READ(r->z + (w | nw << 1 | n << 2 | ne << 3)));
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

/* The red plane's rows beside the grey ones, the grey decoded by `pixels`. */
static BMP2GREY_OWN_SECTION(rows_with_red_using) void rows_with_red_using(
    const struct bmp2grey_picture* picture, unsigned char* rows, unsigned char* red_rows,
    unsigned char* state, bmp2grey_take_rows take, void* context, bmp2grey_pixels pixels) {
    struct bmp2grey_red red;
    const unsigned char* red_z = picture->red_z;
    const unsigned long red_z_size = picture->red_z_size;
    const unsigned width = picture->width;
    const unsigned red_bytes = width / 8 + ((width & 7) != 0); /* as row_bytes: no wrap */
    unsigned x;
    red.above = red_rows;
    red.made = red_rows + red_bytes;
    red.width = width;
    red.take = take;
    red.context = context;
    red.z = red_z;
    red.none = 0;
    if (red_z && red_z_size >= 16) {
        start_code(&red.d, red_z + 16, red_z + red_z_size);
    } else {
        /* A model cut short: no red, and nothing past the array is read. */
        red.none = 1;
    }
    for (x = 0; x < red_bytes; ++x) {
        red.above[x] = 0; /* no red above the first row */
    }
    rows_using(picture, 0, picture->height, rows, state, take_with_red, &red, pixels);
}

BMP2GREY_OWN_SECTION(rows_with_red)
void bmp2grey_rows_with_red(const unsigned char* z, unsigned long z_size,
                            const unsigned char* red_z, unsigned long red_z_size, unsigned width,
                            unsigned height, unsigned char* rows, unsigned char* red_rows,
                            unsigned char* state, unsigned state_size, bmp2grey_take_rows take,
                            void* context) {
    const struct bmp2grey_picture picture = {z,     z_size, red_z,     red_z_size,
                                             width, height, state_size};
    rows_with_red_using(&picture, rows, red_rows, state, take, context,
                        state ? pixels_adapting : pixels_static);
}

/* A generated unit's picture, read out of flash on AVR. Its widths are the unit's own, so the
   rooms are taken on the stack here, once, rather than in each picture's entries. */
static void picture_of(struct bmp2grey_picture* to, const struct bmp2grey_picture* picture) {
#if defined(__AVR__)
    memcpy_P(to, picture, sizeof *to);
#else
    *to = *picture;
#endif
}

#if defined(_MSC_VER)
#include <malloc.h>
#define BMP2GREY_ROOM(name, bytes) unsigned char* name = (unsigned char*)_alloca(bytes)
#else
#define BMP2GREY_ROOM(name, bytes) unsigned char name[bytes]
#endif

/* The two kinds apart, each taking only its own rooms, so that a firmware links only its own. */
BMP2GREY_OWN_SECTION(picture_rows)
void bmp2grey_picture_rows(unsigned first, unsigned count, bmp2grey_take_row take, void* context,
                           const struct bmp2grey_picture* picture) {
    struct bmp2grey_picture p;
    picture_of(&p, picture);
    {
        BMP2GREY_ROOM(rows, BMP2GREY_ROWS_ROOM(p.width));
        rows_using(&p, first, count, rows, 0, take, context, pixels_static);
    }
}

BMP2GREY_OWN_SECTION(picture_rows_adapting)
void bmp2grey_picture_rows_adapting(unsigned first, unsigned count, bmp2grey_take_row take,
                                    void* context, const struct bmp2grey_picture* picture) {
    struct bmp2grey_picture p;
    picture_of(&p, picture);
    {
        BMP2GREY_ROOM(rows, BMP2GREY_ROWS_ROOM(p.width));
        BMP2GREY_ROOM(state, p.state_size + 1);
        rows_using(&p, first, count, rows, state, take, context, pixels_adapting);
    }
}

/* A picture's rows with red, decoded by `pixels`, and with its odds' room if `adapting`. */
static BMP2GREY_OWN_SECTION(picture_with_red) void picture_with_red(
    bmp2grey_take_rows take, void* context, const struct bmp2grey_picture* picture,
    bmp2grey_pixels pixels, uint8_t adapting) {
    struct bmp2grey_picture p;
    picture_of(&p, picture);
    {
        BMP2GREY_ROOM(rows, BMP2GREY_ROWS_ROOM(p.width));
        BMP2GREY_ROOM(red_rows, 2 * (p.width / 8 + (p.width % 8 != 0)));
        BMP2GREY_ROOM(state, p.state_size + 1); /* never of no bytes */
        rows_with_red_using(&p, rows, red_rows, adapting ? state : 0, take, context, pixels);
    }
}

BMP2GREY_OWN_SECTION(picture_rows_with_red)
void bmp2grey_picture_rows_with_red(bmp2grey_take_rows take, void* context,
                                    const struct bmp2grey_picture* picture) {
    picture_with_red(take, context, picture, pixels_static, 0);
}

BMP2GREY_OWN_SECTION(picture_rows_with_red_adapting)
void bmp2grey_picture_rows_with_red_adapting(bmp2grey_take_rows take, void* context,
                                             const struct bmp2grey_picture* picture) {
    picture_with_red(take, context, picture, pixels_adapting, 1);
}
