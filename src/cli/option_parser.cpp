/*
 * Parses a command's argument list against its CommandSyntax table in one left-to-right pass.
 * Parser walks the arguments with the cursor next_ and sends each to Operand, LongOption or
 * ShortOptions. The option paths look a name up in the common help and version table first, then
 * in the command's own, and Take records what they find. The first of help, version or a mistake
 * sets outcome, after which Decided stops every loop; only a run that stays kRun gets its operand
 * count checked. Has and Value then read the collected options.
 */
#include "cli/option_parser.h"

#include <algorithm>

namespace tallyscope::cli {
namespace {

// Take recognises help and version by these ids, not by their names.
constexpr int kHelpId = -1;
constexpr int kVersionId = -2;

constexpr OptionRule kCommonOptions[] = {
    {kHelpId, 'h', "help", ""},
    {kVersionId, 'V', "version", ""},
};

class Parser {
 public:
  Parser(const CommandSyntax& syntax, std::span<const std::string> args)
      : syntax_(syntax), args_(args) {}

  ParsedArguments Run() {
    bool endOfOptions = false;
    // The loop ends as soon as an outcome is decided, so "ls -h a b c" yields help even though the
    // operand count is never checked.
    for (next_ = 0; next_ < args_.size() && !Decided();) {
      const std::string& arg = args_[next_++];
      // Anything shorter than two characters, "-" alone and "" included, is an operand, as is
      // every argument after "--".
      if (endOfOptions || arg.size() < 2 || arg[0] != '-') {
        Operand(arg);
        // The remaining arguments are copied without being examined, so for the program's own
        // syntax "ls -l x" leaves "-l" for the ls command to parse.
        if (syntax_.stopAtFirstOperand) {
          while (next_ < args_.size()) Operand(args_[next_++]);
        }
      } else if (arg == "--") {
        endOfOptions = true;
      } else if (arg[1] == '-') {
        LongOption(std::string_view(arg).substr(2));
      } else {
        ShortOptions(std::string_view(arg).substr(1));
      }
    }
    if (!Decided()) CheckOperandCount();
    return std::move(parsed_);
  }

 private:
  bool Decided() const { return parsed_.outcome != ParseOutcome::kRun; }

  void Mistake(std::string text) {
    parsed_.outcome = ParseOutcome::kMistake;
    parsed_.mistake = std::move(text);
  }

  // kCommonOptions is searched before the command's table, so a command option reusing 'h', 'V',
  // help or version would never be found.
  const OptionRule* Find(auto matches) const {
    for (std::span<const OptionRule> table : {std::span<const OptionRule>(kCommonOptions), syntax_.options}) {
      const auto found = std::find_if(table.begin(), table.end(), matches);
      if (found != table.end()) return &*found;
    }
    return nullptr;
  }

  void LongOption(std::string_view text) {
    const size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    // The empty check keeps "--=x", whose name is empty, from matching a rule that has no long
    // name.
    const OptionRule* option =
        Find([&](const OptionRule& o) { return !o.longName.empty() && o.longName == name; });
    if (option == nullptr) {
      Mistake("unknown option '--" + std::string(name) + "'");
    } else if (option->valueName.empty()) {
      if (equals != std::string_view::npos) {
        Mistake("option '--" + std::string(name) + "' takes no value");
      } else {
        Take(*option, {});
      }
    } else if (equals != std::string_view::npos) {
      Take(*option, text.substr(equals + 1));
    } else {
      TakeNextAsValue(*option);
    }
  }

  void ShortOptions(std::string_view group) {
    for (size_t k = 0; k < group.size() && !Decided(); ++k) {
      const char letter = group[k];
      const OptionRule* option = Find([&](const OptionRule& o) { return o.shortName == letter; });
      if (option == nullptr) {
        Mistake(std::string("unknown option '-") + letter + "'");
      } else if (option->valueName.empty()) {
        Take(*option, {});
      } else if (k + 1 < group.size()) {
        Take(*option, group.substr(k + 1));
        return;
      } else {
        TakeNextAsValue(*option);
      }
    }
  }

  void TakeNextAsValue(const OptionRule& option) {
    if (next_ >= args_.size()) {
      Take(option, {});  // reported as a missing value
    } else {
      Take(option, args_[next_++]);
    }
  }

  void Take(const OptionRule& option, std::string_view value) {
    if (option.id == kHelpId) {
      parsed_.outcome = ParseOutcome::kHelp;
    } else if (option.id == kVersionId) {
      parsed_.outcome = ParseOutcome::kVersion;
    } else if (!option.valueName.empty() && value.empty()) {
      Mistake(OptionName(option) + " needs a " + std::string(option.valueName));
    } else {
      parsed_.options.push_back({option.id, std::string(value)});
    }
  }

  static std::string OptionName(const OptionRule& option) {
    return option.longName.empty() ? std::string("-") + option.shortName
                                   : "--" + std::string(option.longName);
  }

  void Operand(const std::string& arg) { parsed_.operands.push_back(arg); }

  void CheckOperandCount() {
    const std::span<const OperandRule> operands = syntax_.operands;
    const std::vector<std::string>& given = parsed_.operands;
    const bool repeats = !operands.empty() && operands.back().repeats;
    // Surplus operands are refused unless the last rule repeats; the first extra one is named,
    // e.g. the third argument when there are two rules.
    if (given.size() > operands.size() && !repeats) {
      Mistake("unexpected argument '" + given[operands.size()] + "'");
      return;
    }
    for (size_t k = 0; k < given.size(); ++k) {
      // A repeating last rule governs every surplus operand, so its mayBeEmpty applies to each
      // one. operands is empty here only when given is empty too, so size() - 1 is never evaluated
      // on an empty table.
      const OperandRule& operand = operands[std::min(k, operands.size() - 1)];
      if (given[k].empty() && !operand.mayBeEmpty) {
        Mistake("empty " + std::string(operand.name));
        return;
      }
    }
    // Rules beyond the given count must be optional; the first required one that is missing is
    // named.
    for (size_t k = given.size(); k < operands.size(); ++k) {
      if (operands[k].required) {
        Mistake("missing " + std::string(operands[k].name));
        return;
      }
    }
  }

  const CommandSyntax& syntax_;
  std::span<const std::string> args_;
  size_t next_ = 0;
  ParsedArguments parsed_;
};

}  // namespace

bool ParsedArguments::Has(int id) const {
  return std::any_of(options.begin(), options.end(), [id](const ParsedOption& o) { return o.id == id; });
}

// Searching from the back makes a repeated option's last value win: "--min-size=1 --min-size=5"
// gives "5".
std::string ParsedArguments::Value(int id) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->id == id) return it->value;
  }
  return {};
}

ParsedArguments ParseArguments(const CommandSyntax& syntax, std::span<const std::string> args) {
  return Parser(syntax, args).Run();
}

}  // namespace tallyscope::cli
