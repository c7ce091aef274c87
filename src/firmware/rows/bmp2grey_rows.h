/* bmp2grey's compressed grey plane, and the decoder a firmware compiles for it.

   The format. bmp2grey-unit --compress writes a picture's plane as one byte array, NAME_z, and
   bmp2grey-unit --adaptive as NAME_adaptive_z:

     byte 0            the template: k, the number of neighbours, 4 to 10, in the low four
                       bits; the neighbours' order (below), 0 or 1, in bit 4; runs (below), 0
                       or 1, in bit 5; bit 6 1 where an adapting plane's odds learn slowly
                       (below; 0 in NAME_z, and not read); bit 7 1, this format's mark (an
                       earlier version's array, without it, gives a light picture)
     bytes 1 .. 2^k    NAME_z only, the model: for each of the 2^k contexts c a byte, the
                       first decision's in context c in the high nibble, the second's in the
                       low: the index of its probability in 256ths in this table: 1/8 2 4 8
                       15 27 46 80 176 210 229 241 248 252 254 255; then a byte, the probability
                       in 256ths, 1 to 255, that a row is the row above; then, with runs,
                       three bytes, the probabilities of a run of light, of mid and of dark
     then 2 bytes      K, the highest byte first: a restart every K rows (0: none)
     then 2 x (S - 1)  S = (height - 1) / K + 1 segments (1 when K is 0): where the code of
                       each after the first starts, from the first's start, two bytes each,
                       the higher first (the encoder keeps no restarts past 65535 bytes)
     then              the codes of the segments, one after the other, to the end of the array

   Each pixel, rows from the top, left to right, has a level: 0 light, 1 mid, 2 dark (the
   plane's codes 0, 1 and 3). A row first takes a decision, whether it is the row above (the
   row above the first being light); if so it is that row. Else each pixel takes two decisions
   at most: "light?", and if not, "mid?"; dark otherwise. The context of the first decision is
   a bit for each of the template's first k neighbours, 1 where it is light, neighbour i in
   bit i; of the second, 1 where it is dark. A neighbour outside the
   picture is light. The neighbours (W the pixel to the left, N above, W4 four to the left,
   NN two rows above, NW above left, NEE above two to the right, NN_W8 two rows above and
   eight to the left, and so on):
     order 0  W  N  NW  NE  WW  W4  NN  NNW  NEE  NNE
     order 1  W  N  W4  W8  N_W8  NN  NW  NE  WW  NN_W8   (an ordered dither, whose pattern
                                                          repeats eight pixels on)
   With runs, each four pixels from a multiple of four (fewer at a row's end) whose eight
   pixels before them, and both rows above from six before them to two past them, are all of
   one level (outside the picture light), first take a decision: "that level, the four?"; if
   so they are, and they take no other.

   A static plane's probabilities are its model's. An adapting plane's learn: each of its 2 x
   2^k contexts, the row decision and the three runs' start at 128 of 256, and after each decision
   moves an eighth of the way towards the answer (slowly, with bit 6: a sixteenth), a step at
   least (yes: p += max(1, (256 - p) >> s), at most 255; no: p -= max(1, p >> s), at least 1;
   s 3, slowly 4); the decoder keeps them in 2 << k bytes of the caller's RAM.

   At a restart (row 0, and each row that is a multiple of K) the code of the next segment
   starts, the rows above count as light and an adapting plane's probabilities start afresh:
   a firmware can start decoding at any restart, for a partial refresh.

   The decisions are a binary arithmetic code of 16 bits, read a bit at a time, most
   significant bit of each byte first (0 past the end of its segment). range starts at 1 and
   offset at 0, and are made whole as after each decision (so the first 15 bits are read
   into offset). A decision of probability p: bound = (range >> 8) * p (for a model's 1/8,
   an eighth of a 256th, bound = range >> 11); if offset < bound the answer is yes and
   range = bound, else no, offset -= bound and range -= bound; then while range < 32768,
   range <<= 1 and offset = offset << 1 | the next bit.

   An array too short to hold its model and restart points, or of a template this decoder
   does not know, gives a light picture.

   The red plane, for a panel with a red layer, is a second array, NAME_red_z:

     bytes 0 .. 15     the model: for each context c from 0 to 15, the probability in 256ths,
                       1 to 255, that the pixel is red
     bytes 16 ..       the coded decisions, to the end of the array

   Only a light pixel of the grey plane can be red (the converter codes strong red light), so
   only light pixels take a decision, rows from the top, left to right, with the same
   arithmetic code (a code of its own, started afresh). The context is the red bits of the
   pixel's neighbours, c = W + 2 NW + 4 N + 8 NE, a neighbour outside the picture not red. An
   array too short to hold its model gives no red.

   The rows handed out are the plain plane's, byte for byte: four pixels a byte, the leftmost
   in the two highest bits, the unused low pairs of a row's last byte 0; a red row a bit a
   pixel, the leftmost in the highest bit, the unused low bits 0. The encoder picks the
   template that makes the array smallest, its model counted in, runs taken unless they make
   it more than a 64th larger (they make a drawing's decoding about twice as fast). */
/* Two decoders read the format, every row the same: the fast one, and the small one where
   bmp2grey_rows.c is compiled with -DBMP2GREY_ROWS_SMALL (on AVR about half the
   flash at about two and a half times the cycles). bmp2grey_rows.c compiles whole, or with
   -DBMP2GREY_ROWS_PART=1 to 9 a part at a time, for a library of an object for each kind and
   entry that a firmware linked without --gc-sections takes only what it calls of (as the CMake
   function links it). */
#ifndef BMP2GREY_ROWS_DECODER_INCLUDED
/* Not BMP2GREY_<NAME>_H, the guard of a picture's header: a picture named rows has its own. */
#define BMP2GREY_ROWS_DECODER_INCLUDED

#if defined(__AVR__)
#include <avr/pgmspace.h>
/* The array stays in program flash and is read with pgm_read_byte. */
#define BMP2GREY_FLASH PROGMEM
#else
#define BMP2GREY_FLASH
#endif

/* The format's two tables, here once for the encoder and both decoders: the odds a static
   model's nibbles name (nibble 0's entry never read), and each order's neighbours, neighbour i
   the i-th N(x, y), its offsets from the pixel (y -1 the row above). */
#define BMP2GREY_ODDS 0, 2, 4, 8, 15, 27, 46, 80, 176, 210, 229, 241, 248, 252, 254, 255
#define BMP2GREY_ORDER_0(N)                                                                    \
    N(-1, 0) N(0, -1) N(-1, -1) N(1, -1) N(-2, 0) N(-4, 0) N(0, -2) N(-1, -2) N(2, -1) N(1, -2)
#define BMP2GREY_ORDER_1(N)                                                                    \
    N(-1, 0) N(0, -1) N(-4, 0) N(-8, 0) N(-8, -1) N(0, -2) N(-1, -1) N(1, -1) N(-2, 0) N(-8, -2)

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*bmp2grey_take_row)(unsigned y, const unsigned char* row, void* context);

/* What the decoder's calls take of an AVR part's stack beside the rooms they make (the rows,
   the red rows, an adapting plane's odds and a byte), through NAME_each_row and, with red,
   NAME_each_row_with_red, as measured in simavr with avr-gcc -Os: each decoder's assembly
   where the part has a multiplier (the small one's frame holds a copy of the call), the fast
   C's and the small C's elsewhere. An adapting unit's RAM check counts them. */
#if defined(__AVR_HAVE_MUL__) && defined(__AVR_HAVE_MOVW__) && defined(__AVR_HAVE_LPMX__) &&     \
    !defined(BMP2GREY_NO_AVR_LOOPS) && !(defined(BMP2GREY_ROWS_SMALL) && defined(__AVR_XMEGA__))
#if defined(BMP2GREY_ROWS_SMALL)
#define BMP2GREY_ROWS_STACK 91
#define BMP2GREY_ROWS_STACK_WITH_RED 191
#else
#define BMP2GREY_ROWS_STACK 147
#define BMP2GREY_ROWS_STACK_WITH_RED 191
#endif
#elif defined(BMP2GREY_ROWS_SMALL)
#define BMP2GREY_ROWS_STACK 152
#define BMP2GREY_ROWS_STACK_WITH_RED 182
#else
#define BMP2GREY_ROWS_STACK 233
#define BMP2GREY_ROWS_STACK_WITH_RED 263
#endif

/* The room the decoder needs for a plane `width` pixels wide: the row handed out, and the two
   above it in pairs of bytes, two pairs more past them. */
#define BMP2GREY_ROWS_ROOM(width) (3 * ((width) / 4 + ((width) % 4 != 0)) + 4)

/* Hands rows `first` to `first + count - 1` (those within the picture) of the `width` x
   `height` plane in `z` (`z_size` bytes) to `take`, top to bottom, decoding from the last
   restart at or above `first`. `rows` is room for BMP2GREY_ROWS_ROOM(width) bytes, its first
   (width + 3) / 4 the row given each time. `state` is null for NAME_z, and for NAME_adaptive_z
   room for `state_size` bytes, at least 2 << k. Never reads outside `z`, never writes outside
   `rows` and `state`, whatever `z` holds. */
void bmp2grey_rows(const unsigned char* z, unsigned long z_size, unsigned width, unsigned height,
                   unsigned first, unsigned count, unsigned char* rows, unsigned char* state,
                   unsigned state_size, bmp2grey_take_row take, void* context);

typedef void (*bmp2grey_take_rows)(unsigned y, const unsigned char* row,
                                   const unsigned char* red_row, void* context);

/* Every row, with the red plane in `red_z` (`red_z_size` bytes) beside it: each grey row is
   handed with its red row; `red_rows` is room for two red rows of (width + 7) / 8 bytes. */
void bmp2grey_rows_with_red(const unsigned char* z, unsigned long z_size,
                            const unsigned char* red_z, unsigned long red_z_size, unsigned width,
                            unsigned height, unsigned char* rows, unsigned char* red_rows,
                            unsigned char* state, unsigned state_size, bmp2grey_take_rows take,
                            void* context);

/* A picture as a generated unit describes it (in flash on AVR), so that each of its entries is
   only a call: `state_size` 0 for NAME_z, the bytes its model learns in for NAME_adaptive_z;
   `red_z` null without a red plane. */
struct bmp2grey_picture {
    const unsigned char* z;
    unsigned long z_size;
    const unsigned char* red_z;
    unsigned long red_z_size;
    unsigned width, height, state_size;
};

/* bmp2grey_rows() and bmp2grey_rows_with_red() of `picture`, the rooms they need on the
   stack: bmp2grey_picture_rows() and bmp2grey_picture_rows_with_red() for NAME_z,
   bmp2grey_picture_rows_adapting() and bmp2grey_picture_rows_with_red_adapting() for
   NAME_adaptive_z, so that a firmware linked with --gc-sections keeps the decoding of only
   the kind it has (each entry is in a section of its own however this file is compiled). */
void bmp2grey_picture_rows(unsigned first, unsigned count, bmp2grey_take_row take, void* context,
                           const struct bmp2grey_picture* picture);
void bmp2grey_picture_rows_adapting(unsigned first, unsigned count, bmp2grey_take_row take,
                                    void* context, const struct bmp2grey_picture* picture);
void bmp2grey_picture_rows_with_red(bmp2grey_take_rows take, void* context,
                                    const struct bmp2grey_picture* picture);
void bmp2grey_picture_rows_with_red_adapting(bmp2grey_take_rows take, void* context,
                                             const struct bmp2grey_picture* picture);

#ifdef __cplusplus
}
#endif

#endif
