/* Two pictures in one firmware for a 32-bit part, each through its generated header: the
 * arrays are plain const data in .rodata, in flash, read directly (the header defines
 * PROGMEM empty where the compiler has none). For each it reports on the semihosting console
 *   "H=<height> W=<width> B=<bytes a row> N=<bytes> CRC=<hex> DARK=<n>\n"
 * where DARK counts the pixels read back as dark, one at a time; then ends the simulation. */
#include <stdint.h>

#include "logo.h"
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

static void report(const unsigned char* plane, uint32_t height, uint32_t width, uint32_t row_bytes) {
    const uint32_t bytes = row_bytes * height;
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < bytes; ++i) {
        crc ^= plane[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    crc = ~crc;
    uint32_t dark = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            dark += pixel_level(plane, row_bytes, x, y) == 3;
        }
    }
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

int main(void) {
    report(panel, PANEL_HEIGHT_PIXELS, PANEL_WIDTH_PIXELS, PANEL_WIDTH_GREY_BYTES);
    report(logo, LOGO_HEIGHT_PIXELS, LOGO_WIDTH_PIXELS, LOGO_WIDTH_GREY_BYTES);
    return 0;
}
