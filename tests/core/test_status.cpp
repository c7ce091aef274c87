// The reason texts: the numbers and the system's words in their places, and each reason
// naming the right file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "status.h"

using namespace bmp2grey;

namespace {

// The system's error number is not one of the arguments of failure, so it is set on the finished
// status. The write case below passes 0 for it and still expects the words for EIO: a failed write
// with no error number reads as an I/O error.
Status with_fields(Reason reason, uint64_t value, uint64_t limit, int sys_error) {
    Status status = failure(reason, value, limit);
    status.sys_error = sys_error;
    return status;
}

// Both sizes are in bytes, while the text gives them in MiB. The message fills the brackets after
// the needed size, as in "3 MiB (the rows)".
Status budget(uint64_t needed, uint64_t allowed) {
    Status status = failure(Reason::over_memory_budget, needed, allowed);
    status.message = "the rows";
    return status;
}

// The text is compared whole, so a change of wording in status_text needs the same change here.
struct TextCase {
    Status status;
    std::string text;
};

TEST(StatusText, PutsEachNumberAndTheSystemsWordsInTheirPlaces) {
    // The system's words are asked for at run time, since they differ between C libraries and
    // locales. Each is copied into a string at once, because a later strerror call may overwrite
    // the buffer it returned.
    const std::string no_space = std::strerror(ENOSPC);
    const std::string io_error = std::strerror(EIO);
    Status libpng = failure(Reason::png_library_failed);
    libpng.message = "Invalid IHDR data";
    // This reason uses four numbers: value is the row size found (3), limit the one needed (2, as
    // 5 pixels at four to a byte round up to 2), from the width in pixels and line the place in
    // the source.
    Status row_bytes = failure(Reason::source_row_bytes_wrong, 3, 2);
    row_bytes.from = 5;
    row_bytes.line = 4;
    Status not_byte = failure(Reason::source_value_not_byte, 7);
    not_byte.line = 12;
    // Some numbers are picked for their type. 4295000064 does not fit in 32 bits and would print
    // as 32768 if cut to them. The width -4 travels as a huge unsigned value and must come out
    // signed again.
    const TextCase cases[] = {
        {failure(Reason::pixel_size_too_large, 4295000064u),
         "the pixel rows would need 4295000064 bytes, more than the 4294967295 a BMP can "
         "describe; the header is damaged"},
        {failure(Reason::out_of_memory, 4294967280u),
         "there is not enough memory for the 4294967280 bytes of pixel data"},
        {with_fields(Reason::input_read_failed, 0, 0, EIO), "reading failed: " + io_error},
        {with_fields(Reason::output_close_failed, 0, 0, ENOSPC), "closing failed: " + no_space},
        {with_fields(Reason::output_write_failed, 0, 0, 0), "writing failed: " + io_error},
        {failure(Reason::pixel_offset_past_end, 5000, 630),
         "the pixel data offset 5000 lies past the end of the file (630 bytes); the file is cut "
         "short or damaged"},
        {failure(Reason::pixel_data_short, 575, 574),
         "its pixel data holds 574 bytes, fewer than the 575 its rows need; the file is damaged"},
        {failure(Reason::compressed, 1), "its pixel data is compressed (RLE8); bmp2grey-prepare "
                                         "makes a panel-ready 24-bit BMP of it"},
        {failure(Reason::compressed, 6), "its pixel data is compressed (ALPHABITFIELDS); "
                                         "bmp2grey-prepare makes a panel-ready 24-bit BMP of it"},
        {failure(Reason::compressed, 99), "its pixel data is compressed (type 99); "
                                          "bmp2grey-prepare makes a panel-ready 24-bit BMP of it"},
        {failure(Reason::width_not_usable, static_cast<uint64_t>(int64_t{-4})),
         "its width -4 cannot be converted; the width must be 1 or more"},
        {row_bytes, "line 4: WIDTH_GREY_BYTES is 3, but WIDTH_PIXELS 5 needs 2"},
        {not_byte, "line 12: value 7 of the row is not a byte written as 0xHH"},
        {libpng, "libpng: Invalid IHDR data"},
        // MiB rounded up, so the number to allow is always enough; exactly 3 MiB is 3.
        {budget(3u << 20, (3u << 20) + 1),
         "preparing it needs 3 MiB (the rows), more than the 4 MiB allowed for a file of its "
         "size; allow it with --max-memory 3"},
        {budget((5u << 20) - 1, 1),
         "preparing it needs 5 MiB (the rows), more than the 1 MiB allowed for a file of its "
         "size; allow it with --max-memory 5"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(status_text(c.status), c.text);
    }
}

// The loop casts plain integers to reasons, so it relies on their values running from 0 without
// gaps. A reason added after output_no_temporary is skipped until the bound is moved to it.
TEST(StatusText, EveryReasonHasWordsWithEveryFieldFilledIn) {
    // A misspelt field name would reach the user as "{valeu}".
    for (int r = 0; r <= static_cast<int>(Reason::output_no_temporary); ++r) { // the last one
        Status status = failure(static_cast<Reason>(r), 1, 2);
        status.sys_error = EIO;
        const std::string text = status_text(status);
        // Adds the text to the report of a failed check in this round, which would otherwise not
        // show which reason it was.
        SCOPED_TRACE(text);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("unknown error"), std::string::npos);
        for (const char* field : {"{value}", "{limit}", "{from}", "{line}", "{signed}",
                                  "{compression}", "{system}", "{message}"}) {
            EXPECT_EQ(text.find(field), std::string::npos);
        }
    }
}

// Reasons met while reading a C source count as input, and the PNG ones listed here as output; ok
// is about no file.
TEST(SubjectOf, NamesTheFileEachReasonIsAbout) {
    struct Case {
        Reason reason;
        Subject subject;
    };
    const Case cases[] = {
        {Reason::ok, Subject::none},
        {Reason::input_open_failed, Subject::input},
        {Reason::pixel_data_short, Subject::input},
        {Reason::output_open_failed, Subject::output},
        {Reason::output_close_failed, Subject::output},
        {Reason::source_text_after_array, Subject::input},
        {Reason::png_read_only, Subject::output},
        {Reason::png_replace_failed, Subject::output},
    };
    for (const Case& c : cases) {
        // The reason is printed as its number, since a scoped enum has no stream output of its
        // own.
        EXPECT_EQ(subject_of(c.reason), c.subject) << static_cast<int>(c.reason);
    }
}

} // namespace
