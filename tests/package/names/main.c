/* Every picture's array and sizes, reached through its header; the system's headers of the
   same names as pictures (stdio, math, time) still the system's. */
#include <math.h>
#include <stdio.h>
#include <time.h>

#include "math.h"
#include "stdio.h"
#include "time_picture.h"

#include "my_logo.h"
#include "panel_v2.h"
#include "panel.h"
#include "picture_2nd.h"
#include "int_picture.h"
#include "panel_rows.h"

static unsigned sum(const unsigned char *bytes, unsigned count) {
    unsigned total = 0;
    unsigned i;
    for (i = 0; i < count; ++i) {
        total += bytes[i];
    }
    return total;
}

/* The compressed picture's rows, summed as they come. */
static void add_row(unsigned y, const unsigned char *row, void *context) {
    (void)y;
    *(unsigned *)context += sum(row, PANEL_ROWS_WIDTH_GREY_BYTES);
}

int main(void) {
    unsigned rows_sum = 0;
    panel_rows_each_row(add_row, &rows_sum);
    volatile double half = 0.5;
    printf("%u %u %u %u %u %u\n", sum(my_logo, sizeof my_logo), sum(panel_v2, sizeof panel_v2),
           sum(panel, sizeof panel), sum(picture_2nd, sizeof picture_2nd),
           sum(int_picture, INT_PICTURE_WIDTH_GREY_BYTES * INT_PICTURE_HEIGHT_PIXELS), rows_sum);
    /* The pictures named as system headers, beside the library's own functions. */
    printf("%u %u %u %d %d\n", sum(stdio, STDIO_WIDTH_GREY_BYTES * STDIO_HEIGHT_PIXELS),
           sum(math, sizeof math), sum(time_picture, sizeof time_picture),
           (int)floor(half + 2.0), time(NULL) > 0);
    return 0;
}
