/*
 * NavigationHistory is tested as a back/forward list of node indexes. Visit ignores a node equal
 * to the current one; otherwise it drops any entries ahead and appends the node. Back and Forward
 * return kNoNode at either end, and the list keeps only the newest kMaxEntries visits.
 */
#include "browser/navigation_history.h"

#include <gtest/gtest.h>

namespace tallyscope {
namespace {

TEST(NavigationHistoryTest, BackAndForwardWalkTheVisitsAndANewVisitDropsWhatLayAhead) {
  NavigationHistory history;
  EXPECT_EQ(history.Back(), kNoNode);
  EXPECT_EQ(history.Forward(), kNoNode);
  // The recorded list is 0, 1, 2, 3, and the current node is 3.
  for (const NodeIndex node : {0, 1, 1, 2, 3}) history.Visit(node);  // 1 twice: one visit

  EXPECT_EQ(history.Back(), 2);
  EXPECT_EQ(history.Back(), 1);
  // Listing the folder gone back to reports it again: no new visit.
  history.Visit(1);
  EXPECT_EQ(history.Forward(), 2);
  EXPECT_EQ(history.Back(), 1);
  EXPECT_EQ(history.Back(), 0);
  // At the oldest entry, Back returns kNoNode and the current node stays 0.
  EXPECT_EQ(history.Back(), kNoNode);
  EXPECT_EQ(history.Current(), 0);

  history.Forward();
  // Forward first moves to 1, so visiting 5 from there discards 2 and 3.
  history.Visit(5);  // from 1: 2 and 3 are gone
  EXPECT_FALSE(history.CanGoForward());
  EXPECT_EQ(history.Forward(), kNoNode);
  EXPECT_EQ(history.Back(), 1);
  EXPECT_EQ(history.Forward(), 5);

  history.Clear();
  EXPECT_FALSE(history.CanGoBack());
  EXPECT_EQ(history.Current(), kNoNode);
}

TEST(NavigationHistoryTest, KeepsTheLatestVisitsWhenFull) {
  NavigationHistory history;
  const auto count = static_cast<NodeIndex>(NavigationHistory::kMaxEntries + 10);
  for (NodeIndex node = 0; node < count; ++node) history.Visit(node);
  NodeIndex oldest = history.Current();
  while (history.CanGoBack()) oldest = history.Back();
  // Ten more visits than the limit push out nodes 0 to 9.
  EXPECT_EQ(oldest, 10);
  EXPECT_EQ(history.Current(), 10);
}

}  // namespace
}  // namespace tallyscope
