#include "support/unprivileged_run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tallyscope::testing {
namespace {

// The child's exit status when it cannot become the user or start the
// program; a test program never exits with it.
constexpr int kCannotRun = 77;

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void CannotRun(const char* why) {
  const ssize_t ignored = ::write(STDERR_FILENO, why, std::strlen(why));
  (void)ignored;
  ::_exit(kCannotRun);
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, size_t(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace

void RunAgainUnprivileged() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const passwd* user = ::getpwnam("nobody");
  if (user == nullptr || user->pw_uid == 0) GTEST_SKIP() << "no user 'nobody' to run as";
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;

  // Everything the child needs is made before fork: the child of a process
  // that may have threads must not allocate.
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::string color = "--gtest_color=no";
  std::string program = "/proc/self/exe";  // reached without searching the folders above it
  std::vector<char*> argv{program.data(), filter.data(), color.data(), nullptr};
  // The parent's sharding or output options are not the child's.
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).substr(0, 6) != "GTEST_") envp.push_back(*variable);
  }
  envp.push_back(nullptr);
  std::error_code error;
  const std::string temporary = std::filesystem::temp_directory_path(error).string();

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) GTEST_SKIP() << "no pipe: " << std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::dup2(fds[1], STDOUT_FILENO) < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) {
      ::_exit(kCannotRun);
    }
    if (::chdir("/") != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 ||
        ::setuid(uid) != 0 || ::getuid() == 0) {
      CannotRun("cannot become the user 'nobody'");
    }
    if (::access(temporary.c_str(), W_OK | X_OK) != 0) {
      CannotRun("the user 'nobody' cannot write the temporary folder");
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    CannotRun("the user 'nobody' cannot run the test program");
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    GTEST_SKIP() << "no child process: " << std::strerror(errno);
  }
  const std::string output = ReadAll(fds[0]);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool exited = WIFEXITED(status);
  if (exited && WEXITSTATUS(status) == kCannotRun) GTEST_SKIP() << output;
  if (output.find("[  SKIPPED ] 1 test,") != std::string::npos) {
    GTEST_SKIP() << "skipped as the user 'nobody':\n" << output;
  }
  if (!exited || WEXITSTATUS(status) != 0 ||
      output.find("[  PASSED  ] 1 test.") == std::string::npos) {
    ADD_FAILURE() << "run again as the user 'nobody':\n" << output;
  }
}

}  // namespace tallyscope::testing
