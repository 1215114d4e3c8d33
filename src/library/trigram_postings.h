// The library's own trigram index: for every three-byte sequence of the
// folded names of a catalog (ASCII letters folded, every other byte as it
// is, whatever the encoding), the list-file lines whose name holds it.
// The publisher works the lists out while it reads the list file and sends
// them as a few thousand rows per catalog, so that the server stores them
// in bulk instead of maintaining an index name by name.
//
// Like the search key, it only narrows, and must never lose a hit:
//
//   a name's bytes contain a literal run of the pattern (ASCII folded)
//   => every trigram of the folded run is one of the name's trigrams,
//
// so the lines on all of a pattern's lists are the only candidates, and
// the collection search's matcher decides which of them are hits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallyscope::library {

class TrigramPostings {
 public:
  // Lines must come in increasing order (the order of the list file).
  void Add(std::string_view nameBytes, int64_t line);

  // Each trigram once, with its lines as the encoded list, in increasing
  // order of trigrams: rows sent in the order of the server's index are
  // added at its right edge, without a descent each.
  template <typename Sink>
  void ForEach(Sink&& sink) const {
    std::vector<uint32_t> order;
    order.reserve(lists_.size());
    for (const auto& entry : lists_) order.push_back(entry.first);
    std::sort(order.begin(), order.end());
    for (const uint32_t trigram : order) sink(int32_t(trigram), std::string_view(lists_.at(trigram).bytes));
  }
  size_t trigrams() const { return lists_.size(); }

 private:
  struct List {
    int64_t last = -1;
    std::string bytes;  // varint gaps: line - previous line - 1 (the first: the line)
  };
  std::unordered_map<uint32_t, List> lists_;
};

// The lines of an encoded list, in increasing order; an empty vector for a
// damaged list.
std::vector<int64_t> DecodePostings(std::string_view bytes);

// The distinct trigrams of the pattern's literal runs (its bytes in the
// catalog's encoding, folded; with wildcards, the runs between '*' and '?'),
// sorted. Empty when no run is three bytes long: the index cannot help.
std::vector<int32_t> PatternTrigrams(std::string_view catalogPattern, bool wildcards);

// Lines on every one of the lists, in increasing order.
std::vector<int64_t> IntersectPostings(const std::vector<std::string_view>& lists);

}  // namespace tallyscope::library
