/*
 * Runs the CLI binary in a forked child with stdout and stderr sent to files in a temporary
 * folder. It then waits for the child and reads both files back.
 */
#include "support/run_cli.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace tallyscope::testing {

CliResult RunCliProgram(const std::vector<std::string>& args, const Environment& environment,
                        int timeoutSeconds) {
  TempDir dir;
  const std::string outPath = dir / "out", errPath = dir / "err";
  // argv[0] is the binary's path, and the array ends with nullptr as execv requires; the strings
  // stay owned by ARGS.
  std::vector<char*> argv{const_cast<char*>(TALLYSCOPE_CLI)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A failed redirection exits with 127 before exec, the same status as a failed execv.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(127);
    }
    // LC_ALL is set before the caller's variables, so ENVIRONMENT can override it.
    setenv("LC_ALL", "C", 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    alarm(static_cast<unsigned>(timeoutSeconds));  // survives exec: SIGALRM ends a hang
    execv(TALLYSCOPE_CLI, argv.data());
    _exit(127);
  }
  CliResult result;
  int wstatus = 0;
  // A child ended by a signal, such as SIGALRM on timeout, leaves status at -1. The output files
  // are read regardless and hold whatever was written.
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  }
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace tallyscope::testing
