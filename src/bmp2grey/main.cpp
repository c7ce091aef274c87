// bmp2grey: converts a 24-bit BMP into C source with its packed three-level grey plane.
#include <cstdio>
#include <exception>
#include <new>

#include "run.h"

namespace {

// Out of memory, or any other exception, ends the run with one line and status 1, never an
// abort.
template <typename Char> int guarded_run(int argc, Char** argv) {
    try {
        return bmp2grey::run_bmp2grey(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("bmp2grey: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bmp2grey: %s\n", e.what());
    }
    return 1;
}

} // namespace

#ifdef BMP2GREY_WIDE_PATHS
// Wide arguments, so that a path in any script reaches the file functions intact.
int wmain(int argc, wchar_t** argv) {
    return guarded_run(argc, argv);
}
#else
int main(int argc, char** argv) {
    return guarded_run(argc, argv);
}
#endif
