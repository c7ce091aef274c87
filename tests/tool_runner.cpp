/*
 * Starts a program in a child process and returns its exit status and captured output. run_tool
 * puts the launcher and the tool, as named by the environment, before its arguments and leaves the
 * rest to run_program.
 */
#include "tool_runner.h"

#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bmp_builder.h"

namespace {

// A variable set to nothing counts as unset.
std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string read_text(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

const ToolTarget& tool_target() {
    // The environment is read once, at the first call; later changes to it have no effect.
    static const ToolTarget target = [] {
        ToolTarget t;
        t.tool = env_or("BMP2GREY_TOOL", "");
        // Words are split at white space with no quoting, so a launcher path containing a space
        // would become two words.
        std::istringstream words(env_or("BMP2GREY_LAUNCHER", ""));
        for (std::string word; words >> word;) {
            t.launcher.push_back(word);
        }
        t.windows = env_or("BMP2GREY_TARGET", "") == "windows";
        return t;
    }();
    return target;
}

ToolRun run_tool(const std::vector<std::string>& args, const std::string& cwd,
                 unsigned long long memory_limit_bytes) {
    const ToolTarget& target = tool_target();
    std::vector<std::string> words = target.launcher;
    words.push_back(target.tool);
    words.insert(words.end(), args.begin(), args.end());
    return run_program(words, cwd, memory_limit_bytes);
}

ToolRun run_program(std::vector<std::string> words, const std::string& cwd,
                    unsigned long long memory_limit_bytes) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        // The pointers lead into `words`, which must not change until execvp has used them.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    // Captured through files, not pipes, so that a helper process that outlives the run
    // (Wine's server) cannot keep the capture open.
    char out_name[] = "/tmp/bmp2grey-out-XXXXXX";
    char err_name[] = "/tmp/bmp2grey-err-XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    ToolRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int in_fd = open("/dev/null", O_RDONLY);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // This comes before execvp, so a relative program path with a slash is resolved from
        // `cwd`.
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        if (memory_limit_bytes > 0) {
            const rlimit limit{memory_limit_bytes, memory_limit_bytes};
            // Set in the child only, and kept across execvp, so the cap also covers a launcher.
            setrlimit(RLIMIT_AS, &limit);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A failed fork or a child ended by a signal leaves the status at -1. A failed chdir shows as
    // 126 and a failed execvp as 127.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    close(out_fd);
    close(err_fd);
    run.out = read_text(out_name);
    run.err = read_text(err_name);
    unlink(out_name);
    unlink(err_name);
    return run;
}
