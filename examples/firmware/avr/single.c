/* The single-picture way: bmp2grey's own file included in exactly one source, its array
 * Grey_2BPP and its three macros used as they are (see report.h for what is reported). */
#include <avr/pgmspace.h>
#include "logo_grey.c"

#include "report.h"

/* The level of pixel (x, y): 0 light, 1 mid grey, 3 dark. */
static uint8_t pixel_level(uint16_t x, uint16_t y) {
    uint8_t byte = pgm_read_byte(&Grey_2BPP[y * WIDTH_GREY_BYTES + x / 4]);
    return (byte >> (6 - 2 * (x % 4))) & 3;
}

int main(void) {
    uart_start();
    uint32_t dark = 0;
    for (uint16_t y = 0; y < HEIGHT_PIXELS; ++y) {
        for (uint16_t x = 0; x < WIDTH_PIXELS; ++x) {
            dark += pixel_level(x, y) == 3;
        }
    }
    report(Grey_2BPP, HEIGHT_PIXELS, WIDTH_PIXELS, WIDTH_GREY_BYTES, dark);
    stop();
}
