/* The decoder of compressed planes on an ATmega328P at 16 MHz: rows FIRST to FIRST + COUNT - 1
 * of a compressed picture (the unit "rows") compared with the plain array of the same picture
 * (the unit "plain") in flash, and the cycles the decode took, counted by Timer1 (1024 cycles
 * a tick). Reports on the UART:
 *   "ROWS=<rows equal to the plain ones> CYCLES=<cycles>\n" */
#include <avr/io.h>

#include "plain.h"
#include "report.h"
#include "rows.h"

struct check {
    uint16_t equal;
};

static void take_row(unsigned y, const unsigned char* row, void* context) {
    struct check* c = (struct check*)context;
    uint16_t i;
    for (i = 0; i < PLAIN_WIDTH_GREY_BYTES; ++i) {
        if (pgm_read_byte(&plain[(uint32_t)y * PLAIN_WIDTH_GREY_BYTES + i]) != row[i]) {
            return;
        }
    }
    ++c->equal;
}

int main(void) {
    struct check c = {0};
    uint32_t ticks;
    uart_start();
    TCCR1A = 0;
    TCNT1 = 0;
    TCCR1B = (1 << CS12) | (1 << CS10); /* 16 MHz / 1024 */
    rows_rows(FIRST, COUNT, take_row, &c);
    ticks = TCNT1;
    TCCR1B = 0;
    put_text("ROWS=");
    put_decimal(c.equal);
    put_text(" CYCLES=");
    put_decimal(ticks * 1024UL);
    put_char('\n');
    stop();
}
