#include "compare/merge_order.h"

#include <unordered_map>

namespace tallyscope {
namespace {

// Below this many key pairs a plain scan beats building a hash table; most
// folders hold a few dozen entries.
constexpr size_t kScanLimit = 256;

// Both match the entries from `from` on; match[i] is the older entry paired
// with the newer entry i.
void MatchByScan(const std::vector<std::string_view>& oldKeys,
                 const std::vector<std::string_view>& newKeys, size_t from,
                 std::vector<char>& oldMatched, std::vector<int32_t>& match) {
  for (size_t i = from; i < newKeys.size(); ++i) {
    for (size_t j = from; j < oldKeys.size(); ++j) {
      if (!oldMatched[j] && oldKeys[j] == newKeys[i]) {
        oldMatched[j] = 1;
        match[i] = static_cast<int32_t>(j);
        break;
      }
    }
  }
}

void MatchByHash(const std::vector<std::string_view>& oldKeys,
                 const std::vector<std::string_view>& newKeys, size_t from,
                 std::vector<char>& oldMatched, std::vector<int32_t>& match) {
  // Occurrences of one key are chained in order: head is the first not yet
  // paired, next the one after it.
  std::unordered_map<std::string_view, int32_t> head;
  head.reserve(oldKeys.size() - from);
  std::vector<int32_t> next(oldKeys.size(), -1);
  for (size_t j = oldKeys.size(); j-- > from;) {
    auto [it, inserted] = head.try_emplace(oldKeys[j], static_cast<int32_t>(j));
    if (!inserted) {
      next[j] = it->second;
      it->second = static_cast<int32_t>(j);
    }
  }
  for (size_t i = from; i < newKeys.size(); ++i) {
    const auto it = head.find(newKeys[i]);
    if (it == head.end() || it->second < 0) continue;
    const int32_t j = it->second;
    it->second = next[j];
    oldMatched[j] = 1;
    match[i] = j;
  }
}

}  // namespace

std::vector<MergedPair> MergeInOrder(const std::vector<std::string_view>& oldKeys,
                                     const std::vector<std::string_view>& newKeys) {
  std::vector<char> oldMatched(oldKeys.size(), 0);
  std::vector<int32_t> match(newKeys.size(), -1);
  // Most folders list the same entries in the same order: the common start
  // pairs without a look-up.
  size_t same = 0;
  while (same < oldKeys.size() && same < newKeys.size() && oldKeys[same] == newKeys[same]) {
    oldMatched[same] = 1;
    match[same] = static_cast<int32_t>(same);
    ++same;
  }
  if ((oldKeys.size() - same) * (newKeys.size() - same) <= kScanLimit) {
    MatchByScan(oldKeys, newKeys, same, oldMatched, match);
  } else {
    MatchByHash(oldKeys, newKeys, same, oldMatched, match);
  }
  std::vector<MergedPair> merged;
  merged.reserve(oldKeys.size() + newKeys.size());
  int32_t nextOld = 0;  // older entries before this one have been placed
  const int32_t oldCount = static_cast<int32_t>(oldKeys.size());
  for (size_t i = 0; i < newKeys.size(); ++i) {
    const int32_t j = match[i];
    if (j >= 0) {
      for (; nextOld < j; ++nextOld) {
        if (!oldMatched[nextOld]) merged.push_back({nextOld, -1});
      }
      if (nextOld == j) ++nextOld;
    }
    merged.push_back({j, static_cast<int32_t>(i)});
  }
  for (; nextOld < oldCount; ++nextOld) {
    if (!oldMatched[nextOld]) merged.push_back({nextOld, -1});
  }
  return merged;
}

}  // namespace tallyscope
