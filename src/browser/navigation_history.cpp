/*
 * Keeps visited nodes in a vector with a position; Visit cuts what lies ahead before appending,
 * and Back and Forward only move the position.
 */
#include "browser/navigation_history.h"

namespace tallyscope {

void NavigationHistory::Visit(NodeIndex node) {
  if (node == kNoNode || node == Current()) return;
  if (!entries_.empty()) entries_.resize(position_ + 1);
  entries_.push_back(node);
  // Past 1000 entries the oldest is dropped; position then points at the new last entry.
  if (entries_.size() > kMaxEntries) entries_.erase(entries_.begin());
  position_ = entries_.size() - 1;
}

NodeIndex NavigationHistory::Back() {
  if (!CanGoBack()) return kNoNode;
  return entries_[--position_];
}

NodeIndex NavigationHistory::Forward() {
  if (!CanGoForward()) return kNoNode;
  return entries_[++position_];
}

void NavigationHistory::Clear() {
  entries_.clear();
  position_ = 0;
}

}  // namespace tallyscope
