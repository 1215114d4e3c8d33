// What every tallyscope-cli command does with its parsed arguments before its
// own work: the help on stdout, the version, or a mistake and the usage on
// stderr, with the exit status that goes with each.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/option_parser.h"

namespace tallyscope::cli {

// Prints what a parse outcome other than kRun asks for and returns the exit
// status: 0 after the help or the version, 2 after a mistake.
int ReportParseOutcome(const CommandSyntax& syntax, const ParsedArguments& parsed);

// A mistake the command finds in arguments that parsed well ("FOLDER is not a
// valid index"): the message, then the usage, on stderr; returns 2.
int ReportUsageMistake(const CommandSyntax& syntax, std::string_view mistake);

}  // namespace tallyscope::cli
