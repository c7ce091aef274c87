/* The single-picture way: bmp2grey's own file included in one source; exits 0 when the array
 * has the size its macros give. */
#include "sample_grey.c"

int main(void) {
    return sizeof Grey_2BPP == (unsigned long)WIDTH_GREY_BYTES * HEIGHT_PIXELS ? 0 : 1;
}
