// Exports of 2 GiB fed to `import ncdu -` through a pipe as they are
// generated (nothing that size is ever stored): the import either refuses
// them early, naming the position, or reads them to the end, and its peak
// memory (measured by /usr/bin/time) stays small either way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace tallyscope::interchange {
namespace {

using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::TempDir;

constexpr uint64_t kTwoGiB = uint64_t(2) << 30;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory and quarantine add to every figure, and
// gigabytes through an instrumented reader take minutes.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The import keeps up to 48 MiB of its spool in memory and needs a few
// megabytes besides; the bound is far below what holding the input takes.
constexpr long kMaxRssKb = (kSanitized ? 3 : 1) * 96 * 1024;

struct FedRun {
  int status = -1;
  std::string err;
  long maxRssKb = -1;
  uint64_t fed = 0;  // bytes the import took before it ended
};

// Runs `tallyscope-cli import ncdu - TREE` under /usr/bin/time -v with its
// standard input a pipe, writing head, then `body` until `size` bytes have
// gone, then tail, or until the import stops reading.
FedRun ImportFed(const TempDir& dir, const std::string& head, const std::string& body,
                 uint64_t size, const std::string& tail) {
  FedRun run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  const std::string timeFile = dir / "time.txt";
  const std::string errFile = dir / "stderr.txt";
  const std::string tree = dir / "Big.KT";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[0], STDIN_FILENO);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, STDERR_FILENO);
    const int out = ::open("/dev/null", O_WRONLY);
    ::dup2(out, STDOUT_FILENO);
    ::execl("/usr/bin/time", "time", "-v", "-o", timeFile.c_str(), TALLYSCOPE_CLI, "import", "ncdu",
            "-", tree.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  const auto feed = [&](const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;  // the import has stopped reading
      at += size_t(n);
      run.fed += uint64_t(n);
    }
    return true;
  };
  bool open = feed(head);
  for (uint64_t sent = 0; open && sent < size; sent += body.size()) open = feed(body);
  if (open) feed(tail);
  ::close(fds[1]);
  ::signal(SIGPIPE, previous);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFile(errFile);
  const std::string times = ReadFile(timeFile);
  const std::string key = "Maximum resident set size (kbytes): ";
  const size_t at = times.find(key);
  if (at != std::string::npos) run.maxRssKb = std::stol(times.substr(at + key.size()));
  return run;
}

class NcduLargeInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "/usr/bin/time is needed";
  }
  TempDir dir_;
};

// One string of 2 GiB: refused once it passes the longest string a name or
// path could need, with the position where it began.
TEST_F(NcduLargeInputTest, AHugeStringIsRefusedEarlyWithItsPosition) {
  const FedRun run = ImportFed(dir_, "[1,2,{\"progname\":\"ncdu\"},\n[{\"name\":\"/r\"},\n{\"name\":\"",
                               std::string(size_t(1) << 20, 'a'), kTwoGiB, "\"}]]\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("standard input: line 3, column "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("string longer than"), std::string::npos) << run.err;
  EXPECT_LT(run.fed, kTwoGiB / 8);
  EXPECT_GT(run.maxRssKb, 0);
  EXPECT_LT(run.maxRssKb, kMaxRssKb);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Big.KT"));
}

// A folder listing more entries than are sorted in memory: refused at the
// entry past the limit, having held only a piece of the listing at a time.
TEST_F(NcduLargeInputTest, AFlatFolderOfMillionsIsRefusedAtTheEntryPastTheLimit) {
  if (kSanitized) GTEST_SKIP() << "minutes under the sanitizers; the plain build runs it";
  const FedRun run = ImportFed(dir_, "[1,2,{},\n[{\"name\":\"/r\"}",
                               ",\n{\"name\":\"f\",\"asize\":1}", kTwoGiB, "]]\n");
  EXPECT_EQ(run.status, 1);
  // The limit's first entry past it is on line 2 + 4194305.
  EXPECT_NE(run.err.find("standard input: line 4194307, column "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("a folder with more than 4194304 entries"), std::string::npos) << run.err;
  EXPECT_LT(run.fed, kTwoGiB / 8);
  EXPECT_LT(run.maxRssKb, kMaxRssKb);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Big.KT"));
}

// 2 GiB of a key the import does not know (a flat array of strings in the
// metadata): skipped in passing, and the export imports.
TEST_F(NcduLargeInputTest, TwoGibibytesOfAnUnknownKeyAreReadThroughInLittleMemory) {
  if (kSanitized) GTEST_SKIP() << "minutes under the sanitizers; the plain build runs it";
  std::string element = "\"" + std::string(4000, 'x') + "\",";
  std::string body;
  while (body.size() < (size_t(1) << 20)) body += element;
  const FedRun run = ImportFed(dir_, "[1,2,{\"progname\":\"ncdu\",\"padding\":[", body, kTwoGiB,
                               "0]},\n[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":5}]]\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GT(run.fed, kTwoGiB);
  EXPECT_LT(run.maxRssKb, kMaxRssKb);
  EXPECT_EQ(ReadFile(dir_ / "Big.KT"), "r        1KB\r\n");
}

}  // namespace
}  // namespace tallyscope::interchange
