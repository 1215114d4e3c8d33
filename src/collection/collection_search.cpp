#include "collection/collection_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "catalog/catalog_file.h"
#include "catalog/catalog_flavour.h"
#include "catalog/catalog_lines.h"
#include "catalog/catalog_tree.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/file_bytes.h"
#include "catalog/folder_paths.h"
#include "catalog/line_breaks.h"
#include "catalog/list_file_reader.h"
#include "catalog/tree_file.h"
#include "collection/name_index.h"
#include "collection/ordered_delivery.h"
#include "find/literal_scan.h"
#include "find/wildcard_match.h"

namespace tallyscope {
namespace {

constexpr size_t kChunkHits = 2048;
constexpr size_t kFirstChunkHits = 32;
constexpr size_t kStopCheckLines = 4096;
constexpr size_t kReadChunkBytes = size_t(1) << 17;  // stays in the core's cache between read and test
constexpr uint64_t kReadGapBytes = 16384;
constexpr size_t kScanBufferBytes = size_t(256) << 10;

// The path of a header line: the text after "folder:", or after "folder"
// for the odd line that the search takes for a header without the colon.
std::string_view PathOfHeader(std::string_view line) {
  if (IsHeaderLine(line)) return HeaderPath(line);
  return line.size() >= 6 ? line.substr(6) : std::string_view();
}

bool EndsWithSeparator(std::string_view path, const CatalogFlavour& flavour) {
  return !path.empty() && LastSeparatorPos(path, flavour) == path.size() - 1;
}

// A run of bytes that the tested name of every hit contains, ASCII letters
// folded: the pattern's required literal. An entry line's name is a part of
// the line, so an entry line without that run cannot be a hit, and one scan
// of a block finds the few lines worth splitting and testing.
class LiteralFilter {
 public:
  void Set(std::string_view pattern, bool wildcards) {
    const std::string run = LowerAscii(RequiredLiteral(pattern, wildcards));
    if (run.empty()) {
      scanner_.reset();
    } else {
      scanner_.emplace(run);
    }
  }

  bool active() const { return scanner_.has_value(); }
  size_t size() const { return scanner_->size(); }

  // Where the run next begins in text at or after from; text.size() when
  // it does not.
  size_t Find(std::string_view text, size_t from) const {
    return scanner_->template Next</*kHeaders=*/false>(text, from);
  }

  // Whether a header line's folder name may hold the run: the name of a
  // line that begins with "folder:" is a part of the rest of it. (In the
  // odd line with "folder:" further on, the name joins the text around it.)
  bool HeaderMayHit(std::string_view line) const {
    if (!active() || line.size() <= kHeaderPrefix.size() ||
        line[kHeaderPrefix.size() - 1] != kHeaderPrefix.back()) {
      return true;
    }
    return Find(line, kHeaderPrefix.size()) < line.size();
  }

  // ForEachLine over the header lines of text and the lines holding the run.
  template <typename Line>
  bool ForEachLineWorthTesting(std::string_view text, Line&& line) const {
    return ForEachHeaderOrLiteralLine(text, *scanner_, line);
  }

  // ForEachLine over the lines holding the run.
  template <typename Line>
  bool ForEachLiteralLine(std::string_view text, Line&& line) const {
    return tallyscope::ForEachLiteralLine</*kHeaders=*/false>(text, *scanner_, line);
  }

 private:
  std::optional<LiteralScanner</*kFold=*/true>> scanner_;
};

// Bytes read from a list file. Reused and never cleared: zeroing what pread
// overwrites at once cost as much as the read.
struct ReadBuffer {
  std::unique_ptr<char[]> bytes;
  size_t capacity = 0;
};

constexpr const char* kNoHeaderFirst = "the list file does not begin with a \"folder:\" line";

class CatalogSearcher {
 public:
  using ChunkSink =
      std::function<void(std::vector<CollectionHit>&& hits, const CatalogFlavour& flavour)>;

  CatalogSearcher(const CatalogFiles& files, std::string_view utf8Pattern,
                  const CollectionSearchOptions& options, const ChunkSink& sink,
                  const std::function<bool()>& stopped)
      : files_(files), utf8Pattern_(utf8Pattern), options_(options), sink_(sink), stopped_(stopped) {}

  CatalogSearchOutcome Run() {
    IndexedCatalog key;
    if (const int error = ReadFileIdentity(files_.treeFile, key.tree); error != 0) {
      return Skip(CatalogFileErrorMessage(files_.treeFile, error));
    }
    if (const int error = ReadFileIdentity(files_.listFile, key.list); error != 0) {
      return Skip(CatalogFileErrorMessage(files_.listFile, error));
    }
    std::string indexPath;
    if (options_.useIndex && !options_.cacheDir.empty() && RealPath(files_.treeFile, key.treeFile)) {
      indexPath = IndexFilePath(options_.cacheDir, key.treeFile);
    }
    std::unique_ptr<NameIndex> index;
    if (!indexPath.empty()) index = NameIndex::Open(indexPath, key);
    if (index) {
      SetFlavour(index->flavour());
      const std::vector<uint32_t> trigrams = PatternTrigrams(pattern_, options_.match.wildcards);
      if (trigrams.empty()) {
        Scan(/*flavourKnown=*/true, nullptr, key, {}, index.get());
        return outcome_;
      }
      if (auto candidates = index->Candidates(trigrams)) {
        outcome_.answeredByIndex = true;
        if (!ReadBlocks(*index, *candidates)) return outcome_;
        Flush();
        return outcome_;
      }
      index.reset();  // damaged: scan, and write it anew
    }
    std::optional<NameIndexBuilder> builder;
    if (!indexPath.empty()) builder.emplace();
    Scan(/*flavourKnown=*/false, builder ? &*builder : nullptr, key, indexPath, nullptr);
    return outcome_;
  }

 private:
  // The tree file's path without links, "." or "..": its folder's, worked
  // out once for the catalogs beside it (a collection's catalogs mostly
  // share a few folders), and its name, unless that is a link itself.
  static bool RealPath(const std::string& path, std::string& real) {
    thread_local std::string lastFolder;
    thread_local std::string lastRealFolder;
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos ? path : std::string_view(path).substr(slash + 1);
    struct stat info {};
    if (!name.empty() && name != "." && name != ".." && ::lstat(path.c_str(), &info) == 0 &&
        !S_ISLNK(info.st_mode)) {
      const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
      if (folder != lastFolder || lastRealFolder.empty()) {
        lastFolder.clear();
        char* absolute = ::realpath(folder.c_str(), nullptr);
        if (absolute == nullptr) return false;
        lastRealFolder = absolute;
        std::free(absolute);
        lastFolder = folder;
      }
      real = lastRealFolder;
      if (!real.ends_with('/')) real += '/';
      real += name;
      return true;
    }
    char* absolute = ::realpath(path.c_str(), nullptr);
    if (absolute == nullptr) return false;
    real = absolute;
    std::free(absolute);
    return true;
  }

  CatalogSearchOutcome Skip(const std::string& reason) {
    outcome_.skipped = true;
    outcome_.message = SkippedCatalogMessage(files_.treeFile, reason);
    hits_.clear();
    return outcome_;
  }

  void SetFlavour(const CatalogFlavour& flavour) {
    flavour_ = flavour;
    pattern_ = FromUtf8(utf8Pattern_, flavour.encoding);
    SearchOptions match = options_.match;
    match.flavour = flavour;
    matcher_.emplace(pattern_, match);
    filter_.Set(pattern_, match.wildcards);
  }

  bool Stopped() {
    if (stopped_ && stopped_()) {
      outcome_.stopped = true;
      return true;
    }
    return false;
  }

  // The whole list file, line by line; feeds the index builder on the way.
  // With an index (whose table of header lines it reads), only the lines
  // holding the literal are looked at, and a hit's folder is found there.
  void Scan(bool flavourKnown, NameIndexBuilder* builder, IndexedCatalog& key,
            const std::string& indexPath, const NameIndex* index) {
    // One buffer per thread for every catalog it scans: fresh pages for
    // each would be zeroed first, a tenth of a scan's time. Small enough to
    // stay in the core's cache between the read and the walk.
    static thread_local ListFileReader reader(kScanBufferBytes);
    struct Closer {
      ListFileReader& reader;
      ~Closer() { reader.Close(); }
    } closer{reader};
    if (const int error = reader.Open(files_.listFile); error != 0) {
      Skip(CatalogFileErrorMessage(files_.listFile, error));
      return;
    }
    if (!flavourKnown) {
      try {
        tree_.emplace();
        LoadTreeFile(files_.treeFile, *tree_);
      } catch (const CatalogError& error) {
        Skip(error.what());
        return;
      }
      treeTried_ = true;
      if (!reader.Fill(kListFileSampleBytes)) {
        Skip(CatalogFileErrorMessage(files_.listFile, errno));
        return;
      }
      SetFlavour(DetectCatalogFlavour(tree_->Storage(), reader.Buffered()));
    } else if (!reader.Fill(4096)) {
      Skip(CatalogFileErrorMessage(files_.listFile, errno));
      return;
    }
    // The search requires the first header line to be one: it is what a
    // catalog written by any version begins with, and the folder of the
    // lines that follow it.
    firstHeaderLine_ = tallyscope::FirstHeaderLine(reader.Buffered());
    if (!firstHeaderLine_.empty() && !LineMatcher::IsHeader(firstHeaderLine_)) {
      Skip(kNoHeaderFirst);
      return;
    }

    uint64_t base = 0;
    uint32_t folders = 0;  // header lines seen
    size_t lines = 0;
    bool stopped = false;
    // Without an index to feed, only the lines that can hit are looked at.
    const bool skipping = builder == nullptr && filter_.active();
    // Most lines the scanner would stop at are header lines; with the index
    // it need not: the folder of each hit is looked up in its table instead.
    const bool headersFromIndex = skipping && index != nullptr && index->ReadFolderTable();
    uint32_t folder = 0;  // of the last hit, where the next lookup starts
    uint32_t headerFolder = NameIndex::kNoFolder;  // the folder headerLine_ is of
    const auto visitHit = [&](std::string_view piece, std::string_view line, size_t at) {
      const bool header = LineMatcher::IsHeader(line);
      if (header && !filter_.HeaderMayHit(line)) return;
      if (!matcher_->IsHit(line)) return;
      folder = index->FolderAt(base + at, folder);
      if (folder == NameIndex::kNoFolder) {
        folder = 0;
        return;  // an entry line before the first header line names nothing
      }
      if (header) {
        headerLine_.assign(line);
      } else if (folder != headerFolder) {
        // Its header line lies in this piece, or was carried over from an
        // earlier one at that piece's end.
        const uint64_t offset = index->FolderOffset(folder);
        if (offset >= base) {
          const size_t start = size_t(offset - base);
          headerLine_.assign(piece.substr(start, FindLineBreak(piece.data(), piece.size(), start) - start));
        }
      }
      headerFolder = folder;
      headerOrdinal_ = folder;
      AddHit(line, header);
    };
    // The header line of the folder a piece ends in, for the hits in the
    // next piece before any header line of its own.
    const auto carryHeader = [&](std::string_view piece) {
      const uint32_t last = index->FolderAt(base + piece.size() - 1, folder);
      if (last == NameIndex::kNoFolder || last == headerFolder) return;
      const uint64_t offset = index->FolderOffset(last);
      if (offset < base) return;  // carried already
      const size_t start = size_t(offset - base);
      headerLine_.assign(piece.substr(start, FindLineBreak(piece.data(), piece.size(), start) - start));
      headerFolder = last;
      folder = last;
    };
    const bool ok = reader.ForEachPiece([&](std::string_view piece) {
      if (headersFromIndex) {
        if (Stopped()) {
          stopped = true;
          return false;
        }
        filter_.ForEachLiteralLine(piece, [&](std::string_view line, size_t at) {
          visitHit(piece, line, at);
          return true;
        });
        if (!piece.empty()) carryHeader(piece);
        base += piece.size();
        return true;
      }
      size_t literal = filter_.active() && !skipping ? filter_.Find(piece, 0) : 0;
      const auto visit = [&](std::string_view line, size_t at) {
        if (++lines % kStopCheckLines == 0 && Stopped()) return false;
        const bool header = LineMatcher::IsHeader(line);
        if (header) {
          headerLine_.assign(line);
          headerOrdinal_ = folders++;
        }
        if (builder != nullptr) {
          if (header) {
            builder->AddLine(base + at, true, HeaderFolderName(line, flavour_.encoding));
          } else {
            builder->AddLine(base + at, false, EntryLineName(line));
          }
        }
        // The empty lines before the first header line name nothing.
        if (!header && (folders == 0 || (!skipping && !LineMayHit(piece, line, at, literal)))) return true;
        if (header && !filter_.HeaderMayHit(line)) return true;
        if (matcher_->IsHit(line)) AddHit(line, header);
        return true;
      };
      const bool whole =
          skipping ? filter_.ForEachLineWorthTesting(piece, visit) : ForEachLine(piece, visit);
      base += piece.size();
      if (!whole) stopped = true;
      return whole;
    });
    if (!ok) {
      Skip(CatalogFileErrorMessage(files_.listFile, errno));
      return;
    }
    Flush();
    if (stopped || builder == nullptr) return;
    IndexedCatalog written = key;
    written.flavour = flavour_;
    // A list file that changed during the scan would give an index that
    // does not describe it; the next search builds it again instead.
    FileIdentity after;
    if (ReadFileIdentity(files_.listFile, after) != 0 || !(after == key.list) ||
        base != uint64_t(key.list.size)) {
      return;
    }
    try {
      builder->Write(indexPath, written, base);
      outcome_.indexBuilt = true;
    } catch (const std::exception&) {
      // No index: every search scans, with the same results.
    }
  }

  // The candidate blocks, read in runs of neighbouring blocks.
  bool ReadBlocks(const NameIndex& index, const std::vector<uint32_t>& blocks) {
    // Opened as every catalog file is: a FIFO or device put in the list
    // file's place since it was stamped must not hold the search.
    if (const int error = listFile_.Open(files_.listFile); error != 0) {
      Skip(CatalogFileErrorMessage(files_.listFile, error));
      return false;
    }
    struct Closer {
      CatalogFile& file;
      ~Closer() { file.Close(); }
    } closer{listFile_};
    index_ = &index;
    for (size_t k = 0; k < blocks.size();) {
      if (Stopped()) return true;
      size_t last = k;
      const uint64_t begin = index.BlockBegin(blocks[k]);
      // Candidates a few pages apart are read in one call: a read costs
      // more than the bytes between them.
      while (last + 1 < blocks.size() &&
             index.BlockBegin(blocks[last + 1]) - index.BlockEnd(blocks[last]) <= kReadGapBytes &&
             index.BlockEnd(blocks[last + 1]) - begin <= kReadChunkBytes) {
        ++last;
      }
      const uint64_t end = index.BlockEnd(blocks[last]);
      const char* bytes = ReadAt(begin, end - begin, blockBuffer_);
      if (bytes == nullptr) {
        Skip(CatalogFileErrorMessage(files_.listFile, errno ? errno : EIO));
        return false;
      }
      run_ = std::string_view(bytes, size_t(end - begin));
      runBegin_ = begin;
      for (size_t b = k; b <= last; ++b) {
        const uint64_t from = index.BlockBegin(blocks[b]) - begin;
        const uint64_t to = index.BlockEnd(blocks[b]) - begin;
        if (from > to || to > end - begin) continue;  // only a hand-made index disagrees
        ReadBlock(blocks[b], std::string_view(bytes + from, size_t(to - from)));
      }
      k = last + 1;
    }
    return true;
  }

  // Whether the entry line at offset at of text holds the pattern's longest
  // literal run; literal is where the run was found last, at or before the
  // line, and moves on as lines are asked for in order.
  bool LineMayHit(std::string_view text, std::string_view line, size_t at, size_t& literal) const {
    if (!filter_.active()) return true;
    if (literal < at) literal = filter_.Find(text, at);
    return literal + filter_.size() <= at + line.size();
  }

  void ReadBlock(uint32_t block, std::string_view text) {
    uint32_t folders = index_->FoldersBefore(block);
    // Until a header line comes, the lines belong to the folder before.
    bool haveHeader = false;
    const auto visit = [&](std::string_view line, size_t) {
      const bool header = LineMatcher::IsHeader(line);
      if (header) {
        headerLine_.assign(line);
        headerOrdinal_ = folders++;
        haveHeader = true;
        if (!filter_.HeaderMayHit(line)) return true;
      }
      if (!matcher_->IsHit(line)) return true;
      if (!header && folders == 0) return true;  // before the first header line
      if (!header && !haveHeader) {
        if (folders == 0 || !ReadHeader(folders - 1)) {
          headerLine_.clear();
        }
        haveHeader = true;
      }
      AddHit(line, header);
      return true;
    };
    if (filter_.active()) {
      filter_.ForEachLineWorthTesting(text, visit);
    } else {
      ForEachLine(text, visit);
    }
  }

  // size bytes from offset, into buffer; null when they can't be read.
  const char* ReadAt(uint64_t offset, uint64_t size, ReadBuffer& into) {
    if (!into.bytes || size > into.capacity) {
      into.capacity = std::max<size_t>(size_t(size), 4096);
      into.bytes.reset(new char[into.capacity]);
    }
    const ssize_t got = listFile_.ReadAt(into.bytes.get(), size_t(size), offset);
    if (got < 0) return nullptr;
    if (uint64_t(got) < size) {  // cut short since it was indexed
      errno = EIO;
      return nullptr;
    }
    return into.bytes.get();
  }

  // The header line of a folder that began in an earlier block.
  bool ReadHeader(uint32_t ordinal) {
    if (headerOrdinal_ == ordinal && !headerLine_.empty()) return true;
    const uint64_t offset = index_->FolderOffset(ordinal);
    // Most such headers lie in the run of blocks read last, between or
    // before the candidates: no read is needed for them.
    if (offset >= runBegin_ && offset - runBegin_ < run_.size()) {
      const size_t at = size_t(offset - runBegin_);
      const size_t end = FindLineBreak(run_.data(), run_.size(), at);
      if (end < run_.size()) {
        headerLine_.assign(run_.substr(at, end - at));
        headerOrdinal_ = ordinal;
        return true;
      }
    }
    // Most header lines are short; a long one is read again, longer.
    for (uint64_t want = 512;; want *= 8) {
      const uint64_t size = std::min<uint64_t>(want, ListSize() - offset);
      const char* bytes = ReadAt(offset, size, headerBuffer_);
      if (bytes == nullptr) return false;
      const size_t end = FindLineBreak(bytes, size_t(size), 0);
      if (end < size || size < want) {
        headerLine_.assign(bytes, end);
        headerOrdinal_ = ordinal;
        return true;
      }
    }
  }

  uint64_t ListSize() const { return index_->listSize(); }

  const CatalogTree* Tree() {
    if (!treeTried_) {
      treeTried_ = true;
      try {
        tree_.emplace();
        LoadTreeFile(files_.treeFile, *tree_);
      } catch (const CatalogError&) {
        // The catalog changed under us: folder hits go without sizes.
      }
    }
    return tree_ ? &*tree_ : nullptr;
  }

  // The size text of a folder's tree line, as the loaded tree would give it
  // (the line's indentation is trimmed with the rest); empty when the tree
  // file can't be read or has no such line. Folders come in ascending order,
  // so the lines are walked on from the last one asked for.
  std::string_view TreeLineSizeText(uint32_t ordinal) {
    if (!treeBytesTried_) {
      treeBytesTried_ = true;
      try {
        // Up to its first NUL, refused above 4 GiB, as the tree would load it.
        treeBytes_ = ReadTreeFile(files_.treeFile);
      } catch (const CatalogError&) {
        treeBytes_.clear();  // the catalog changed under us: folder hits go without sizes
      }
    }
    const char* const text = treeBytes_.data();
    const size_t end = treeBytes_.size();
    if (ordinal < treeLineOrdinal_) {
      treeLineOrdinal_ = 0;
      treeLineAt_ = 0;
    }
    for (; treeLineOrdinal_ < ordinal && treeLineAt_ < end; ++treeLineOrdinal_) {
      const size_t lineEnd = FindLineBreak(text, end, treeLineAt_);
      treeLineAt_ = LineStartAfter(text, end, lineEnd);
    }
    if (treeLineOrdinal_ < ordinal || treeLineAt_ >= end) return {};
    const size_t lineEnd = FindLineBreak(text, end, treeLineAt_);
    return SplitEntryText(std::string_view(text + treeLineAt_, lineEnd - treeLineAt_)).sizeText;
  }

  std::string_view FirstHeaderLine() {
    if (firstHeaderLine_.empty() && index_ != nullptr && index_->folderCount() > 0) {
      const std::string current = headerLine_;
      const uint32_t ordinal = headerOrdinal_;
      if (ReadHeader(0)) firstHeaderLine_ = headerLine_;
      headerLine_ = current;
      headerOrdinal_ = ordinal;
    }
    return firstHeaderLine_;
  }

  void AddHit(std::string_view line, bool header) {
    const bool locations = options_.entryLocations;
    CollectionHit hit;
    if (header) {
      const std::string_view path = PathOfHeader(line);
      hit.isFolder = true;
      hit.fullPath.assign(path);
      if (locations) {
        hit.name = HeaderFolderName(line, flavour_.encoding);
        hit.folderPath.assign(path);
      }
      if (!locations && !treeTried_) {
        // Only the size is wanted: no need to build the tree for it.
        hit.sizeText.assign(TreeLineSizeText(headerOrdinal_));
        hits_.push_back(std::move(hit));
        if (hits_.size() >= kChunkHits) Flush();
        return;
      }
      const CatalogTree* tree = Tree();
      const auto node = NodeIndex(headerOrdinal_);
      if (tree != nullptr && headerOrdinal_ < uint32_t(tree->Size())) {
        hit.sizeText.assign(SplitEntryText(tree->Text(node)).sizeText);
        const NodeIndex parent = tree->Parent(node);
        if (locations && parent != kNoNode) {
          hit.entryName.assign(NodeName(*tree, node));
          hit.folderPath.assign(HeaderPath(
              WantedHeader(FirstHeaderLine(), TreePath(*tree, parent, flavour_), flavour_)));
        }
      }
      if (locations && hit.name.empty()) hit.name = hit.fullPath;  // a drive root
    } else {
      const EntryParts parts = SplitEntryText(line);  // parts.name is EntryLineName(line)
      // A folder's hits come together: its path and the prefix of their
      // full paths are worked out once for all of them.
      if (!folderKnown_ || folderHeader_ != headerLine_) {
        folderKnown_ = true;
        folderHeader_ = headerLine_;
        const std::string_view folder = PathOfHeader(headerLine_);
        folderPath_.assign(folder);
        folderPrefix_.assign(folder);
        if (!EndsWithSeparator(folder, flavour_)) folderPrefix_ += flavour_.Separator();
      }
      hit.sizeText.assign(parts.sizeText);
      hit.fullPath.reserve(folderPrefix_.size() + parts.name.size());
      hit.fullPath = folderPrefix_;
      hit.fullPath += parts.name;
      if (locations) {
        hit.name.assign(parts.name);
        hit.folderPath = folderPath_;
        hit.entryName = hit.name;
      }
    }
    // A chunk is filled whole before it goes: growing it step by step moved
    // every hit several times. The first few hits of a catalog get a small
    // chunk, as a selective word finds no more than that in most: a whole
    // one is fresh pages from the system, faulted in and given back.
    if (hits_.capacity() == 0) {
      hits_.reserve(kFirstChunkHits);
    } else if (hits_.size() == hits_.capacity() && hits_.capacity() < kChunkHits) {
      hits_.reserve(kChunkHits);
    }
    hits_.push_back(std::move(hit));
    if (hits_.size() >= kChunkHits) Flush();
  }

  void Flush() {
    if (hits_.empty() || outcome_.skipped) return;
    sink_(std::move(hits_), flavour_);
    hits_.clear();
  }

  const CatalogFiles& files_;
  std::string_view utf8Pattern_;
  const CollectionSearchOptions& options_;
  const ChunkSink& sink_;
  const std::function<bool()>& stopped_;
  CatalogSearchOutcome outcome_;

  CatalogFlavour flavour_;
  std::string pattern_;
  std::optional<LineMatcher> matcher_;
  LiteralFilter filter_;
  std::optional<CatalogTree> tree_;
  bool treeTried_ = false;
  std::string treeBytes_;  // the tree file, when only sizes are taken from it
  bool treeBytesTried_ = false;
  uint32_t treeLineOrdinal_ = 0;  // the line at treeLineAt_ in treeBytes_
  size_t treeLineAt_ = 0;
  std::string firstHeaderLine_;
  std::string headerLine_;
  uint32_t headerOrdinal_ = 0;
  const NameIndex* index_ = nullptr;
  CatalogFile listFile_;
  // The candidate blocks being tested; one per thread, kept from catalog to
  // catalog, as fresh pages for every catalog cost more than reading them.
  inline static thread_local ReadBuffer blockBuffer_;
  ReadBuffer headerBuffer_;  // a header line read while they are
  std::string_view run_;     // the blocks read last, in blockBuffer_
  uint64_t runBegin_ = 0;    // and their offset in the list file
  std::vector<CollectionHit> hits_;
  bool folderKnown_ = false;
  std::string folderHeader_;  // the header line folderPath_ and folderPrefix_ are of
  std::string folderPath_;
  std::string folderPrefix_;  // with the separator a name is joined by
};

}  // namespace

CatalogSearchOutcome SearchCatalog(const CatalogFiles& catalog, std::string_view utf8Pattern,
                                   const CollectionSearchOptions& options,
                                   const std::function<void(std::vector<CollectionHit>&& hits,
                                                            const CatalogFlavour& flavour)>& onHits,
                                   const std::function<bool()>& stopped) {
  return CatalogSearcher(catalog, utf8Pattern, options, onHits, stopped).Run();
}

CollectionSearchSummary SearchCollection(const std::vector<CatalogFiles>& catalogs,
                                         std::string_view utf8Pattern,
                                         const CollectionSearchOptions& options,
                                         const HitSink& onHits, const SkipSink& onSkipped,
                                         const std::atomic<bool>* stop) {
  CollectionSearchSummary summary;
  if (catalogs.empty()) return summary;
  unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
  threads = std::clamp<unsigned>(threads, 1, unsigned(std::min<size_t>(catalogs.size(), 64)));

  OrderedDelivery delivery(catalogs.size(), size_t(threads) * 2 + 2);
  std::atomic<size_t> next{0};
  std::atomic<bool> quit{false};
  const std::function<bool()> stopped = [&] {
    return quit.load(std::memory_order_relaxed) ||
           (stop != nullptr && stop->load(std::memory_order_relaxed));
  };
  const auto work = [&] {
    for (;;) {
      const size_t catalog = next.fetch_add(1);
      if (catalog >= catalogs.size() || !delivery.WaitToStart(catalog)) return;
      CatalogSearchOutcome outcome;
      try {
        outcome = SearchCatalog(
            catalogs[catalog], utf8Pattern, options,
            [&](std::vector<CollectionHit>&& hits, const CatalogFlavour& flavour) {
              delivery.Push(catalog, HitChunk{catalog, flavour, std::move(hits)});
            },
            stopped);
      } catch (const std::exception& error) {  // out of memory, a tree file too large
        outcome.skipped = true;
        outcome.message = SkippedCatalogMessage(catalogs[catalog].treeFile, error.what());
      }
      delivery.Finish(catalog, std::move(outcome));
    }
  };
  std::vector<std::jthread> workers;
  for (unsigned k = 0; k < threads; ++k) workers.emplace_back(work);

  std::optional<HitChunk> chunk;
  std::optional<CatalogSearchOutcome> outcome;
  size_t catalog = 0;
  bool ended = false;
  while (!ended && delivery.Next(chunk, outcome, catalog)) {
    if (chunk) {
      summary.hitCount += int64_t(chunk->hits.size());
      if (!onHits(std::move(*chunk))) ended = true;
      continue;
    }
    if (outcome->stopped) summary.stopped = true;
    if (outcome->skipped) {
      if (onSkipped) onSkipped(catalog, outcome->message);
      continue;
    }
    ++summary.catalogsSearched;
    if (outcome->answeredByIndex) ++summary.answeredByIndex;
    if (outcome->indexBuilt) ++summary.indexesBuilt;
  }
  if (ended || (stop != nullptr && stop->load())) {
    summary.stopped = true;
    quit = true;
    delivery.Cancel();
  }
  workers.clear();
  return summary;
}

}  // namespace tallyscope
