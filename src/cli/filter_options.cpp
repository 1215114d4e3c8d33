#include <cstdio>
#include <string>

#include "cli/commands.h"

namespace tallyscope::cli {

int TakeFilterOption(const char* command, const Arguments& args, size_t& k, EntryFilter& filter) {
  const std::string& arg = args[k];
  static constexpr const char* kNames[] = {"--larger", "--smaller", "--newer", "--older"};
  for (int which = 0; which < 4; ++which) {
    const std::string name = kNames[which];
    std::string value;
    if (arg == name) {
      if (k + 1 >= args.size()) {
        std::fprintf(stderr, "tallyscope-cli %s: %s needs a value\n", command, name.c_str());
        return 2;
      }
      value = args[++k];
    } else if (arg.starts_with(name + "=")) {
      value = arg.substr(name.size() + 1);
    } else {
      continue;
    }
    const bool size = which < 2;
    int64_t number = 0;
    if (size ? !ParseSizeArgument(value, number) : !ParseDateArgument(value, number)) {
      std::fprintf(stderr, "tallyscope-cli %s: %s: '%s' is no %s\n", command, name.c_str(),
                   value.c_str(), size ? "size" : "date");
      return 2;
    }
    switch (which) {
      case 0: filter.largerThan = number; break;
      case 1: filter.smallerThan = number; break;
      case 2: filter.newerThan = number; break;
      default: filter.olderThan = number; break;
    }
    return 1;
  }
  return 0;
}

}  // namespace tallyscope::cli
