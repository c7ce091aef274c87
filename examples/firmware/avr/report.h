/* The report both AVR firmwares send over the UART, one line a picture:
 *   "H=<height> W=<width> B=<bytes a row> N=<bytes> CRC=<hex> DARK=<n>\n"
 * where DARK is the count of pixels the firmware read back as dark, one at a time, as a panel
 * driver reads them, and for a red plane
 *   "RED H=<height> W=<width> B=<bytes a row> N=<bytes> CRC=<hex> RED=<n>\n"
 * where RED counts its pixels read back as red; then the part sleeps with interrupts off,
 * which ends the simulation. */
#ifndef REPORT_H
#define REPORT_H

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>

static void uart_start(void) {
    UBRR0H = 0;
    UBRR0L = 8; /* 115200 baud at 16 MHz */
    UCSR0B = 1 << TXEN0;
    UCSR0C = (1 << UCSZ01) | (1 << UCSZ00);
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

static uint32_t crc_byte(uint32_t crc, uint8_t byte) {
    crc ^= byte;
    for (uint8_t bit = 0; bit < 8; ++bit) {
        crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1)));
    }
    return crc;
}

/* One picture's line, from its CRC (not yet inverted) and dark count. */
static void report_line(uint16_t height, uint16_t width, uint16_t row_bytes, uint32_t crc,
                        uint32_t dark) {
    const uint32_t bytes = (uint32_t)row_bytes * height;
    put_text("H=");
    put_decimal(height);
    put_text(" W=");
    put_decimal(width);
    put_text(" B=");
    put_decimal(row_bytes);
    put_text(" N=");
    put_decimal(bytes);
    put_text(" CRC=");
    put_hex32(~crc);
    put_text(" DARK=");
    put_decimal(dark);
    put_char('\n');
}

/* A red plane's line, from its CRC (not yet inverted) and red count. (Inline: a firmware
 * without a red plane need not use it.) */
static inline void report_red_line(uint16_t height, uint16_t width, uint16_t red_row_bytes,
                                   uint32_t crc, uint32_t red) {
    put_text("RED H=");
    put_decimal(height);
    put_text(" W=");
    put_decimal(width);
    put_text(" B=");
    put_decimal(red_row_bytes);
    put_text(" N=");
    put_decimal((uint32_t)red_row_bytes * height);
    put_text(" CRC=");
    put_hex32(~crc);
    put_text(" RED=");
    put_decimal(red);
    put_char('\n');
}

/* One picture's line: its array read back from flash byte by byte for the CRC. */
static void report(const unsigned char* plane, uint16_t height, uint16_t width, uint16_t row_bytes,
                   uint32_t dark) {
    const uint16_t bytes = row_bytes * height;
    uint32_t crc = 0xFFFFFFFFUL;
    for (uint16_t i = 0; i < bytes; ++i) {
        crc = crc_byte(crc, pgm_read_byte(&plane[i]));
    }
    report_line(height, width, row_bytes, crc, dark);
}

static void stop(void) {
    while (!(UCSR0A & (1 << TXC0))) {
    }
    cli();
    sleep_enable();
    sleep_cpu();
    for (;;) {
    }
}

#endif
