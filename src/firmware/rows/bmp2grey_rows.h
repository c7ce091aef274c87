/* bmp2grey's compressed grey plane, and the decoder a firmware compiles for it.

   The format. bmp2grey-unit --compress writes a picture's plane as one byte array, NAME_z:

     byte 0            the template, 0 or 1 (below)
     bytes 1 .. 2T     the model: for each context c from 0 to T - 1, where T is 3 to the power
                       of the template's neighbour count, two probabilities in 256ths, each
                       1 to 255: that the pixel is light, then that a pixel not light is mid
     bytes 2T + 1 ..   the coded decisions, to the end of the array

   Each pixel, rows from the top, left to right, has a level: 0 light, 1 mid, 2 dark (the
   plane's codes 0, 1 and 3). Its context is made of the levels of its neighbours in the row
   above and the row being made, c = l0 + 3 l1 + 9 l2 + ..., a neighbour outside the picture
   counting as light:
     template 0  W, NW, N, NE           (81 contexts: a model of 162 bytes)
     template 1  W, WW, NW, N, NE, NEE  (729 contexts: 1458 bytes)
   (W is the pixel to the left, WW two to the left, N above, NW and NE above left and right,
   NEE two to the right above.) The pixel takes two decisions at most: "light?" with the
   context's first probability, and if not, "mid?" with its second; dark otherwise.

   The decisions are a binary arithmetic code of 16 bits, read a bit at a time, most
   significant bit of each byte first (0 past the end of the array). range starts at 1 and
   offset at 0, and are made whole as after each decision (so the first 15 bits are read
   into offset). A decision of probability p: bound = (range >> 8) * p; if
   offset < bound the answer is yes and range = bound, else no, offset -= bound and
   range -= bound; then while range < 32768, range <<= 1 and offset = offset << 1 | the next
   bit.

   An array too short to hold its model gives a light picture.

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
   template that makes the array smallest, its model counted in. */
#ifndef BMP2GREY_ROWS_H
#define BMP2GREY_ROWS_H

#if defined(__AVR__)
#include <avr/pgmspace.h>
/* The array stays in program flash and is read with pgm_read_byte. */
#define BMP2GREY_FLASH PROGMEM
#else
#define BMP2GREY_FLASH
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*bmp2grey_take_row)(unsigned y, const unsigned char* row, void* context);

/* Hands the rows of the `width` x `height` plane in `z` (`z_size` bytes) to `take`, top to
   bottom; `rows` is room for two rows of (width + 3) / 4 bytes, each given in turn. Never
   reads outside `z`, never writes outside `rows`, whatever `z` holds. */
void bmp2grey_each_row(const unsigned char* z, unsigned long z_size, unsigned width,
                       unsigned height, unsigned char* rows, bmp2grey_take_row take, void* context);

/* The same for an adapting plane (below): `rows` is room for three rows, and `state` for the
   `state_size` bytes its model learns in, at least 2 << (the array's first byte). */
void bmp2grey_each_row_adapting(const unsigned char* z, unsigned long z_size, unsigned width,
                                unsigned height, unsigned char* rows, unsigned char* state,
                                unsigned state_size, bmp2grey_take_row take, void* context);

typedef void (*bmp2grey_take_rows)(unsigned y, const unsigned char* row,
                                   const unsigned char* red_row, void* context);

/* The same with the red plane in `red_z` (`red_z_size` bytes) beside it: each grey row is
   handed with its red row; `red_rows` is room for two red rows of (width + 7) / 8 bytes. */
void bmp2grey_each_row_with_red(const unsigned char* z, unsigned long z_size,
                                const unsigned char* red_z, unsigned long red_z_size,
                                unsigned width, unsigned height, unsigned char* rows,
                                unsigned char* red_rows, bmp2grey_take_rows take, void* context);

/* The same for an adapting plane: three grey rows in `rows`, two red rows in `red_rows`. */
void bmp2grey_each_row_adapting_with_red(const unsigned char* z, unsigned long z_size,
                                         const unsigned char* red_z, unsigned long red_z_size,
                                         unsigned width, unsigned height, unsigned char* rows,
                                         unsigned char* red_rows, unsigned char* state,
                                         unsigned state_size, bmp2grey_take_rows take,
                                         void* context);

#ifdef __cplusplus
}
#endif

#endif
