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

// The file's length in bytes (the stream is left at its end). false, with errno ESPIPE, for a
// pipe or a console, which have no length.
bool file_size(std::FILE* file, uint64_t* size);

// Bytes held in memory, opened as a stream to read (a pipe's bytes, read whole, given to the
// decoders that read streams). `size` is not 0 (an empty buffer is refused by some systems);
// the bytes must outlive the stream. null, with errno set, if no stream could be made.
FileHandle open_memory_stream(const uint8_t* bytes, size_t size);

// Sets standard input or output to pass bytes unchanged (Windows translates line ends on them
// by default); nothing elsewhere.
void use_binary_mode(std::FILE* stream);

// A write past the process's file-size limit fails with EFBIG, for the caller to report,
// instead of ending the process by SIGXFSZ with a part written and no word (POSIX; nothing
// elsewhere).
void fail_writes_past_size_limit();

// Whether the path is an existing regular file without permission to write it.
bool path_is_read_only(const PathChar* path);

// A block of at least `bytes` bytes for the pixel data, released with std::free. Blocks of
// 2 MiB and more are placed in transparent huge pages where the system offers them: the read
// into the block then costs a page fault per 2 MiB instead of one per 4 KiB.
uint8_t* allocate_pixel_block(uint64_t bytes);

// A path as the platform spells it, held.
using PathString = std::basic_string<PathChar>;

// What a path names, followed through symbolic links.
enum class PathKind { missing, regular, directory, other, unknown };
PathKind path_kind(const PathChar* path);

// An output written beside its target and renamed over it once complete, so that a failure
// never leaves a half-written file where the last good one was.
struct ReplacingFile {
    FileHandle file;
    PathString target;    // the file replaced (through a symbolic link: the file it names)
    PathString temporary; // the file written; empty when the path is written in place
    // Written in place as a file this run made (no temporary could be made beside a target
    // that was not there): abandoning the output removes it, so nothing cut short is left.
    bool created = false;
    // Set when open_replacing refused an existing file because no temporary could be made
    // beside it (errno says why): written in place, a failure would cut the old file short.
    bool no_temporary = false;
};

// Whether `path` names the very file that is open (the same device and file, however it is
// reached: the same name, a link, another name of it). false when `path` names no file.
bool is_same_file(std::FILE* open_file, const PathChar* path);

// Whether two paths name one file: the same file however each reaches it (a link, a hard
// link, another spelling), or, where neither exists yet, the same name in the same folder, so
// that writing one would write the other.
bool paths_name_same_file(const PathChar* a, const PathChar* b);

// Opens an output with `mode` ("w" or "wb"). A regular file, or a path where none is yet, gets
// a new temporary file in the target's folder, with the old file's permission bits or those a
// plain create would give. A device or FIFO (nothing to replace) is opened in place as fopen
// would. Where no temporary can be made (a folder the user may not write in, a name too long
// for the temporary's additions, no descriptor left), an existing file is refused, with
// `no_temporary` set and errno saying why, before a byte of it changes; a path where no file
// is yet is created in place, exclusively, and `created` set. An existing file is first opened
// for writing without being truncated, so the refusals and their errno are exactly those of
// opening it in place. false, with errno set, when the output cannot be opened. The empty
// path fails as opening it fails. Elsewhere than on Windows, while a temporary is open, a
// file-size limit fails the write (EFBIG) instead of ending the process, and SIGINT, SIGTERM
// and SIGHUP remove the temporary before they end it.
bool open_replacing(const PathChar* path, const char* mode, ReplacingFile* output);

// Once the stream is closed (the caller closes it and checks the close): renames the
// temporary over the target (a file written in place is kept as it is). false, with errno set
// and the temporary removed, if that fails.
bool rename_into_place(ReplacingFile* output);

// Closes the stream if it is open and removes the temporary, or the file made in place; the
// target stays as it was.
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
