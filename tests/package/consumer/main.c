/* Compiles the generated plane into a host program; exits 0 when the array has the size its
 * macros give. */
#include "logo_grey.c"

int main(void) {
    return sizeof Grey_2BPP == (unsigned long)WIDTH_GREY_BYTES * HEIGHT_PIXELS ? 0 : 1;
}
