// bmp2grey-prepare: turns any picture into one the panel can show and bmp2grey converts: a
// 24-bit BMP of the panel's size holding only its three greys.
//   bmp2grey-prepare [OPTIONS] INPUT OUTPUT.bmp
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "choices.h"
#include "decoders.h"
#include "entry.h"
#include "file_names.h"
#include "grey_source.h"
#include "panel_bmp.h"
#include "platform.h"
#include "prepare.h"
#include "status.h"

namespace bmp2grey {

namespace {

// The usage text, the words of each option from the one table of them.
std::string usage_text() {
    return "Usage: bmp2grey-prepare [OPTIONS] INPUT OUTPUT.bmp\n"
           "  Makes a 24-bit BMP of only black, grey (128) and white (and pure red, for a panel\n"
           "  with a red layer) that bmp2grey converts.\n"
           "  INPUT is a PNG, JPEG, BMP, WebP or GIF picture; - for either is standard input or\n"
           "  output.\n"
           "Options:\n"
           "  --size WxH            the panel's size (default: the picture's own, once turned)\n"
           "  --crop X,Y,W,H        only that area of the picture, in its pixels as a viewer\n"
           "                        shows it (turned by its EXIF orientation), is fitted\n"
           "  --fit " +
           choice_words("fit", "|") +
           "\n"
           "                        contain: all of it, centred, margins in the background "
           "(default)\n"
           "                        cover: fills the panel, the overflow cut; stretch: fills it, "
           "distorted\n"
           "  --background " +
           choice_words("background", "|") +
           "\n"
           "                        the margins and what shows through transparency (default "
           "white)\n"
           "  --rotate " +
           choice_words("rotate", "|") +
           " turn clockwise, for a panel mounted on its side\n"
           "  --mirror              left to right\n"
           "  --flip                upside down\n"
           "  --invert              the negative\n"
           "  --brightness N        -100..100 (default 0)\n"
           "  --contrast N          -100..100 (default 0)\n"
           "  --dither " +
           choice_words("dither", "|") +
           "\n"
           "                        auto (default): crisp for a drawing, fs for a photograph.\n"
           "                        A drawing: its 4 commonest greys cover 80% of its pixels,\n"
           "                        on a panel of at most 2048x2048.\n"
           "                        fs: Floyd-Steinberg; atkinson; bayer: ordered 8x8; none:\n"
           "                        the nearest level; search: fs, then the levels the eye\n"
           "                        sees closest sought pixel by pixel; crisp: search, each\n"
           "                        dot along an edge that the picture lacks costing more, so\n"
           "                        drawn edges stay clean. With grey-red, red is laid as fs\n"
           "                        lays it and the greys are searched around it; crisp keeps\n"
           "                        red's outlines clean too.\n"
           "  --levels B,G,W        what the panel's black, grey and white look like, as sRGB "
           "greys\n"
           "                        (default 0,128,255)\n"
           "  --palette " +
           choice_words("palette", "|") +
           "\n"
           "                        grey-red: for a panel with a red layer, red pixels too, "
           "written\n"
           "                        pure red (255,0,0) for bmp2grey-unit --red (default grey)\n"
           "  --red-colour R,G,B    what the panel's red looks like, as sRGB (default "
           "255,0,0)\n"
           "  --max-memory MIB      what preparing may hold at once (default: what a picture "
           "of up\n"
           "                        to 8000x8000 needs, when its file holds a byte for each "
           "65536\n"
           "                        of its pixels; else 56 MiB and 64 bytes a byte of the "
           "input)\n"
           "  --help                this text\n";
}

// The reason and where to read more: two lines, not the whole usage.
int usage_error(const std::string& what) {
    // The 2 is the exit status for a bad command line, returned so that a caller can print and set
    // its status in one statement; report gives 1 for a failure of the work itself.
    std::fprintf(stderr, "bmp2grey-prepare: %s\nTry 'bmp2grey-prepare --help'.\n", what.c_str());
    return 2;
}

// Reads the whole of `text` as a decimal number within low..high, both ends included. On failure
// `*value` is left as it was, which set_option counts on: its number stays 0.
bool parse_int(const std::string& text, long low, long high, long* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtol tells of overflow through errno and does not clear it on success, so an old error
    // would make a good number look bad.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // `end` stops at the first character strtol could not use: "12px" leaves it at the p and "abc"
    // at the a, so both are refused.
    if (errno != 0 || *end != '\0' || v < low || v > high) {
        return false;
    }
    *value = v;
    return true;
}

// Splits at the first x of either case: "296x128" gives 296 and 128. A second x stays in the
// right-hand part, where parse_int refuses it. Neither side is written unless both are good.
bool parse_size(const std::string& text, uint32_t* width, uint32_t* height) {
    const size_t x = text.find_first_of("xX");
    long w = 0, h = 0;
    if (x == std::string::npos || !parse_int(text.substr(0, x), 1, 1 << 20, &w) ||
        !parse_int(text.substr(x + 1), 1, 1 << 20, &h)) {
        return false;
    }
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return true;
}

// `count` whole numbers from `low` to `high`, with commas between: "0,128,255".
bool parse_list(const std::string& text, int count, long low, long high, long* v) {
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i == count - 1;
        // The last number must have no comma after it and the others must have one, so the count
        // has to match. For three numbers, "1,2" fails at i = 1, where no comma is found, and
        // "1,2,3,4" fails at i = 2, where one still is.
        if (last != (comma == std::string::npos)) {
            return false;
        }
        const std::string part = text.substr(start, last ? std::string::npos : comma - start);
        if (!parse_int(part, low, high, &v[i])) {
            return false;
        }
        // In "0,128,255" the start goes from 0 to 2 to 6. After the last number comma is npos and
        // this sum wraps to 0, but the loop ends there and start is not read again.
        start = comma + 1;
    }
    return true;
}

// Three sRGB values from 0 to 255: "0,128,255".
bool parse_triple(const std::string& text, long v[3]) {
    return parse_list(text, 3, 0, 255, v);
}

// The largest crop side or offset taken: a picture's side is at most 2^28 pixels.
constexpr long kLargestCropValue = 1L << 28;

// X,Y,WIDTH,HEIGHT: offsets from 0, sides from 1.
bool parse_crop(const std::string& text, uint32_t crop[4]) {
    long v[4];
    // parse_list has one range for all four values, and an offset may be 0, so the sides are
    // tested for 0 apart. Whether the area lies within the picture cannot be told here, as no
    // picture has been opened yet.
    if (!parse_list(text, 4, 0, kLargestCropValue, v) || v[2] == 0 || v[3] == 0) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        crop[i] = static_cast<uint32_t>(v[i]);
    }
    return true;
}

// Takes black, grey and white in that order and copies them out once all three have passed, so a
// refused value leaves the levels as they were.
bool parse_levels(const std::string& text, uint8_t levels[3]) {
    long v[3];
    if (!parse_triple(text, v)) {
        return false;
    }
    // Strictly rising: "0,128,255" passes, while "0,0,255" is refused because two of the levels
    // would be the same.
    if (!(v[0] < v[1] && v[1] < v[2])) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        levels[i] = static_cast<uint8_t>(v[i]);
    }
    return true;
}

// Like parse_levels but with no order asked of the three values, since a colour's parts may rise,
// fall or be equal.
bool parse_colour(const std::string& text, uint8_t rgb[3]) {
    long v[3];
    if (!parse_triple(text, v)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        rgb[i] = static_cast<uint8_t>(v[i]);
    }
    return true;
}

// What an option's value must be, for the refusal of one that is not.
std::string option_rule(const std::string& option) {
    if (option == "--size") {
        return "give WIDTHxHEIGHT in whole pixels from 1 to 1048576, such as 296x128";
    }
    if (option == "--brightness" || option == "--contrast") {
        return "give a whole number from -100 to 100";
    }
    if (option == "--levels") {
        return "give three sRGB greys from 0 to 255, each darker than the next, such as 0,128,255";
    }
    if (option == "--red-colour") {
        return "give the red, green and blue of an sRGB colour from 0 to 255, such as 200,30,20";
    }
    if (option == "--max-memory") {
        return "give a whole number of MiB from 1 to 1048576, such as 256";
    }
    if (option == "--crop") {
        return "give X,Y,WIDTH,HEIGHT in whole pixels of the picture as a viewer shows it, the "
               "width and height from 1, such as 0,40,640,360";
    }
    // The options left are those whose values are words of the table, which is asked by the name
    // without its dashes: "--fit" becomes "fit". A new option with a value of another kind needs
    // its own branch above.
    return "give one of " + choice_words(option.substr(2), ", ");
}

bool is_flag(const std::string& option) {
    return option == "--flip" || option == "--mirror" || option == "--invert";
}

// parse_option refuses a name missing from here as unknown, before set_option sees it. A new
// option with a value therefore goes in here, in set_option and, unless its values are table
// words, in option_rule; the usage text and the unknown-option message list the names separately.
bool takes_value(const std::string& option) {
    return option == "--size" || option == "--fit" || option == "--background" ||
           option == "--rotate" || option == "--brightness" || option == "--contrast" ||
           option == "--dither" || option == "--levels" || option == "--palette" ||
           option == "--red-colour" || option == "--max-memory" || option == "--crop";
}

// One of the options' table words (--fit, --background, --rotate, --dither, --palette).
bool set_choice(const std::string& option, const std::string& value, PrepareOptions* o) {
    int chosen = 0;
    // The field below is written even when the word is not in the table. That does no harm because
    // the false returned makes parse_option stop the run before the options are used.
    const bool good = choice_value(option.substr(2), value, &chosen);
    if (option == "--fit") {
        o->fit = static_cast<Fit>(chosen);
    } else if (option == "--background") {
        o->background = static_cast<uint8_t>(chosen);
    } else if (option == "--rotate") {
        o->rotate = chosen;
    } else if (option == "--palette") {
        o->palette = static_cast<Palette>(chosen);
    } else {
        // Any name not tested above lands here as the dither, so a new table option needs a branch
        // of its own or it would overwrite this field.
        o->dither = static_cast<Dither>(chosen);
    }
    return good;
}

// An option that takes a value, given it; false if the value is not one it takes.
bool set_option(const std::string& option, const std::string& value, PrepareOptions* o) {
    long number = 0;
    if (option == "--size") {
        return parse_size(value, &o->width, &o->height);
    }
    if (option == "--brightness" || option == "--contrast") {
        // A refused value leaves number at 0, which is still stored; the false result then ends
        // the run.
        const bool good = parse_int(value, -100, 100, &number);
        (option == "--brightness" ? o->brightness : o->contrast) = static_cast<int>(number);
        return good;
    }
    if (option == "--levels") {
        return parse_levels(value, o->levels);
    }
    if (option == "--red-colour") {
        return parse_colour(value, o->red_colour);
    }
    if (option == "--crop") {
        return parse_crop(value, o->crop);
    }
    if (option == "--max-memory") {
        const bool good = parse_int(value, 1, 1L << 20, &number);
        // MiB to bytes: 256 becomes 268435456. The cast comes before the shift because the largest
        // value taken, 2^20 MiB, is 2^40 bytes and needs more than 32 bits.
        o->max_memory = static_cast<uint64_t>(number) << 20;
        return good;
    }
    // The names with values of their own kind have all returned by now, so what remains is a table
    // word.
    return set_choice(option, value, o);
}

// What parsing one argument came to: on to the next, or stop with `*status`.
enum class Parsed { next, stop };

// The option at argv[*i] ("--name" or "--name=value"), its value taken from the next
// argument where it has none inline.
Parsed parse_option(int argc, PathChar** argv, int* i, PrepareOptions* o, int* status) {
    std::string arg = path_text(argv[*i]);
    std::string value;
    // The first equals sign splits the argument, so "--size=296x128" gives "--size" and "296x128",
    // and a later one stays in the value. "--size=" counts as having an empty value, which is
    // refused; the next argument is not taken in its place.
    const size_t equals = arg.find('=');
    const bool has_inline = equals != std::string::npos;
    if (has_inline) {
        value = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
    }
    // Ends parsing at once with status 0: arguments after it are not looked at, but a mistake
    // before it has already been reported.
    if (arg == "--help") {
        std::fputs(usage_text().c_str(), stdout);
        *status = 0;
        return Parsed::stop;
    }
    if (is_flag(arg)) {
        // "--flip=no" is refused here; otherwise it would turn the flip on.
        if (has_inline) {
            *status = usage_error(arg + " takes no value");
            return Parsed::stop;
        }
        (arg == "--flip" ? o->flip : arg == "--mirror" ? o->mirror : o->invert) = true;
        return Parsed::next;
    }
    if (!takes_value(arg)) {
        *status = usage_error("unknown option " + arg +
                              "; the options are --size, --crop, --fit, --background, --rotate, "
                              "--mirror, --flip, --invert, --brightness, --contrast, --dither, "
                              "--levels, --palette, --red-colour and --max-memory");
        return Parsed::stop;
    }
    if (!has_inline) {
        if (*i + 1 >= argc) {
            *status = usage_error(arg + " needs a value: " + option_rule(arg));
            return Parsed::stop;
        }
        // Moves the caller's index too, so that parse_options does not read the value again as an
        // argument. The value is taken whatever it looks like, which lets "--brightness -20" work
        // and makes "--fit --flip" a refused value for --fit.
        value = path_text(argv[++*i]);
    }
    if (!set_option(arg, value, o)) {
        *status = usage_error(arg + " " + value + ": " + option_rule(arg));
        return Parsed::stop;
    }
    return Parsed::next;
}

// The options, or a usage error's status (2) in `*status`.
bool parse_options(int argc, PathChar** argv, PrepareOptions* o, const PathChar** input,
                   const PathChar** output, int* status) {
    const PathChar* paths[2] = {nullptr, nullptr};
    int path_count = 0;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        // Options are plain ASCII; only the paths keep the platform's own text.
        const std::string arg = path_text(argv[i]);
        // Paths are a lone "-", anything that does not begin with two dashes, and everything after
        // "--". So "-x" is a path, and "-- --odd.png" names a file that would otherwise be read as
        // an option. Options and paths may be mixed in any order.
        if (options_end || arg == "-" || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            // Tested before the store below, as paths has room for two.
            if (path_count == 2) {
                *status = usage_error("one input and one output, not more: " + arg);
                return false;
            }
            // Keeps the argument's own pointer, not the converted text, so the file is opened by
            // the name exactly as the platform gave it.
            paths[path_count++] = argv[i];
        } else if (arg == "--") {
            options_end = true;
        } else if (parse_option(argc, argv, &i, o, status) == Parsed::stop) {
            return false;
        }
    }
    if (path_count != 2) {
        *status = usage_error("give one input picture and one output BMP");
        return false;
    }
    *input = paths[0];
    *output = paths[1];
    return true;
}

// Blames the file the reason is about: the output for reasons that concern it, the input for the
// rest. Returns the exit status, 1.
int report(const Status& status, const PathChar* input, const PathChar* output) {
    const PathChar* path = subject_of(status.reason) == Subject::output ? output : input;
    std::fprintf(stderr, "bmp2grey-prepare: %s: %s\n", one_line_path_text(path).c_str(),
                 status_text(status).c_str());
    return 1;
}

// Just "-" and nothing more; a file of that name can still be given as "./-".
bool is_stdio(const PathChar* path) {
    return path[0] == '-' && path[1] == 0;
}

// Does the whole job in an order that protects an existing output: the names are checked first,
// the picture is prepared in memory next, and the output is opened last. A picture that cannot be
// prepared thus leaves the output file untouched.
Status prepare_into(const PathChar* input, const PathChar* output, const PrepareOptions& options) {
    FileHandle opened;
    std::FILE* in = stdin;
    if (is_stdio(input)) {
        // Where the platform's text mode translates line ends, the picture's bytes would be
        // changed on the way in.
        use_binary_mode(stdin);
    } else {
        // Cleared so that a failure reported below cannot carry the error number of some earlier
        // call.
        errno = 0;
        opened = open_path(input, "rb");
        if (!opened) {
            return errno_failure(Reason::input_open_failed);
        }
        in = opened.get();
    }
    // Some platforms let a directory be opened for reading and fail only at the first read, so a
    // successful open is not enough.
    if (is_directory(in)) {
        return failure(Reason::picture_is_directory);
    }
    // The picture is never replaced by what is made of it: the same name, a link to it, or
    // another name of the same file.
    if (!is_stdio(output) && is_same_file(in, output)) {
        return failure(Reason::output_is_input);
    }
    // Nor is a BMP written under the name of another format.
    const char* format = is_stdio(output) ? nullptr : format_of_name(path_text(output));
    // A name that format_of_name gives no format for passes, as does standard output, which has no
    // name to judge.
    if (format != nullptr && std::strcmp(format, "BMP") != 0) {
        Status named = failure(Reason::output_names_other_format);
        named.message = format;
        return named;
    }
    PreparedPanel panel;
    Status status = prepare_picture_file(in, options, &panel);
    // Closes the input before any output is opened; `in` must not be used after this. For standard
    // input, opened is empty and nothing is closed.
    opened.reset();
    if (!ok(status)) {
        return status;
    }
    // Standard output has no file to put in place afterwards, so bytes already sent stay sent if a
    // later write fails; the status is the only sign of it.
    if (is_stdio(output)) {
        use_binary_mode(stdout);
        fail_writes_past_size_limit();
        errno = 0;
        const Status written = write_panel_bmp(stdout, panel.width, panel.height, panel.levels);
        if (!ok(written)) {
            return written;
        }
        errno = 0;
        // The bytes may still sit in the stream's buffer, so a full disk may show only at this
        // flush. Without it the program could report success for a picture cut short.
        return std::fflush(stdout) == 0 ? Status{} : errno_failure(Reason::output_write_failed);
    }
    // Only now is the output touched, and only through a file beside it.
    if (path_kind(output) == PathKind::directory) {
        return failure(Reason::output_is_directory);
    }
    ReplacingFile file;
    errno = 0;
    if (!open_replacing(output, "wb", &file)) {
        return errno_failure(file.no_temporary ? Reason::output_no_temporary
                                               : Reason::output_open_failed);
    }
    const Status written =
        write_panel_bmp(file.file.get(), panel.width, panel.height, panel.levels);
    // A failed write is not returned early here: its status is handed on, so finish_output ends
    // the file in both cases.
    return finish_output(&file, written);
}

} // namespace

// Exit statuses: 0 when the picture was made or the help was asked for, 1 when preparing or
// writing failed, 2 for a bad command line.
int run_prepare(int argc, PathChar** argv) {
    PrepareOptions options;
    const PathChar* input = nullptr;
    const PathChar* output = nullptr;
    int status = 0;
    // False means stop, not always an error: --help comes this way with status 0, so the status is
    // returned as it is.
    if (!parse_options(argc, argv, &options, &input, &output, &status)) {
        return status;
    }
    const Status prepared = prepare_into(input, output, options);
    return ok(prepared) ? 0 : report(prepared, input, output);
}

} // namespace bmp2grey

BMP2GREY_PROGRAM_ENTRY("bmp2grey-prepare", bmp2grey::run_prepare)
