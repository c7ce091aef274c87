// A FILE* that is closed on every way out of the scope that owns it.
#pragma once

#include <cstdio>
#include <memory>

#include "path_text.h"

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a path as the platform handed it over: wide on Windows, so a name in any script
// opens. `mode` is a plain fopen mode ("rb", "w").
inline FileHandle open_file(const PathChar* path, const char* mode) {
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
