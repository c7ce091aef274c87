/*
 * Wraps a source or a sink struct in a stdio stream whose callbacks fail at a chosen point with a
 * chosen errno. The struct itself is the cookie and holds all the state, so it must outlive the
 * stream.
 */
#include "failing_stream.h"

#include <cerrno>
#include <cstring>

#include <stdio.h>

bmp2grey::FileHandle failing_source_stream(FailingSource* source) {
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
        auto* s = static_cast<FailingSource*>(cookie);
        const size_t left = s->bytes.size() - s->position;
        const size_t count = size < left ? size : left;
        // A read that would cross fail_at fails whole: with fail_at 100 and position 90, 10 bytes
        // pass but 20 fail. A count of 0 is end of file, not an error.
        if (count > 0 && s->position + count > s->fail_at) {
            errno = s->error;
            return -1;
        }
        std::memcpy(buffer, s->bytes.data() + s->position, count);
        s->position += count;
        // Unlike position, served never goes back on a seek, so rereads count again.
        s->served += count;
        return static_cast<ssize_t>(count);
    };
    io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
        auto* s = static_cast<FailingSource*>(cookie);
        const long long base = whence == SEEK_SET   ? 0
                               : whence == SEEK_CUR ? static_cast<long long>(s->position)
                                                    : static_cast<long long>(s->bytes.size());
        const long long target = base + *offset;
        if (target < 0) {
            errno = EINVAL;
            return -1;
        }
        // Clamping to the size keeps the subtraction in the read callback from wrapping below
        // zero.
        s->position = static_cast<size_t>(target) < s->bytes.size() ? static_cast<size_t>(target)
                                                                    : s->bytes.size();
        *offset = target;
        return 0;
    };
    bmp2grey::FileHandle stream(fopencookie(source, "r", io));
    if (stream) {
        // Without buffering, stdio does not read ahead into the failing range.
        std::setvbuf(stream.get(), nullptr, _IONBF, 0);
    }
    return stream;
}

bmp2grey::FileHandle failing_sink_stream(FailingSink* sink) {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char*, size_t size) -> ssize_t {
        auto* s = static_cast<FailingSink*>(cookie);
        // A refused write leaves room unchanged: with room 4, 5 bytes are refused but 4 still fit.
        if (size > s->room) {
            // Nothing written, which stdio takes as an error; glibc mishandles a -1 from a
            // cookie on an unbuffered stream, while a real file reports a short count.
            errno = s->error;
            return 0;
        }
        s->room -= size;
        return static_cast<ssize_t>(size);
    };
    io.close = [](void* cookie) -> int {
        auto* s = static_cast<FailingSink*>(cookie);
        // A non-zero close_error makes closing fail even when every write succeeded.
        if (s->close_error != 0) {
            errno = s->close_error;
            return -1;
        }
        return 0;
    };
    bmp2grey::FileHandle stream(fopencookie(sink, "w", io));
    if (stream) {
        std::setvbuf(stream.get(), nullptr, _IONBF, 0);
    }
    return stream;
}
