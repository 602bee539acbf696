/* peak CMD [ARG...]: runs CMD with its output on /dev/null and prints the
 * largest resident set it reached, in KiB. Linked statically and kept tiny,
 * because a child's peak counts the memory of the process that started it;
 * its status is CMD's. */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int status;
  struct rusage usage;
  if (posix_spawnp(&pid, argv[1], &actions, NULL, argv + 1, environ) != 0 ||
      wait4(pid, &status, 0, &usage) != pid)
    return 2;
  printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
