// Streams that fail on cue, so a read, write or close failure needs no device, disk or limit
// shared with the rest of the machine (glibc's fopencookie).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform.h"

// Serves `bytes` for reading; a read that would pass `fail_at` bytes fails with `error`.
struct FailingSource {
    std::vector<uint8_t> bytes;
    size_t fail_at = SIZE_MAX;
    int error = 0;
    size_t position = 0;
    size_t served = 0; // every byte handed out, all reads together
};

// Takes `room` bytes, then fails every write with `error` (0: the system gave no errno); the
// close fails with `close_error` when that is not 0.
struct FailingSink {
    size_t room = SIZE_MAX;
    int error = 0;
    int close_error = 0;
};

// An unbuffered stream over each (buffered streams would hide the call that failed).
bmp2grey::FileHandle failing_source_stream(FailingSource* source);
bmp2grey::FileHandle failing_sink_stream(FailingSink* sink);
