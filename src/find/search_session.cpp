/*
 * Opens a catalog's list file or an earlier results file through one ListFileReader and decides
 * its encoding, plus the path flavour for a catalog, from the file's first kListFileSampleBytes.
 * It then either reads the file whole or walks it with a StreamSearch. Open must succeed before
 * ReadAll or Search; without a reader both fail with EBADF. The stop flag and the progress
 * callback are checked between pieces, and stopped_ records whether the flag ended the last read
 * or walk. SearchPieces runs the same walk over pieces a caller supplies.
 */
#include "find/search_session.h"

#include <cerrno>

#include "catalog/catalog_flavour.h"
#include "catalog/encoding.h"

namespace tallyscope {

SearchSession::SearchSession(Kind kind, std::string treeFile, std::string path)
    : kind_(kind), treeFile_(std::move(treeFile)), path_(std::move(path)) {}

SearchSession SearchSession::ForCatalog(std::string treeFile) {
  // An empty tree file gives an empty path, which Open reports as ENOENT instead of deriving a
  // list file name from nothing.
  std::string listFile = treeFile.empty() ? std::string() : ListFilePathFor(treeFile);
  return SearchSession(Kind::Catalog, std::move(treeFile), std::move(listFile));
}

SearchSession SearchSession::ForResultsFile(std::string path) {
  return SearchSession(Kind::ResultsFile, std::string(), std::move(path));
}

bool SearchSession::Open() {
  // Reset on every opening, so a stop from an earlier read does not carry over.
  stopped_ = false;
  if (path_.empty()) {
    errno = ENOENT;
    return false;
  }
  reader_ = std::make_unique<ListFileReader>(ListFileReader::kPassBufferBytes);
  if (const int error = reader_->Open(path_); error != 0) {
    errno = error;
    return false;
  }
  if (!reader_->Fill(kListFileSampleBytes)) return false;
  size_ = reader_->Size();
  const std::string_view sample = reader_->Buffered().substr(0, kListFileSampleBytes);
  switch (kind_) {
    case Kind::Catalog:
      // The tree file is only looked at for its encoding, in pieces.
      flavour_ = DetectCatalogFlavourOfTreeFile(treeFile_, sample);
      break;
    case Kind::ResultsFile:
      flavour_ = CatalogFlavour{};
      // A sample cut inside a multi-byte sequence at its end still counts as UTF-8; any other
      // invalid byte makes it GB18030.
      flavour_.encoding = IsValidUtf8(sample, /*allowTruncatedTail=*/true) ? TextEncoding::Utf8
                                                                          : TextEncoding::Gb18030;
      break;
  }
  return true;
}

CatalogText SearchSession::PatternBytes(std::string_view utf8) const {
  return ToCatalogText(utf8, flavour_.encoding);
}

bool SearchSession::ReadAll(std::string& bytes, const std::atomic<bool>* stop,
                            const Progress& progress) {
  bytes.clear();
  if (!reader_) {
    errno = EBADF;
    return false;
  }
  // Reserving the file's size up front keeps the appends below from reallocating and copying as
  // the text grows.
  bytes.reserve(size_t(size_));
  return reader_->ForEachPiece([&](std::string_view piece) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      stopped_ = true;
      return false;
    }
    bytes.append(piece);
    if (progress) progress(bytes.size(), size_);
    return true;
  });
}

bool SearchSession::Search(std::string_view pattern, const SearchOptions& options,
                           const LineSink& sink, SearchTally& tally,
                           const std::atomic<bool>* stop, const Progress& progress) {
  if (!reader_) {
    errno = EBADF;
    return false;
  }
  SearchOptions withFlavour = options;
  // The session's flavour replaces the caller's, so the walk compares paths in the file's own
  // encoding.
  withFlavour.flavour = flavour_;
  StreamSearch search(pattern, withFlavour, sink);
  uint64_t done = 0;
  const bool read = reader_->ForEachPiece([&](std::string_view piece) {
    if (!search.FeedLines(piece, stop)) return false;
    done += piece.size();
    if (progress) progress(done, size_);
    return true;
  });
  // The tally is filled even when reading failed, with what the walk saw up to then.
  tally.hitCount = search.hitCount();
  tally.resultLineCount = search.resultLineCount();
  tally.stopped = search.stopped();
  stopped_ = search.stopped();
  return read;
}

SearchTally SearchPieces(
    const std::function<void(const std::function<bool(std::string_view)>&)>& pieces,
    std::string_view pattern, const SearchOptions& options, const SearchSession::LineSink& sink,
    const std::atomic<bool>* stop) {
  StreamSearch search(pattern, options, sink);
  // pieces returns nothing; a stop shows only through search.stopped().
  pieces([&](std::string_view piece) { return search.FeedLines(piece, stop); });
  return SearchTally{search.hitCount(), search.resultLineCount(), search.stopped()};
}

}  // namespace tallyscope
