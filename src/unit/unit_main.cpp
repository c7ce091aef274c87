// bmp2grey-unit: the header and data unit a firmware build puts around a file bmp2grey
// wrote, so that any number of pictures link into one firmware. The CMake package and
// bmp2grey.mk run it; the browser page runs the very same code.
//   bmp2grey-unit [--name NAME] CONVERTED.c PICTURE HEADER.h UNIT.c
//   bmp2grey-unit --name-of PICTURE
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bmp_file.h"
#include "c_name.h"
#include "compress.h"
#include "entry.h"
#include "grey_source.h"
#include "grey_source_reader.h"
#include "picture_check.h"
#include "picture_unit.h"
#include "platform.h"
#include "red_plane.h"
#include "status.h"
#include "unit_reader.h"

namespace bmp2grey {

namespace {

// Turns a command line into one UnitRequest and writes the two texts unit_texts() makes of it, the
// header first and the data unit after it. run_unit() sorts the arguments, refuses outputs that
// clash with another file of the run, reads the converted plane and, for --red, the picture, and
// writes only then, so a refusal up to that point leaves both outputs as they were. Mistakes in
// the command line leave through usage_error() with status 2, failures about one file through
// report() with status 1. Paths stay PathChar for opening files and become text for comparing
// names and for messages.
const char kProgram[] = "bmp2grey-unit";

const char kUsage[] =
    "Usage: bmp2grey-unit [--name NAME] [--compress | --adaptive [--adaptive-ram BYTES]]\n"
    "                     [--restart-every ROWS] [--red] CONVERTED.c PICTURE HEADER.h UNIT.c\n"
    "       bmp2grey-unit --name-of PICTURE\n"
    "  Writes HEADER.h (the sizes and the array's declaration) and UNIT.c (the data unit to\n"
    "  compile, which includes CONVERTED.c) for CONVERTED.c, a file bmp2grey wrote from the\n"
    "  picture named PICTURE (named in the comments, and read only for --red).\n"
    "  --name NAME      the array's C name (default: made from PICTURE's file name)\n"
    "  --compress       the plane compressed: HEADER.h declares NAME_each_row(), which hands\n"
    "                   out the plain rows; UNIT.c holds the compressed array and needs\n"
    "                   bmp2grey_rows.c, the decoder, compiled beside it\n"
    "  --adaptive       compressed as --compress does, but with no model stored: each\n"
    "                   context's odds learn as the rows are decoded (smaller for most\n"
    "                   photographs), in at most 512 bytes of the firmware's RAM on the\n"
    "                   stack while NAME_each_row() runs, and three rows beside it\n"
    "  --adaptive-ram BYTES  --adaptive within BYTES of RAM instead (32 to 65535; the\n"
    "                   largest model takes 2048), the smallest plane that fits chosen\n"
    "  --restart-every ROWS  compressed, with a restart every ROWS rows (1 to 65535), where\n"
    "                   NAME_rows(first, count, take, context) starts decoding for a partial\n"
    "                   refresh: each costs its place's two bytes and the rows above it\n"
    "                   unseen (about 40 bytes on photographs, 7 to 18 on drawings)\n"
    "                   (default: none, and NAME_rows() decodes from the top)\n"
    "  --red            the red plane too, from PICTURE (the 24-bit BMP bmp2grey converted):\n"
    "                   NAME_red, a bit a pixel, 1 for strong red, NAME_WIDTH_RED_BYTES a row;\n"
    "                   with --compress, compressed beside the grey plane, and\n"
    "                   NAME_each_row_with_red() hands out both planes' rows\n"
    "  --name-of PICTURE  print the C name PICTURE's file name makes, and nothing else\n"
    "  --help           this text\n";

// Returns status 2, apart from the 1 of report(), so that a build can tell a wrong command from a
// file that failed. The caller returns the result directly.
int usage_error(const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, what.c_str(), kProgram);
    return 2;
}

// Prints `path` as it is given, so callers pass it through one_line_path_text() first to keep the
// message on one line.
int report(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), reason.c_str());
    return 1;
}

// Both separators count on every platform: "art/cat.bmp" and "art\cat.bmp" both give "cat.bmp". A
// path that ends in a separator gives an empty text.
std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An output opened beside its target (`what`, as the usage names it), written, and renamed
// into place only once every output is complete.
struct Output {
    const PathChar* path;
    const char* what;
    ReplacingFile file;
};

Status open_output(Output* out) {
    if (path_kind(out->path) == PathKind::directory) {
        Status status = failure(Reason::unit_output_is_directory);
        status.message = out->what;
        return status;
    }
    errno = 0;
    if (!open_replacing(out->path, "wb", &out->file)) {
        return errno_failure(out->file.no_temporary ? Reason::output_no_temporary
                                                    : Reason::output_open_failed);
    }
    return Status{};
}

Status write_output(Output* out, const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out->file.file.get()) != text.size() ||
        std::fflush(out->file.file.get()) != 0) {
        return errno_failure(Reason::output_write_failed);
    }
    return Status{};
}

// An output may name no file the run reads or writes besides itself: the converted plane
// would be written over before (or while) it is read, the picture lost, or the unit would
// include itself. An empty text when the outputs stand apart.
std::string output_clash(const PathChar* converted, const PathChar* picture, const PathChar* header,
                         const PathChar* unit, const PathChar** clashing) {
    // `why` is printed after the clashing output's path and a colon, so it is worded to follow
    // them.
    struct Pair {
        const PathChar* output;
        const PathChar* other;
        const char* why;
    };
    // The first match is the one reported. CONVERTED.c and the picture aren't compared with each
    // other, since the run writes neither.
    const Pair pairs[] = {
        {header, converted,
         "it is CONVERTED.c, the plane bmp2grey wrote; give HEADER.h another name"},
        {unit, converted, "it is CONVERTED.c, the plane bmp2grey wrote; give UNIT.c another name"},
        {header, picture, "it is the picture; give HEADER.h another name, so the picture is kept"},
        {unit, picture, "it is the picture; give UNIT.c another name, so the picture is kept"},
        {unit, header, "HEADER.h and UNIT.c name one file; give them two names"},
    };
    for (const Pair& pair : pairs) {
        // On a match `clashing` points at the output, the path the user has to change. It is left
        // alone when nothing clashes.
        if (paths_name_same_file(pair.output, pair.other)) {
            *clashing = pair.output;
            return pair.why;
        }
    }
    // The unit includes the header and the plane by their own names, which the compiler looks
    // for in the unit's folder first: under either name, the unit would include itself.
    const std::string unit_name = base_name(path_text(unit));
    if (unit_name == base_name(path_text(header)) || unit_name == base_name(path_text(converted))) {
        *clashing = unit;
        return "UNIT.c includes HEADER.h and CONVERTED.c by name, so it cannot share a name with "
               "either; give it another name";
    }
    return "";
}

// What the command line asks for.
struct UnitArgs {
    std::string name;
    bool compress = false;
    uint32_t adaptive_ram = 0;
    uint32_t restart_every = 0;
    bool red = false;
    const PathChar* paths[4] = {}; // CONVERTED.c, PICTURE, HEADER.h, UNIT.c
};

// --adaptive-ram BYTES or --restart-every ROWS, its value argv[*i + 1]; -1 when it is good,
// else the exit status.
int number_option(int argc, PathChar** argv, int* i, UnitArgs* args) {
    const std::string arg = path_text(argv[*i]);
    const bool ram = arg == "--adaptive-ram";
    const std::string what = ram ? "a number of bytes" : "a number of rows";
    if (*i + 1 >= argc) {
        return usage_error(arg + " needs " + what);
    }
    const std::string value = path_text(argv[++*i]);
    const uint32_t fewest = ram ? adapting_state_bytes(kFewestNeighbours) : 1;
    uint64_t number = 0;
    if (!read_number(value, &number) || number < fewest || number > 65535) {
        return usage_error(arg + " takes " + what + " from " + std::to_string(fewest) +
                           " to 65535, not " + value);
    }
    args->compress = true;
    (ram ? args->adaptive_ram : args->restart_every) = static_cast<uint32_t>(number);
    return -1;
}

// The options and the four paths; -1 when the run goes on, else the exit status.
int parse_args(int argc, PathChar** argv, UnitArgs* args) {
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = path_text(argv[i]);
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--name-of") {
            if (argc != 3 || i != 1) {
                return usage_error("--name-of takes one picture and nothing else");
            }
            std::printf("%s\n", c_name_for_picture(path_text(argv[2])).c_str());
            return 0;
        }
        if (arg == "--compress" || arg == "--adaptive" || arg == "--red") {
            args->compress = args->compress || arg != "--red";
            args->red = args->red || arg == "--red";
            // An --adaptive-ram given before keeps its budget.
            if (arg == "--adaptive" && args->adaptive_ram == 0) {
                args->adaptive_ram = kDefaultAdaptingStateBytes;
            }
            continue;
        }
        if (arg == "--adaptive-ram" || arg == "--restart-every") {
            const int status = number_option(argc, argv, &i, args);
            if (status >= 0) {
                return status;
            }
            continue;
        }
        if (arg == "--name") {
            if (i + 1 >= argc) {
                return usage_error("--name needs a value");
            }
            args->name = path_text(argv[++i]);
            const std::string problem = c_name_problem(args->name);
            if (!problem.empty()) {
                return usage_error("--name " + args->name + " cannot name a picture: " + problem);
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + arg);
        }
        if (count == 4) {
            return usage_error("four files, not more: " + arg);
        }
        args->paths[count++] = argv[i];
    }
    return count == 4 ? -1 : usage_error("give CONVERTED.c, PICTURE, HEADER.h and UNIT.c");
}

// The converted plane and, with --red, the picture's red plane; 0 when both are read, else
// the exit status after the reason.
int read_inputs(const UnitArgs& args, GreyPlane* plane, RedPlane* red_plane) {
    const PathChar* converted = args.paths[0];
    const Status read = load_converted_file(converted, plane);
    if (!ok(read)) {
        return report(one_line_path_text(converted),
                      status_text(read) + "; give a file bmp2grey wrote");
    }
    if (!args.red) {
        return 0;
    }
    const uint32_t height = static_cast<uint32_t>(plane->height);
    const uint32_t width = static_cast<uint32_t>(plane->width);
    const Status red_read = load_red_plane(args.paths[1], red_plane);
    if (!ok(red_read)) {
        return report(one_line_path_text(args.paths[1]), status_text(red_read));
    }
    if (red_plane->width != width || red_plane->height != height) {
        return report(one_line_path_text(args.paths[1]),
                      "it is " + std::to_string(red_plane->width) + " x " +
                          std::to_string(red_plane->height) + ", but CONVERTED.c is " +
                          std::to_string(width) + " x " + std::to_string(height) +
                          "; give the picture bmp2grey converted");
    }
    return 0;
}

// HEADER.h and UNIT.c, both opened beside their targets and written before either replaces
// its old file, so that a unit that cannot be written leaves the old header too.
int write_outputs(const UnitArgs& args, const UnitTexts& texts) {
    Output outputs[2] = {{args.paths[2], "HEADER.h", {}}, {args.paths[3], "UNIT.c", {}}};
    const std::string* const contents[2] = {&texts.header, &texts.unit};
    Status status;
    const Output* failed = nullptr;
    int renamed = 0;
    for (int i = 0; !failed && i < 2; ++i) {
        status = open_output(&outputs[i]);
        failed = ok(status) ? nullptr : &outputs[i];
    }
    for (int i = 0; !failed && i < 2; ++i) {
        status = write_output(&outputs[i], *contents[i]);
        failed = ok(status) ? nullptr : &outputs[i];
    }
    for (int i = 0; !failed && i < 2; ++i) {
        status = finish_output(&outputs[i].file, Status{});
        failed = ok(status) ? nullptr : &outputs[i];
        renamed += ok(status) ? 1 : 0;
    }
    if (!failed) {
        return 0;
    }
    // Those not yet in place are left as they were.
    for (int i = renamed; i < 2; ++i) {
        abandon_replacing(&outputs[i].file);
    }
    return report(one_line_path_text(failed->path), status_text(status));
}

int run_unit(int argc, PathChar** argv) {
    UnitArgs args;
    const int parsed = parse_args(argc, argv, &args);
    if (parsed >= 0) {
        return parsed;
    }
    const std::string picture = base_name(one_line_path_text(args.paths[1]));
    const std::string name = args.name.empty() ? c_name_for_picture(picture) : args.name;
    const PathChar* clashing = nullptr;
    const std::string clash =
        output_clash(args.paths[0], args.paths[1], args.paths[2], args.paths[3], &clashing);
    if (!clash.empty()) {
        return report(one_line_path_text(clashing), clash);
    }
    GreyPlane plane;
    RedPlane red_plane;
    const int read = read_inputs(args, &plane, &red_plane);
    if (read != 0) {
        return read;
    }
    UnitRequest request;
    request.name = name;
    request.picture = picture;
    request.header_name = base_name(path_text(args.paths[2]));
    request.converted_name = base_name(path_text(args.paths[0]));
    request.compress = args.compress;
    request.adaptive_ram = args.adaptive_ram;
    request.restart_every = args.restart_every;
    const UnitTexts texts = unit_texts(request, plane, args.red ? &red_plane : nullptr);
    const int written = write_outputs(args, texts);
    if (written == 0 && !texts.note.empty()) {
        std::printf("bmp2grey-unit: %s\n", texts.note.c_str());
    }
    return written;
}

} // namespace

} // namespace bmp2grey

BMP2GREY_PROGRAM_ENTRY("bmp2grey-unit", bmp2grey::run_unit)
