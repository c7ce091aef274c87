// One conversion run: arguments in, messages out, exit status out. The only part of the
// converter that prints.
#pragma once

#include "platform.h"

namespace bmp2grey {

// The whole run for the argument vector as the platform passes it.
int run_bmp2grey(int argc, PathChar** argv);

} // namespace bmp2grey
