// The one parser of tallyscope-cli's arguments. Every command describes its
// options and operands in a table and gets the same treatment of "--",
// -h/--help, -V/--version, unknown options and missing or extra arguments.
//
// Rules, the same for every command:
// - Options and operands may come in any order; "--" ends the options, and
//   "-" alone is an operand. A command whose syntax says so stops at its first
//   operand and takes everything after it as operands (the program itself,
//   which hands the rest to a command).
// - A long option is written whole, never abbreviated. One that takes a value
//   takes it as "--name=VALUE" or as the next argument, whatever that holds.
// - Short options may be grouped ("-xh"); one that takes a value takes the
//   rest of the group or else the next argument.
// - -h/--help and -V/--version belong to every command. Read left to right,
//   the first of help, version and a mistake decides: "ls --help --bogus"
//   shows the help, "ls --bogus --help" is a mistake.
// - Values and operands may not be empty unless an operand says so: an empty
//   argument is almost always a variable that was never set.
//
// The parser prints nothing; command_line.h turns its outcome into output and
// an exit status.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope::cli {

struct OptionRule {
  int id;                      // what the parsed option carries
  char shortName;              // '\0' for none
  std::string_view longName;   // without the dashes; empty for none
  std::string_view valueName;  // empty for a flag, else the value's name in messages ("FILE")
};

struct OperandRule {
  std::string_view name;  // in messages: "missing PATTERN"
  bool required = true;   // the required ones come first
  bool repeats = false;   // the last one only: PATH...
  bool mayBeEmpty = false;
};

struct CommandSyntax {
  std::string_view command;  // "find"; empty for the program itself
  std::string_view usage;    // the help text, also shown after a mistake
  std::span<const OptionRule> options;
  std::span<const OperandRule> operands;
  bool stopAtFirstOperand = false;
};

enum class ParseOutcome { kRun, kHelp, kVersion, kMistake };

struct ParsedOption {
  int id;
  std::string value;  // empty for a flag
};

struct ParsedArguments {
  ParseOutcome outcome = ParseOutcome::kRun;
  std::vector<ParsedOption> options;  // in the order given, repeats included
  std::vector<std::string> operands;
  std::string mistake;  // for kMistake: "unknown option '--bogus'"

  bool Has(int id) const;
  // The last value given for the option, or empty.
  std::string Value(int id) const;
};

ParsedArguments ParseArguments(const CommandSyntax& syntax, std::span<const std::string> args);

}  // namespace tallyscope::cli
