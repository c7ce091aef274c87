// One conversion run: arguments in, messages on standard output, exit status out.
#pragma once

#include "bmp_loader.h"
#include "grey_writer.h"
#include "path_text.h"

// The only depth the grey plane writer reads.
constexpr uint16_t kSupportedBitCount = 24;

enum class PictureCheck { accepted, wrong_depth, bad_geometry };

// Whether a loaded picture can be converted; fills `geometry` when it can.
PictureCheck check_picture(const BITMAPINFOHEADER& info, const PixelBuffer& pixels,
                           GreyGeometry* geometry);

// The whole run for the argument vector as the platform passes it.
int run_bmp2grey(int argc, PathChar** argv);
