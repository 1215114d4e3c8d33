// tallyscope-cli import ncdu FILE.json TREEFILE
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "catalog/catalog_file.h"
#include "catalog/error_text.h"
#include "catalog/size_text.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "interchange/ncdu_import.h"

namespace tallyscope::cli {
namespace {

constexpr const char* kImportUsage =
    "Usage: tallyscope-cli import ncdu FILE.json TREEFILE\n"
    "Makes a catalog (TREEFILE and its list file .kl) from an ncdu JSON export\n"
    "(ncdu -o, gdu -o); FILE.json '-' reads standard input.\n"
    "  --                  ends the options (for a FILE.json beginning with -)\n";

// Three operands: the format word, the input and the tree file to create. The import takes no
// options.
constexpr OperandRule kImportOperands[] = {{"FORMAT (ncdu)"}, {"FILE.json"}, {"TREEFILE"}};
constexpr CommandSyntax kImportSyntax = {"import", kImportUsage, {}, kImportOperands};

}  // namespace

int RunImport(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kImportSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kImportSyntax, parsed);
  const std::vector<std::string>& positional = parsed.operands;
  // Only "ncdu" is accepted. Any other word is a usage mistake that is reported with the usage
  // text.
  if (positional[0] != "ncdu") {
    return ReportUsageMistake(kImportSyntax, "unknown format '" + positional[0] + "' (ncdu is the one)");
  }
  const std::string& input = positional[1];
  const bool standardInput = input == "-";
  // "-" uses the standard-input descriptor as it is. That descriptor is not opened here, and it is
  // not closed at the end.
  const int fd = standardInput ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "tallyscope-cli import: Cannot open file \"%s\". %s.\n",
                 AbsolutePath(input).c_str(), SystemErrorText(errno).c_str());
    return 1;
  }
  const std::string sourceName = standardInput ? "standard input" : input;
  int exitCode = 0;
  try {
    // The source reads from the descriptor. ImportNcdu writes the tree file and its list file. Any
    // exception it throws becomes exit status 1 below.
    interchange::FdByteSource source(fd, sourceName);
    const interchange::ImportResult result =
        interchange::ImportNcdu(source, sourceName, positional[2]);
    std::string total = FormatSizeText(result.total);
    // The leading spaces of the formatted total are dropped so the summary line has no gap before
    // the size.
    total.erase(0, total.find_first_not_of(' '));
    std::printf("Imported %s and %s: %llu folders, %llu files, %s\n", result.treeFile.c_str(),
                result.listFile.c_str(), static_cast<unsigned long long>(result.folders),
                static_cast<unsigned long long>(result.files), total.c_str());
    // Left-out entries are only reported on stderr; they do not change the exit status.
    if (result.leftOut > 0) {
      std::fprintf(stderr, "%llu entries excluded by a pattern were left out\n",
                   static_cast<unsigned long long>(result.leftOut));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tallyscope-cli import: %s\n", WithFullStop(error.what()).c_str());
    exitCode = 1;
  }
  // Closing after the try block releases an opened file on the success path and on the failure
  // path alike.
  if (!standardInput) ::close(fd);
  return exitCode;
}

}  // namespace tallyscope::cli
