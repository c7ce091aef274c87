/* Prints the sum of the logo's bytes, and with the photo the sum of its rows' bytes and the
   sum of the badge's red plane. */
#include <stdio.h>

#include "my_logo.h"
#ifdef WITH_PHOTO
#include "badge.h"
#include "photo.h"

static void add_row(unsigned y, const unsigned char *row, void *context) {
    unsigned long *sum = context;
    unsigned x;
    (void)y;
    for (x = 0; x < PHOTO_WIDTH_GREY_BYTES; ++x) {
        *sum += row[x];
    }
}
#endif

int main(void) {
    unsigned long sum = 0;
    unsigned long i;
    for (i = 0; i < sizeof my_logo; ++i) {
        sum += my_logo[i];
    }
    printf("%lu", sum);
#ifdef WITH_PHOTO
    sum = 0;
    photo_each_row(add_row, &sum);
    printf(" %lu", sum);
    sum = 0;
    for (i = 0; i < sizeof badge_red; ++i) {
        sum += badge_red[i];
    }
    printf(" %lu", sum);
#endif
    printf("\n");
    return 0;
}
