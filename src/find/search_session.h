// One search of a catalog as the find window and `tallyscope-cli find` both
// run it: which file is read, through which reader, in which encoding its
// text is, and the walk over it. Qt-free.
//
// The file is read through one ListFileReader in pieces of whole lines, so a
// search of a list file of millions of lines holds a few megabytes; the find
// window's pane holds the whole text, and reads it through the same reader.
//
// The text is searched in the catalog's own bytes: the pattern is converted
// to the catalog's encoding once, the lines never.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/encoding.h"
#include "catalog/list_file_reader.h"
#include "catalog/text_rules.h"
#include "find/catalog_search.h"

namespace tallyscope {

struct SearchTally {
  int64_t hitCount = 0;         // result lines less context lines
  int64_t resultLineCount = 0;  // 0: the no-results line is due
  bool stopped = false;         // the stop flag ended the walk
};

class SearchSession {
 public:
  // Bytes read so far of the file's size; called between pieces.
  using Progress = std::function<void(uint64_t done, uint64_t total)>;
  using LineSink = StreamSearch::LineSink;

  // The list file of the catalog whose tree file is given; its encoding and
  // path flavour are the catalog's.
  static SearchSession ForCatalog(std::string treeFile);
  // Earlier results: what `tallyscope-cli find` printed (UTF-8) or what the
  // find window saved as plain text (the catalog's bytes). Header paths
  // carry their own flavour, so only the encoding is decided, from the
  // file's start.
  static SearchSession ForResultsFile(std::string path);

  SearchSession(SearchSession&&) = default;
  SearchSession& operator=(SearchSession&&) = default;

  // Opens the file and decides the flavour; false, with errno set, when it
  // cannot be opened or read.
  bool Open();

  const std::string& path() const { return path_; }
  const CatalogFlavour& flavour() const { return flavour_; }
  uint64_t size() const { return size_; }

  // The pattern typed as UTF-8, in the text's encoding, whole or not at all
  // (see ToCatalogText): a character that encoding cannot hold, or bytes
  // that are no UTF-8 while the text is GB18030, would become '?', a
  // wildcard, and are named in `unconvertible` instead.
  CatalogText PatternBytes(std::string_view utf8) const;

  // The whole file into bytes (replaced). Returns false, with errno set, on
  // a read error; true with stopped() when the stop flag ended the reading
  // (bytes then hold a prefix of whole lines).
  bool ReadAll(std::string& bytes, const std::atomic<bool>* stop = nullptr,
               const Progress& progress = {});

  // The walk over the whole file; result lines, context lines included, go
  // to the sink in order (each view valid during its call only). False, with
  // errno set, on a read error.
  bool Search(std::string_view pattern, const SearchOptions& options, const LineSink& sink,
              SearchTally& tally, const std::atomic<bool>* stop = nullptr,
              const Progress& progress = {});

  bool stopped() const { return stopped_; }

 private:
  enum class Kind { Catalog, ResultsFile };
  SearchSession(Kind kind, std::string treeFile, std::string path);

  Kind kind_;
  std::string treeFile_;
  std::string path_;
  CatalogFlavour flavour_;
  uint64_t size_ = 0;
  bool stopped_ = false;
  std::unique_ptr<ListFileReader> reader_;
};

// The walk over text already in memory that arrives in pieces of whole lines
// (see StreamSearch), such as an edited pane: `pieces` calls its argument
// with each piece in order, and stops when it returns false.
SearchTally SearchPieces(const std::function<void(const std::function<bool(std::string_view)>&)>& pieces,
                         std::string_view pattern, const SearchOptions& options,
                         const SearchSession::LineSink& sink,
                         const std::atomic<bool>* stop = nullptr);

}  // namespace tallyscope
