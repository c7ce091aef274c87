// bmp2grey: converts a 24-bit BMP into C source with its packed three-level grey plane.
#include "entry.h"
#include "run.h"

BMP2GREY_PROGRAM_ENTRY("bmp2grey", bmp2grey::run_bmp2grey)
