/* The decoder of compressed planes on an ATmega328P at 16 MHz: rows FIRST to FIRST + COUNT - 1
 * of a compressed picture (the unit "rows") compared with the plain array of the same picture
 * (the unit "plain") in flash, and the cycles the decode took, counted by Timer1 (1024 cycles
 * a tick). With RED, every row of both planes, each grey row and its red row compared with the
 * plain arrays. Reports on the UART:
 *   "ROWS=<rows equal to the plain ones> CYCLES=<cycles>\n" */
#include <avr/io.h>

#include "plain.h"
#include "report.h"
#include "rows.h"

struct check {
    uint16_t equal;
};

/* Row `y` of a plain array in flash, `row_bytes` a row, the same as `row`? */
static uint8_t same_row(const unsigned char* plane, uint16_t row_bytes, unsigned y,
                        const unsigned char* row) {
    uint16_t i;
    for (i = 0; i < row_bytes; ++i) {
        if (pgm_read_byte(&plane[(uint32_t)y * row_bytes + i]) != row[i]) {
            return 0;
        }
    }
    return 1;
}

static void take_row(unsigned y, const unsigned char* row, void* context) {
    struct check* c = (struct check*)context;
    c->equal += same_row(plain, PLAIN_WIDTH_GREY_BYTES, y, row);
}

#if defined(RED)
static void take_rows(unsigned y, const unsigned char* row, const unsigned char* red_row,
                      void* context) {
    struct check* c = (struct check*)context;
    c->equal += same_row(plain, PLAIN_WIDTH_GREY_BYTES, y, row) &&
                same_row(plain_red, PLAIN_WIDTH_RED_BYTES, y, red_row);
}
#endif

int main(void) {
    struct check c = {0};
    uint32_t ticks;
    uart_start();
    TCCR1A = 0;
    TCNT1 = 0;
    TCCR1B = (1 << CS12) | (1 << CS10); /* 16 MHz / 1024 */
#if defined(RED)
    rows_each_row_with_red(take_rows, &c);
#else
    rows_rows(FIRST, COUNT, take_row, &c);
#endif
    ticks = TCNT1;
    TCCR1B = 0;
    put_text("ROWS=");
    put_decimal(c.equal);
    put_text(" CYCLES=");
    put_decimal(ticks * 1024UL);
    put_char('\n');
    stop();
}
