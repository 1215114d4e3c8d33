/*
 * Starts a helper with posix_spawnp, its three standard streams opened on /dev/null, and blocks
 * until it ends. The result tells only whether the program could be started.
 */
#include "registration/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace tallyscope {

bool RunProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The const_cast only fits posix_spawnp's char* array; the strings stay alive in argv throughout
  // the call.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A nonzero result means no child was made, so there is nothing to wait for.
  if (rc != 0) return false;
  int status = 0;
  // The wait is repeated while a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // glibc reports a missing program from the child as exit status 127.
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

}  // namespace tallyscope
