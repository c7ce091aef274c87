// Every program's entry: out of memory, or any exception a library throws, ends the run with
// one line on standard error and status 1, never an abort.
#pragma once

#include <cstdio>
#include <exception>
#include <new>

namespace bmp2grey {

template <typename Run> int guarded_entry(const char* program, Run run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", program);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    }
    return 1;
}

} // namespace bmp2grey

// Defines the program's entry around `run(argc, argv)`, guarded as above: wmain on Windows,
// which hands the arguments over as wide text, so a path in any script reaches the file
// functions intact; main elsewhere.
#ifdef BMP2GREY_WIDE_PATHS
#define BMP2GREY_PROGRAM_ENTRY(program, run)                                                       \
    int wmain(int argc, wchar_t** argv) {                                                          \
        return bmp2grey::guarded_entry(program, [&] { return run(argc, argv); });                  \
    }
#else
#define BMP2GREY_PROGRAM_ENTRY(program, run)                                                       \
    int main(int argc, char** argv) {                                                              \
        return bmp2grey::guarded_entry(program, [&] { return run(argc, argv); });                  \
    }
#endif
