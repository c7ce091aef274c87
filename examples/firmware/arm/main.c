/* Reads the generated grey plane the way panel firmware on a 32-bit part does, straight from
 * flash (PROGMEM is defined empty, so the array is plain const data in .rodata), and reports
 * its size macros and a CRC-32 of the array on the semihosting console:
 *   "H=<HEIGHT_PIXELS> W=<WIDTH_PIXELS> B=<WIDTH_GREY_BYTES> N=<bytes> CRC=<hex> DARK=<n>\n"
 * where DARK counts the pixels read back as dark, one at a time
 * then ends the simulation. */
#include <stdint.h>

#include "semihosting.h"

#include "logo_grey.c"

/* The level of pixel (x, y): 0 light, 1 mid grey, 3 dark. */
static uint8_t pixel_level(uint32_t x, uint32_t y) {
    return (Grey_2BPP[y * WIDTH_GREY_BYTES + x / 4] >> (6 - 2 * (x % 4))) & 3;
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

int main(void) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < sizeof Grey_2BPP; ++i) {
        crc ^= Grey_2BPP[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    crc = ~crc;
    uint32_t dark = 0;
    for (uint32_t y = 0; y < HEIGHT_PIXELS; ++y) {
        for (uint32_t x = 0; x < WIDTH_PIXELS; ++x) {
            dark += pixel_level(x, y) == 3;
        }
    }

    char line[96];
    char* at = put_text(line, "H=");
    at = put_decimal(at, HEIGHT_PIXELS);
    at = put_text(at, " W=");
    at = put_decimal(at, WIDTH_PIXELS);
    at = put_text(at, " B=");
    at = put_decimal(at, WIDTH_GREY_BYTES);
    at = put_text(at, " N=");
    at = put_decimal(at, sizeof Grey_2BPP);
    at = put_text(at, " CRC=");
    for (int shift = 28; shift >= 0; shift -= 4) {
        *at++ = "0123456789ABCDEF"[(crc >> shift) & 15];
    }
    at = put_text(at, " DARK=");
    at = put_decimal(at, dark);
    *at++ = '\n';
    *at = '\0';
    semihosting_write(line);
    return 0;
}
