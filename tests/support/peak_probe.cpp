// peak_probe PEAK_FILE PROGRAM [ARG...]: runs PROGRAM and writes the most memory it held at
// once (its maximum resident set, in KiB) into PEAK_FILE, then ends as PROGRAM ended.
//
// A test process cannot measure this itself: a child forked from it starts with the test's
// own pages mapped, and the kernel counts them in the child's peak. This probe is small, so a
// program forked from it is measured alone.
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_probe PEAK_FILE PROGRAM [ARG...]\n");
        return 125;
    }
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return 125;
    }
    if (std::FILE* peak = std::fopen(argv[1], "w")) {
        std::fprintf(peak, "%ld\n", usage.ru_maxrss);
        std::fclose(peak);
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
