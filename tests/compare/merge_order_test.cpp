#include "compare/merge_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyscope {
namespace {

// Keys are single characters; the merge is written as a string of
// "o" (older only), "n" (newer only) and "=" (both) followed by the key.
std::string Merged(const std::string& older, const std::string& newer) {
  std::vector<std::string_view> oldKeys, newKeys;
  for (const char& c : older) oldKeys.emplace_back(&c, 1);
  for (const char& c : newer) newKeys.emplace_back(&c, 1);
  std::string text;
  for (const MergedPair& pair : MergeInOrder(oldKeys, newKeys)) {
    if (!text.empty()) text += ' ';
    if (pair.oldIndex >= 0 && pair.newIndex >= 0) {
      EXPECT_EQ(older[pair.oldIndex], newer[pair.newIndex]);
      text += '=';
    } else {
      text += pair.oldIndex >= 0 ? 'o' : 'n';
    }
    text += pair.newIndex >= 0 ? newer[pair.newIndex] : older[pair.oldIndex];
  }
  return text;
}

TEST(MergeInOrderTest, NewerOrderWithOlderOnlyEntriesWhereTheyStood) {
  struct Case {
    const char* older;
    const char* newer;
    const char* merged;
  };
  const Case cases[] = {
      {"", "", ""},
      {"abc", "abc", "=a =b =c"},
      {"abc", "", "oa ob oc"},
      {"", "abc", "na nb nc"},
      {"abc", "ac", "=a ob =c"},  // removed in the middle stays there
      {"abc", "bc", "oa =b =c"},  // removed at the front
      {"abc", "ab", "=a =b oc"},  // removed at the end
      {"ac", "abc", "=a nb =c"},
      {"abc", "cba", "=c =b =a"},      // the newer order wins
      {"abxc", "cab", "ox =c =a =b"},  // x stood before c, which comes first
      {"aab", "ab", "=a oa =b"},       // the first a pairs with the first
      {"ab", "aab", "=a na =b"},
      // A name repeated past the common start pairs once on each side.
      {"ba", "aab", "=a na =b"},
      {"baa", "aa", "ob =a =a"},
      {"xyz", "abc", "na nb nc ox oy oz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Merged(c.older, c.newer), c.merged) << c.older << " -> " << c.newer;
  }
}

TEST(MergeInOrderTest, LargeFoldersPairTheSameWayAsSmallOnes) {
  // Past the size where the plain scan gives way to a hash table.
  std::vector<std::string> older, newer;
  for (int i = 0; i < 400; ++i) {
    if (i % 7 != 3) older.push_back("f" + std::to_string(i));
    if (i % 5 != 1) newer.push_back("f" + std::to_string(i));
  }
  older.push_back("f12");  // a duplicate name
  newer.push_back("f12");
  std::vector<std::string_view> oldKeys(older.begin(), older.end());
  std::vector<std::string_view> newKeys(newer.begin(), newer.end());
  const std::vector<MergedPair> merged = MergeInOrder(oldKeys, newKeys);
  std::vector<int> oldSeen(older.size()), newSeen(newer.size());
  int lastNew = -1;
  for (const MergedPair& pair : merged) {
    if (pair.oldIndex >= 0) ++oldSeen[pair.oldIndex];
    if (pair.newIndex >= 0) {
      ++newSeen[pair.newIndex];
      EXPECT_EQ(pair.newIndex, lastNew + 1);
      lastNew = pair.newIndex;
    }
    if (pair.oldIndex >= 0 && pair.newIndex >= 0) {
      EXPECT_EQ(older[pair.oldIndex], newer[pair.newIndex]);
    } else if (pair.oldIndex >= 0) {
      EXPECT_EQ(std::stoi(older[pair.oldIndex].substr(1)) % 5, 1) << older[pair.oldIndex];
    } else {
      EXPECT_EQ(std::stoi(newer[pair.newIndex].substr(1)) % 7, 3) << newer[pair.newIndex];
    }
  }
  EXPECT_EQ(oldSeen, std::vector<int>(older.size(), 1));
  EXPECT_EQ(newSeen, std::vector<int>(newer.size(), 1));
  // The second f12 of each side pairs with the other's second.
  for (const MergedPair& pair : merged) {
    if (pair.newIndex == int(newer.size()) - 1) {
      EXPECT_EQ(pair.oldIndex, int(older.size()) - 1);
    }
  }
}

}  // namespace
}  // namespace tallyscope
