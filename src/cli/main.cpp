#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/option_parser.h"
#include "cli/printable_text.h"

namespace {

constexpr const char* kUsage =
    "Usage: tallyscope-cli COMMAND [ARGS]\n"
    "\n"
    "Builds, browses and searches Tallyscope catalogs (a tree file .KT and its\n"
    "list file .kl) from the command line.\n"
    "\n"
    "Commands:\n"
    "  tree CATALOG.KT                 print the folder outline with totals\n"
    "  create DIR [CATALOG.KT]         catalog DIR (options: --one-file-system,\n"
    "                                  --no-archives, --hash)\n"
    "  ls CATALOG.KT [FOLDER]          list one folder (FOLDER: path below the\n"
    "                                  catalogued folder, or absolute node index)\n"
    "  find CATALOG.KT PATTERN         search names (options: --wildcard, --case,\n"
    "                                  --no-folder-names, --within FILE)\n"
    "  search PATTERN PATH...          search every catalog under PATH (options:\n"
    "                                  --wildcard, --case, --no-folder-names)\n"
    "  diff OLD.KT NEW.KT              what changed between two catalogs of one\n"
    "                                  disk (exit status 0 same, 1 differ, 2 trouble)\n"
    "  info CATALOG.KT                 the volume, the scan and the totals (--json)\n"
    "  note CATALOG.KT TEXT            set the catalog's note\n"
    "  library COMMAND                 publish catalogs to a shared PostgreSQL\n"
    "                                  library and search it (library --help)\n"
    "  import ncdu FILE.json CATALOG.KT  a catalog from an ncdu JSON export\n"
    "  export CATALOG.KT --format ncdu|csv|mtree [-o FILE]\n"
    "                                  write the catalog in another format\n"
    "  dupes PATH...                   files and folders held more than once across\n"
    "                                  the catalogs under PATH (options: --min-size,\n"
    "                                  --evidence)\n"
    "  coverage CATALOG.KT PATH...     files of CATALOG with no copy under PATH\n"
    "                                  (exit status 0 all covered, 1 not, 2 trouble)\n"
    "\n"
    "Options (every command takes them too, anywhere before --):\n"
    "  -h, --help                      show this help (after COMMAND: the\n"
    "                                  command's own) and exit\n"
    "  -V, --version                   show the version and exit\n"
    "  --                              end the options: what follows is no option\n"
    "\n"
    "Exit status: 0 on success, 1 on failure, 2 on bad arguments.\n";

constexpr tallyscope::cli::OperandRule kOperands[] = {
    {"COMMAND", /*required=*/true, /*repeats=*/true, /*mayBeEmpty=*/true}};
// What follows the command's name is the command's to parse.
constexpr tallyscope::cli::CommandSyntax kSyntax = {
    "", kUsage, {}, kOperands, /*stopAtFirstOperand=*/true};

// Every byte the commands print passes the one filter of printable_text.h, so
// that no command and no message can forget it. Deliberate control sequences
// (the progress line of create) go to the descriptor itself.
void FilterStandardStreams() {
  if (FILE* out = tallyscope::cli::OpenPrintableStream(STDOUT_FILENO)) stdout = out;
  if (FILE* err = tallyscope::cli::OpenPrintableStream(STDERR_FILENO)) stderr = err;
}

int Run(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  const tallyscope::cli::ParsedArguments parsed = tallyscope::cli::ParseArguments(kSyntax, all);
  if (parsed.outcome != tallyscope::cli::ParseOutcome::kRun) {
    return tallyscope::cli::ReportParseOutcome(kSyntax, parsed);
  }
  const std::string& command = parsed.operands.front();
  const tallyscope::cli::Arguments args(parsed.operands.begin() + 1, parsed.operands.end());
  // The commands report their own errors; this catches what no command
  // expects (out of memory, no thread to be had) so it ends as a failure
  // with a message rather than an abort.
  try {
    if (command == "tree") return tallyscope::cli::RunTree(args);
    if (command == "create") return tallyscope::cli::RunCreate(args);
    if (command == "ls") return tallyscope::cli::RunLs(args);
    if (command == "find") return tallyscope::cli::RunFind(args);
    if (command == "search") return tallyscope::cli::RunSearch(args);
    if (command == "diff") return tallyscope::cli::RunDiff(args);
    if (command == "info") return tallyscope::cli::RunInfo(args);
    if (command == "note") return tallyscope::cli::RunNote(args);
    if (command == "library") return tallyscope::cli::RunLibrary(args);
    if (command == "import") return tallyscope::cli::RunImport(args);
    if (command == "export") return tallyscope::cli::RunExport(args);
    if (command == "dupes") return tallyscope::cli::RunDupes(args);
    if (command == "coverage") return tallyscope::cli::RunCoverage(args);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tallyscope-cli: %s\n", error.what());
    return 1;
  }
  return tallyscope::cli::ReportUsageMistake(kSyntax, "unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  FilterStandardStreams();
  const int status = Run(argc, argv);
  // Closing, not only flushing as exit would, ends a character left cut at
  // the very end of the output. The commands have checked their own writes.
  std::fclose(stdout);
  std::fclose(stderr);
  return status;
}
