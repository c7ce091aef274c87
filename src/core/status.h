// One way to report a failure: every stage returns a Status, and status_text() says in plain
// words what went wrong and, where there is something to do, what to do.
#pragma once

#include <cstdint>
#include <string>

enum class Reason {
    ok,

    // Reading the input file (the loader).
    input_open_failed,       // sys_error
    input_is_directory,      //
    input_read_failed,       // sys_error
    input_is_png,            // a known signature other than BM
    input_is_jpeg,           //
    input_is_gif,            //
    input_not_bmp,           // value: the first two bytes, as a little-endian number
    input_too_short,         // value: bytes in the file
    pixel_offset_too_large,  // value: bfOffBits (2^31 or more)
    pixel_offset_in_headers, // value: bfOffBits (below 54)
    pixel_offset_past_end,   // value: bfOffBits, limit: bytes in the file
    pixel_size_too_large,    // value: bytes the rows need (beyond 2^32 - 1)
    pixel_data_past_end,     // value: bytes wanted, limit: bytes present after bfOffBits
    out_of_memory,           // value: bytes asked for

    // Checking the loaded picture.
    wrong_bit_count,   // value: biBitCount
    compressed,        // value: biCompression
    width_not_usable,  // value: biWidth as a signed number
    height_not_usable, // value: biHeight as a signed number
    pixel_data_short,  // value: bytes the rows need, limit: bytes loaded

    // Writing the output file.
    output_open_failed,  // sys_error
    output_write_failed, // sys_error
    output_close_failed, // sys_error
};

struct Status {
    Reason reason = Reason::ok;
    int sys_error = 0;  // errno, where the system gave one
    uint64_t value = 0; // the number the reason is about (see Reason)
    uint64_t limit = 0; // what that number was measured against
};

inline bool ok(const Status& status) {
    return status.reason == Reason::ok;
}

inline Status failure(Reason reason, uint64_t value = 0, uint64_t limit = 0) {
    return Status{reason, 0, value, limit};
}

inline Status system_failure(Reason reason, int sys_error) {
    return Status{reason, sys_error, 0, 0};
}

// Whether the reason concerns the input file (so a message names the input path) rather than
// the output file.
bool about_input(Reason reason);

// What went wrong, in plain words, with the numbers that matter; no path, no line end.
std::string status_text(const Status& status);
