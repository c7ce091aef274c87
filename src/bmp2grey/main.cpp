// bmp2grey: converts a 24-bit BMP into C source with its packed three-level grey plane.
#include "entry.h"
#include "run.h"

#ifdef BMP2GREY_WIDE_PATHS
// Wide arguments, so that a path in any script reaches the file functions intact.
int wmain(int argc, wchar_t** argv) {
    return bmp2grey::guarded_entry("bmp2grey", [&] { return bmp2grey::run_bmp2grey(argc, argv); });
}
#else
int main(int argc, char** argv) {
    return bmp2grey::guarded_entry("bmp2grey", [&] { return bmp2grey::run_bmp2grey(argc, argv); });
}
#endif
