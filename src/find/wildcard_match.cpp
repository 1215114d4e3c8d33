/*
 * Out-of-line entry points of the name matcher: the unfolded match, and the literal runs that
 * searches and indexes use to skip text before matching.
 */
#include "find/wildcard_match.h"

namespace tallyscope {

bool WildcardMatch(std::string_view name, std::string_view pattern) {
  return WildcardMatchBytes<false>(name, pattern);
}

std::vector<std::string_view> LiteralRuns(std::string_view pattern, bool wildcards) {
  std::vector<std::string_view> runs;
  size_t runStart = 0;
  // k runs one past the end so that the last run is closed: "a*bc?" gives "a" and "bc", and an
  // empty pattern gives none.
  for (size_t k = 0; k <= pattern.size(); ++k) {
    const bool ends =
        k == pattern.size() ||
        (wildcards && wildcard_detail::IsWildcardByte(static_cast<unsigned char>(pattern[k])));
    if (ends) {
      if (k > runStart) runs.push_back(pattern.substr(runStart, k - runStart));
      runStart = k + 1;
    }
  }
  return runs;
}

std::string_view RequiredLiteral(std::string_view pattern, bool wildcards) {
  if (!wildcards) return pattern;
  std::string_view longest;
  for (const std::string_view run : LiteralRuns(pattern, wildcards)) {
    // Strict > keeps the first of equally long runs.
    if (run.size() > longest.size()) longest = run;
  }
  return longest;
}

}  // namespace tallyscope
