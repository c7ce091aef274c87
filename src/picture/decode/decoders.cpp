#include "decoders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform.h"

namespace bmp2grey {

namespace {

// The most a pipe is read into memory for: what the largest picture takes as RGB.
constexpr uint64_t kLargestPipedBytes = kLargestPicturePixels * 3;

bool starts_with(const uint8_t* head, size_t got, const char* magic, size_t length) {
    return got >= length && std::memcmp(head, magic, length) == 0;
}

} // namespace

Status damaged(const char* library, const char* words) {
    // A library that ran out of memory says so in its own words ("Insufficient memory (case
    // 4)", "Out of memory", "Failed to allocate memory"): the file is not damaged, and the
    // reason says what happened.
    if (words && (std::strstr(words, "memory") || std::strstr(words, "Memory"))) {
        return failure(Reason::prepare_out_of_memory);
    }
    Status status = failure(Reason::input_damaged);
    // giflib names no error for some codes: a null there must not end the run.
    status.message = std::string(library) + ": " + (words ? words : "an error it does not name");
    return status;
}

Status format_not_built(const char* format) {
    Status status = failure(Reason::input_format_not_built);
    status.message = format;
    return status;
}

Status read_whole_stream(std::FILE* file, const PrepareOptions& options, uint64_t most,
                         const char* what, std::vector<uint8_t>* bytes) {
    std::vector<uint8_t> block(65536);
    errno = 0;
    for (;;) {
        size_t want = block.size();
        if (most != 0) {
            if (bytes->size() >= most) {
                break;
            }
            want = static_cast<size_t>(std::min<uint64_t>(want, most - bytes->size()));
        }
        size_t n = std::fread(block.data(), 1, want, file);
        if (n == 0) {
            break;
        }
        Status memory = check_memory(options, bytes->size() + n, what);
        if (!ok(memory)) {
            // The rest is counted, not kept, so the reason says what the whole needs.
            uint64_t total = bytes->size() + n;
            while ((most == 0 || total < most) &&
                   (n = std::fread(block.data(), 1, block.size(), file)) > 0) {
                total += n;
            }
            return check_memory(options, total, what);
        }
        bytes->insert(bytes->end(), block.data(), block.data() + n);
    }
    return std::ferror(file) ? errno_failure(Reason::input_read_failed) : Status{};
}

Status prepare_picture_file(std::FILE* file, const PrepareOptions& given, PreparedPanel* panel) {
    PrepareOptions options = given;
    uint64_t size = 0;
    std::vector<uint8_t> piped;
    FileHandle memory;
    errno = 0;
    if (!file_size(file, &size)) {
        if (errno != ESPIPE) {
            return errno_failure(Reason::input_read_failed);
        }
        // A pipe cannot go back to its start: it is read into memory, within what may be
        // held, and decoded from there. Its size is not known before, so the default
        // allowance (which grows with the file) is the largest a pipe may bring.
        PrepareOptions piping = options;
        if (piping.max_memory == 0) {
            piping.max_memory = kLargestPipedBytes;
        }
        const Status read =
            read_whole_stream(file, piping, 0, "the piped picture, read whole", &piped);
        if (!ok(read)) {
            return read;
        }
        size = piped.size();
        options.input_held_bytes = piped.size();
        if (piped.empty()) {
            return failure(Reason::input_not_a_picture); // as an empty file is
        }
        memory = open_memory_stream(piped.data(), piped.size());
        if (!memory) {
            return errno_failure(Reason::input_read_failed);
        }
        file = memory.get();
    }
    options.file_bytes = size;
    errno = 0;
    if (!seek_to(file, 0)) {
        return errno_failure(Reason::input_read_failed);
    }
    uint8_t head[12] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    if (std::ferror(file) || !seek_to(file, 0)) {
        return errno_failure(Reason::input_read_failed);
    }
    if (starts_with(head, got, "\x89PNG\r\n\x1a\n", 8)) {
        return prepare_png(file, options, panel);
    }
    if (starts_with(head, got, "\xFF\xD8\xFF", 3)) {
        return prepare_jpeg(file, options, panel);
    }
    if (starts_with(head, got, "BM", 2)) {
        return prepare_bmp(file, options, panel);
    }
    if (starts_with(head, got, "RIFF", 4) && got >= 12 && std::memcmp(head + 8, "WEBP", 4) == 0) {
        return prepare_webp(file, options, panel);
    }
    if (starts_with(head, got, "GIF8", 4)) {
        return prepare_gif(file, options, panel);
    }
    return failure(Reason::input_not_a_picture);
}

} // namespace bmp2grey
