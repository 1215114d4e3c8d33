#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "tallyscope_version.h"

namespace {

constexpr const char* kUsage =
    "Usage: tallyscope-cli COMMAND [ARGS]\n"
    "\n"
    "Builds, browses and searches Tallyscope catalogs (a tree file .KT and its\n"
    "list file .kl) from the command line.\n"
    "\n"
    "Commands:\n"
    "  tree CATALOG.KT                 print the folder outline with totals\n"
    "  create DIR [CATALOG.KT]         catalog DIR (options: --one-file-system)\n"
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
    "\n"
    "Options:\n"
    "  -h, --help                      show this help and exit\n"
    "  -V, --version                   show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 on failure, 2 on bad arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  if (command == "-h" || command == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "-V" || command == "--version") {
    std::printf("tallyscope-cli %s\n", tallyscope::kVersion);
    return 0;
  }
  const tallyscope::cli::Arguments args(argv + 2, argv + argc);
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
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tallyscope-cli: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "tallyscope-cli: unknown command '%s'\n\n%s", command.c_str(), kUsage);
  return 2;
}
