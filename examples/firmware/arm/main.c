/* Pictures in one firmware for a 32-bit part, each through its generated header: the arrays
 * are plain const data in .rodata, in flash, read directly (the header defines PROGMEM empty
 * where the compiler has none), and the logo once more compressed, handed over row by row as
 * a panel driver sends them. For each it reports on the semihosting console
 *   "H=<height> W=<width> B=<bytes a row> N=<bytes> CRC=<hex> DARK=<n>\n"
 * where DARK counts the pixels read back as dark, one at a time; then ends the simulation. */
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

static void report_line(uint32_t height, uint32_t width, uint32_t row_bytes, uint32_t crc,
                        uint32_t dark) {
    const uint32_t bytes = row_bytes * height;
    crc = ~crc;
    char line[96];
    char* at = put_text(line, "H=");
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
    at = put_text(at, " DARK=");
    at = put_decimal(at, dark);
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
    report_line(height, width, row_bytes, crc_bytes(0xFFFFFFFFu, plane, row_bytes * height), dark);
}

/* What a panel driver would send, row by row; here each row is checksummed and counted. */
struct tally {
    uint32_t crc;
    uint32_t dark;
};

static void take_row(unsigned y, const unsigned char* row, void* context) {
    struct tally* t = (struct tally*)context;
    (void)y;
    t->crc = crc_bytes(t->crc, row, LOGO_ROWS_WIDTH_GREY_BYTES);
    for (uint32_t x = 0; x < LOGO_ROWS_WIDTH_PIXELS; ++x) {
        t->dark += pixel_level(row, 0, x, 0) == 3;
    }
}

int main(void) {
    report(panel, PANEL_HEIGHT_PIXELS, PANEL_WIDTH_PIXELS, PANEL_WIDTH_GREY_BYTES);
    report(logo, LOGO_HEIGHT_PIXELS, LOGO_WIDTH_PIXELS, LOGO_WIDTH_GREY_BYTES);
    struct tally logo_rows = {0xFFFFFFFFu, 0};
    logo_rows_each_row(take_row, &logo_rows);
    report_line(LOGO_ROWS_HEIGHT_PIXELS, LOGO_ROWS_WIDTH_PIXELS, LOGO_ROWS_WIDTH_GREY_BYTES,
                logo_rows.crc, logo_rows.dark);
    return 0;
}
