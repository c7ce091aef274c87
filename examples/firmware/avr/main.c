/* Reads a generated grey plane back out of program flash, the way panel firmware does, and
 * reports its size macros and a CRC-32 of the array over the UART:
 *   "H=<HEIGHT_PIXELS> W=<WIDTH_PIXELS> B=<WIDTH_GREY_BYTES> N=<bytes> CRC=<hex> DARK=<n>\n"
 * where DARK counts the pixels read back as dark, one at a time, as a panel driver reads them
 * then sleeps with interrupts off, which ends the simulation. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "logo_grey.c"

/* The level of pixel (x, y): 0 light, 1 mid grey, 3 dark. */
static uint8_t pixel_level(uint16_t x, uint16_t y) {
    uint8_t byte = pgm_read_byte(&Grey_2BPP[y * WIDTH_GREY_BYTES + x / 4]);
    return (byte >> (6 - 2 * (x % 4))) & 3;
}

static void put_char(char c) {
    while (!(UCSR0A & (1 << UDRE0))) {
    }
    UDR0 = c;
}

static void put_text(const char* text) {
    while (*text) {
        put_char(*text++);
    }
}

static void put_decimal(uint32_t value) {
    char digits[10];
    uint8_t n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        put_char(digits[--n]);
    }
}

static void put_hex32(uint32_t value) {
    for (int8_t shift = 28; shift >= 0; shift -= 4) {
        put_char("0123456789ABCDEF"[(value >> shift) & 15]);
    }
}

int main(void) {
    UBRR0H = 0;
    UBRR0L = 8; /* 115200 baud at 16 MHz */
    UCSR0B = 1 << TXEN0;
    UCSR0C = (1 << UCSZ01) | (1 << UCSZ00);

    uint32_t crc = 0xFFFFFFFFUL;
    for (uint16_t i = 0; i < sizeof Grey_2BPP; ++i) {
        crc ^= pgm_read_byte(&Grey_2BPP[i]);
        for (uint8_t bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1)));
        }
    }

    uint32_t dark = 0;
    for (uint16_t y = 0; y < HEIGHT_PIXELS; ++y) {
        for (uint16_t x = 0; x < WIDTH_PIXELS; ++x) {
            dark += pixel_level(x, y) == 3;
        }
    }

    put_text("H=");
    put_decimal(HEIGHT_PIXELS);
    put_text(" W=");
    put_decimal(WIDTH_PIXELS);
    put_text(" B=");
    put_decimal(WIDTH_GREY_BYTES);
    put_text(" N=");
    put_decimal(sizeof Grey_2BPP);
    put_text(" CRC=");
    put_hex32(~crc);
    put_text(" DARK=");
    put_decimal(dark);
    put_char('\n');
    while (!(UCSR0A & (1 << TXC0))) {
    }
    cli();
    sleep_enable();
    sleep_cpu();
    for (;;) {
    }
}
