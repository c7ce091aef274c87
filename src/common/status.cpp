/*
 * Turns a Status into the words a user reads. A constant table holds a subject and a template for
 * each Reason; status_text copies the template and hands every {name} in it to field_text, which
 * takes the number, the system's words or the library's message from the Status. A row's position
 * equals its enum value, so entry looks a reason up by index, and compile-time checks guard that
 * order. errno_or_eio and errno_failure work at the other end: they catch errno at the moment of a
 * failure, so that system_text can put it into words later.
 */
#include "status.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace bmp2grey {

namespace {

// Every reason's subject and words. The words may name the Status's fields:
//   {value} {limit} {from} {line}   the numbers, in decimal
//   {signed}                        value read as a signed 64-bit number
//   {compression}                   value as the BMP format names a compression
//   {system}                        the system's words for sys_error
//   {message}                       the library's own words
struct ReasonText {
    // Read by table_follows_enum alone. Lookups go by position, so a wrong value here stops the
    // build instead of picking the wrong words.
    Reason reason;
    // Says whether the words are about the input, the output or neither; subject_of hands it out
    // separately, so the words themselves leave the file unnamed.
    Subject subject;
    // A "{" is taken literally when no "}" follows it, as in the row that expects "  {", and a
    // lone "}" is literal too. A literal "{" placed before a later {field} would swallow the text
    // up to that field's "}" and leave the field unfilled, so keep it after the last field.
    const char* words;
};

// Macros rather than constants, because the compiler joins adjacent string literals and so builds
// the whole text of a row at compile time. They are undefined again straight after the table.
#define SAVE_AS_24_BIT "save it as a 24-bit BMP"
#define PREPARE_IT "bmp2grey-prepare makes a panel-ready 24-bit BMP of it"

// What value, limit and from mean is settled by the row, not by the field's name. In
// pixel_data_short, limit is what the file holds and value what is needed; in unit_array_too_short
// it is the other way round; in picture_too_large they are the two sides of the picture. Code that
// fills a Status must follow the words of its row, and a change to the words must keep to what
// that code stores.
constexpr ReasonText kReasons[] = {
    {Reason::ok, Subject::none, "no error"},
    {Reason::input_open_failed, Subject::input, "{system}"},
    {Reason::input_is_directory, Subject::input,
     "it is a folder, not a picture; give the path of a 24-bit BMP file"},
    {Reason::input_read_failed, Subject::input, "reading failed: {system}"},
    {Reason::input_is_png, Subject::input, "it is a PNG picture; " PREPARE_IT},
    {Reason::input_is_jpeg, Subject::input, "it is a JPEG picture; " PREPARE_IT},
    {Reason::input_is_gif, Subject::input, "it is a GIF picture; " PREPARE_IT},
    {Reason::input_not_bmp, Subject::input,
     "it is not a BMP picture (it does not start with \"BM\"); " SAVE_AS_24_BIT},
    {Reason::input_too_short, Subject::input,
     "the file is {value} bytes long, shorter than the 54 bytes of the BMP headers; it is cut "
     "short or not a BMP"},
    {Reason::pixel_offset_too_large, Subject::input,
     "the pixel data offset {value} is 2147483648 or more, which no BMP uses; the file is "
     "damaged"},
    {Reason::pixel_offset_in_headers, Subject::input,
     "the pixel data offset {value} lies inside the 54 bytes of the BMP headers; the file is "
     "damaged"},
    {Reason::pixel_offset_past_end, Subject::input,
     "the pixel data offset {value} lies past the end of the file ({limit} bytes); the file is "
     "cut short or damaged"},
    {Reason::pixel_size_too_large, Subject::input,
     "the pixel rows would need {value} bytes, more than the 4294967295 a BMP can describe; the "
     "header is damaged"},
    {Reason::pixel_data_past_end, Subject::input,
     "the pixel data needs {value} bytes, but the file holds only {limit} after the pixel data "
     "offset; the file is cut short"},
    {Reason::out_of_memory, Subject::input,
     "there is not enough memory for the {value} bytes of pixel data"},
    {Reason::wrong_bit_count, Subject::input, "it has {value} bits per pixel; " PREPARE_IT},
    {Reason::compressed, Subject::input,
     "its pixel data is compressed ({compression}); " PREPARE_IT},
    {Reason::width_not_usable, Subject::input,
     "its width {signed} cannot be converted; the width must be 1 or more"},
    {Reason::height_not_usable, Subject::input,
     "its height {signed} cannot be converted; the height must be 1 to 2147483647, or -1 to "
     "-2147483647 for a picture stored top row first"},
    {Reason::pixel_data_short, Subject::input,
     "its pixel data holds {limit} bytes, fewer than the {value} its rows need; the file is "
     "damaged"},
    {Reason::output_open_failed, Subject::output, "{system}"},
    {Reason::output_write_failed, Subject::output, "writing failed: {system}"},
    {Reason::output_close_failed, Subject::output, "closing failed: {system}"},
    {Reason::source_is_directory, Subject::input,
     "it is a folder; give the C source that bmp2grey wrote"},
    {Reason::source_read_failed, Subject::input, "{system}"},
    {Reason::source_no_comment, Subject::input,
     "line {line}: expected the \"//Source image file:\" comment line"},
    {Reason::source_no_height_macro, Subject::input,
     "line {line}: expected \"#define HEIGHT_PIXELS (n)\" with n above 0"},
    {Reason::source_no_width_macro, Subject::input,
     "line {line}: expected \"#define WIDTH_PIXELS (n)\" with n above 0"},
    {Reason::source_no_row_bytes_macro, Subject::input,
     "line {line}: expected \"#define WIDTH_GREY_BYTES (n)\" with n above 0"},
    {Reason::source_row_bytes_wrong, Subject::input,
     "line {line}: WIDTH_GREY_BYTES is {value}, but WIDTH_PIXELS {from} needs {limit}"},
    {Reason::source_no_blank_line, Subject::input, "line {line}: expected an empty line"},
    {Reason::source_no_declaration, Subject::input,
     "line {line}: expected \"const unsigned char Grey_2BPP[n] PROGMEM =\""},
    {Reason::source_array_length_wrong, Subject::input,
     "line {line}: the array length is {value}, but WIDTH_GREY_BYTES * HEIGHT_PIXELS is "
     "{limit}"},
    {Reason::source_array_short, Subject::input,
     "line {line}: the array ends after {value} of {limit} bytes"},
    {Reason::source_first_row_start, Subject::input,
     "line {line}: expected the row to start with \"  {\""},
    {Reason::source_row_start, Subject::input,
     "line {line}: expected the row to start with three blanks"},
    {Reason::source_value_not_byte, Subject::input,
     "line {line}: value {value} of the row is not a byte written as 0xHH"},
    {Reason::source_value_has_code_2, Subject::input,
     "line {line}: value {value} of the row holds level code 2"},
    {Reason::source_padding_not_zero, Subject::input,
     "line {line}: the row's last byte has pixels past WIDTH_PIXELS that are not 0"},
    {Reason::source_row_short, Subject::input,
     "line {line}: the row holds {value} values, WIDTH_GREY_BYTES is {limit}"},
    {Reason::source_row_end_missing, Subject::input,
     "line {line}: expected \",\" after the row's {limit} values"},
    {Reason::source_last_row_end_missing, Subject::input,
     "line {line}: expected \"};\" after the row's {limit} values"},
    {Reason::source_text_after_array, Subject::input,
     "line {line}: text after the end of the array"},
    {Reason::unit_no_include, Subject::input,
     "line {line}: expected the #include \"...\" of the file the unit is made from"},
    {Reason::unit_no_array, Subject::input,
     "line {line}: expected the compressed array, \"static const unsigned char NAME_z[n] "
     "BMP2GREY_FLASH = {\""},
    {Reason::unit_array_value_bad, Subject::input,
     "line {line}: value {value} of the line is not a byte written as 0xHH,"},
    {Reason::unit_array_end_missing, Subject::input,
     "line {line}: the compressed array has no \"};\" after its bytes"},
    {Reason::unit_array_length_wrong, Subject::input,
     "line {line}: the compressed array holds {value} bytes, but its length is {limit}"},
    {Reason::unit_no_size_macro, Subject::input,
     "expected \"#define {message} (n)\" with n above 0"},
    {Reason::unit_sizes_wrong, Subject::input,
     "WIDTH_GREY_BYTES is {value}, but WIDTH_PIXELS {from} needs {limit}"},
    {Reason::unit_plane_too_large, Subject::input,
     "its sizes take {value} bytes to read and draw (its text, planes and rows), more than "
     "the {limit} allowed"},
    {Reason::unit_header_alone, Subject::input,
     "a header holds no pixels, and no data unit bmp2grey-unit wrote is beside it under its "
     "name (NAME.c for NAME.h); give the unit or the NAME_grey.c file"},
    {Reason::unit_no_red_array, Subject::input,
     "line {line}: expected the red plane, \"const unsigned char NAME_red[n] PROGMEM = {\""},
    {Reason::unit_red_length_wrong, Subject::input,
     "line {line}: the red plane's length is {value}, but the picture's sizes need {limit}"},
    {Reason::unit_line_too_long, Subject::input,
     "line {line} runs past the {limit} bytes a line of it can take; it is not a file bmp2grey "
     "or bmp2grey-unit wrote"},
    {Reason::unit_text_too_long, Subject::input,
     "line {line}: it runs past the {limit} bytes its sizes leave room for; it is not a file "
     "bmp2grey or bmp2grey-unit wrote"},
    {Reason::unit_include_not_beside, Subject::input,
     "line {line}: the #include names \"{message}\", which is not a file in the unit's own "
     "folder"},
    {Reason::unit_array_too_short, Subject::input,
     "line {line}: the compressed array holds {value} bytes, fewer than the {limit} its "
     "template and restart points take for the header's HEIGHT_PIXELS"},
    {Reason::unit_output_is_directory, Subject::output,
     "it is a folder; give a file name for {message}"},
    {Reason::picture_file_unknown, Subject::input,
     "line 1: expected the \"//Source image file:\" comment line of a file bmp2grey wrote, or "
     "the first line of a NAME.h or NAME.c that bmp2grey-unit wrote"},
    {Reason::png_is_directory, Subject::output, "it is a folder; give a file name for the PNG"},
    {Reason::png_read_only, Subject::output,
     "the file is read-only; make it writable or choose another name"},
    {Reason::png_out_of_memory, Subject::output, "out of memory"},
    {Reason::png_library_failed, Subject::output, "libpng: {message}"},
    {Reason::png_open_failed, Subject::output, "{system}"},
    {Reason::png_write_failed, Subject::output, "{system}"},
    {Reason::png_replace_failed, Subject::output, "{system}"},
    {Reason::png_is_input, Subject::output,
     "it is the file the preview reads (or one that file includes); give the PNG another name, "
     "so that file is kept"},
    {Reason::input_not_a_picture, Subject::input,
     "it is not a picture this program reads; give a PNG, JPEG, BMP, WebP or GIF file"},
    {Reason::input_format_not_built, Subject::input,
     "it is a {message} picture, which this build of bmp2grey-prepare cannot read; convert it "
     "to PNG first"},
    {Reason::input_damaged, Subject::input,
     "it cannot be decoded ({message}); it is damaged or cut short"},
    {Reason::bmp_layout_unsupported, Subject::input,
     "its BMP layout ({message}) is not one this program reads; save it as a 24-bit BMP"},
    {Reason::picture_too_large, Subject::input,
     "it is {value} x {limit} pixels; this program takes pictures of 1 to 268435456 pixels"},
    {Reason::panel_too_large, Subject::output,
     "a panel of {value} x {limit} pixels is more than the 268435456 pixels this program makes; "
     "give a smaller --size"},
    {Reason::prepare_out_of_memory, Subject::input,
     "out of memory: the machine has not enough free to prepare it; close other programs, or "
     "prepare it on a machine with more"},
    {Reason::output_is_directory, Subject::output, "it is a folder; give a file name for the BMP"},
    {Reason::picture_is_directory, Subject::input,
     "it is a folder, not a picture; give the path of a PNG, JPEG, BMP, WebP or GIF file"},
    {Reason::output_is_input, Subject::output,
     "it is the input picture itself; give the BMP another name, so the picture is kept"},
    {Reason::output_names_other_format, Subject::output,
     "its name says a {message} file, but bmp2grey-prepare writes a BMP; give it a name that "
     "ends in .bmp (or - for standard output)"},
    {Reason::over_memory_budget, Subject::input,
     "preparing it needs {value_mib} MiB ({message}), more than the {limit_mib} MiB allowed "
     "for a file of its size; allow it with --max-memory {value_mib}"},
    {Reason::profile_unreadable, Subject::input,
     "its colour profile cannot be used ({message}); the file is damaged"},
    {Reason::output_replace_failed, Subject::output, "replacing the old file failed: {system}"},
    {Reason::crop_outside_picture, Subject::input,
     "the crop {message} reaches past the picture, which is {value} x {limit} pixels as a "
     "viewer shows it; give an area within it"},
    {Reason::output_no_temporary, Subject::output,
     "no file can be made beside it to write the new one in first ({system}), so it is kept "
     "as it was; write to a folder where files can be made, give a shorter name, or remove "
     "the old file first"},
};

#undef SAVE_AS_24_BIT
#undef PREPARE_IT

// Taken from the table itself, so a new row is counted without further edits. It is also the bound
// entry checks against.
constexpr size_t kReasonCount = sizeof kReasons / sizeof kReasons[0];

// The table is indexed by the enum: a reason added to one and not the other, or out of order,
// stops the build.
constexpr bool table_follows_enum() {
    // Row 0 must be the reason with value 0, row 1 the one with value 1, and so on, so the enum
    // has to count up from 0 without gaps. If the rows for input_is_directory and
    // input_read_failed changed places, the first of them would differ from its index and the
    // result would be false. A duplicated row fails in the same way, at the row after it at the
    // latest.
    for (size_t i = 0; i < kReasonCount; ++i) {
        if (static_cast<size_t>(kReasons[i].reason) != i) {
            return false;
        }
    }
    return true;
}
static_assert(table_follows_enum(), "kReasons must list every Reason in the enum's order");
// The check above walks the rows that exist, so a table that lacked its last rows would still pass
// it. This one ties the row count to the enum's last reason; when a reason is added at the end of
// the enum, name that one here.
static_assert(static_cast<size_t>(Reason::output_no_temporary) + 1 == kReasonCount,
              "kReasons must end with the enum's last reason");

// Gives null for a value outside the table, such as one made by a cast; a negative value becomes a
// huge size_t and fails the same test. Callers must check for null. The row lives as long as the
// program, so nothing is to be freed.
const ReasonText* entry(Reason reason) {
    const size_t index = static_cast<size_t>(reason);
    return index < kReasonCount ? &kReasons[index] : nullptr;
}

std::string number(uint64_t value) {
    // The largest value, 18446744073709551615, takes 20 digits and the ending zero, so 24 bytes
    // hold any result without cutting it.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRIu64, value);
    return digits;
}

// Reads the 64 bits as two's complement: 18446744073709551615 prints as -1. A negative 32-bit
// width or height must therefore be sign-extended to 64 bits before it is stored in value; widened
// as unsigned, -1 would print as 4294967295. The longest result, -9223372036854775808, is 20
// characters and fits.
std::string signed_number(uint64_t value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRId64, static_cast<int64_t>(value));
    return digits;
}

// The names the BMP format gives its compression values.
std::string compression_name(uint64_t compression) {
    // The position is the compression value, so the order matters: 0 is BI_RGB, 3 is BITFIELDS and
    // 6 is ALPHABITFIELDS.
    static const char* const kNames[] = {"BI_RGB", "RLE8", "RLE4",          "BITFIELDS",
                                         "JPEG",   "PNG",  "ALPHABITFIELDS"};
    // Compared at the full 64 bits before indexing, so a value of any size from a damaged header
    // stays within the array. A value of 7 gives "type 7".
    if (compression < sizeof kNames / sizeof kNames[0]) {
        return kNames[compression];
    }
    return "type " + number(compression);
}

// Takes the name without its braces and returns the text to put in its place. Names are compared
// whole and case counts, so the order of the tests does not matter. A new field needs a test here
// before a row can use it.
std::string field_text(const std::string& field, const Status& s) {
    if (field == "value") {
        return number(s.value);
    }
    if (field == "limit") {
        return number(s.limit);
    }
    if (field == "from") {
        return number(s.from);
    }
    if (field == "line") {
        return number(s.line);
    }
    if (field == "value_mib" || field == "limit_mib") {
        // In whole MiB, rounded up, so the number to allow is always enough.
        const uint64_t bytes = field == "value_mib" ? s.value : s.limit;
        // Divides first and then adds 1 for a remainder, since adding 1048575 before dividing
        // could overflow near the top of the range. 1048576 bytes give 1, and 1048577 give 1 + 1 =
        // 2.
        return number(bytes / (1u << 20) + (bytes % (1u << 20) != 0));
    }
    if (field == "signed") {
        return signed_number(s.value);
    }
    if (field == "compression") {
        return compression_name(s.value);
    }
    if (field == "system") {
        // A sys_error of 0 still gives words here, because system_text puts EIO in its place.
        return system_text(s.sys_error);
    }
    if (field == "message") {
        return s.message;
    }
    // A misspelt field name in a row ends here as well: it shows up in the message with its braces
    // instead of failing the build.
    return "{" + field + "}"; // not a field: the text's own brace
}

} // namespace

// Call it straight after the failing call, since later library calls may change errno. The C
// standard does not require each stdio function to set errno when it fails, so a 0 is reported as
// a general input/output error rather than as success.
int errno_or_eio() {
    return errno != 0 ? errno : EIO;
}

// Builds the Status for a failed system call. errno is read while the argument is worked out,
// before system_failure runs, so nothing in there can disturb it.
Status errno_failure(Reason reason) {
    return system_failure(reason, errno_or_eio());
}

std::string system_text(int sys_error) {
    return std::strerror(sys_error != 0 ? sys_error : EIO);
}

// A reason outside the table gets Subject::none, the same as Reason::ok, so callers need no check
// of their own.
Subject subject_of(Reason reason) {
    const ReasonText* e = entry(reason);
    return e ? e->subject : Subject::none;
}

std::string status_text(const Status& status) {
    const ReasonText* e = entry(status.reason);
    if (!e) {
        return "unknown error";
    }
    std::string text;
    for (const char* p = e->words; *p != '\0'; ++p) {
        // Finds the first "}" after the brace, so fields cannot be nested. Null means an ordinary
        // character or a "{" without an end, and both are copied as they are.
        const char* close = *p == '{' ? std::strchr(p, '}') : nullptr;
        if (!close) {
            text.push_back(*p);
            continue;
        }
        text += field_text(std::string(p + 1, close), status);
        // Leaves p on the closing brace; the loop's ++p then steps past it, so the brace is not
        // copied and two fields side by side both work.
        p = close;
    }
    return text;
}

} // namespace bmp2grey
