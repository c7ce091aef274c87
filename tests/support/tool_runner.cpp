/*
 * Starts a program as a child process, waits for it and hands back its exit status or signal, its
 * output and its peak memory. run_tool only puts the launcher and the tool's path before the
 * arguments. run_program makes the capture files and the argument list, then forks; the child
 * redirects, changes folder and limits itself before exec, so the test process keeps its own
 * settings. The captures are read and removed after the wait.
 */
#include "tool_runner.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bmp_builder.h"

namespace {

std::string env_or(const char* name, const char* fallback) {
    // A variable set to nothing counts as unset.
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string read_text(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

const ToolTarget& tool_target() {
    // Built on the first call and kept, so a later change of the environment has no effect.
    static const ToolTarget target = [] {
        ToolTarget t;
#ifdef BMP2GREY_TOOL_PATH
        t.tool = env_or("BMP2GREY_TOOL", BMP2GREY_TOOL_PATH);
#else
        t.tool = env_or("BMP2GREY_TOOL", "");
#endif
        // Split at white space alone; quotes do not hold words together.
        std::istringstream words(env_or("BMP2GREY_LAUNCHER", ""));
        for (std::string word; words >> word;) {
            t.launcher.push_back(word);
        }
        t.windows = env_or("BMP2GREY_TARGET", "") == "windows";
        return t;
    }();
    return target;
}

std::string preview_program() {
#ifdef BMP2GREY_PREVIEW_PATH
    return env_or("BMP2GREY_PREVIEW", BMP2GREY_PREVIEW_PATH);
#else
    return env_or("BMP2GREY_PREVIEW", "");
#endif
}

ToolRun run_tool(const std::vector<std::string>& args, const std::string& cwd,
                 const RunLimits& limits) {
    const ToolTarget& target = tool_target();
    std::vector<std::string> words = target.launcher;
    words.push_back(target.tool);
    words.insert(words.end(), args.begin(), args.end());
    return run_program(words, cwd, limits);
}

ToolRun run_program(std::vector<std::string> words, const std::string& cwd,
                    const RunLimits& limits) {
    const std::string folder = std::filesystem::temp_directory_path().string();
#ifdef BMP2GREY_PEAK_PROBE
    // The program is started by the probe, which measures its peak alone.
    std::string peak_name = folder + "/bmp2grey-peak-XXXXXX";
    // Only the name is needed, since the probe opens the file itself.
    close(mkstemp(peak_name.data()));
    words.insert(words.begin(), {BMP2GREY_PEAK_PROBE, peak_name});
#endif
    // These pointers lead into the strings of words, which must not change from here until exec.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    // Captured through files, not pipes, so that a helper process that outlives the run
    // (Wine's server) cannot keep the capture open.
    std::string out_name = folder + "/bmp2grey-out-XXXXXX";
    std::string err_name = folder + "/bmp2grey-err-XXXXXX";
    const int out_fd = mkstemp(out_name.data());
    const int err_fd = mkstemp(err_name.data());
    ToolRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int in_fd = open("/dev/null", O_RDONLY);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // 126 here and 127 below reach the caller as run.status. _exit leaves the exit handlers
        // and buffered output copied from the parent alone.
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        if (limits.address_space_bytes > 0) {
            // Soft and hard limit alike, so an ordinary program cannot raise it again.
            const rlimit limit{limits.address_space_bytes, limits.address_space_bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (limits.file_size_bytes > 0) {
            // Ignored, the signal lets the write fail with EFBIG instead of ending the process;
            // an ignored signal stays ignored across exec.
            if (!limits.program_handles_file_size) {
                signal(SIGXFSZ, SIG_IGN);
            }
            // This bounds the captured output too, since it goes to regular files.
            const rlimit limit{limits.file_size_bytes, limits.file_size_bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // If the fork or the wait fails, run.status stays -1 and run.signal 0.
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        if (WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            run.signal = WTERMSIG(status);
        }
        run.peak_rss_kb = usage.ru_maxrss;
    }
#ifdef BMP2GREY_PEAK_PROBE
    // The probe's figure replaces wait4's. The leading 0 makes stol read an empty text as 0
    // instead of throwing.
    run.peak_rss_kb = std::stol("0" + read_text(peak_name));
    unlink(peak_name.c_str());
#endif
    close(out_fd);
    close(err_fd);
    // Read by name, which starts at the first byte; out_fd shared its position with the child's
    // writes.
    run.out = read_text(out_name);
    run.err = read_text(err_name);
    unlink(out_name.c_str());
    unlink(err_name.c_str());
    return run;
}

bool as_ordinary_user(std::vector<std::string>* prefix) {
    prefix->clear();
    if (geteuid() != 0) {
        return true;
    }
    // The same full path starts the prefix, so PATH plays no part.
    if (!std::filesystem::exists("/usr/bin/setpriv")) {
        return false;
    }
    *prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    return true;
}
