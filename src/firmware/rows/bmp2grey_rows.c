/* The decoder of bmp2grey's compressed grey plane; the format is in bmp2grey_rows.h. Made for
   the smallest part: no data but two small tables in flash, the state in a few locals, the rows
   (and an adapting plane's odds) in a room on the stack. Two decoders of the one format: the
   fast one, and with BMP2GREY_ROWS_SMALL the small one. On AVR each is written for the part in
   assembly, in bmp2grey_rows_avr.h beside this file; elsewhere each is C of its own below. */
#include "bmp2grey_rows.h"

#include <stdint.h>

/* The AVR loops, where the part has the instructions they take (an ATtiny without a multiplier
   runs the C, as does a build that defines BMP2GREY_NO_AVR_LOOPS). */
#if defined(__AVR__) && defined(__AVR_HAVE_MUL__) && defined(__AVR_HAVE_MOVW__) &&                 \
    defined(__AVR_HAVE_LPMX__) && !defined(BMP2GREY_NO_AVR_LOOPS)
#define BMP2GREY_AVR_LOOPS 1
/* The loops are in bmp2grey_rows_avr.h beside this file; a copy of this file alone runs the C. */
#if defined(__has_include)
#if !__has_include("bmp2grey_rows_avr.h")
#undef BMP2GREY_AVR_LOOPS
#endif
#endif
/* The small loop reads the registers through the data space, which an XMEGA has not. */
#if defined(BMP2GREY_ROWS_SMALL) && defined(__AVR_XMEGA__)
#undef BMP2GREY_AVR_LOOPS
#endif
#endif
/* The small decoder's C (below) is a design of its own: rows kept as the plane holds them, no
   windows; on AVR with the loops it is the assembly's small loop in the fast one's frame. */
#if defined(BMP2GREY_ROWS_SMALL) && !defined(BMP2GREY_AVR_LOOPS)
#define BMP2GREY_SMALL 1
#else
#define BMP2GREY_SMALL 0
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

/* Compiled whole, or one part at a time (BMP2GREY_ROWS_PART 1 to 9, below) into a library of
   an object for each kind and each entry, so that a firmware linked without --gc-sections takes
   only the objects its pictures call. */
#define BMP2GREY_PART_STATIC 1   /* a static plane's decoding */
#define BMP2GREY_PART_ADAPTING 2 /* an adapting plane's */
#define BMP2GREY_PART_ROWS 3     /* bmp2grey_rows() */
#define BMP2GREY_PART_PICTURE_ROWS 4
#define BMP2GREY_PART_PICTURE_ROWS_ADAPTING 5
#define BMP2GREY_PART_RED 6 /* the red plane's decoding */
#define BMP2GREY_PART_ROWS_WITH_RED 7
#define BMP2GREY_PART_PICTURE_ROWS_WITH_RED 8
#define BMP2GREY_PART_PICTURE_ROWS_WITH_RED_ADAPTING 9
#if defined(BMP2GREY_ROWS_PART)
#define BMP2GREY_PART(name) (BMP2GREY_ROWS_PART == BMP2GREY_PART_##name)
#else
#define BMP2GREY_PART(name) 1
#endif
#if defined(BMP2GREY_AVR_LOOPS)
#define BMP2GREY_HAS_AVR_LOOPS 1
#else
#define BMP2GREY_HAS_AVR_LOOPS 0
#endif
/* The parts that decode the grey plane in C, and those that make a call of it. */
#define BMP2GREY_C_DECODING                                                                        \
    (!BMP2GREY_HAS_AVR_LOOPS && !BMP2GREY_SMALL &&                                                 \
     (BMP2GREY_PART(STATIC) || BMP2GREY_PART(ADAPTING)))
/* The small decoder's decoding, both kinds', is in the static part; the adapting part only
   calls it. */
#define BMP2GREY_SMALL_DECODING (BMP2GREY_SMALL && BMP2GREY_PART(STATIC))
#define BMP2GREY_PICTURE_ENTRY                                                                     \
    (BMP2GREY_PART(PICTURE_ROWS) || BMP2GREY_PART(PICTURE_ROWS_ADAPTING) ||                        \
     BMP2GREY_PART(PICTURE_ROWS_WITH_RED) || BMP2GREY_PART(PICTURE_ROWS_WITH_RED_ADAPTING))
/* On AVR the assembly makes the call of a picture without red itself. */
#define BMP2GREY_PICTURE_CALL                                                                      \
    (BMP2GREY_PICTURE_ENTRY && (!BMP2GREY_HAS_AVR_LOOPS || BMP2GREY_PART(PICTURE_ROWS_WITH_RED) || \
                                BMP2GREY_PART(PICTURE_ROWS_WITH_RED_ADAPTING)))
#define BMP2GREY_CALLING                                                                           \
    (BMP2GREY_PICTURE_CALL || BMP2GREY_PART(ROWS) || BMP2GREY_PART(ROWS_WITH_RED))

/* The odds a static model's nibbles name, in 256ths; on 16 bytes' bounds, so that the AVR loops
   find an odds' place with an or. Nibble 0 names an eighth of a 256th, finer than a byte can
   say (range >> 11 of the range): the flat areas of an ordered dither are "not light" and "not
   mid" almost everywhere, and at a 256th they cost a bit every 180 pixels. Its entry here is
   never read. */
#if BMP2GREY_PART(STATIC) || BMP2GREY_C_DECODING
#if defined(__GNUC__)
__attribute__((aligned(16), used)) /* used: on AVR only the assembly reads it */
#endif
static const unsigned char bmp2grey_odds[16] BMP2GREY_FLASH = {BMP2GREY_ODDS};
#endif

/* The template's neighbours from the last to the first, each E (x, y): the contexts are built
   a bit at a time, neighbour i ending in bit i. */
#define BMP2GREY_PAIR(x, y) (x, y),
#define BMP2GREY_BACKWARDS(E, a, b, c, d, e, f, g, h, i, j, end)                                   \
    E j E i E h E g E f E e E d E c E b E a
#define BMP2GREY_EACH_BACKWARDS(E, ...) BMP2GREY_BACKWARDS(E, __VA_ARGS__)
#define BMP2GREY_ORDER_BACKWARDS(E, order) BMP2GREY_EACH_BACKWARDS(E, order(BMP2GREY_PAIR))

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
   come, from bit 7 (left of the picture, light). The AVR loops read this struct by the offsets
   below: the pointers first, so that it has no gaps whatever their size. */
/* A room on the stack of a size known only when called. */
#if defined(_MSC_VER)
#include <malloc.h>
#define BMP2GREY_ROOM(name, bytes) unsigned char* name = (unsigned char*)_alloca(bytes)
#else
#define BMP2GREY_ROOM(name, bytes) unsigned char name[bytes]
#endif

/* The arithmetic decoder's state: the byte being read holds its bits not yet used at the top
   and a 1 below them, so that it is empty when only that 1 is left: 0x80. */
struct bmp2grey_decoder {
    const unsigned char* next; /* the next byte of the code */
    const unsigned char* end;
    uint16_t range;
    uint16_t offset; /* the code read so far, less the interval's low end */
    uint8_t bits;
};

struct bmp2grey_run {
    const unsigned char* model; /* a static plane's nibbles, a byte a context */
    unsigned char* out;         /* the next byte of the row handed out */
    unsigned char* out_end;     /* where the run ends */
    unsigned char* pair;        /* the pair of the byte being made */
    unsigned char* state2;      /* an adapting plane's odds of the second decisions */
    unsigned char* state;       /* an adapting plane's odds, or null */
    const unsigned char* table; /* not read; kept, so that the fields after it stay where the fast loop reads them */
    /* The decoder, and after it the fields the AVR loops hold in registers from r2 on, in the
       registers' order: the decoder's range, offset and bits, then these. */
    struct bmp2grey_decoder d;
    uint8_t l1[3], d1[3], l2[3], d2[3]; /* the windows, low byte first */
    uint8_t l0;                         /* this row's light bits, x - 1 in bit 0 */
    uint8_t codes;                      /* the pixels of the byte being made, above a 1 */
    uint8_t mask;                       /* the low byte of (1 << k) - 1 */
    uint8_t d0;                         /* this row's dark bits */
    uint8_t flags;       /* bits 0 and 1: the mask's high byte; 5: runs, 6: `flip`, 7: the order */
    uint8_t run_odds[3]; /* the odds of "that level, the four?", each level's */
    uint8_t learn;       /* an adapting plane's step (see learnt()) */
};

/* Where each field of the run is, for pointers of `p` bytes and a decoder of `q` (2 and 9 on
   AVR, where the assembly reads them so), checked on every build against the compiler's own
   layout. */
#define BMP2GREY_AT_MODEL(p, q) 0
#define BMP2GREY_AT_OUT(p, q) (p)
#define BMP2GREY_AT_OUT_END(p, q) (2 * (p))
#define BMP2GREY_AT_PAIR(p, q) (3 * (p))
#define BMP2GREY_AT_STATE2(p, q) (4 * (p))
#define BMP2GREY_AT_STATE(p, q) (5 * (p))
#define BMP2GREY_AT_TABLE(p, q) (6 * (p))
#define BMP2GREY_AT_NEXT(p, q) (7 * (p))
#define BMP2GREY_AT_END(p, q) (8 * (p))
#define BMP2GREY_AT_RANGE(p, q) (9 * (p))
#define BMP2GREY_AT_OFFSET(p, q) (9 * (p) + 2)
#define BMP2GREY_AT_BITS(p, q) (9 * (p) + 4)
#define BMP2GREY_AT_L1(p, q) (7 * (p) + (q))
#define BMP2GREY_AT_L0(p, q) (7 * (p) + (q) + 12)
#define BMP2GREY_AT_CODES(p, q) (7 * (p) + (q) + 13)
#define BMP2GREY_AT_MASK(p, q) (7 * (p) + (q) + 14)
#define BMP2GREY_AT_D0(p, q) (7 * (p) + (q) + 15)
#define BMP2GREY_AT_FLAGS(p, q) (7 * (p) + (q) + 16)
#define BMP2GREY_AT_RUN_ODDS(p, q) (7 * (p) + (q) + 17)
#define BMP2GREY_AT_LEARN(p, q) (7 * (p) + (q) + 20)
/* The fast AVR loop's registers for this row's light bits and the first window's (see
   bmp2grey_rows_avr.h). */
#define BMP2GREY_REGISTER_L0 19
#define BMP2GREY_REGISTER_L1 7

#include <stddef.h>
#define BMP2GREY_IS_AT(field, at)                                                                  \
    (offsetof(struct bmp2grey_run, field) == at(sizeof(void*), sizeof(struct bmp2grey_decoder)))
typedef char bmp2grey_run_layout
    [BMP2GREY_IS_AT(model, BMP2GREY_AT_MODEL) && BMP2GREY_IS_AT(out, BMP2GREY_AT_OUT) &&
             BMP2GREY_IS_AT(out_end, BMP2GREY_AT_OUT_END) &&
             BMP2GREY_IS_AT(pair, BMP2GREY_AT_PAIR) && BMP2GREY_IS_AT(state2, BMP2GREY_AT_STATE2) &&
             BMP2GREY_IS_AT(state, BMP2GREY_AT_STATE) && BMP2GREY_IS_AT(table, BMP2GREY_AT_TABLE) &&
             BMP2GREY_IS_AT(d.next, BMP2GREY_AT_NEXT) && BMP2GREY_IS_AT(d.end, BMP2GREY_AT_END) &&
             BMP2GREY_IS_AT(d.range, BMP2GREY_AT_RANGE) &&
             BMP2GREY_IS_AT(d.offset, BMP2GREY_AT_OFFSET) &&
             BMP2GREY_IS_AT(d.bits, BMP2GREY_AT_BITS) && BMP2GREY_IS_AT(l1, BMP2GREY_AT_L1) &&
             BMP2GREY_IS_AT(l0, BMP2GREY_AT_L0) && BMP2GREY_IS_AT(codes, BMP2GREY_AT_CODES) &&
             BMP2GREY_IS_AT(mask, BMP2GREY_AT_MASK) && BMP2GREY_IS_AT(d0, BMP2GREY_AT_D0) &&
             BMP2GREY_IS_AT(flags, BMP2GREY_AT_FLAGS) &&
             BMP2GREY_IS_AT(run_odds, BMP2GREY_AT_RUN_ODDS) &&
             BMP2GREY_IS_AT(learn, BMP2GREY_AT_LEARN) &&
             /* on AVR the decoder's registers and the fields after them are one block */
             (sizeof(void*) != 2 || sizeof(struct bmp2grey_decoder) == 9)
         ? 1
         : -1];

/* The small AVR decoder's registers for its windows (see bmp2grey_rows_avr.h): the row above's
   four bytes from BMP2GREY_SMALL_ABOVE, the lowest the byte fed in last, pixel x - 8 at the
   top of the highest; the row two above's so from BMP2GREY_SMALL_TWO_ABOVE; this row's last
   eight pixels in two from BMP2GREY_SMALL_MADE, pixel x - 1 in the lowest's low bits. */
#define BMP2GREY_SMALL_ABOVE 7
#define BMP2GREY_SMALL_TWO_ABOVE 11
#define BMP2GREY_SMALL_MADE 15
#if defined(BMP2GREY_ROWS_SMALL) && defined(BMP2GREY_AVR_LOOPS) &&                                 \
    (BMP2GREY_PART(STATIC) || BMP2GREY_PART(ADAPTING))
/* Its template: for each neighbour (x, y) from the last to the first, the register that holds
   its pixel and the multiplier that brings the pixel's two bits to the top of the product's low
   byte; a run of k neighbours starts 2 (10 - k) bytes in. */
#define BMP2GREY_SMALL_REGISTER(x, y)                                                              \
    ((y) == 0 ? BMP2GREY_SMALL_MADE + ((x) < -4)                                                   \
              : ((y) == -1 ? BMP2GREY_SMALL_ABOVE : BMP2GREY_SMALL_TWO_ABOVE) + 3 - ((x) + 8) / 4)
#define BMP2GREY_SMALL_MULTIPLIER(x, y)                                                            \
    ((y) == 0 ? 1 << (6 - 2 * ((-1 - (x)) & 3)) : 1 << (2 * (((x) + 8) & 3)))
#define BMP2GREY_SMALL_ENTRY(x, y) BMP2GREY_SMALL_REGISTER(x, y), BMP2GREY_SMALL_MULTIPLIER(x, y),
__attribute__((used)) /* only the assembly reads it */
static const unsigned char bmp2grey_small_template[2][20] BMP2GREY_FLASH = {
    {BMP2GREY_ORDER_BACKWARDS(BMP2GREY_SMALL_ENTRY, BMP2GREY_ORDER_0)},
    {BMP2GREY_ORDER_BACKWARDS(BMP2GREY_SMALL_ENTRY, BMP2GREY_ORDER_1)}};
/* What must be of one level around four pixels for a run, at the first of them, as the
   format says: a register and the pixels of it that count. This row's eight before (the lower
   register is the level's own); both rows above from six before them to two past. Then a 0. */
__attribute__((used)) static const unsigned char bmp2grey_small_around[19] BMP2GREY_FLASH = {
    BMP2GREY_SMALL_MADE + 1,      0xFF, BMP2GREY_SMALL_ABOVE + 3,     0x0F,
    BMP2GREY_SMALL_ABOVE + 2,     0xFF, BMP2GREY_SMALL_ABOVE + 1,     0xFF,
    BMP2GREY_SMALL_ABOVE,         0xF0, BMP2GREY_SMALL_TWO_ABOVE + 3, 0x0F,
    BMP2GREY_SMALL_TWO_ABOVE + 2, 0xFF, BMP2GREY_SMALL_TWO_ABOVE + 1, 0xFF,
    BMP2GREY_SMALL_TWO_ABOVE,     0xF0, 0};
#endif

/* The pixels of a run: a static plane's or an adapting one's, so that a firmware links only
   the kind its pictures are. */
typedef void (*bmp2grey_pixels)(struct bmp2grey_run* r);

/* What an entry asks of the grey plane's decoding: rows `first` to `first + count - 1` of
   `picture` to `take`, in the caller's rooms, or where `rows` is null in rooms the decoding
   takes on the stack (the rows, and for an adapting plane its odds). */
struct bmp2grey_call {
    struct bmp2grey_picture picture;
    unsigned first, count;
    unsigned char* rows;
    unsigned char* state;
    bmp2grey_take_row take;
    void* context;
    void* stack; /* on AVR, the assembly's own: where the stack was when it was called */
};

/* A decoding of the grey plane: a static plane's or an adapting one's. */
typedef void (*bmp2grey_decoding)(struct bmp2grey_call* call);

/* The pieces one part calls in another: the decodings (in C or, on AVR, in assembly) and the
   red plane's. */
#if defined(BMP2GREY_AVR_LOOPS)
void bmp2grey_avr_pixels(struct bmp2grey_call* call);
void bmp2grey_avr_adapting(struct bmp2grey_call* call);
#define BMP2GREY_STATIC_ROWS bmp2grey_avr_pixels
#define BMP2GREY_ADAPTING_ROWS bmp2grey_avr_adapting
/* The same of a generated unit's picture, in flash, the call made in the assembly. */
void bmp2grey_avr_pixels_picture(unsigned first, unsigned count, bmp2grey_take_row take,
                                 void* context, const struct bmp2grey_picture* picture);
void bmp2grey_avr_adapting_picture(unsigned first, unsigned count, bmp2grey_take_row take,
                                   void* context, const struct bmp2grey_picture* picture);
#elif BMP2GREY_SMALL
/* The small decoder's: both kinds one decoding, `adapting` 1 for NAME_adaptive_z. */
void bmp2grey_small_rows(struct bmp2grey_call* call, uint8_t adapting);
void bmp2grey_small_static(struct bmp2grey_call* call);
void bmp2grey_small_adapting(struct bmp2grey_call* call);
#define BMP2GREY_STATIC_ROWS bmp2grey_small_static
#define BMP2GREY_ADAPTING_ROWS bmp2grey_small_adapting
#else
void bmp2grey_static_rows(struct bmp2grey_call* call);
void bmp2grey_adapting_rows(struct bmp2grey_call* call);
#define BMP2GREY_STATIC_ROWS bmp2grey_static_rows
#define BMP2GREY_ADAPTING_ROWS bmp2grey_adapting_rows
#endif
void bmp2grey_red_rows(struct bmp2grey_call* c, unsigned char* red_rows, bmp2grey_take_rows take,
                       void* context, bmp2grey_decoding decoding);

#if BMP2GREY_PART(RED) || BMP2GREY_C_DECODING || BMP2GREY_SMALL_DECODING

static BMP2GREY_OWN_SECTION(next_bit) uint8_t next_bit(struct bmp2grey_decoder* d) {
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
static BMP2GREY_ONE_COPY
BMP2GREY_OWN_SECTION(normalize) void normalize(struct bmp2grey_decoder* d) {
    while (!(d->range & 0x8000u)) {
        d->range = (uint16_t)(d->range << 1);
        d->offset = (uint16_t)(d->offset << 1 | next_bit(d));
    }
}

/* A code from `next` to `end`, started afresh. */
static BMP2GREY_ONE_COPY BMP2GREY_OWN_SECTION(start_code) void start_code(
    struct bmp2grey_decoder* d, const unsigned char* next, const unsigned char* end) {
    d->next = next;
    d->end = end;
    d->range = 1;
    d->offset = 0;
    d->bits = 0x80;
    normalize(d);
}

/* An 8 by 8 bit product (avr-gcc makes two multiplies of the plain expression). */
static inline uint16_t product(uint8_t a, uint8_t b) {
#if defined(__AVR_HAVE_MUL__)
    uint16_t r;
    __asm__("mul %1, %2\n\tmovw %0, r0\n\tclr r1" : "=r"(r) : "r"(a), "r"(b));
    return r;
#else
    return (uint16_t)(a * b);
#endif
}

/* One decision whose yes takes `bound` of the range. */
static BMP2GREY_ONE_COPY BMP2GREY_OWN_SECTION(decide)
uint8_t decide(struct bmp2grey_decoder* d, uint16_t bound) {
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
static BMP2GREY_ONE_COPY BMP2GREY_OWN_SECTION(decision)
uint8_t decision(struct bmp2grey_decoder* d, uint8_t p) {
    return decide(d, product((uint8_t)(d->range >> 8), p));
}

#endif

#if BMP2GREY_C_DECODING || BMP2GREY_SMALL_DECODING
/* Odds that learn: `learn` 256ths of the way towards the answer (32, an eighth, or 16, a
   sixteenth: a product's high byte is the shift, as the AVR loop makes it), a step at least,
   within 1 to 255. */
static BMP2GREY_ONE_COPY uint8_t learnt(uint8_t p, uint8_t yes, uint8_t learn) {
    /* how far the answer is: 256 - p or p, 1 to 255 */
    const uint8_t far = yes ? (uint8_t)(0u - p) : p;
    uint8_t step = (uint8_t)(product(far, learn) >> 8);
    step = step ? step : far != 1;
    return (uint8_t)(yes ? p + step : p - step);
}
#endif

#if BMP2GREY_C_DECODING
/* The C of the decoding, which on most AVR parts is in assembly (bmp2grey_rows_avr.h). */

/* A decision of odds that learn, at `odds`. */
static BMP2GREY_ONE_COPY uint8_t learning_decision(struct bmp2grey_run* r, uint8_t* odds) {
    const uint8_t yes = decision(&r->d, *odds);
    *odds = learnt(*odds, yes, r->learn);
    return yes;
}

/* The grey plane being decoded: the run, the decoder's state, lasts the whole picture. */
struct bmp2grey_plane {
    const unsigned char* same;  /* a static plane's odds that a row is the row above */
    const unsigned char* table; /* the restart points */
    const unsigned char* code;  /* the first segment's code */
    const unsigned char* end;   /* the array's end */
    unsigned reach;             /* how far past `code` a restart point may say, at most */
    unsigned every, segments;   /* rows between restarts (0: none), and segments */
    unsigned row_bytes;         /* of a row, four pixels a byte */
    uint8_t k;                  /* 0 for a light picture */
    uint8_t same_odds;          /* an adapting plane's odds that a row is the row above */
    bmp2grey_pixels pixels;     /* pixels_static() or pixels_adapting() */
    struct bmp2grey_run r;      /* last: the fields above near the struct's start, where avr-gcc
                                   reaches them in one instruction */
};

/* A number of two bytes, the higher first. */
static BMP2GREY_ONE_COPY unsigned number_at(const unsigned char* at) {
    return (unsigned)BMP2GREY_READ(at) << 8 | BMP2GREY_READ(at + 1);
}

/* The array's template, model and restart points, checked; a light picture (k 0) when
   they are not all there or not known. `p->r.state` is an adapting plane's room, or null. */
static void open_plane(struct bmp2grey_plane* p, const unsigned char* z, unsigned long z_size,
                       unsigned height, unsigned state_size) {
    struct bmp2grey_run* r = &p->r;
    /* What the checks need of the size: a restart point says at most 65535. */
    const unsigned size = z_size > 0xFFFFu ? 0xFFFFu : (unsigned)z_size;
    const uint8_t t = size != 0 ? BMP2GREY_READ(z) : 0, k = t & 15, runs = t >> 5 & 1;
    unsigned head, contexts, segments;
    p->k = 0;
    p->every = 0;
    p->segments = 1;
    /* this format's mark; k 4 to 10, order 0 or 1, runs or not (bit 6, learning slowly, is
       read only where the odds learn) */
    if (k < 4 || k > 10 || !(t & 0x80)) {
        return;
    }
    contexts = 1u << k;
    if (r->state && 2 * contexts > state_size) {
        return;
    }
    head = 1 + (r->state ? 0 : contexts + 1 + runs * 3);
    if (size < head + 2) {
        return;
    }
    p->every = number_at(z + head);
    segments = p->every != 0 ? (height - 1) / p->every + 1 : 1;
    /* Two bytes a restart point past the first segment's. */
    if ((size - head - 2) / 2 < segments - 1) {
        p->every = 0;
        return;
    }
    p->segments = segments;
    p->k = k;
    p->table = z + head + 2;
    p->code = p->table + 2 * (segments - 1);
    p->end = z + z_size;
    p->reach = size - head - 2 - 2 * (segments - 1);
    r->model = z + 1;
    p->same = z + 1 + contexts;
    r->mask = (uint8_t)(contexts - 1);
    r->flags = (uint8_t)((contexts - 1) >> 8 | runs << 5 | (t & 0x10) << 3);
    r->learn = (uint8_t)(t & 0x40 ? 16 : 32);
    if (r->state) {
        r->model = r->state;
        r->state2 = r->state + contexts;
    } else {
        /* A static array holds the runs' odds only where it has runs. */
        for (head = 0; runs && head < 3; ++head) {
            r->run_odds[head] = BMP2GREY_READ(p->same + 1 + head);
        }
    }
}

/* The start of segment `segment`: its code, the rows light, the odds afresh. `rows` is the row
   handed out, then the pairs of bytes of the two above (see struct bmp2grey_run). */
static void restart(struct bmp2grey_plane* p, unsigned segment, unsigned char* rows) {
    struct bmp2grey_run* r = &p->r;
    unsigned from = 0, to, x;
    const unsigned char* end = p->end;
    if (p->k != 0) {
        if (segment != 0) {
            from = number_at(p->table + 2 * (segment - 1));
            from = from < p->reach ? from : p->reach;
        }
        if (segment + 1 < p->segments) {
            to = number_at(p->table + 2 * segment);
            to = to < p->reach ? to : p->reach;
            end = p->code + (to < from ? from : to);
        }
        start_code(&r->d, p->code + from, end);
    }
    for (x = 0; x < 3 * p->row_bytes + 4; ++x) {
        rows[x] = x < p->row_bytes ? 0 : 0xF0;
    }
    r->flags &= (uint8_t)~0x40u; /* the row above's bytes first in each pair */
    p->same_odds = 128;
    if (r->state) {
        r->run_odds[0] = r->run_odds[1] = r->run_odds[2] = 128;
        for (x = 0; x < 2u << p->k; ++x) {
            r->state[x] = 128;
        }
    }
}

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

/* The run of a row into `out`, from the pairs at `pairs`: the rows above' first eight pixels
   in the windows, two of them moved in. */
static BMP2GREY_ONE_COPY void start_run(struct bmp2grey_run* r, unsigned char* out,
                                        unsigned char* pairs) {
    const uint8_t flip = r->flags >> 6 & 1;
    r->l0 = 0xFF;
    r->d0 = 0;
    r->codes = 1;
    r->out = out;
    r->pair = pairs;
    start_window(r->l1, r->d1, pairs[flip], pairs[2 + flip]);
    start_window(r->l2, r->d2, pairs[1 - flip], pairs[3 - flip]);
}

/* The pixels of a row. */

/* A decision of a static model's nibble n. */
static uint8_t nibble_decision(struct bmp2grey_decoder* d, uint8_t n) {
    return n ? decision(d, BMP2GREY_READ(bmp2grey_odds + n)) : decide(d, d->range >> 11);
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

/* The context of a pixel from its rows' windows: w0 the row being made's, x - 1 in bit 0; w1
   and w2 the rows above', x + 2 in bit 8. Neighbour i of the template's order in bit i. */
static uint16_t context_of(uint8_t order, uint8_t w0, bmp2grey_window w1, bmp2grey_window w2) {
    uint16_t c = 0;
#define BMP2GREY_BIT_OF(x, y)                                                                      \
    c = (uint16_t)(c << 1 |                                                                        \
                   (((y) == 0 ? w0 >> ((-1 - (x)) & 7) : ((y) == -1 ? w1 : w2) >> (10 - (x))) &    \
                    1));
    if (order == 0) {
        BMP2GREY_ORDER_BACKWARDS(BMP2GREY_BIT_OF, BMP2GREY_ORDER_0)
    } else {
        BMP2GREY_ORDER_BACKWARDS(BMP2GREY_BIT_OF, BMP2GREY_ORDER_1)
    }
#undef BMP2GREY_BIT_OF
    return c;
}

/* With runs, the level all round four pixels (0 light, 1 mid, 2 dark), else 3: the eight
   before them (l0, d0) and both rows above from six before to two past (the windows' bits 4
   to 15). */
static uint8_t run_level(uint8_t flags, uint8_t l0, uint8_t d0, bmp2grey_window l1,
                         bmp2grey_window d1, bmp2grey_window l2, bmp2grey_window d2) {
    const bmp2grey_window all = 0xFFF;
    if (!(flags & 0x20)) {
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
static BMP2GREY_ONE_COPY void run_pixels(struct bmp2grey_run* r, unsigned char* state) {
    bmp2grey_window l1 = window_at(r->l1), d1 = window_at(r->d1), l2 = window_at(r->l2),
                    d2 = window_at(r->d2);
    const uint16_t mask = (uint16_t)((r->flags & 3) << 8 | r->mask);
    const uint8_t order = r->flags >> 7, flip = r->flags >> 6 & 1;
    uint16_t c;
    uint8_t yes, level, b1, b2, l0 = r->l0, d0 = r->d0, codes = r->codes, fresh = 1;
    for (;;) {
        yes = 0;
        /* With runs, four pixels amid one level take "that level, the four?" first. */
        level = run_level(r->flags, l0, d0, l1, d1, l2, d2);
        if (fresh && level != 3) {
            yes = state ? learning_decision(r, &r->run_odds[level])
                        : decision(&r->d, r->run_odds[level]);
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
            c = context_of(order, l0, l1, l2) & mask;
            if (state) {
                yes = learning_decision(r, &state[c]);
            } else {
                yes = nibble_decision(&r->d, BMP2GREY_READ(r->model + c) >> 4);
            }
            level = 0;
            if (!yes) {
                c = context_of(order, d0, d1, d2) & mask;
                if (state) {
                    c = (uint16_t)(c + mask + 1);
                    yes = learning_decision(r, &state[c]);
                } else {
                    yes = nibble_decision(&r->d, BMP2GREY_READ(r->model + c) & 15);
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
}

#if BMP2GREY_PART(STATIC)
static BMP2GREY_OWN_SECTION(pixels_static) void pixels_static(struct bmp2grey_run* r) {
    run_pixels(r, 0);
}
#endif

#if BMP2GREY_PART(ADAPTING)
static BMP2GREY_OWN_SECTION(pixels_adapting) void pixels_adapting(struct bmp2grey_run* r) {
    run_pixels(r, r->state);
}
#endif

/* One row into `out`, from the pairs of the rows above at `pairs`. */
static BMP2GREY_ONE_COPY void decode_row(struct bmp2grey_plane* p, unsigned char* out,
                                         unsigned char* pairs, unsigned width) {
    struct bmp2grey_run* r = &p->r;
    unsigned x;
    uint8_t flip = r->flags >> 6 & 1, left;
    if (p->k == 0) {
        return; /* a light picture: `out` stays as restart() left it */
    }
    /* The row the one above is? */
    if ((r->state ? learning_decision(r, &p->same_odds)
                  : decision(&r->d, BMP2GREY_READ(p->same))) ||
        width == 0) {
        /* `out` still holds the row above; the row two above becomes it too */
        for (x = 0; x < p->row_bytes; ++x) {
            pairs[2 * x + 1 - flip] = pairs[2 * x + flip];
        }
        return;
    }
    start_run(r, out, pairs);
    /* The whole bytes, then the last if it has less than four pixels: the 1 above its codes
       placed so that it moves out with its last, then its pixels moved up, the rest past the
       picture, light. */
    r->out_end = out + width / 4;
    if (r->out != r->out_end) {
        p->pixels(r);
    }
    left = (uint8_t)(4 - (width & 3));
    if (left != 4) {
        r->out_end = r->out + 1;
        r->codes = (uint8_t)(1 << 2 * left);
        p->pixels(r);
        /* the byte made holds its pixels' codes in its low bits */
        r->out[-1] = (uint8_t)(r->out[-1] << 2 * left);
        r->pair[-2 + 1 - flip] =
            (uint8_t)((r->l0 << left | 15 >> (4 - left)) << 4 | ((r->d0 << left) & 15));
    }
    r->flags ^= 0x40u;
}

/* The call's rows, in its rooms, the pixels by `pixels`. */
static void rows_using(const struct bmp2grey_call* c, bmp2grey_pixels pixels) {
    struct bmp2grey_plane p;
    const unsigned width = c->picture.width, height = c->picture.height, first = c->first;
    unsigned y, last, segment, until = 0;
    /* The rows handed out: from `first`, `count` of them, within the picture. */
    if (first >= height) {
        return;
    }
    last = c->count > height - first ? height : first + c->count;
    /* Not (width + 3) / 4, which wraps to 0 for a width within 3 of the largest unsigned. */
    p.row_bytes = width / 4 + ((width & 3) != 0);
    p.r.state = c->state;
    p.pixels = pixels;
    open_plane(&p, c->picture.z, c->picture.z_size, height, c->picture.state_size);
    /* From the last restart at or above `first`. */
    segment = p.every != 0 ? first / p.every : 0;
    for (y = segment * p.every; y < last; ++y) {
        if (until == 0) {
            restart(&p, segment++, c->rows);
            until = p.every;
        }
        --until;
        decode_row(&p, c->rows, c->rows + p.row_bytes, width);
        if (y >= first) {
            c->take(y, c->rows, c->context);
        }
    }
}

/* The call's rows, in rooms on the stack where it has none: each kind taking only its own. */
#if BMP2GREY_PART(STATIC)
BMP2GREY_OWN_SECTION(static_rows) void bmp2grey_static_rows(struct bmp2grey_call* c) {
    if (c->rows) {
        rows_using(c, pixels_static);
    } else {
        BMP2GREY_ROOM(rows, BMP2GREY_ROWS_ROOM(c->picture.width));
        c->rows = rows;
        rows_using(c, pixels_static);
    }
}

#endif

#if BMP2GREY_PART(ADAPTING)
BMP2GREY_OWN_SECTION(adapting_rows) void bmp2grey_adapting_rows(struct bmp2grey_call* c) {
    if (c->rows) {
        rows_using(c, pixels_adapting);
    } else {
        BMP2GREY_ROOM(rows, BMP2GREY_ROWS_ROOM(c->picture.width));
        BMP2GREY_ROOM(state, c->picture.state_size + 1); /* never of no bytes */
        c->rows = rows;
        c->state = state;
        rows_using(c, pixels_adapting);
    }
}
#endif

#elif BMP2GREY_HAS_AVR_LOOPS && (BMP2GREY_PART(STATIC) || BMP2GREY_PART(ADAPTING))

/* The decodings on AVR, each kind a function of its own section, frame and loop in one. Where
   the assembly reads the call: */
#define BMP2GREY_CALL_WIDTH 12
typedef char
    bmp2grey_call_layout[offsetof(struct bmp2grey_call, picture.width) == BMP2GREY_CALL_WIDTH &&
                                 offsetof(struct bmp2grey_call, picture.z_size) == 2 &&
                                 offsetof(struct bmp2grey_call, context) ==
                                     BMP2GREY_CALL_WIDTH + 16 &&
                                 sizeof(struct bmp2grey_call) == BMP2GREY_CALL_WIDTH + 20
                             ? 1
                             : -1];
#include "bmp2grey_rows_avr.h"
#if defined(BMP2GREY_ROWS_SMALL)
/* The small decoder's picture entries are the users' own, bmp2grey_picture_rows and
   bmp2grey_picture_rows_adapting, in the decoding's section: no C entry calls them. */
#if BMP2GREY_PART(STATIC)
__asm__("small_decoder bmp2grey_avr_pixels, 0, bmp2grey_picture_rows\n");
#endif
#if BMP2GREY_PART(ADAPTING)
__asm__("small_decoder bmp2grey_avr_adapting, 1, bmp2grey_picture_rows_adapting\n");
#endif
#else
#if BMP2GREY_PART(STATIC)
__asm__("decoder bmp2grey_avr_pixels, 0\n");
#endif
#if BMP2GREY_PART(ADAPTING)
__asm__("decoder bmp2grey_avr_adapting, 1\n");
#endif
#endif
#endif

#if BMP2GREY_SMALL_DECODING
/* The small decoder: the rows kept as the plane holds them (four pixels a byte), each
   neighbour read from them where the template's table puts it, both contexts of a pixel built
   in one pass over its neighbours. */

/* Each order's neighbours from the last to the first, two bytes each: x's offset, then the
   row (0 the one being made, 1 the one above, 2 two above); the k-th last starts 2 (10 - k)
   bytes in. */
#define BMP2GREY_SMALL_NEIGHBOUR(x, y) (x), -(y),
static const signed char bmp2grey_neighbours[2][20] BMP2GREY_FLASH = {
    {BMP2GREY_ORDER_BACKWARDS(BMP2GREY_SMALL_NEIGHBOUR, BMP2GREY_ORDER_0)},
    {BMP2GREY_ORDER_BACKWARDS(BMP2GREY_SMALL_NEIGHBOUR, BMP2GREY_ORDER_1)}};

/* Around four pixels from byte j of a row, what must be of one level for a run, three bytes
   each: the row, the byte's offset from j and the pixels of it that count. The eight before
   in the row being made (byte j - 1 gives the level); both rows above from six before to two
   past the four. */
static const unsigned char bmp2grey_run_bytes[27] BMP2GREY_FLASH = {0,
                                                                    (unsigned char)-2,
                                                                    0xFF,
                                                                    1,
                                                                    (unsigned char)-2,
                                                                    0x0F,
                                                                    1,
                                                                    (unsigned char)-1,
                                                                    0xFF,
                                                                    1,
                                                                    0,
                                                                    0xFF,
                                                                    1,
                                                                    1,
                                                                    0xF0,
                                                                    2,
                                                                    (unsigned char)-2,
                                                                    0x0F,
                                                                    2,
                                                                    (unsigned char)-1,
                                                                    0xFF,
                                                                    2,
                                                                    0,
                                                                    0xFF,
                                                                    2,
                                                                    1,
                                                                    0xF0};

struct bmp2grey_small {
    struct bmp2grey_decoder d;
    const unsigned char* model;    /* a static plane's nibbles, a byte a context */
    const unsigned char* odds;     /* the row's odds, then the three runs': in flash for a
                                      static plane, `learning` for an adapting one */
    unsigned char* state;          /* an adapting plane's odds, 2 << k, or null */
    unsigned char* row[3];         /* the row being made, the one above, two above */
    const signed char* neighbours; /* the template's, the k-th first */
    const unsigned char* points;   /* the restart points */
    const unsigned char* code;     /* the first segment's code */
    const unsigned char* end;      /* the array's end */
    unsigned width, row_bytes, contexts, reach, every, segments;
    uint8_t k; /* 0 for a light picture */
    uint8_t runs, learn;
    uint8_t learning[4]; /* an adapting plane's odds of the row and the runs */
};

/* A decision of odds that learn, at `odds`. */
static BMP2GREY_ONE_COPY uint8_t small_learning(struct bmp2grey_small* s, uint8_t* odds) {
    const uint8_t yes = decision(&s->d, *odds);
    *odds = learnt(*odds, yes, s->learn);
    return yes;
}

/* A decision of the row's or a run's odds, `which` 0 for the row, 1 + the level for a run. */
static BMP2GREY_ONE_COPY uint8_t small_odds(struct bmp2grey_small* s, uint8_t which) {
    if (s->state) {
        return small_learning(s, s->learning + which);
    }
    return decision(&s->d, BMP2GREY_READ(s->odds + which));
}

/* A pixel's decision in context `c`: the first ("light?") or with `second` 1 the second. */
static BMP2GREY_ONE_COPY uint8_t small_pixel_decision(struct bmp2grey_small* s, unsigned c,
                                                      uint8_t second) {
    uint8_t n;
    if (s->state) {
        return small_learning(s, s->state + (second ? s->contexts : 0) + c);
    }
    n = BMP2GREY_READ(s->model + c);
    n = second ? n & 15 : n >> 4;
    return n ? decision(&s->d, BMP2GREY_READ(bmp2grey_odds + n)) : decide(&s->d, s->d.range >> 11);
}

/* Byte j of a row, light outside it (j wraps to past it for a byte left of the picture). */
static BMP2GREY_ONE_COPY uint8_t small_byte(const struct bmp2grey_small* s, uint8_t row,
                                            unsigned j) {
    return j < s->row_bytes ? s->row[row][j] : 0;
}

/* The level of pixel x (0 light, 1 mid, 3 dark): x of the row being made, decided. */
static BMP2GREY_ONE_COPY uint8_t small_pixel(struct bmp2grey_small* s, unsigned x) {
    const signed char* n = s->neighbours;
    unsigned light = 0, dark = 0, at;
    uint8_t i, code;
    for (i = s->k; i != 0; --i, n += 2) {
        at = x + (unsigned)(int)(signed char)BMP2GREY_READ(n);
        code = at < s->width ? (uint8_t)(s->row[BMP2GREY_READ(n + 1)][at >> 2] << 2 * (at & 3)) >> 6
                             : 0;
        light = light << 1 | (code == 0);
        dark = dark << 1 | code >> 1;
    }
    if (small_pixel_decision(s, light, 0)) {
        return 0;
    }
    return small_pixel_decision(s, dark, 1) ? 1 : 3;
}

/* With runs, four pixels from byte j amid one level, "that level, the four?": 1 where it says
   yes, the byte made. */
static BMP2GREY_ONE_COPY uint8_t small_run(struct bmp2grey_small* s, unsigned j) {
    const unsigned char* t = bmp2grey_run_bytes;
    const uint8_t level = small_byte(s, 0, j - 1);
    uint8_t which;
    if (!s->runs) {
        return 0;
    }
    which = level == 0 ? 1 : level == 0x55 ? 2 : level == 0xFF ? 3 : 0;
    for (; which != 0 && t != bmp2grey_run_bytes + sizeof bmp2grey_run_bytes; t += 3) {
        if ((small_byte(s, BMP2GREY_READ(t), j + (unsigned)(int)(signed char)BMP2GREY_READ(t + 1)) ^
             level) &
            BMP2GREY_READ(t + 2)) {
            return 0;
        }
    }
    if (which == 0 || !small_odds(s, which)) {
        return 0;
    }
    s->row[0][j] = level;
    return 1;
}

/* One row into s->row[0], the rows above moved up a row first. */
static BMP2GREY_ONE_COPY void small_row(struct bmp2grey_small* s) {
    unsigned x, j;
    const uint8_t left = (uint8_t)(s->width & 3);
    for (j = 0; j < s->row_bytes; ++j) {
        s->row[2][j] = s->row[1][j];
        s->row[1][j] = s->row[0][j];
    }
    /* a light picture's rows stay light; a row the one above is stays as it was */
    if (s->k == 0 || small_odds(s, 0)) {
        return;
    }
    for (x = 0; x < s->width;) {
        j = x >> 2;
        if ((x & 3) == 0) {
            if (small_run(s, j)) {
                x += 4;
                continue;
            }
            s->row[0][j] = 0;
        }
        s->row[0][j] |= (uint8_t)(small_pixel(s, x) << (6 - 2 * (x & 3)));
        ++x;
    }
    /* a run in the last byte made its pixels past the picture too: they are 0 */
    if (left != 0) {
        s->row[0][s->row_bytes - 1] &= (uint8_t)(0xFF << 2 * (4 - left));
    }
}

/* The array's template, model and restart points, checked as the format says: a light
   picture (k 0) when they are not all there or not known. */
static BMP2GREY_ONE_COPY void small_open(struct bmp2grey_small* s, const struct bmp2grey_call* c) {
    const unsigned long z_size = c->picture.z_size;
    const unsigned char* z = c->picture.z;
    /* what the checks need of the size: a restart point says at most 65535 */
    const unsigned size = z_size > 0xFFFFu ? 0xFFFFu : (unsigned)z_size;
    const uint8_t t = size != 0 ? BMP2GREY_READ(z) : 0, k = t & 15;
    const unsigned contexts = 1u << k;
    unsigned head, segments;
    s->k = 0;
    s->contexts = 0;
    s->every = 0;
    s->segments = 1;
    if (k < 4 || k > 10 || !(t & 0x80) || (s->state && 2 * contexts > c->picture.state_size)) {
        return;
    }
    s->runs = t >> 5 & 1;
    head = 1 + (s->state ? 0 : contexts + 1 + s->runs * 3);
    if (size < head + 2) {
        return;
    }
    s->every = (unsigned)BMP2GREY_READ(z + head) << 8 | BMP2GREY_READ(z + head + 1);
    segments = s->every != 0 ? (c->picture.height - 1) / s->every + 1 : 1;
    /* two bytes a restart point past the first segment's */
    if ((size - head - 2) / 2 < segments - 1) {
        s->every = 0;
        return;
    }
    s->segments = segments;
    s->k = k;
    s->contexts = contexts;
    s->points = z + head + 2;
    s->code = s->points + 2 * (segments - 1);
    s->end = z + z_size;
    s->reach = size - head - 2 - 2 * (segments - 1);
    s->model = z + 1;
    s->odds = z + 1 + contexts;
    s->learn = (uint8_t)(t & 0x40 ? 16 : 32);
    s->neighbours = bmp2grey_neighbours[t >> 4 & 1] + 2 * (10 - k);
}

/* Restart point i, at most the reach. */
static BMP2GREY_ONE_COPY unsigned small_point(const struct bmp2grey_small* s, unsigned i) {
    const unsigned at =
        (unsigned)BMP2GREY_READ(s->points + 2 * i) << 8 | BMP2GREY_READ(s->points + 2 * i + 1);
    return at < s->reach ? at : s->reach;
}

/* The start of segment `segment`: its code, the rows light, the odds afresh. */
static BMP2GREY_ONE_COPY void small_restart(struct bmp2grey_small* s, unsigned segment) {
    unsigned from = 0, to, x;
    const unsigned char* end = s->end;
    if (s->k != 0) {
        if (segment != 0) {
            from = small_point(s, segment - 1);
        }
        if (segment + 1 < s->segments) {
            to = small_point(s, segment);
            end = s->code + (to < from ? from : to);
        }
        start_code(&s->d, s->code + from, end);
    }
    for (x = 0; x < 3 * s->row_bytes; ++x) {
        s->row[0][x] = 0;
    }
    for (x = 0; x < 4; ++x) {
        s->learning[x] = 128;
    }
    for (x = 0; s->state && x < 2 * s->contexts; ++x) {
        s->state[x] = 128;
    }
}

/* The call's rows, in its rooms: from the last restart at or above `first`. */
static BMP2GREY_ONE_COPY void small_decode(const struct bmp2grey_call* c) {
    struct bmp2grey_small s;
    const unsigned width = c->picture.width, height = c->picture.height, first = c->first;
    unsigned y, last, segment, until = 0;
    if (first >= height) {
        return;
    }
    last = c->count > height - first ? height : first + c->count;
    s.width = width;
    /* not (width + 3) / 4, which wraps to 0 for a width within 3 of the largest unsigned */
    s.row_bytes = width / 4 + ((width & 3) != 0);
    s.row[0] = c->rows;
    s.row[1] = c->rows + s.row_bytes;
    s.row[2] = c->rows + 2 * s.row_bytes;
    s.state = c->state;
    small_open(&s, c);
    segment = s.every != 0 ? first / s.every : 0;
    for (y = segment * s.every; y < last; ++y) {
        if (until == 0) {
            small_restart(&s, segment++);
            until = s.every;
        }
        --until;
        small_row(&s);
        if (y >= first) {
            c->take(y, c->rows, c->context);
        }
    }
}

/* The call's rows, in rooms on the stack where it has none (an adapting plane's odds too). */
BMP2GREY_OWN_SECTION(small_rows)
void bmp2grey_small_rows(struct bmp2grey_call* c, uint8_t adapting) {
    if (c->rows) {
        small_decode(c);
    } else {
        BMP2GREY_ROOM(rows, BMP2GREY_ROWS_ROOM(c->picture.width));
        BMP2GREY_ROOM(state, adapting ? c->picture.state_size + 1 : 1); /* never of no bytes */
        c->rows = rows;
        c->state = adapting ? state : 0;
        small_decode(c);
    }
}

BMP2GREY_OWN_SECTION(small_static) void bmp2grey_small_static(struct bmp2grey_call* c) {
    bmp2grey_small_rows(c, 0);
}
#endif

#if BMP2GREY_SMALL && BMP2GREY_PART(ADAPTING)
BMP2GREY_OWN_SECTION(small_adapting) void bmp2grey_small_adapting(struct bmp2grey_call* c) {
    bmp2grey_small_rows(c, 1);
}
#endif

#if BMP2GREY_CALLING
/* A call of rows `first` to `first + count - 1` to `take`, without rooms: its picture's fields
   are the caller's to fill. */
static BMP2GREY_OWN_SECTION(call_of) void call_of(struct bmp2grey_call* c, unsigned first,
                                                  unsigned count, bmp2grey_take_row take,
                                                  void* context) {
    c->first = first;
    c->count = count;
    c->rows = 0;
    c->state = 0;
    c->take = take;
    c->context = context;
}

#endif

#if BMP2GREY_PART(ROWS)
BMP2GREY_OWN_SECTION(rows)
void bmp2grey_rows(const unsigned char* z, unsigned long z_size, unsigned width, unsigned height,
                   unsigned first, unsigned count, unsigned char* rows, unsigned char* state,
                   unsigned state_size, bmp2grey_take_row take, void* context) {
    struct bmp2grey_call c = {{0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0};
    c.picture.z = z;
    c.picture.z_size = z_size;
    c.picture.width = width;
    c.picture.height = height;
    c.picture.state_size = state_size;
    call_of(&c, first, count, take, context);
    c.rows = rows;
    c.state = state;
    if (state) {
        BMP2GREY_ADAPTING_ROWS(&c);
    } else {
        BMP2GREY_STATIC_ROWS(&c);
    }
}

#endif

#if BMP2GREY_PART(RED)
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

/* The red plane's rows beside the grey ones of call `c` (whose `take` and `context` are the
   red's), the grey decoded by `decoding`; `red_rows` room for two red rows. */
BMP2GREY_OWN_SECTION(red_rows)
void bmp2grey_red_rows(struct bmp2grey_call* c, unsigned char* red_rows, bmp2grey_take_rows take,
                       void* context, bmp2grey_decoding decoding) {
    struct bmp2grey_red red;
    const unsigned char* red_z = c->picture.red_z;
    const unsigned long red_z_size = c->picture.red_z_size;
    const unsigned width = c->picture.width;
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
    c->take = take_with_red;
    c->context = &red;
    decoding(c);
}

#endif

#if BMP2GREY_PART(ROWS_WITH_RED)
BMP2GREY_OWN_SECTION(rows_with_red)
void bmp2grey_rows_with_red(const unsigned char* z, unsigned long z_size,
                            const unsigned char* red_z, unsigned long red_z_size, unsigned width,
                            unsigned height, unsigned char* rows, unsigned char* red_rows,
                            unsigned char* state, unsigned state_size, bmp2grey_take_rows take,
                            void* context) {
    struct bmp2grey_call c = {{0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0};
    c.picture.z = z;
    c.picture.z_size = z_size;
    c.picture.red_z = red_z;
    c.picture.red_z_size = red_z_size;
    c.picture.width = width;
    c.picture.height = height;
    c.picture.state_size = state_size;
    call_of(&c, 0, height, 0, 0);
    c.rows = rows;
    c.state = state;
    bmp2grey_red_rows(&c, red_rows, take, context,
                      state ? BMP2GREY_ADAPTING_ROWS : BMP2GREY_STATIC_ROWS);
}

#endif

#if BMP2GREY_PICTURE_CALL
/* A generated unit's call of its picture, the picture read out of flash on AVR. */
static BMP2GREY_OWN_SECTION(picture_call) void picture_call(struct bmp2grey_call* c,
                                                            const struct bmp2grey_picture* picture,
                                                            unsigned first, unsigned count,
                                                            bmp2grey_take_row take, void* context) {
#if defined(__AVR__)
    memcpy_P(&c->picture, picture, sizeof c->picture);
#else
    c->picture = *picture;
#endif
    call_of(c, first, count, take, context);
}

#endif

/* The two kinds apart, each taking only its own rooms (on the stack, in the decoding), so that
   a firmware links only its own. */
#if BMP2GREY_PART(PICTURE_ROWS) && !(defined(BMP2GREY_AVR_LOOPS) && defined(BMP2GREY_ROWS_SMALL))
BMP2GREY_OWN_SECTION(picture_rows)
void bmp2grey_picture_rows(unsigned first, unsigned count, bmp2grey_take_row take, void* context,
                           const struct bmp2grey_picture* picture) {
#if defined(BMP2GREY_AVR_LOOPS)
    bmp2grey_avr_pixels_picture(first, count, take, context, picture);
#else
    struct bmp2grey_call c;
    picture_call(&c, picture, first, count, take, context);
    BMP2GREY_STATIC_ROWS(&c);
#endif
}

#endif

#if BMP2GREY_PART(PICTURE_ROWS_ADAPTING) && !(defined(BMP2GREY_AVR_LOOPS) && defined(BMP2GREY_ROWS_SMALL))
BMP2GREY_OWN_SECTION(picture_rows_adapting)
void bmp2grey_picture_rows_adapting(unsigned first, unsigned count, bmp2grey_take_row take,
                                    void* context, const struct bmp2grey_picture* picture) {
#if defined(BMP2GREY_AVR_LOOPS)
    bmp2grey_avr_adapting_picture(first, count, take, context, picture);
#else
    struct bmp2grey_call c;
    picture_call(&c, picture, first, count, take, context);
    BMP2GREY_ADAPTING_ROWS(&c);
#endif
}

#endif

#if BMP2GREY_PART(PICTURE_ROWS_WITH_RED) || BMP2GREY_PART(PICTURE_ROWS_WITH_RED_ADAPTING)
/* A picture's rows with red, decoded by `decoding`, the red rows' room on the stack. */
static BMP2GREY_OWN_SECTION(picture_with_red) void picture_with_red(
    bmp2grey_take_rows take, void* context, const struct bmp2grey_picture* picture,
    bmp2grey_decoding decoding) {
    struct bmp2grey_call c;
    picture_call(&c, picture, 0, 0xFFFFu, 0, 0);
    {
        BMP2GREY_ROOM(red_rows, 2 * (c.picture.width / 8 + (c.picture.width % 8 != 0)));
        bmp2grey_red_rows(&c, red_rows, take, context, decoding);
    }
}

#endif

#if BMP2GREY_PART(PICTURE_ROWS_WITH_RED)
BMP2GREY_OWN_SECTION(picture_rows_with_red)
void bmp2grey_picture_rows_with_red(bmp2grey_take_rows take, void* context,
                                    const struct bmp2grey_picture* picture) {
    picture_with_red(take, context, picture, BMP2GREY_STATIC_ROWS);
}

#endif

#if BMP2GREY_PART(PICTURE_ROWS_WITH_RED_ADAPTING)
BMP2GREY_OWN_SECTION(picture_rows_with_red_adapting)
void bmp2grey_picture_rows_with_red_adapting(bmp2grey_take_rows take, void* context,
                                             const struct bmp2grey_picture* picture) {
    picture_with_red(take, context, picture, BMP2GREY_ADAPTING_ROWS);
}
#endif
