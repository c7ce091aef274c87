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

// Writes `text` over `path` through a file beside it.
Status write_text(const PathChar* path, const std::string& text) {
    // Asked before the file is opened, so that a folder gets its own reason instead of whatever
    // errno the open would leave.
    if (path_kind(path) == PathKind::directory) {
        return failure(Reason::output_is_directory);
    }
    ReplacingFile file;
    // Cleared so that a failure which sets no errno isn't reported with a number left over from an
    // earlier call.
    errno = 0;
    if (!open_replacing(path, "wb", &file)) {
        return errno_failure(Reason::output_open_failed);
    }
    errno = 0;
    // A short count is a failure. An empty text writes 0 of 0 bytes and counts as written.
    const bool written = std::fwrite(text.data(), 1, text.size(), file.file.get()) == text.size();
    // Reached after a failed write too. The failure is built as an argument, so errno is read
    // before finish_output() can change it.
    return finish_output(&file, written ? Status{} : errno_failure(Reason::output_write_failed));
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

// Returns the exit status. Each argument is sorted on its own, so options may stand before,
// between or after the four paths, whose own order gives them their meaning.
int run_unit(int argc, PathChar** argv) {
    std::string name;
    bool compress = false;
    // 0 means that no adaptive model was asked for. The option's lower bound keeps a given budget
    // from being 0.
    uint32_t adaptive_ram = 0;
    // 0 means no restarts. The option takes 1 or more, so the two can't be confused.
    uint32_t restart_every = 0;
    bool red = false;
    const PathChar* paths[4] = {};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = path_text(argv[i]);
        // Acts as soon as it is reached: a bad argument before it is still a usage error, while
        // those after it aren't looked at.
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--name-of") {
            // Both tests are needed: with two arguments, "cat.bmp --name-of" has the right count
            // but the option in the wrong place.
            if (argc != 3 || i != 1) {
                return usage_error("--name-of takes one picture and nothing else");
            }
            // Standard output holds the name and a line end alone, so a build script can take it
            // as it is.
            std::printf("%s\n", c_name_for_picture(path_text(argv[2])).c_str());
            return 0;
        }
        if (arg == "--compress") {
            compress = true;
            continue;
        }
        if (arg == "--adaptive") {
            compress = true;
            // Keeps a budget that was already given, so "--adaptive-ram 2048 --adaptive" and the
            // reverse order both end with 2048.
            adaptive_ram = adaptive_ram != 0 ? adaptive_ram : kDefaultAdaptingStateBytes;
            continue;
        }
        if (arg == "--adaptive-ram" || arg == "--restart-every") {
            const bool ram = arg == "--adaptive-ram";
            const std::string what = ram ? "a number of bytes" : "a number of rows";
            if (i + 1 >= argc) {
                return usage_error(arg + " needs " + what);
            }
            // Takes the next argument whatever it looks like, so "--restart-every --red" is
            // refused as a bad number instead of setting --red.
            const std::string value = path_text(argv[++i]);
            // The smallest budget is worked out from the smallest model. The 32 in kUsage is plain
            // text and has to be changed by hand if this result changes.
            const uint32_t fewest = ram ? adapting_state_bytes(kFewestNeighbours) : 1;
            uint64_t number = 0;
            // The range is checked on the 64-bit number, before the casts below narrow it:
            // 4294967296 is refused here, where a cast first would have made it 0.
            if (!read_number(value, &number) || number < fewest || number > 65535) {
                return usage_error(arg + " takes " + what + " from " + std::to_string(fewest) +
                                   " to 65535, not " + value);
            }
            // Both options make sense only for a compressed plane, so either one turns compression
            // on without --compress.
            compress = true;
            if (ram) {
                adaptive_ram = static_cast<uint32_t>(number);
            } else {
                restart_every = static_cast<uint32_t>(number);
            }
            continue;
        }
        if (arg == "--red") {
            red = true;
            continue;
        }
        if (arg == "--name") {
            if (i + 1 >= argc) {
                return usage_error("--name needs a value");
            }
            name = path_text(argv[++i]);
            // Checked while parsing, so that an unusable name is refused before a file is read or
            // written. When --name is repeated, the last one holds.
            const std::string problem = c_name_problem(name);
            if (!problem.empty()) {
                return usage_error("--name " + name + " cannot name a picture: " + problem);
            }
            continue;
        }
        // A lone "-" passes as a path. A file whose name starts with a dash has to be given with a
        // folder, as in "./-cat.c".
        if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + arg);
        }
        // Comes before the store below, which keeps the index inside the four places of `paths`.
        if (count == 4) {
            return usage_error("four files, not more: " + arg);
        }
        paths[count++] = argv[i];
    }
    if (count != 4) {
        return usage_error("give CONVERTED.c, PICTURE, HEADER.h and UNIT.c");
    }
    const PathChar* converted = paths[0];
    // Made one line before it goes into the generated comments, where a line break in the file
    // name would end the comment and leave the rest as code.
    const std::string picture = base_name(one_line_path_text(paths[1]));
    const PathChar* header = paths[2];
    const PathChar* unit = paths[3];
    if (name.empty()) {
        name = c_name_for_picture(picture);
    }
    const PathChar* clashing = nullptr;
    // The picture is compared even without --red, when the run doesn't read it, because an output
    // of that name would still destroy it.
    const std::string clash = output_clash(converted, paths[1], header, unit, &clashing);
    if (!clash.empty()) {
        return report(one_line_path_text(clashing), clash);
    }
    GreyPlane plane;
    const Status read = load_grey_source(converted, &plane);
    if (!ok(read)) {
        return report(one_line_path_text(converted),
                      status_text(read) + "; give a file bmp2grey wrote");
    }
    // The plane's sizes are signed and the red plane's are compared as unsigned, so they are
    // converted once here.
    const uint32_t height = static_cast<uint32_t>(plane.height);
    const uint32_t width = static_cast<uint32_t>(plane.width);
    RedPlane red_plane;
    if (red) {
        const Status read = load_red_plane(paths[1], &red_plane);
        if (!ok(read)) {
            return report(one_line_path_text(paths[1]), status_text(read));
        }
        // Both planes must describe the same pixels. A picture turned on its side, 480 x 800
        // against 800 x 480, is refused although the pixel count agrees.
        if (red_plane.width != width || red_plane.height != height) {
            return report(one_line_path_text(paths[1]),
                          "it is " + std::to_string(red_plane.width) + " x " +
                              std::to_string(red_plane.height) + ", but CONVERTED.c is " +
                              std::to_string(width) + " x " + std::to_string(height) +
                              "; give the picture bmp2grey converted");
        }
    }
    UnitRequest request;
    request.name = name;
    request.picture = picture;
    // Both are names without folders, because the unit includes these files by name and the
    // compiler looks in the unit's own folder first.
    request.header_name = base_name(path_text(header));
    request.converted_name = base_name(path_text(converted));
    request.compress = compress;
    request.adaptive_ram = adaptive_ram;
    request.restart_every = restart_every;
    // Both texts are complete before the first write. A null red plane, not an empty one, says
    // that --red wasn't given.
    const UnitTexts texts = unit_texts(request, plane, red ? &red_plane : nullptr);
    Status written = write_text(header, texts.header);
    if (!ok(written)) {
        return report(one_line_path_text(header), status_text(written));
    }
    written = write_text(unit, texts.unit);
    if (!ok(written)) {
        return report(one_line_path_text(unit), status_text(written));
    }
    // Printed only once both files are written. It goes to standard output and leaves the status
    // at 0.
    if (!texts.note.empty()) {
        std::printf("bmp2grey-unit: %s\n", texts.note.c_str());
    }
    return 0;
}

} // namespace

} // namespace bmp2grey

BMP2GREY_PROGRAM_ENTRY("bmp2grey-unit", bmp2grey::run_unit)
