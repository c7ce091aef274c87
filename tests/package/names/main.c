/* Every picture's array and sizes, reached through its header. */
#include <stdio.h>

#include "my_logo.h"
#include "panel_v2.h"
#include "panel.h"
#include "picture_2nd.h"
#include "int_picture.h"

static unsigned sum(const unsigned char *bytes, unsigned count) {
    unsigned total = 0;
    unsigned i;
    for (i = 0; i < count; ++i) {
        total += bytes[i];
    }
    return total;
}

int main(void) {
    printf("%u %u %u %u %u\n", sum(my_logo, sizeof my_logo), sum(panel_v2, sizeof panel_v2),
           sum(panel, sizeof panel), sum(picture_2nd, sizeof picture_2nd),
           sum(int_picture, INT_PICTURE_WIDTH_GREY_BYTES * INT_PICTURE_HEIGHT_PIXELS));
    return 0;
}
