/* Three pictures linked into one host program through their headers: writes each array as
 * "name: 0xHH,0xHH,...\n" so the test can hold it against bmp2grey's own files, and checks
 * the sizes the headers give. */
#include <stdio.h>

#include "icon.h"
#include "logo.h"
#include "photo.h"

static void dump(const char* name, const unsigned char* bytes, unsigned long count) {
    printf("%s: ", name);
    for (unsigned long i = 0; i < count; ++i) {
        printf(i + 1 < count ? "0x%02X," : "0x%02X\n", bytes[i]);
    }
}

int main(void) {
    dump("logo", logo, sizeof logo);
    dump("icon", icon, sizeof icon);
    dump("photo", photo, sizeof photo);
    return sizeof logo == (unsigned long)LOGO_WIDTH_GREY_BYTES * LOGO_HEIGHT_PIXELS &&
                   ICON_WIDTH_PIXELS == 40 && PHOTO_WIDTH_PIXELS == 296 &&
                   PHOTO_HEIGHT_PIXELS == 128 && sizeof photo == 74 * 128
               ? 0
               : 1;
}
