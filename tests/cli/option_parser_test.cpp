// The one option parser of tallyscope-cli, on a syntax with a flag, a value
// option and an optional operand, one with a repeating operand, and the
// program's own that stops at the command.
#include "cli/option_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyscope::cli {
namespace {

// Ids that each ParsedOption carries back; OptionsText writes kFlag as "x" and any other id as
// "w=" plus its value.
enum { kFlag, kFile };
// A rule with an empty value name is a flag, so "--flag=1" is refused as taking no value; a named
// one such as FILE takes its value from after '=', from the rest of a short group, or from the
// next argument even if it starts with a dash. -h/--help and -V/--version are not listed here, yet
// the cases expect them to be recognised.
constexpr OptionRule kOptions[] = {{kFlag, 'x', "flag", ""}, {kFile, 'w', "within", "FILE"}};
// CATALOG.KT is required and FOLDER optional, so one or two operands run, none gives "missing
// CATALOG.KT" and a third gives "unexpected argument 'c'". An empty string is refused for either
// operand.
constexpr OperandRule kTwo[] = {{"CATALOG.KT"}, {"FOLDER", /*required=*/false}};
// PATTERN may be the empty string while PATH repeats, needs at least one value and refuses empty
// ones, so {"p"} fails with "missing PATH".
constexpr OperandRule kMany[] = {{"PATTERN", true, false, /*mayBeEmpty=*/true}, {"PATH", true, /*repeats=*/true}};
// A single repeating operand that takes every word after the program's own options, empty ones
// included.
constexpr OperandRule kCommand[] = {{"COMMAND", true, /*repeats=*/true, /*mayBeEmpty=*/true}};
constexpr CommandSyntax kTwoSyntax = {"ls", "usage", kOptions, kTwo};
constexpr CommandSyntax kManySyntax = {"search", "usage", kOptions, kMany};
// With stopAtFirstOperand, the first operand ends option parsing: "ls --bogus -- -h" all pass
// through as operands, while a "--" before the command is still consumed.
constexpr CommandSyntax kProgramSyntax = {"", "usage", {}, kCommand, /*stopAtFirstOperand=*/true};

using Strings = std::vector<std::string>;

// One row of the table; operands and options are compared only when the expected outcome is kRun,
// while mistake is compared for every row.
struct Case {
  const char* name;
  const CommandSyntax* syntax;
  Strings args;
  ParseOutcome outcome;
  Strings operands;  // for kRun
  std::string options;  // for kRun: "x" per flag, "w=VALUE" per file, in order, ';' after each
  std::string mistake;  // for kMistake
};

// Lists options in parse order, each followed by ';', so repeats and order are both checked:
// {"-xw", "r.txt"} gives "x;w=r.txt;".
std::string OptionsText(const ParsedArguments& parsed) {
  std::string text;
  for (const ParsedOption& option : parsed.options) {
    text += option.id == kFlag ? "x" : "w=" + option.value;
    text += ';';
  }
  return text;
}

// Help and version win over a later mistake but not an earlier one ("--bogus --help" is a
// mistake), and after "--" they are plain operands.
TEST(OptionParserTest, EveryCommandTreatsArgumentsAlike) {
  const ParseOutcome run = ParseOutcome::kRun, help = ParseOutcome::kHelp,
                     version = ParseOutcome::kVersion, mistake = ParseOutcome::kMistake;
  const Case cases[] = {
      {"operands only", &kTwoSyntax, {"a.KT", "sub"}, run, {"a.KT", "sub"}, "", ""},
      {"optional operand left out", &kTwoSyntax, {"a.KT"}, run, {"a.KT"}, "", ""},
      {"options anywhere", &kTwoSyntax, {"a.KT", "--flag", "sub", "-x"}, run, {"a.KT", "sub"}, "x;x;", ""},
      {"double dash ends the options", &kTwoSyntax, {"--", "-a.KT", "--help"}, run, {"-a.KT", "--help"}, "", ""},
      {"double dash after an operand", &kTwoSyntax, {"a.KT", "--", "-x"}, run, {"a.KT", "-x"}, "", ""},
      {"second double dash is an operand", &kTwoSyntax, {"--", "a.KT", "--"}, run, {"a.KT", "--"}, "", ""},
      {"lone dash is an operand", &kTwoSyntax, {"-", "-x"}, run, {"-"}, "x;", ""},
      {"value in the next argument", &kTwoSyntax, {"a.KT", "--within", "r.txt"}, run, {"a.KT"}, "w=r.txt;", ""},
      {"value after equals", &kTwoSyntax, {"--within=r=1.txt", "a.KT"}, run, {"a.KT"}, "w=r=1.txt;", ""},
      {"value may begin with a dash", &kTwoSyntax, {"--within", "-r", "a.KT"}, run, {"a.KT"}, "w=-r;", ""},
      {"short value attached", &kTwoSyntax, {"-wr.txt", "a.KT"}, run, {"a.KT"}, "w=r.txt;", ""},
      {"short group with a value last", &kTwoSyntax, {"-xw", "r.txt", "a.KT"}, run, {"a.KT"}, "x;w=r.txt;", ""},
      {"short group takes the rest", &kTwoSyntax, {"-xwx", "a.KT"}, run, {"a.KT"}, "x;w=x;", ""},
      {"help anywhere", &kTwoSyntax, {"a.KT", "sub", "--help"}, help, {}, "", ""},
      {"short help in a group", &kTwoSyntax, {"-xh"}, help, {}, "", ""},
      {"help before a mistake", &kTwoSyntax, {"-h", "--bogus"}, help, {}, "", ""},
      {"help without operands", &kManySyntax, {"--help"}, help, {}, "", ""},
      {"version anywhere", &kManySyntax, {"p", "--version", "d"}, version, {}, "", ""},
      {"short version", &kTwoSyntax, {"-V"}, version, {}, "", ""},
      {"help after double dash is an operand", &kManySyntax, {"p", "--", "-h"}, run, {"p", "-h"}, "", ""},
      {"mistake before help", &kTwoSyntax, {"--bogus", "--help"}, mistake, {}, "", "unknown option '--bogus'"},
      {"unknown short option", &kTwoSyntax, {"a.KT", "-xq"}, mistake, {}, "", "unknown option '-q'"},
      {"no abbreviations", &kTwoSyntax, {"--fla", "a.KT"}, mistake, {}, "", "unknown option '--fla'"},
      {"flag with a value", &kTwoSyntax, {"--flag=1", "a.KT"}, mistake, {}, "", "option '--flag' takes no value"},
      {"value missing at the end", &kTwoSyntax, {"a.KT", "--within"}, mistake, {}, "", "--within needs a FILE"},
      {"empty value", &kTwoSyntax, {"a.KT", "--within="}, mistake, {}, "", "--within needs a FILE"},
      {"short value missing", &kTwoSyntax, {"a.KT", "-w"}, mistake, {}, "", "--within needs a FILE"},
      {"no operand", &kTwoSyntax, {}, mistake, {}, "", "missing CATALOG.KT"},
      {"only options", &kTwoSyntax, {"-x"}, mistake, {}, "", "missing CATALOG.KT"},
      {"one operand too many", &kTwoSyntax, {"a.KT", "b", "c"}, mistake, {}, "", "unexpected argument 'c'"},
      {"empty operand", &kTwoSyntax, {""}, mistake, {}, "", "empty CATALOG.KT"},
      {"empty optional operand", &kTwoSyntax, {"a.KT", ""}, mistake, {}, "", "empty FOLDER"},
      {"repeating operand", &kManySyntax, {"p", "a", "-x", "b", "c"}, run, {"p", "a", "b", "c"}, "x;", ""},
      {"empty pattern allowed", &kManySyntax, {"", "a"}, run, {"", "a"}, "", ""},
      {"repeating operand missing", &kManySyntax, {"p"}, mistake, {}, "", "missing PATH"},
      {"repeating operand empty", &kManySyntax, {"p", "a", ""}, mistake, {}, "", "empty PATH"},
      {"program stops at the command", &kProgramSyntax, {"ls", "--bogus", "--", "-h"}, run,
       {"ls", "--bogus", "--", "-h"}, "", ""},
      {"program options before the command", &kProgramSyntax, {"--", "ls", "-V"}, run, {"ls", "-V"}, "", ""},
      {"program help", &kProgramSyntax, {"-h", "ls"}, help, {}, "", ""},
      {"program version", &kProgramSyntax, {"--version"}, version, {}, "", ""},
      {"program without a command", &kProgramSyntax, {}, mistake, {}, "", "missing COMMAND"},
      {"program unknown option", &kProgramSyntax, {"--tree"}, mistake, {}, "", "unknown option '--tree'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedArguments parsed = ParseArguments(*c.syntax, c.args);
    // Rows with an expected mistake must leave operands and options unchecked, since the parse
    // stops at the first error.
    EXPECT_EQ(parsed.outcome, c.outcome);
    if (c.outcome == run) {
      EXPECT_EQ(parsed.operands, c.operands);
      EXPECT_EQ(OptionsText(parsed), c.options);
    }
    // Runs, help and version expect an empty mistake text, so none of them may leave one behind.
    EXPECT_EQ(parsed.mistake, c.mistake);
  }
}

// Both forms of the same option are kept; Value returns the later one, "two", while Has and Value
// report an absent option as false and "".
TEST(OptionParserTest, LastValueOfARepeatedOptionCounts) {
  const Strings args = {"a.KT", "--within", "one", "-wtwo"};
  const ParsedArguments parsed = ParseArguments(kTwoSyntax, args);
  ASSERT_EQ(parsed.outcome, ParseOutcome::kRun);
  EXPECT_TRUE(parsed.Has(kFile));
  EXPECT_FALSE(parsed.Has(kFlag));
  EXPECT_EQ(parsed.Value(kFile), "two");
  EXPECT_EQ(parsed.Value(kFlag), "");
}

}  // namespace
}  // namespace tallyscope::cli
