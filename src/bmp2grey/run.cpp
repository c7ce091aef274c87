#include "run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "bmp_file.h"
#include "grey_source.h"
#include "picture_check.h"
#include "status.h"

namespace bmp2grey {

namespace {

void show_usage(const PathChar* program_name) {
    std::printf("Usage:\n");
    // An empty argument vector is possible (execve allows it); the usage still needs a name.
    const std::string name = program_name ? path_text(program_name) : std::string("bmp2grey");
    std::printf("  %s [infile] [grey2bpp_and_red1bpp]\n", name.c_str());
    std::printf("  [infile] is 24-bit BMP\n");
    std::printf("  [grey2bpp_and_red1bpp] is C source for Gray 2BPP and Red 1BPP packed source\n");
}

// The console keeps its messages as they always were; the reason goes to standard error as
// one line, naming the file it is about, so a build log says what to fix.
int fail(const Status& status, const PathChar* program_name, const PathChar* input_path,
         const PathChar* output_path) {
    show_usage(program_name);
    std::fflush(stdout);
    const PathChar* path = subject_of(status.reason) == Subject::input ? input_path : output_path;
    std::fprintf(stderr, "bmp2grey: %s: %s\n", one_line_path_text(path).c_str(),
                 status_text(status).c_str());
    return 1;
}

const char kLoadFailed[] = "Error reading/processing the BMP.\n";

// "Error# N: TEXT <doing>: \"PATH\"", the console's line for what the system refused.
void print_system_error(int error, const char* doing, const PathChar* path) {
    std::printf("Error# %d: %s %s: \"%s\"\n", error, std::strerror(error), doing,
                path_text(path).c_str());
}

} // namespace

int run_bmp2grey(int argc, PathChar** argv) {
    if (argc != 3) {
        show_usage(argc > 0 ? argv[0] : nullptr);
        return 1;
    }
    const PathChar* input_path = argv[1];
    const PathChar* output_path = argv[2];

    std::printf("Reading input bitmap: %s\n", path_text(input_path).c_str());
    BmpInfoHeader info{};
    PixelBuffer pixels;
    const Status loaded = load_bmp(input_path, &info, &pixels);
    if (!ok(loaded)) {
        if (loaded.sys_error != 0 && (loaded.reason == Reason::input_open_failed ||
                                      loaded.reason == Reason::input_is_directory)) {
            print_system_error(loaded.sys_error, "reading the BMP in", input_path);
        }
        std::printf("%s", kLoadFailed);
        return fail(loaded, argv[0], input_path, output_path);
    }
    std::printf("biWidth = %d\n", static_cast<int>(info.biWidth));
    std::printf("biHeight = %d\n", static_cast<int>(info.biHeight));
    std::printf("biBitCount = %d\n", static_cast<int>(info.biBitCount));

    // Everything about the input is settled before the output is opened, so a refused
    // picture never creates or truncates the output file.
    GreyGeometry geometry{};
    const Status checked = check_picture(info, pixels.size, &geometry);
    if (!ok(checked)) {
        if (checked.reason == Reason::wrong_bit_count) {
            std::printf(
                "This  program  can  only  process  24  bit  BMPs, the  input  BMP  is  %d\n",
                static_cast<int>(info.biBitCount));
        } else {
            std::printf("%s", kLoadFailed);
        }
        return fail(checked, argv[0], input_path, output_path);
    }

    // The C source goes to a new file beside the output, renamed over it only once complete:
    // a failed write never costs the last good file.
    errno = 0;
    ReplacingFile out;
    if (!open_replacing(output_path, "w", &out)) {
        const int error = errno;
        print_system_error(error, "opening the 2bpp grey + 1bpp red output file", output_path);
        const Reason reason =
            out.no_temporary ? Reason::output_no_temporary : Reason::output_open_failed;
        return fail(system_failure(reason, error), argv[0], input_path, output_path);
    }
    std::printf("Opened \"%s\" as the 2bpp grey + 1bpp red output file.\n",
                path_text(output_path).c_str());

    // The writer hands the stream large blocks of its own, so stdio's buffer would only add
    // a copy; unbuffered, every failed write is also seen at once with its errno.
    std::setvbuf(out.file.get(), nullptr, _IONBF, 0);
    const Status wrote = write_grey_source(out.file.get(), input_path, geometry, pixels);
    const Status written = finish_output(&out, wrote);
    if (!ok(written)) {
        print_system_error(written.sys_error, "writing the 2bpp grey + 1bpp red output file",
                           output_path);
        return fail(written, argv[0], input_path, output_path);
    }
    std::printf("Complete.\n");
    return 0;
}

} // namespace bmp2grey
