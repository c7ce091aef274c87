/* Every case rows_cases wrote (compressed planes of each kind, with their plain rows) decoded
 * by the AVR decoder and compared row for row: every row from `first`, then the row `first`
 * alone (a count of 1, which must hand out that row and no other), then from 256 rows further
 * down, past the picture's end, where no row is handed out. Reports on the UART:
 *   "CASES=<cases> GOOD=<cases whose every row came back> FIRST_BAD=<index, or none>\n" */
#include <avr/io.h>
#include <stdint.h>

#include "bmp2grey_rows.h"
#include "report.h"

struct rows_case {
    const unsigned char* z;
    uint16_t z_size;
    const unsigned char* plain;
    uint8_t width, height, first;
    uint16_t state_size;
};

#include "rows_cases_data.c"

struct check {
    const unsigned char* plain;
    uint8_t row_bytes, first;
    uint16_t rows, bad;
};

static void take_row(unsigned y, const unsigned char* row, void* context) {
    struct check* c = (struct check*)context;
    uint8_t i;
    const unsigned char* at = c->plain + (uint16_t)(y - c->first) * c->row_bytes;
    for (i = 0; i < c->row_bytes; ++i) {
        if (pgm_read_byte(at + i) != row[i]) {
            ++c->bad;
            break;
        }
    }
    /* the room past the row is the decoder's own */
    ++c->rows;
}

int main(void) {
    uint16_t n, good = 0, first_bad = 0xFFFF;
    const uint16_t count = sizeof cases / sizeof cases[0];
    uart_start();
    for (n = 0; n < count; ++n) {
        struct rows_case k;
        uint8_t pass, all_good = 1;
        memcpy_P(&k, &cases[n], sizeof k);
        for (pass = 0; pass < 3; ++pass) {
            /* every row from first; first alone; from first + 256, past the end */
            const uint16_t from = pass == 2 ? k.first + 256u : k.first;
            const uint16_t asked = pass == 1 ? 1 : 0xFFFF;
            const uint16_t expected = pass == 0   ? (uint16_t)(k.height - k.first)
                                      : pass == 1 ? k.first < k.height
                                                  : 0;
            struct check c;
            unsigned char rows[BMP2GREY_ROWS_ROOM(37)];
            unsigned char state[2048];
            c.plain = k.plain;
            c.row_bytes = (uint8_t)((k.width + 3) / 4);
            c.first = k.first;
            c.rows = 0;
            c.bad = 0;
            bmp2grey_rows(k.z, k.z_size, k.width, k.height, from, asked, rows,
                          k.state_size ? state : 0, k.state_size, take_row, &c);
            all_good &= c.bad == 0 && c.rows == expected;
        }
        if (all_good) {
            ++good;
        } else if (first_bad == 0xFFFF) {
            first_bad = n;
        }
    }
    put_text("CASES=");
    put_decimal(count);
    put_text(" GOOD=");
    put_decimal(good);
    put_text(" FIRST_BAD=");
    if (first_bad == 0xFFFF) {
        put_text("none");
    } else {
        put_decimal(first_bad);
    }
    put_char('\n');
    stop();
}
