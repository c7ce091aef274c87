/*
 * Turns a Status into the sentence a user reads, and tells whether that sentence belongs with the
 * input path or the output path. The reason picks the wording, and the wording decides which of
 * sys_error, value and limit is read, so a failure must be built with the fields its reason calls
 * for. The small helpers turn those raw fields into text. Nothing here keeps state between calls.
 */
#include "status.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// The largest 64-bit value has 20 digits, so 24 bytes leave room for it and the closing null.
std::string number(uint64_t value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRIu64, value);
    return digits;
}

// Takes back the sign of a number carried in the unsigned field. The caller must have widened it
// as signed: -5 arrives as 2^64 - 5 and prints as -5, while its 32-bit pattern widened without
// sign would print 4294967291.
std::string signed_number(uint64_t value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRId64, static_cast<int64_t>(value));
    return digits;
}

// Copied into a string at once, since a later strerror call may overwrite the text it points to.
std::string system_text(int sys_error) {
    return std::strerror(sys_error);
}

// The names the BMP format gives its compression values.
std::string compression_name(uint64_t compression) {
    // Indexed by the compression value itself, so the order matters: 0 gives BI_RGB and 3 gives
    // BITFIELDS.
    static const char* const kNames[] = {"BI_RGB", "RLE8", "RLE4",          "BITFIELDS",
                                         "JPEG",   "PNG",  "ALPHABITFIELDS"};
    // Compared at the full 64 bits before indexing, so a wild header value falls through to its
    // number: 7 gives "type 7".
    if (compression < sizeof kNames / sizeof kNames[0]) {
        return kNames[compression];
    }
    return "type " + number(compression);
}

const char kSaveAs24Bit[] = "save it as a 24-bit BMP";

} // namespace

// A reason not listed counts as input, ok included, so a new output reason must be added here.
bool about_input(Reason reason) {
    switch (reason) {
    case Reason::output_open_failed:
    case Reason::output_write_failed:
    case Reason::output_close_failed:
        return false;
    default:
        return true;
    }
}

std::string status_text(const Status& s) {
    // There is no default case, which lets compilers that check enum switches point out a reason
    // left without a text.
    switch (s.reason) {
    case Reason::ok:
        return "no error";
    case Reason::input_open_failed:
    case Reason::output_open_failed:
        return system_text(s.sys_error);
    case Reason::input_is_directory:
        return "it is a folder, not a picture; give the path of a 24-bit BMP file";
    case Reason::input_read_failed:
        return "reading failed: " + system_text(s.sys_error);
    case Reason::input_is_png:
        // One operand must be a std::string, as C++ cannot add two character arrays.
        return std::string("it is a PNG picture; ") + kSaveAs24Bit;
    case Reason::input_is_jpeg:
        return std::string("it is a JPEG picture; ") + kSaveAs24Bit;
    case Reason::input_is_gif:
        return std::string("it is a GIF picture; ") + kSaveAs24Bit;
    case Reason::input_not_bmp:
        return std::string("it is not a BMP picture (it does not start with \"BM\"); ") +
               kSaveAs24Bit;
    case Reason::input_too_short:
        return "the file is " + number(s.value) +
               " bytes long, shorter than the 54 bytes of the BMP headers; it is cut short or "
               "not a BMP";
    case Reason::pixel_offset_too_large:
        return "the pixel data offset " + number(s.value) +
               " is 2147483648 or more, which no BMP uses; the file is damaged";
    case Reason::pixel_offset_in_headers:
        return "the pixel data offset " + number(s.value) +
               " lies inside the 54 bytes of the BMP headers; the file is damaged";
    case Reason::pixel_offset_past_end:
        return "the pixel data offset " + number(s.value) + " lies past the end of the file (" +
               number(s.limit) + " bytes); the file is cut short or damaged";
    case Reason::pixel_size_too_large:
        return "the pixel rows would need " + number(s.value) +
               " bytes, more than the 4294967295 a BMP can describe; the header is damaged";
    case Reason::pixel_data_past_end:
        return "the pixel data needs " + number(s.value) + " bytes, but the file holds only " +
               number(s.limit) + " after the pixel data offset; the file is cut short";
    case Reason::out_of_memory:
        return "there is not enough memory for the " + number(s.value) + " bytes of pixel data";
    case Reason::wrong_bit_count:
        return "it has " + number(s.value) + " bits per pixel; " + kSaveAs24Bit;
    case Reason::compressed:
        return "its pixel data is compressed (" + compression_name(s.value) +
               "); save it as an uncompressed 24-bit BMP";
    case Reason::width_not_usable:
        return "its width " + signed_number(s.value) +
               " cannot be converted; the width must be 1 or more";
    case Reason::height_not_usable:
        return "its height " + signed_number(s.value) +
               " cannot be converted; the height must be 1 to 2147483647, or -1 to "
               "-2147483647 for a picture stored top row first";
    // Here limit is printed before value: with value 1200 and limit 1000 it reads "holds 1000
    // bytes, fewer than the 1200".
    case Reason::pixel_data_short:
        return "its pixel data holds " + number(s.limit) + " bytes, fewer than the " +
               number(s.value) + " its rows need; the file is damaged";
    case Reason::output_write_failed:
        return "writing failed: " + system_text(s.sys_error);
    case Reason::output_close_failed:
        return "closing failed: " + system_text(s.sys_error);
    }
    // Reached only when the reason matches none of the cases above.
    return "unknown error";
}
