// The subcommands of tallyscope-cli. Each takes its own arguments (after the
// subcommand's name) and returns the exit code: 0 success, 1 failure, 2 bad
// arguments.
#pragma once

#include <string>
#include <vector>

namespace tallyscope::cli {

using Arguments = std::vector<std::string>;

int RunTree(const Arguments& args);
int RunCreate(const Arguments& args);
int RunLs(const Arguments& args);
int RunFind(const Arguments& args);
int RunSearch(const Arguments& args);
// 0 same, 1 different, 2 trouble, like diff.
int RunDiff(const Arguments& args);
int RunInfo(const Arguments& args);
int RunNote(const Arguments& args);
// The shared catalog library on a PostgreSQL server.
int RunLibrary(const Arguments& args);
int RunImport(const Arguments& args);
int RunExport(const Arguments& args);
// 0 copies found, 1 none, 2 trouble.
int RunDupes(const Arguments& args);
// 0 every file has a copy, 1 some have none, 2 trouble.
int RunCoverage(const Arguments& args);

}  // namespace tallyscope::cli
