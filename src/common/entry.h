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
