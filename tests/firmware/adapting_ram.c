/* How deep an adapting plane's decoding reaches into an ATmega328P's stack: every row of the
 * unit "rows" handed to a `take` that only counts them (with RED, each with its red row), the
 * RAM below the stack painted first and the deepest byte written found after. Reports on the
 * UART:
 *   "ROWS=<rows handed out> DEPTH=<bytes of stack below main's, at the call>
 *    COUNTED=<the decoder's own bytes the unit's RAM check counts for this build>\n" */
#include <avr/io.h>
#include <stdint.h>

#include "bmp2grey_rows.h"
#include "report.h"
#include "rows.h"

#define PAINT 0xA5

extern uint8_t __heap_start;

static void take_row(unsigned y, const unsigned char* row, void* context) {
    (void)y;
    (void)row;
    ++*(uint16_t*)context;
}

#if defined(RED)
static void take_rows(unsigned y, const unsigned char* row, const unsigned char* red_row,
                      void* context) {
    (void)red_row;
    take_row(y, row, context);
}
#endif

/* Paints from the end of the static data up to a little below the stack pointer, and returns
   the stack pointer as it was: the call that follows starts there. */
static __attribute__((noinline)) uint16_t paint(void) {
    const uint16_t top = SP;
    uint8_t* p;
    for (p = &__heap_start; p < (uint8_t*)(top - 8); ++p) {
        *p = PAINT;
    }
    return top;
}

int main(void) {
    uint16_t rows = 0;
    uint16_t top;
    const uint8_t* p = &__heap_start;
    uart_start();
    top = paint();
#if defined(RED)
    rows_each_row_with_red(take_rows, &rows);
#else
    rows_each_row(take_row, &rows);
#endif
    while (*p == PAINT) {
        ++p;
    }
    put_text("ROWS=");
    put_decimal(rows);
    put_text(" DEPTH=");
    put_decimal((uint32_t)(top - (uint16_t)(uintptr_t)p));
    put_text(" COUNTED=");
#if defined(RED)
    put_decimal(BMP2GREY_ROWS_STACK_WITH_RED);
#else
    put_decimal(BMP2GREY_ROWS_STACK);
#endif
    put_char('\n');
    stop();
}
