// Runs the built converter as a separate process, the way a build script does.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int status = -1; // exit status, or -1 if the process did not exit normally
    std::string out; // everything on standard output
    std::string err; // everything on standard error
};

struct ToolTarget {
    std::string tool;                  // absolute path of the executable
    std::vector<std::string> launcher; // e.g. {"setarch", "-R", "wine"}; empty to run directly
    bool windows = false;              // the tool is a Windows build (run under Wine)
};

// The target named by the environment: BMP2GREY_TOOL, BMP2GREY_LAUNCHER, BMP2GREY_TARGET.
const ToolTarget& tool_target();

// Runs `argv` (argv[0] found on PATH or given as a path) in folder `cwd`, standard input
// empty; `memory_limit_bytes` > 0 caps the process's address space.
ToolRun run_program(std::vector<std::string> argv, const std::string& cwd,
                    unsigned long long memory_limit_bytes = 0);

// Runs the tool with `args` in folder `cwd`, standard input empty; `memory_limit_bytes` > 0
// caps the process's address space.
ToolRun run_tool(const std::vector<std::string>& args, const std::string& cwd,
                 unsigned long long memory_limit_bytes = 0);
