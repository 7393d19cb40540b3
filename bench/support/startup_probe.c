/* Runs one command and reports its wall time and peak RSS: "<ms> <peak RSS in KiB> <exit status>".
 * A child's peak RSS counts the memory of the process it was spawned from (Linux carries the
 * old address space's peak over exec, and a vfork child's old space is its parent's), so the
 * start-up benchmark spawns through this small static program, never from itself: every child
 * it measures then starts from the same few hundred KiB. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: startup_probe COMMAND [ARG]...\n");
        return 2;
    }
    double t0 = NowMs();
    pid_t pid = vfork();
    if (pid == 0) {
        int fd = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        dup2(fd, 2);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (pid < 0) return 3;
    int status = 0;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid) return 3;
    double ms = NowMs() - t0;
    printf("%.4f %ld %d\n", ms, ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
