// The C source bmp2grey writes: the one description of the output format, which the writer
// below produces and grey_source_reader.h reads back.
//
// The output, line by line ("\n" is the host's text line end: CR LF on Windows):
//
//   //Source image file: "PATH"
//   #define HEIGHT_PIXELS    (H)
//   #define WIDTH_PIXELS     (W)
//   #define WIDTH_GREY_BYTES (B)
//   <empty line>
//   const unsigned char Grey_2BPP[N] PROGMEM = <- one blank after "=", then the line end
//     {0xHH,0xHH,...,0xHH,                      <- the top row: two blanks and "{" first
//      0xHH,0xHH,...,0xHH,                      <- every further row: three blanks first
//      0xHH,0xHH,...,0xHH};                     <- the last row ends in "};" and a line end
//
// - PATH is the picture's path as given on the command line (wide Windows paths narrowed one
//   UTF-16 unit at a time: units up to 0xFF as that byte, any other as "?"), with carriage
//   returns and line feeds shown as "?" so the comment stays one line.
// - W and H are the picture's width and rows (a top-down picture's |biHeight|); B = ceil(W / 4)
//   bytes per row; N = B * H. Four blanks follow HEIGHT_PIXELS, five WIDTH_PIXELS, one
//   WIDTH_GREY_BYTES. A picture of one row has one row line, which ends in "};".
// - Each byte is "0x" and two upper-case hex digits; the bytes of a row are joined by ","
//   without blanks; rows run from the top of the picture down, one line each; nothing follows
//   the closing "};".
//
// The levels, two bits a pixel, from its red, green and blue bytes:
//   0  light:    red >= 172 and either green and blue both <= 84 (strong red) or both >= 172
//   1  mid grey: red, green and blue each in 86..170
//   3  dark:     every other pixel (so 85 and 171 in a channel fall in no band)
//   2  never written.
//
// The packing: four pixels to a byte, the leftmost in bits 7-6, then 5-4, 3-2, 1-0. Every row
// starts on a new byte; when W is not a multiple of 4 the last byte's unused low pairs are 0.
// Pixel (x, y) is therefore (Grey_2BPP[y * B + x / 4] >> (6 - 2 * (x % 4))) & 3.
#pragma once

#include <cstdio>

#include "bmp_file.h"
#include "picture_check.h"
#include "platform.h"
#include "status.h"

namespace bmp2grey {

// Writes the whole C source to `out`: the comment naming `picture_path`, the three size
// macros and the Grey_2BPP array, for a picture that check_picture accepted with `geometry`.
// Stops at the first write that fails and returns its errno as output_write_failed. Neither
// closes the stream nor releases the pixels.
Status write_grey_source(std::FILE* out, const PathChar* picture_path, const GreyGeometry& geometry,
                         const PixelBuffer& pixels);

// Closes the output the writer wrote to and gives the run's outcome: the write's failure if it
// had one, else the close's (output_close_failed: the last buffered bytes or the file system
// can still fail here), else success. The stream is closed on every path.
Status close_output(FileHandle out, const Status& written);

// The same for an output opened with open_replacing, then, when all went well, the finished
// file renamed over the old one (output_replace_failed if that fails). On any failure the
// temporary is removed and the old file stays as it was.
Status finish_output(ReplacingFile* out, const Status& written);

} // namespace bmp2grey
