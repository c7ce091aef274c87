// Runs the built converter as a separate process, the way a build script does.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int status = -1;      // exit status, or -1 if the process did not exit normally
    std::string out;      // everything on standard output
    std::string err;      // everything on standard error
    int signal = 0;       // the signal that ended the process, if one did
    long peak_rss_kb = 0; // the most memory the process held at once (its maximum resident set)
};

struct ToolTarget {
    std::string tool;                  // absolute path of the executable
    std::vector<std::string> launcher; // e.g. {"setarch", "-R", "wine"}; empty to run directly
    bool windows = false;              // the tool is a Windows build (run under Wine)
};

// The converter under test: the one this test program was built with, or the one the
// environment names (BMP2GREY_TOOL, BMP2GREY_LAUNCHER, BMP2GREY_TARGET).
const ToolTarget& tool_target();

// The preview program under test (BMP2GREY_PREVIEW overrides the one built with the tests).
std::string preview_program();

// Limits the run makes for itself, so a test never needs a device or a disk the whole
// machine shares. 0 leaves a limit as it is.
struct RunLimits {
    unsigned long long address_space_bytes = 0; // RLIMIT_AS
    unsigned long long file_size_bytes = 0;     // RLIMIT_FSIZE: larger writes fail with EFBIG
    bool program_handles_file_size = false;     // leave SIGXFSZ to the program, not ignored
};

// Runs `argv` (argv[0] found on PATH or given as a path) in folder `cwd`, standard input
// empty, under `limits`.
ToolRun run_program(std::vector<std::string> argv, const std::string& cwd,
                    const RunLimits& limits = RunLimits{});

// Runs the tool with `args` in folder `cwd`, standard input empty, under `limits`.
ToolRun run_tool(const std::vector<std::string>& args, const std::string& cwd,
                 const RunLimits& limits = RunLimits{});

// What a command needs before it to run as an ordinary user (nobody), where folder permissions
// count: nothing when the tests are not root, setpriv when they are. False when they are root
// and setpriv is missing, so the caller skips.
bool as_ordinary_user(std::vector<std::string>* prefix);
