/*
 * Turns a parse outcome into output and an exit status: the help and the version go to stdout with
 * 0, a mistake goes to stderr with the usage and 2.
 */
#include "cli/command_line.h"

#include <cstdio>

#include "tallyscope_version.h"

namespace tallyscope::cli {

int ReportParseOutcome(const CommandSyntax& syntax, const ParsedArguments& parsed) {
  switch (parsed.outcome) {
    case ParseOutcome::kRun:
      return 0;
    case ParseOutcome::kHelp:
      std::fwrite(syntax.usage.data(), 1, syntax.usage.size(), stdout);
      return 0;
    case ParseOutcome::kVersion:
      std::printf("tallyscope-cli %s\n", kVersion);
      return 0;
    case ParseOutcome::kMistake:
      return ReportUsageMistake(syntax, parsed.mistake);
  }
  // An outcome value outside the listed cases is treated as a usage error, status 2.
  return 2;
}

int ReportUsageMistake(const CommandSyntax& syntax, std::string_view mistake) {
  // With no command name, the prefix is just the program name.
  const std::string prefix =
      syntax.command.empty() ? "tallyscope-cli" : "tallyscope-cli " + std::string(syntax.command);
  std::fprintf(stderr, "%s: %.*s\n", prefix.c_str(), int(mistake.size()), mistake.data());
  std::fwrite(syntax.usage.data(), 1, syntax.usage.size(), stderr);
  return 2;
}

}  // namespace tallyscope::cli
