/* Three pictures in one AVR firmware, each through its generated header: two arrays linked
 * from their data units and read out of program flash with pgm_read_byte, and an 800 x 480
 * panel compressed (96000 bytes as a plain array, far more than the flash) handed over row by
 * row, as a panel driver sends them (see report.h for what is reported). */
#include "icon.h"
#include "logo.h"
#include "panel_rows.h"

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

/* What a panel driver would send, row by row; here each row is checksummed and counted. */
struct tally {
    uint32_t crc;
    uint32_t dark;
};

static void take_row(unsigned y, const unsigned char* row, void* context) {
    struct tally* t = (struct tally*)context;
    (void)y;
    for (uint16_t i = 0; i < PANEL_ROWS_WIDTH_GREY_BYTES; ++i) {
        t->crc = crc_byte(t->crc, row[i]);
    }
    for (uint16_t x = 0; x < PANEL_ROWS_WIDTH_PIXELS; ++x) {
        t->dark += ((row[x / 4] >> (6 - 2 * (x % 4))) & 3) == 3;
    }
}

int main(void) {
    uart_start();
    report(logo, LOGO_HEIGHT_PIXELS, LOGO_WIDTH_PIXELS, LOGO_WIDTH_GREY_BYTES,
           dark_pixels(logo, LOGO_HEIGHT_PIXELS, LOGO_WIDTH_PIXELS, LOGO_WIDTH_GREY_BYTES));
    report(icon, ICON_HEIGHT_PIXELS, ICON_WIDTH_PIXELS, ICON_WIDTH_GREY_BYTES,
           dark_pixels(icon, ICON_HEIGHT_PIXELS, ICON_WIDTH_PIXELS, ICON_WIDTH_GREY_BYTES));
    struct tally panel = {0xFFFFFFFFUL, 0};
    panel_rows_each_row(take_row, &panel);
    report_line(PANEL_ROWS_HEIGHT_PIXELS, PANEL_ROWS_WIDTH_PIXELS, PANEL_ROWS_WIDTH_GREY_BYTES,
                panel.crc, panel.dark);
    stop();
}
