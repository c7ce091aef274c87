#include "platform.h"

#if defined(_WIN32) != defined(BMP2GREY_WIDE_PATHS)
#error "BMP2GREY_WIDE_PATHS must be defined exactly when building for Windows"
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif
#include <csignal>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace bmp2grey {

FileHandle open_path(const PathChar* path, const char* mode) {
#ifdef _WIN32
    wchar_t wide_mode[8] = {};
    for (int i = 0; i < 7 && mode[i] != '\0'; ++i) {
        wide_mode[i] = static_cast<wchar_t>(mode[i]);
    }
    return FileHandle(_wfopen(path, wide_mode));
#else
    return FileHandle(std::fopen(path, mode));
#endif
}

bool is_directory(std::FILE* file) {
#ifdef _WIN32
    struct _stat64 info;
    return _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
#else
    struct stat info;
    return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

bool path_is_directory(const PathChar* path) {
#ifdef _WIN32
    struct _stat64 info;
    return _wstat64(path, &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
#else
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

bool seek_to(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool file_size(std::FILE* file, uint64_t* size) {
#ifdef _WIN32
    // The C runtime "seeks" a pipe without an error, so it is asked what the handle is first.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
        errno = ESPIPE;
        return false;
    }
    if (_fseeki64(file, 0, SEEK_END) != 0) {
        return false;
    }
    const long long end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) {
        return false;
    }
    const off_t end = ftello(file);
#endif
    if (end < 0) {
        return false;
    }
    *size = static_cast<uint64_t>(end);
    return true;
}

FileHandle open_memory_stream(const uint8_t* bytes, size_t size) {
#ifdef _WIN32
    // msvcrt has no stream over memory: the bytes go to a temporary file that the system
    // deletes when the stream is closed, however the process ends.
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"b2g", 0, name) == 0) {
        errno = EIO;
        return nullptr;
    }
    const HANDLE handle =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        errno = EIO;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_RDWR);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FileHandle stream(_fdopen(fd, "w+b"));
    if (!stream) {
        _close(fd);
        return nullptr;
    }
    if (std::fwrite(bytes, 1, size, stream.get()) != size || std::fflush(stream.get()) != 0 ||
        !seek_to(stream.get(), 0)) {
        return nullptr;
    }
    return stream;
#else
    return FileHandle(fmemopen(const_cast<uint8_t*>(bytes), size, "rb"));
#endif
}

void fail_writes_past_size_limit() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void use_binary_mode(std::FILE* stream) {
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

bool path_is_read_only(const PathChar* path) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
#endif
}

uint8_t* allocate_pixel_block(uint64_t bytes) {
    // One spare byte: malloc(0) may return null, and an empty block is still a good one.
    const size_t size = static_cast<size_t>(bytes) + 1;
#if defined(__linux__) && defined(BMP2GREY_HUGE_PAGES)
    constexpr size_t kHugePage = size_t{2} << 20;
    if (size >= kHugePage) {
        // Whole huge pages, aligned to one, so madvise covers every byte of the block; where
        // the kernel says no, the block is still good, only in small pages.
        const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        void* block = nullptr;
        if (posix_memalign(&block, kHugePage, rounded) == 0) {
            madvise(block, rounded, MADV_HUGEPAGE);
            return static_cast<uint8_t*>(block);
        }
        return nullptr;
    }
#endif
    return static_cast<uint8_t*>(std::malloc(size));
}

PathKind path_kind(const PathChar* path) {
#ifdef _WIN32
    struct _stat64 info;
    if (_wstat64(path, &info) != 0) {
        return errno == ENOENT ? PathKind::missing : PathKind::unknown;
    }
    return (info.st_mode & _S_IFDIR)   ? PathKind::directory
           : (info.st_mode & _S_IFREG) ? PathKind::regular
                                       : PathKind::other;
#else
    struct stat info;
    if (stat(path, &info) != 0) {
        return errno == ENOENT ? PathKind::missing : PathKind::unknown;
    }
    return S_ISDIR(info.st_mode)   ? PathKind::directory
           : S_ISREG(info.st_mode) ? PathKind::regular
                                   : PathKind::other;
#endif
}

namespace {

// The folder a path's file is in, with its separator, and the file's own name.
void split_path(const PathString& path, PathString* folder, PathString* name) {
#ifdef _WIN32
    const size_t slash = path.find_last_of(L"/\\:");
#else
    const size_t slash = path.rfind('/');
#endif
    if (slash == PathString::npos) {
        folder->clear();
        *name = path;
    } else {
        *folder = path.substr(0, slash + 1);
        *name = path.substr(slash + 1);
    }
}

bool open_in_place(const PathChar* path, const char* mode, ReplacingFile* output) {
    output->temporary.clear();
    output->file = open_path(path, mode);
    return output->file != nullptr;
}

#ifdef _WIN32
// A new file of our own beside the target: a name no other file has, created exclusively.
bool make_temporary(const PathString& target, bool text, PathString* temporary, int* fd) {
    PathString folder, name;
    split_path(target, &folder, &name);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = folder + L"." + name + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                     std::to_wstring(counter++) + L".tmp";
        *fd = _wopen(temporary->c_str(),
                     _O_WRONLY | _O_CREAT | _O_EXCL | (text ? _O_TEXT : _O_BINARY),
                     _S_IREAD | _S_IWRITE);
        if (*fd >= 0) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}
#endif

} // namespace

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
namespace {

// The temporary being written, for the signal handler: a process writes one output at a time.
// Set and cleared with the signals blocked, read only by the handler.
char g_temporary[PATH_MAX + 1];

void remove_temporary_and_end(int signal_number) {
    if (g_temporary[0] != '\0') {
        unlink(g_temporary);
    }
    // Ended as the signal would have ended it, so the caller sees what happened.
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void set_temporary(const std::string& path) {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    const size_t n = path.size() < PATH_MAX ? path.size() : 0;
    std::memcpy(g_temporary, path.data(), n);
    g_temporary[n] = '\0';
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Once per process: a file-size limit makes the write fail with EFBIG, so the usual clean-up
// runs, instead of ending the process with the temporary left; an interrupt, a hang-up or a
// request to end removes the temporary first. A signal the caller set to be ignored stays so.
void guard_temporaries() {
    static bool guarded = false;
    if (guarded) {
        return;
    }
    guarded = true;
    fail_writes_past_size_limit();
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
            struct sigaction handler {};
            handler.sa_handler = remove_temporary_and_end;
            sigemptyset(&handler.sa_mask);
            sigaction(signal_number, &handler, nullptr);
        }
    }
}

} // namespace
#endif

namespace {

// How an output is opened: in place (a device, a FIFO, a folder, a path the system will not
// stat: opening it says what is wrong), refused (an existing file that cannot be written,
// errno as opening it in place would leave), or replaced through a temporary beside it, over
// an existing file or where none is yet.
enum class OutputWay { in_place, refused, replace_existing, replace_missing };

// No temporary can be made beside the target: an existing file is refused (written in place,
// a failure part way would cut it short and its old content would be lost); where no file is
// yet, one is made in place, exclusively, so that a failure removes only what this run made.
#ifndef __EMSCRIPTEN__
bool open_without_temporary(const PathChar* path, const char* mode, OutputWay way,
                            ReplacingFile* output);
#endif

#ifdef _WIN32
OutputWay output_way(const PathChar* path, ReplacingFile*, unsigned* old_mode) {
    *old_mode = 0;
    // A device can pass for a file, or for no file, with _wstat64; the system's own word on
    // an open handle settles it, and a device is written in place.
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(handle);
        CloseHandle(handle);
        if (type != FILE_TYPE_DISK) {
            return OutputWay::in_place;
        }
    }
    struct _stat64 info;
    const bool exists = _wstat64(path, &info) == 0;
    if ((!exists && errno != ENOENT) || (exists && !(info.st_mode & _S_IFREG))) {
        return OutputWay::in_place;
    }
    if (exists) {
        const int probe = _wopen(path, _O_WRONLY);
        if (probe < 0) {
            return OutputWay::refused; // read-only or locked
        }
        _close(probe);
    }
    return exists ? OutputWay::replace_existing : OutputWay::replace_missing;
}

// The temporary, opened as the stream; false (errno set) if it was made but cannot be a
// stream.
bool open_temporary(const PathChar* path, const char* mode, unsigned, OutputWay way,
                    ReplacingFile* output) {
    const bool text = std::strchr(mode, 'b') == nullptr;
    PathString temporary;
    int fd = -1;
    if (!make_temporary(output->target, text, &temporary, &fd)) {
        return open_without_temporary(path, mode, way, output);
    }
    output->file.reset(_wfdopen(fd, text ? L"w" : L"wb"));
    if (!output->file) {
        const int error = errno;
        _close(fd);
        _wremove(temporary.c_str());
        errno = error;
        return false;
    }
    output->temporary = temporary;
    return true;
}

// A new file at the path itself, made by this call or not at all.
int create_exclusively(const PathChar* path, const char* mode) {
    const bool text = std::strchr(mode, 'b') == nullptr;
    return _wopen(path, _O_WRONLY | _O_CREAT | _O_EXCL | (text ? _O_TEXT : _O_BINARY),
                  _S_IREAD | _S_IWRITE);
}

FileHandle stream_of(int fd, const char* mode) {
    const bool text = std::strchr(mode, 'b') == nullptr;
    return FileHandle(_wfdopen(fd, text ? L"w" : L"wb"));
}

void remove_created(const PathChar* path) {
    _wremove(path);
}
#elif !defined(__EMSCRIPTEN__)
// `*old_mode`: the existing file's permission bits, or those a plain create would give.
OutputWay output_way(const PathChar* path, ReplacingFile* output, unsigned* old_mode) {
    struct stat info;
    const bool exists = stat(path, &info) == 0;
    if ((!exists && errno != ENOENT) || (exists && !S_ISREG(info.st_mode))) {
        return OutputWay::in_place;
    }
    const mode_t mask = umask(0);
    umask(mask);
    *old_mode = exists ? (info.st_mode & 07777) : (0666 & ~mask);
    if (!exists) {
        return OutputWay::replace_missing;
    }
    const int probe = open(path, O_WRONLY | O_CLOEXEC);
    if (probe < 0) {
        return OutputWay::refused;
    }
    close(probe);
    // Through a symbolic link, the file it names is the one replaced; the link stays.
    char resolved[PATH_MAX];
    if (realpath(path, resolved)) {
        output->target = resolved;
    }
    return OutputWay::replace_existing;
}

bool open_temporary(const PathChar* path, const char* mode, unsigned old_mode, OutputWay way,
                    ReplacingFile* output) {
    guard_temporaries();
    PathString folder, name;
    split_path(output->target, &folder, &name);
    std::string temporary = folder + "." + name + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return open_without_temporary(path, mode, way, output);
    }
    set_temporary(temporary);
    fchmod(fd, static_cast<mode_t>(old_mode));
    output->file.reset(fdopen(fd, mode));
    if (!output->file) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        set_temporary("");
        errno = error;
        return false;
    }
    output->temporary = temporary;
    return true;
}

int create_exclusively(const PathChar* path, const char*) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

FileHandle stream_of(int fd, const char* mode) {
    return FileHandle(fdopen(fd, mode));
}

void remove_created(const PathChar* path) {
    unlink(path);
}
#endif

#ifndef __EMSCRIPTEN__
bool open_without_temporary(const PathChar* path, const char* mode, OutputWay way,
                            ReplacingFile* output) {
    if (way == OutputWay::replace_existing) {
        output->no_temporary = true; // errno: why the temporary could not be made
        return false;
    }
    const int fd = create_exclusively(path, mode);
    if (fd < 0) {
        return false;
    }
    output->file = stream_of(fd, mode);
    if (!output->file) {
        const int error = errno;
#ifdef _WIN32
        _close(fd);
#else
        close(fd);
#endif
        remove_created(path);
        errno = error;
        return false;
    }
    output->target = path;
    output->created = true;
#ifndef _WIN32
    set_temporary(path); // an interrupt removes it as it would a temporary
#endif
    return true;
}
#endif

} // namespace

bool open_replacing(const PathChar* path, const char* mode, ReplacingFile* output) {
    output->target = path;
    output->temporary.clear();
    output->created = false;
    output->no_temporary = false;
#ifdef __EMSCRIPTEN__
    // The page's files live in memory for one conversion; there is no last good file to keep,
    // and the in-memory file system's umask would give the temporary no permissions.
    return open_in_place(path, mode, output);
#else
    if (path[0] == 0) {
        return open_in_place(path, mode, output); // fails as opening "" fails
    }
    unsigned old_mode = 0;
    const OutputWay way = output_way(path, output, &old_mode);
    switch (way) {
    case OutputWay::in_place:
        return open_in_place(path, mode, output);
    case OutputWay::refused:
        return false;
    case OutputWay::replace_existing:
    case OutputWay::replace_missing:
        break;
    }
    return open_temporary(path, mode, old_mode, way, output);
#endif
}

namespace {

// The file made in place is the output now: nothing is left to remove at an interrupt.
void keep_created(ReplacingFile* output) {
    output->created = false;
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    set_temporary("");
#endif
}

} // namespace

bool rename_into_place(ReplacingFile* output) {
    if (output->temporary.empty()) {
        keep_created(output);
        return true;
    }
#ifdef _WIN32
    const bool renamed = MoveFileExW(output->temporary.c_str(), output->target.c_str(),
                                     MOVEFILE_REPLACE_EXISTING) != 0;
    if (!renamed) {
        errno = EACCES; // what msvcrt reports for the refusals MoveFileEx meets
    }
#else
    const bool renamed = std::rename(output->temporary.c_str(), output->target.c_str()) == 0;
#endif
    if (!renamed) {
        const int error = errno;
        abandon_replacing(output);
        errno = error;
        return false;
    }
    output->temporary.clear();
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    set_temporary("");
#endif
    return true;
}

void abandon_replacing(ReplacingFile* output) {
    output->file.reset();
#ifndef __EMSCRIPTEN__
    if (output->created) {
        remove_created(output->target.c_str());
        keep_created(output);
    }
#endif
    if (!output->temporary.empty()) {
#ifdef _WIN32
        _wremove(output->temporary.c_str());
#else
        unlink(output->temporary.c_str());
#ifndef __EMSCRIPTEN__
        set_temporary("");
#endif
#endif
        output->temporary.clear();
    }
}

bool is_same_file(std::FILE* open_file, const PathChar* path) {
#ifdef _WIN32
    HANDLE other = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const HANDLE mine = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(open_file)));
    const bool same = GetFileInformationByHandle(mine, &a) &&
                      GetFileInformationByHandle(other, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(other);
    return same;
#else
    struct stat mine, other;
    return fstat(fileno(open_file), &mine) == 0 && stat(path, &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
#endif
}

bool paths_name_same_file(const PathChar* a, const PathChar* b) {
    if (PathString(a) == PathString(b)) {
        return true;
    }
#ifdef _WIN32
    // The volume and file index identify a file however it is reached; a name not yet made is
    // compared as the full path Windows would make it at, without regard to case as NTFS does.
    FileHandle file_a = open_path(a, "rb");
    if (file_a) {
        return is_same_file(file_a.get(), b);
    }
    wchar_t full_a[MAX_PATH], full_b[MAX_PATH];
    const DWORD na = GetFullPathNameW(a, MAX_PATH, full_a, nullptr);
    const DWORD nb = GetFullPathNameW(b, MAX_PATH, full_b, nullptr);
    return na > 0 && na < MAX_PATH && nb > 0 && nb < MAX_PATH &&
           path_kind(b) == PathKind::missing && _wcsicmp(full_a, full_b) == 0;
#else
    struct stat info_a, info_b;
    const bool has_a = stat(a, &info_a) == 0;
    const bool has_b = stat(b, &info_b) == 0;
    if (has_a || has_b) {
        return has_a && has_b && info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
    }
    // Neither is there yet: the same name in one folder (the folder however it is reached).
    PathString folder_a, name_a, folder_b, name_b;
    split_path(a, &folder_a, &name_a);
    split_path(b, &folder_b, &name_b);
    if (name_a != name_b) {
        return false;
    }
    folder_a = folder_a.empty() ? "." : folder_a;
    folder_b = folder_b.empty() ? "." : folder_b;
    return stat(folder_a.c_str(), &info_a) == 0 && stat(folder_b.c_str(), &info_b) == 0 &&
           info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
#endif
}

std::string narrow_utf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (char16_t unit : units) {
        text.push_back(unit <= 0xFF ? static_cast<char>(static_cast<unsigned char>(unit)) : '?');
    }
    return text;
}

std::string path_text(const PathChar* path) {
#ifdef _WIN32
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");
    return narrow_utf16(reinterpret_cast<const char16_t*>(path));
#else
    return std::string(path);
#endif
}

std::string one_line_path_text(const PathChar* path) {
    std::string text = path_text(path);
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = '?';
        }
    }
    return text;
}

} // namespace bmp2grey
