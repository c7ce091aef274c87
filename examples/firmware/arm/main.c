/* Pictures in one firmware for a 32-bit part, each through its generated header: the arrays
 * are plain const data in .rodata, in flash, read directly (the header defines PROGMEM empty
 * where the compiler has none), the panel's red plane beside its grey one, and the logo once
 * more compressed with its red plane, handed over row by row, both planes at once, as a panel
 * driver with a red layer sends them. For each plane it reports on the semihosting console
 *   "H=<height> W=<width> B=<bytes a row> N=<bytes> CRC=<hex> DARK=<n>\n"
 *   "RED H=<height> W=<width> B=<bytes a row> N=<bytes> CRC=<hex> RED=<n>\n"
 * where DARK counts the pixels read back as dark, one at a time, and RED those read back as
 * red; then ends the simulation. */
#include <stdint.h>

#include "logo.h"
#include "logo_rows.h"
#include "panel.h"
#include "semihosting.h"

/* The level of pixel (x, y) of a picture `row_bytes` wide in bytes: 0 light, 1 mid grey, 3 dark. */
static uint8_t pixel_level(const unsigned char* plane, uint32_t row_bytes, uint32_t x, uint32_t y) {
    return (plane[y * row_bytes + x / 4] >> (6 - 2 * (x % 4))) & 3;
}

static char* put_decimal(char* at, uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        *at++ = digits[--n];
    }
    return at;
}

static char* put_text(char* at, const char* text) {
    while (*text) {
        *at++ = *text++;
    }
    return at;
}

static uint32_t crc_bytes(uint32_t crc, const unsigned char* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return crc;
}

static void report_line(const char* start, uint32_t height, uint32_t width, uint32_t row_bytes,
                        uint32_t crc, const char* counted, uint32_t count) {
    const uint32_t bytes = row_bytes * height;
    crc = ~crc;
    char line[112];
    char* at = put_text(line, start);
    at = put_decimal(at, height);
    at = put_text(at, " W=");
    at = put_decimal(at, width);
    at = put_text(at, " B=");
    at = put_decimal(at, row_bytes);
    at = put_text(at, " N=");
    at = put_decimal(at, bytes);
    at = put_text(at, " CRC=");
    for (int shift = 28; shift >= 0; shift -= 4) {
        *at++ = "0123456789ABCDEF"[(crc >> shift) & 15];
    }
    at = put_text(at, counted);
    at = put_decimal(at, count);
    *at++ = '\n';
    *at = '\0';
    semihosting_write(line);
}

static void report(const unsigned char* plane, uint32_t height, uint32_t width, uint32_t row_bytes) {
    uint32_t dark = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            dark += pixel_level(plane, row_bytes, x, y) == 3;
        }
    }
    report_line("H=", height, width, row_bytes, crc_bytes(0xFFFFFFFFu, plane, row_bytes * height),
                " DARK=", dark);
}

/* Whether pixel x of a red row is red: a bit a pixel, the leftmost in the highest bit. */
static uint32_t red_bit(const unsigned char* row, uint32_t x) {
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

static void report_red(const unsigned char* red, uint32_t height, uint32_t width,
                       uint32_t red_row_bytes) {
    uint32_t count = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            count += red_bit(&red[y * red_row_bytes], x);
        }
    }
    report_line("RED H=", height, width, red_row_bytes,
                crc_bytes(0xFFFFFFFFu, red, red_row_bytes * height), " RED=", count);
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
    t->crc = crc_bytes(t->crc, row, LOGO_ROWS_WIDTH_GREY_BYTES);
    t->red_crc = crc_bytes(t->red_crc, red_row, LOGO_ROWS_WIDTH_RED_BYTES);
    for (uint32_t x = 0; x < LOGO_ROWS_WIDTH_PIXELS; ++x) {
        t->dark += pixel_level(row, 0, x, 0) == 3;
        t->red += red_bit(red_row, x);
    }
}

int main(void) {
    report(panel, PANEL_HEIGHT_PIXELS, PANEL_WIDTH_PIXELS, PANEL_WIDTH_GREY_BYTES);
    report_red(panel_red, PANEL_HEIGHT_PIXELS, PANEL_WIDTH_PIXELS, PANEL_WIDTH_RED_BYTES);
    report(logo, LOGO_HEIGHT_PIXELS, LOGO_WIDTH_PIXELS, LOGO_WIDTH_GREY_BYTES);
    struct tally logo_rows = {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0};
    logo_rows_each_row_with_red(take_rows, &logo_rows);
    report_line("H=", LOGO_ROWS_HEIGHT_PIXELS, LOGO_ROWS_WIDTH_PIXELS, LOGO_ROWS_WIDTH_GREY_BYTES,
                logo_rows.crc, " DARK=", logo_rows.dark);
    report_line("RED H=", LOGO_ROWS_HEIGHT_PIXELS, LOGO_ROWS_WIDTH_PIXELS,
                LOGO_ROWS_WIDTH_RED_BYTES, logo_rows.red_crc, " RED=", logo_rows.red);
    return 0;
}
