/*
 * Turns the parsed size and date options into an EntryFilter for find and search. It goes through
 * the options in the order they were given, so a later option of one kind overwrites an earlier
 * one. It stops at the first value that is not a size or a date, leaving that mistake's text for
 * the caller to report.
 */
#include "cli/filter_options.h"

#include <cstdint>

namespace tallyscope::cli {
namespace {

// The four filter rules, looked up by option id. A match supplies the long name for the mistake
// text, and options with any other id are passed over.
constexpr OptionRule kFilterSpecs[] = {kLargerSpec, kSmallerSpec, kNewerSpec, kOlderSpec};

}  // namespace

bool FilterOf(const ParsedArguments& parsed, EntryFilter& filter, std::string& mistake) {
  for (const ParsedOption& option : parsed.options) {
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : kFilterSpecs) {
      if (candidate.id == option.id) rule = &candidate;
    }
    if (rule == nullptr) continue;
    // The larger and smaller options take a size and the newer and older options take a date. The
    // same flag picks both the parser and the word used in the mistake, for example "--newer: 'x'
    // is no date".
    const bool size = option.id == kLargerOption || option.id == kSmallerOption;
    int64_t number = 0;
    if (size ? !ParseSizeArgument(option.value, number) : !ParseDateArgument(option.value, number)) {
      mistake = "--" + std::string(rule->longName) + ": '" + option.value + "' is no " +
                (size ? "size" : "date");
      return false;
    }
    switch (option.id) {
      case kLargerOption: filter.largerThan = number; break;
      case kSmallerOption: filter.smallerThan = number; break;
      case kNewerOption: filter.newerThan = number; break;
      // Only kOlderOption reaches this branch, because an option whose id is not one of the four
      // was already skipped when no rule matched.
      default: filter.olderThan = number; break;
    }
  }
  return true;
}

}  // namespace tallyscope::cli
