// One way to report a failure: every stage returns a Status, and status_text() says in plain
// words what went wrong and, where there is something to do, what to do. Each reason's subject
// (the file it is about) and its words stand together in one table, in status.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace bmp2grey {

enum class Reason {
    ok,

    // Reading the picture (the loader).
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

    // Writing the C source.
    output_open_failed,  // sys_error
    output_write_failed, // sys_error
    output_close_failed, // sys_error

    // Reading a generated C source back (the preview's input); line: where it was found.
    source_is_directory,         //
    source_read_failed,          // sys_error
    source_no_comment,           //
    source_no_height_macro,      //
    source_no_width_macro,       //
    source_no_row_bytes_macro,   //
    source_row_bytes_wrong,      // value: WIDTH_GREY_BYTES, limit: what `from` needs, from: width
    source_no_blank_line,        //
    source_no_declaration,       //
    source_array_length_wrong,   // value: declared length, limit: the macros' product
    source_array_short,          // value: bytes read, limit: bytes declared
    source_first_row_start,      //
    source_row_start,            //
    source_value_not_byte,       // value: the value's place in its row, from 1
    source_value_has_code_2,     // value: the value's place in its row, from 1
    source_padding_not_zero,     //
    source_row_short,            // value: values in the row, limit: WIDTH_GREY_BYTES
    source_row_end_missing,      // limit: WIDTH_GREY_BYTES
    source_last_row_end_missing, // limit: WIDTH_GREY_BYTES
    source_text_after_array,     //

    // Reading back a header or data unit bmp2grey-unit wrote; line: where it was found.
    unit_no_include,         // the #include of the file the unit is made from is missing
    unit_no_array,           // the compressed array's declaration is missing
    unit_array_value_bad,    // value: the value's place on its line, from 1
    unit_array_end_missing,  //
    unit_array_length_wrong, // value: bytes read, limit: the declared length
    unit_no_size_macro,      // message: the header's macro that is missing
    unit_sizes_wrong,        // value: WIDTH_GREY_BYTES, limit: what `from` needs, from: width
    unit_plane_too_large,    // value: the bytes reading it takes, limit: the most allowed
    unit_header_alone,       // a header whose unit is not beside it
    unit_no_red_array,       // a red plane's declaration that is not the one --red writes
    unit_red_length_wrong,   // value: the red plane's declared length, limit: what its sizes need
    unit_line_too_long,      // limit: the most bytes a line of it can take
    unit_text_too_long,      // limit: the most bytes its sizes leave room for
    unit_include_not_beside, // message: the name an #include gives
    unit_array_too_short,    // value: the array's bytes, limit: what its head takes for its sizes
    unit_output_is_directory, // message: which output (HEADER.h or UNIT.c)
    picture_file_unknown,    // none of the files above: its first line says which it is

    // Writing the preview PNG.
    png_is_directory,   //
    png_read_only,      //
    png_out_of_memory,  //
    png_library_failed, // message: libpng's words
    png_open_failed,    // sys_error
    png_write_failed,   // sys_error
    png_replace_failed, // sys_error (the rename over the old file)
    png_is_input,       // the PNG names the input, or a file it includes

    // Preparing a picture for the panel.
    input_not_a_picture,       // a file of no format the program reads
    input_format_not_built,    // message: the format, which this build has no decoder for
    input_damaged,             // message: the decoder's own words
    bmp_layout_unsupported,    // message: what the BMP holds that cannot be shown
    picture_too_large,         // value: width, limit: height (of the picture)
    panel_too_large,           // value: width, limit: height (of the panel asked for)
    prepare_out_of_memory,     //
    output_is_directory,       //
    picture_is_directory,      // the input of preparing is a folder
    output_is_input,           // the output names the input picture itself
    output_names_other_format, // message: the format the output's extension names
    over_memory_budget,        // value: bytes needed, limit: bytes allowed, message: what for
    profile_unreadable,        // message: why the colour profile cannot be used
    output_replace_failed,     // sys_error (the rename over the old file)
    crop_outside_picture,      // value: width, limit: height (as shown), message: the crop

    // Writing any program's output.
    output_no_temporary, // sys_error: why no file could be made beside the old one
};

// Which file a reason is about, so a message names the right path.
enum class Subject { none, input, output };

struct Status {
    Reason reason = Reason::ok;
    int sys_error = 0;   // errno, where the system gave one
    uint64_t value = 0;  // the number the reason is about (see Reason)
    uint64_t limit = 0;  // what that number was measured against
    uint64_t from = 0;   // what the limit was worked out from, where the text names it
    uint64_t line = 0;   // the line of a text input the reason was found on, from 1
    std::string message; // a library's own words, where the reason folds them in
};

inline bool ok(const Status& status) {
    return status.reason == Reason::ok;
}

inline Status failure(Reason reason, uint64_t value = 0, uint64_t limit = 0) {
    Status status;
    status.reason = reason;
    status.value = value;
    status.limit = limit;
    return status;
}

inline Status system_failure(Reason reason, int sys_error) {
    Status status;
    status.reason = reason;
    status.sys_error = sys_error;
    return status;
}

// The errno a failed call left, or EIO where it left none (stdio need not set errno on every
// failure). Callers clear errno before the call.
int errno_or_eio();

// system_failure with errno_or_eio().
Status errno_failure(Reason reason);

// The system's words for an error number (EIO's for 0, which names no error).
std::string system_text(int sys_error);

Subject subject_of(Reason reason);

// What went wrong, in plain words, with the numbers that matter; no path, no line end.
std::string status_text(const Status& status);

} // namespace bmp2grey
