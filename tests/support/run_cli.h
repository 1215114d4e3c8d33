// Running tallyscope-cli as a child process, as a user would.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tallyscope::testing {

struct CliResult {
  int status = -1;  // the exit status; -1 when the program did not exit (killed)
  std::string out;
  std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs the CLI with ARGS under the C locale (the C library's English texts),
// stdin from /dev/null, with ENVIRONMENT's variables set on top. A program
// still running after timeoutSeconds is killed, so a hang fails the test
// instead of blocking the suite.
CliResult RunCliProgram(const std::vector<std::string>& args, const Environment& environment = {},
                        int timeoutSeconds = 60);

}  // namespace tallyscope::testing
