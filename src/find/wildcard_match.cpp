#include "find/wildcard_match.h"

namespace tallyscope {

bool WildcardMatch(std::string_view name, std::string_view pattern) {
  return WildcardMatchBytes<false>(name, pattern);
}

}  // namespace tallyscope
