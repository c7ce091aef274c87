// Everything that differs between Windows and the rest: how paths arrive and are printed, how
// files are opened, sought and measured, and how the pixel block is allocated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace bmp2grey {

// A path as the platform hands it over: wide (UTF-16) text on Windows, bytes elsewhere. The
// build defines BMP2GREY_WIDE_PATHS for Windows, so that this file and the entry need not ask
// which platform they are on; platform.cpp alone does.
#ifdef BMP2GREY_WIDE_PATHS
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a path as the platform handed it over (wide on Windows, so a name in any script
// opens). `mode` is a plain fopen mode ("rb", "w"). errno is left as the open left it.
FileHandle open_path(const PathChar* path, const char* mode);

// Whether the open stream, or the path, is a folder. Elsewhere than on Windows a folder opens
// for reading and only the first read fails; Windows refuses the open itself.
bool is_directory(std::FILE* file);
bool path_is_directory(const PathChar* path);

// Seeks from the start of the file with a 64-bit offset; false if the seek is refused.
bool seek_to(std::FILE* file, uint64_t offset);

// The file's length in bytes (the stream is left at its end).
bool file_size(std::FILE* file, uint64_t* size);

// A block of at least `bytes` bytes for the pixel data, released with std::free. Blocks of
// 2 MiB and more are placed in transparent huge pages where the system offers them: the read
// into the block then costs a page fault per 2 MiB instead of one per 4 KiB.
uint8_t* allocate_pixel_block(uint64_t bytes);

// What a path names, followed through symbolic links.
enum class PathKind { missing, regular, directory, other, unknown };
PathKind path_kind(const char* path);

// An output written beside its target and renamed over it once complete, so that a failure
// never leaves a half-written file where the last good one was. A device or FIFO (nothing to
// replace) is written in place; through a symbolic link, the file it names is replaced and the
// link stays. A new file gets the mode a plain create would give, a replaced one keeps its own.
struct ReplacingFile {
    FileHandle file;
    std::string target;    // the path replaced
    std::string temporary; // empty when written in place
};

// Opens the stream to write (binary). false with errno set when it cannot be made.
bool open_replacing(const char* path, ReplacingFile* output);

// Flushes and closes the stream, then renames the temporary over the target. false with
// `*error` set (and the temporary removed) when any of that fails; `*renaming` says whether it
// was the rename.
bool commit_replacing(ReplacingFile* output, int* error, bool* renaming);

// Closes the stream and removes the temporary; the target stays as it was.
void abandon_replacing(ReplacingFile* output);

// Narrows UTF-16 one unit at a time: units 0x0000-0x00FF become the byte of the same value,
// every other unit becomes "?". A character outside the BMP (a surrogate pair) is two "?".
std::string narrow_utf16(std::u16string_view units);

// The path as printed on the console: bytes unchanged, wide text narrowed as above.
std::string path_text(const PathChar* path);

// The path as printed where a line break would end the line early (the generated "//"
// comment, the one-line reason on standard error): as on the console, with carriage returns
// and line feeds replaced by "?".
std::string one_line_path_text(const PathChar* path);

} // namespace bmp2grey
