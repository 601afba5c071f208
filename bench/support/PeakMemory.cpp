// peak-memory PROGRAM [ARGS...]: runs PROGRAM (found on PATH) with its
// standard output thrown away, then prints its peak resident memory in
// kilobytes (the child's ru_maxrss) on standard output and exits with the
// program's exit status (2 when it could not start or did not exit).
//
// Why a program of its own: a child's ru_maxrss starts from the resident
// memory of the process that started it (the kernel carries the old memory's
// peak over the exec), so a benchmark that starts a tool itself measures its
// own memory whenever that is the larger. This runner is small, so the
// figure it prints is the tool's own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak-memory PROGRAM [ARGS...]\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    std::fprintf(stderr, "peak-memory: cannot start %s\n", argv[1]);
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  std::printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
