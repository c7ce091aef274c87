/* Prints the sum of the logo's bytes, and with the photo the sum of its rows' bytes (and of
   the icon's, whose COMPRESS kept it plain, through the same entry), the sums of the red
   planes of the badge, the poster and the flag, and 1 when the strip's rows 64 to 79, decoded
   alone from its restart, are those its every row gives, and 1 when the icon's rows 1 and 2,
   asked for alone, are those rows and no others. */
#include <stdio.h>

#include "my_logo.h"
#ifdef WITH_PHOTO
#include "badge.h"
#include "flag.h"
#include "icon.h"
#include "poster.h"
#include "photo.h"
#include "strip.h"

/* The strip's rows 64 to 79: as every row gives them, then as strip_rows gives them alone. */
struct strip_rows {
    unsigned char all[16][STRIP_WIDTH_GREY_BYTES], alone[16][STRIP_WIDTH_GREY_BYTES];
    unsigned char (*into)[STRIP_WIDTH_GREY_BYTES];
    unsigned seen;
};

static void keep_strip_row(unsigned y, const unsigned char *row, void *context) {
    struct strip_rows *r = context;
    unsigned x;
    if (y < 64 || y >= 80) {
        return;
    }
    ++r->seen;
    for (x = 0; x < STRIP_WIDTH_GREY_BYTES; ++x) {
        r->into[y - 64][x] = row[x];
    }
}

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

/* The icon's rows as every row gives them, then the rows icon_rows(1, 2) hands out alone, in
   the order given: its plane is kept plain, so these are the entries written over the plain
   array, which must hand out the rows asked for and no more. */
struct icon_rows {
    unsigned char all[8][ICON_WIDTH_GREY_BYTES];
    unsigned ys[8], seen, same;
};

static void keep_icon_row(unsigned y, const unsigned char *row, void *context) {
    struct icon_rows *r = context;
    unsigned x;
    for (x = 0; x < ICON_WIDTH_GREY_BYTES && y < 8; ++x) {
        r->all[y][x] = row[x];
    }
}

static void check_icon_row(unsigned y, const unsigned char *row, void *context) {
    struct icon_rows *r = context;
    unsigned x;
    if (r->seen < 8) {
        r->ys[r->seen] = y;
    }
    ++r->seen;
    for (x = 0; x < ICON_WIDTH_GREY_BYTES && y < 8; ++x) {
        r->same = r->same && r->all[y][x] == row[x];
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
    {
        static struct strip_rows strip;
        unsigned y, x, same = 1;
        strip.into = strip.all;
        strip_each_row(keep_strip_row, &strip);
        strip.into = strip.alone;
        strip_rows(64, 16, keep_strip_row, &strip);
        for (y = 0; y < 16; ++y) {
            for (x = 0; x < STRIP_WIDTH_GREY_BYTES; ++x) {
                same = same && strip.all[y][x] == strip.alone[y][x];
            }
        }
        printf(" %u", same && strip.seen == 32);
    }
    {
        static struct icon_rows icon_got;
        icon_got.same = 1;
        icon_each_row(keep_icon_row, &icon_got);
        icon_rows(1, 2, check_icon_row, &icon_got);
        printf(" %u", icon_got.same && icon_got.seen == 2 && icon_got.ys[0] == 1 &&
                          icon_got.ys[1] == 2);
    }
#endif
    printf("\n");
    return 0;
}
