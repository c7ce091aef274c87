/* Prints the sum of the logo's bytes, and with the photo the sum of its rows' bytes (and of
   the icon's, whose COMPRESS kept it plain, through the same entry) and the sums of the red
   planes of the badge, the poster and the flag. */
#include <stdio.h>

#include "my_logo.h"
#ifdef WITH_PHOTO
#include "badge.h"
#include "flag.h"
#include "icon.h"
#include "poster.h"
#include "photo.h"

static void add_row(unsigned y, const unsigned char *row, void *context) {
    unsigned long *sum = context;
    unsigned x;
    (void)y;
    for (x = 0; x < PHOTO_WIDTH_GREY_BYTES; ++x) {
        *sum += row[x];
    }
}

static void add_icon_row(unsigned y, const unsigned char *row, void *context) {
    unsigned long *sum = context;
    unsigned x;
    (void)y;
    for (x = 0; x < ICON_WIDTH_GREY_BYTES; ++x) {
        *sum += row[x];
    }
}

static unsigned long sum_of(const unsigned char *bytes, unsigned long count) {
    unsigned long sum = 0;
    while (count-- > 0) {
        sum += *bytes++;
    }
    return sum;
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
    icon_each_row(add_icon_row, &sum);
    printf(" %lu", sum);
    printf(" %lu %lu %lu", sum_of(badge_red, sizeof badge_red),
           sum_of(poster_red, sizeof poster_red), sum_of(flag_red, sizeof flag_red));
#endif
    printf("\n");
    return 0;
}
