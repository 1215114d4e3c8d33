// The folders visited in one window, for back and forward.
//
// Visiting a folder drops whatever lay ahead of the current one, as in a web
// browser; visiting the current folder again adds nothing. Going back or
// forward moves the position without adding, so the caller must not report
// the folder it then shows as a visit (or may: it is the current one).
#pragma once

#include <cstddef>
#include <vector>

#include "catalog/catalog_tree.h"

namespace tallyscope {

class NavigationHistory {
 public:
  // Far more than anyone walks back through; keeps a long session bounded.
  static constexpr size_t kMaxEntries = 1000;

  void Visit(NodeIndex node);
  // The folder one step back or forward, or kNoNode when there is none.
  NodeIndex Back();
  NodeIndex Forward();
  bool CanGoBack() const { return position_ > 0; }
  bool CanGoForward() const { return position_ + 1 < entries_.size(); }
  NodeIndex Current() const { return entries_.empty() ? kNoNode : entries_[position_]; }
  void Clear();

 private:
  std::vector<NodeIndex> entries_;
  size_t position_ = 0;
};

}  // namespace tallyscope
