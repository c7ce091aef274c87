/* Three pictures in one AVR firmware, each through its generated header: two arrays linked
 * from their data units and read out of program flash with pgm_read_byte, the logo's red
 * plane beside its grey one, and an 800 x 480 panel compressed with its red plane (96000 and
 * 48000 bytes as plain arrays, far more than the flash) handed over row by row, both planes
 * at once, as a panel driver with a red layer sends them (see report.h for what is
 * reported). */
#include "icon.h"
#include "logo.h"
#include "panel_rows.h"

#include "report.h"

/* The level of pixel (x, y) of a picture `row_bytes` wide in bytes: 0 light, 1 mid grey, 3 dark. */
static uint8_t pixel_level(const unsigned char* plane, uint16_t row_bytes, uint16_t x, uint16_t y) {
    uint8_t byte = pgm_read_byte(&plane[y * row_bytes + x / 4]);
    return (byte >> (6 - 2 * (x % 4))) & 3;
}

/* Whether pixel x of a red row is red: a bit a pixel, the leftmost in the highest bit. */
static uint8_t red_bit(uint8_t byte, uint16_t x) {
    return (byte >> (7 - x % 8)) & 1;
}

/* The red plane's line: its array read back from flash byte by byte, and its red pixels. */
static void report_red(const unsigned char* red, uint16_t height, uint16_t width,
                       uint16_t red_row_bytes) {
    uint32_t crc = 0xFFFFFFFFUL, count = 0;
    for (uint16_t y = 0; y < height; ++y) {
        for (uint16_t i = 0; i < red_row_bytes; ++i) {
            crc = crc_byte(crc, pgm_read_byte(&red[y * red_row_bytes + i]));
        }
        for (uint16_t x = 0; x < width; ++x) {
            count += red_bit(pgm_read_byte(&red[y * red_row_bytes + x / 8]), x);
        }
    }
    report_red_line(height, width, red_row_bytes, crc, count);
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

/* What a panel driver would send, row by row, both planes; here each row is checksummed and
   counted. */
struct tally {
    uint32_t crc, dark;
    uint32_t red_crc, red;
};

static void take_rows(unsigned y, const unsigned char* row, const unsigned char* red_row,
                      void* context) {
    struct tally* t = (struct tally*)context;
    (void)y;
    for (uint16_t i = 0; i < PANEL_ROWS_WIDTH_GREY_BYTES; ++i) {
        t->crc = crc_byte(t->crc, row[i]);
    }
    for (uint16_t x = 0; x < PANEL_ROWS_WIDTH_PIXELS; ++x) {
        t->dark += ((row[x / 4] >> (6 - 2 * (x % 4))) & 3) == 3;
    }
    for (uint16_t i = 0; i < PANEL_ROWS_WIDTH_RED_BYTES; ++i) {
        t->red_crc = crc_byte(t->red_crc, red_row[i]);
    }
    for (uint16_t x = 0; x < PANEL_ROWS_WIDTH_PIXELS; ++x) {
        t->red += red_bit(red_row[x / 8], x);
    }
}

int main(void) {
    uart_start();
    report(logo, LOGO_HEIGHT_PIXELS, LOGO_WIDTH_PIXELS, LOGO_WIDTH_GREY_BYTES,
           dark_pixels(logo, LOGO_HEIGHT_PIXELS, LOGO_WIDTH_PIXELS, LOGO_WIDTH_GREY_BYTES));
    report(icon, ICON_HEIGHT_PIXELS, ICON_WIDTH_PIXELS, ICON_WIDTH_GREY_BYTES,
           dark_pixels(icon, ICON_HEIGHT_PIXELS, ICON_WIDTH_PIXELS, ICON_WIDTH_GREY_BYTES));
    report_red(logo_red, LOGO_HEIGHT_PIXELS, LOGO_WIDTH_PIXELS, LOGO_WIDTH_RED_BYTES);
    struct tally panel = {0xFFFFFFFFUL, 0, 0xFFFFFFFFUL, 0};
    panel_rows_each_row_with_red(take_rows, &panel);
    report_line(PANEL_ROWS_HEIGHT_PIXELS, PANEL_ROWS_WIDTH_PIXELS, PANEL_ROWS_WIDTH_GREY_BYTES,
                panel.crc, panel.dark);
    report_red_line(PANEL_ROWS_HEIGHT_PIXELS, PANEL_ROWS_WIDTH_PIXELS, PANEL_ROWS_WIDTH_RED_BYTES,
                    panel.red_crc, panel.red);
    stop();
}
