/* Two pictures in one AVR firmware, each through its generated header; each array is linked
 * from its data unit and read out of program flash with pgm_read_byte (see report.h for what
 * is reported). */
#include "icon.h"
#include "logo.h"

#include "report.h"

/* The level of pixel (x, y) of a picture `row_bytes` wide in bytes: 0 light, 1 mid grey, 3 dark. */
static uint8_t pixel_level(const unsigned char* plane, uint16_t row_bytes, uint16_t x, uint16_t y) {
    uint8_t byte = pgm_read_byte(&plane[y * row_bytes + x / 4]);
    return (byte >> (6 - 2 * (x % 4))) & 3;
}

static uint32_t dark_pixels(const unsigned char* plane, uint16_t height, uint16_t width,
                            uint16_t row_bytes) {
    uint32_t dark = 0;
    for (uint16_t y = 0; y < height; ++y) {
        for (uint16_t x = 0; x < width; ++x) {
            dark += pixel_level(plane, row_bytes, x, y) == 3;
        }
    }
    return dark;
}

int main(void) {
    uart_start();
    report(logo, LOGO_HEIGHT_PIXELS, LOGO_WIDTH_PIXELS, LOGO_WIDTH_GREY_BYTES,
           dark_pixels(logo, LOGO_HEIGHT_PIXELS, LOGO_WIDTH_PIXELS, LOGO_WIDTH_GREY_BYTES));
    report(icon, ICON_HEIGHT_PIXELS, ICON_WIDTH_PIXELS, ICON_WIDTH_GREY_BYTES,
           dark_pixels(icon, ICON_HEIGHT_PIXELS, ICON_WIDTH_PIXELS, ICON_WIDTH_GREY_BYTES));
    stop();
}
