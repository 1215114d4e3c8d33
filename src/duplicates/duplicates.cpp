#include "duplicates/duplicates.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "catalog/catalog_flavour.h"
#include "catalog/catalog_lines.h"
#include "catalog/catalog_tree.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/line_breaks.h"
#include "catalog/list_file_reader.h"
#include "catalog/size_text.h"
#include "catalog/tree_file.h"
#include "duplicates/size_bounds.h"

namespace tallyscope {
namespace {

constexpr const char* kNoHeaderFirst = "the list file does not begin with a \"folder:\" line";
constexpr Evidence kStrongestFirst[] = {Evidence::Hash, Evidence::Exact, Evidence::Likely,
                                        Evidence::Weak};

// ---------------------------------------------------------------------------
// Reading a list file: header lines open folders (numbered from 0 in file
// order), lines beginning with a blank are file lines (numbered from 0 the
// same way, as the facts number them); anything else, such as an empty line,
// is neither.

struct ListWalk {
  CatalogFlavour flavour;
  std::string failure;  // empty when the whole file was read
};

struct EveryFileLine {
  bool operator()(uint64_t) const { return true; }
};

// `flavour` is set before the first line is passed on. File lines that
// `wanted` turns down are counted and not taken apart. The reader's buffer
// serves the next walk through it; the file is closed at the end.
template <typename OnHeader, typename OnFile, typename Wanted = EveryFileLine>
ListWalk WalkList(ListFileReader& reader, const CatalogFiles& catalog, CatalogFlavour& flavour,
                  OnHeader&& onHeader, OnFile&& onFile, Wanted&& wanted = {}) {
  struct Closing {
    ListFileReader& reader;
    ~Closing() { reader.Close(); }
  } closing{reader};
  ListWalk walk;
  if (const int error = reader.Open(catalog.listFile); error != 0) {
    walk.failure = CannotOpenFileMessage(catalog.listFile, error);
    return walk;
  }
  if (!reader.Fill(kListFileSampleBytes)) {
    walk.failure = CannotOpenFileMessage(catalog.listFile, errno);
    return walk;
  }
  walk.flavour = flavour = DetectCatalogFlavourOfTreeFile(catalog.treeFile, reader.Buffered());
  if (const std::string first = FirstHeaderLine(reader.Buffered()); !first.empty() && !IsHeaderLine(first)) {
    walk.failure = kNoHeaderFirst;
    return walk;
  }
  uint32_t folder = 0;
  uint64_t fileLine = 0;
  bool any = false;
  const bool ok = reader.ForEachPiece([&](std::string_view piece) {
    ForEachLine(piece, [&](std::string_view line, size_t) {
      // File lines first: they are most lines, and no header begins with a blank.
      if (!line.empty() && line[0] == ' ') {
        if (any) {
          if (wanted(fileLine)) {
            const EntryParts parts = SplitEntryText(line);
            onFile(fileLine, folder, parts.name, parts.sizeText);
          }
          ++fileLine;
        }
      } else if (IsHeaderLine(line)) {
        onHeader(any ? ++folder : folder, HeaderPath(line));
        any = true;
      }
      return true;
    });
    return true;
  });
  if (!ok) walk.failure = CannotOpenFileMessage(catalog.listFile, errno);
  return walk;
}

template <typename OnHeader, typename OnFile, typename Wanted = EveryFileLine>
ListWalk WalkList(const CatalogFiles& catalog, CatalogFlavour& flavour, OnHeader&& onHeader,
                  OnFile&& onFile, Wanted&& wanted = {}) {
  ListFileReader reader(ListFileReader::kPassBufferBytes);
  return WalkList(reader, catalog, flavour, std::forward<OnHeader>(onHeader), std::forward<OnFile>(onFile),
                  std::forward<Wanted>(wanted));
}

// ---------------------------------------------------------------------------
// Comparable names.

// The name as UTF-8 text, or, for a GBK name that does not survive the
// round trip, its bytes behind a mark that no UTF-8 text begins with.
std::string_view ComparableName(std::string_view name, TextEncoding encoding, std::string& scratch) {
  if (encoding == TextEncoding::Utf8) return name;
  if (std::all_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x80; })) {
    return name;
  }
  scratch = ToUtf8(name, encoding);
  if (FromUtf8(scratch, encoding) != name) {
    scratch.assign("\xFF\xFEgbk", 5);
    scratch.append(name);
  }
  return scratch;
}

uint64_t HashBytes(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// One file's identity under one kind of evidence: a size and a text that
// must both be equal.
struct FileKey {
  int64_t size = 0;     // exact, or the size text's lowest count
  int64_t highest = 0;  // the most it can be
  std::string text;
};

// False when the file lacks what the evidence needs.
bool KeyOf(Evidence evidence, std::string_view comparableName, std::string_view sizeText,
           const FileFacts* facts, FileKey& key) {
  key.text.clear();
  if (evidence == Evidence::Weak) {
    const std::optional<SizeBounds> bounds = SizeTextBounds(sizeText);
    if (!bounds) return false;
    key.size = bounds->lowest;
    key.highest = bounds->highest;
    key.text.assign(comparableName);
    return true;
  }
  if (facts == nullptr || facts->size < 0) return false;
  key.size = key.highest = facts->size;
  switch (evidence) {
    case Evidence::Hash:
      if (!facts->hashed) return false;
      key.text.assign(reinterpret_cast<const char*>(facts->sha256.data()), facts->sha256.size());
      return true;
    case Evidence::Exact: {
      if (facts->modifiedNs == kUnknownTime) return false;
      // In place: a key is made for every line of every catalog read.
      key.text.assign(comparableName);
      LowerAsciiInPlace(key.text);
      key.text.push_back('\0');
      key.text.append(reinterpret_cast<const char*>(&facts->modifiedNs), sizeof facts->modifiedNs);
      return true;
    }
    default:
      key.text.assign(comparableName);
      return true;
  }
}

bool Counts(const FileKey& key, int64_t minSize) { return key.highest > 0 && key.highest >= minSize; }

std::string SizeShown(Evidence evidence, std::string_view sizeText, const FileKey& key) {
  return evidence == Evidence::Weak ? std::string(Trim(sizeText)) : std::to_string(key.size);
}

// A folder's path as shown, ending with its separator, and where its header
// path ends in it.
struct ShownPath {
  std::string path;
  size_t headerSize = 0;
  size_t nameAt = 0;
};

ShownPath FolderPathShown(std::string_view headerPath, const CatalogFlavour& flavour) {
  ShownPath shown{std::string(headerPath), headerPath.size(), 0};
  if (shown.path.empty() || LastSeparatorPos(shown.path, flavour) != shown.path.size() - 1) {
    shown.path.push_back(flavour.Separator());
  }
  shown.nameAt = shown.path.size();
  return shown;
}

ShownPath FilePath(std::string_view headerPath, std::string_view name, const CatalogFlavour& flavour) {
  ShownPath shown = FolderPathShown(headerPath, flavour);
  shown.path.append(name);
  return shown;
}

// Whether `path` lies below the folder `ancestor`.
bool IsBelow(std::string_view ancestor, std::string_view path, const CatalogFlavour& flavour) {
  if (path.size() <= ancestor.size() || path.substr(0, ancestor.size()) != ancestor) return false;
  if (!ancestor.empty() && LastSeparatorPos(ancestor, flavour) == ancestor.size() - 1) return true;
  const char next = path[ancestor.size()];
  return next == flavour.Separator() || (flavour.paths == PathFlavour::Windows && next == ':');
}

// The keys looked for. Most lines of the other catalogs are copies of
// nothing looked for: a filter the cache holds turns them away after one
// test, never turning away a key it holds; what passes is looked up in a
// hash table whose slots carry part of the hash, so that a search rarely
// touches a key that differs. Each key is stored once with its text, equal
// keys chained, so that a lookup touches one place for the key, not a key
// and then its text.
class KeyIndex {
 public:
  void Add(const FileKey& key, uint64_t fileLine) {
    const size_t at = keys_.size();
    if (at + kHeadUnits + key.text.size() / 8 + 1 >= kNoKey) throw std::length_error("too many keys");
    keys_.resize(at + kHeadUnits + (key.text.size() + 7) / 8);
    keys_[at] = uint64_t(key.size);
    keys_[at + 1] = fileLine;
    keys_[at + 2] = uint64_t(key.text.size()) << 32 | kNoKey;
    if (!key.text.empty()) std::memcpy(&keys_[at + kHeadUnits], key.text.data(), key.text.size());
    ++count_;
  }

  bool empty() const { return count_ == 0; }

  // After the last Add().
  void Build() {
    // About 8 bits a key in the filter, a 64-bit word each: a chance pass
    // in some 30, and a megabyte for a million keys.
    size_t words = 1;
    while (words * 8 < count_) words *= 2;
    words_.assign(words, 0);
    wordMask_ = words - 1;
    size_t slots = 2;
    while (slots < count_ * 2) slots *= 2;
    slots_.assign(slots, 0);
    slotMask_ = slots - 1;
    for (size_t at = 0; at < keys_.size(); at += kHeadUnits + (Length(at) + 7) / 8) {
      const int64_t size = int64_t(keys_[at]);
      const std::string_view text = Text(at);
      const uint64_t hash = Hash(size, text);
      words_[hash & wordMask_] |= Bits(hash);
      size_t slot = hash >> 20 & slotMask_;
      for (; slots_[slot] != 0; slot = (slot + 1) & slotMask_) {
        const uint64_t held = slots_[slot];
        const size_t first = size_t(held & ~kTagBits) - 1;
        if ((held & kTagBits) == (hash & kTagBits) && Equal(first, size, text)) {
          keys_[at + 2] = (keys_[at + 2] & kTagBits) | first;
          break;
        }
      }
      slots_[slot] = (hash & kTagBits) | (at + 1);
    }
  }

  static uint64_t Hash(const FileKey& key) { return Hash(key.size, key.text); }
  void PrefetchFilter(uint64_t hash) const { __builtin_prefetch(&words_[hash & wordMask_]); }

  // False: no key has this hash. True: one may have, and its slot is being
  // fetched.
  bool MayHold(uint64_t hash) const {
    const uint64_t bits = Bits(hash);
    if ((words_[hash & wordMask_] & bits) != bits) return false;
    __builtin_prefetch(&slots_[hash >> 20 & slotMask_]);
    return true;
  }

  // After MayHold(hash): fetches the key the slot names, the likely match.
  void PrefetchKey(uint64_t hash) const {
    const uint64_t held = slots_[hash >> 20 & slotMask_];
    if (held != 0 && (held & kTagBits) == (hash & kTagBits)) __builtin_prefetch(&keys_[(held & ~kTagBits) - 1]);
  }

  // Calls found(fileLine) for every key equal to `key`, whose Hash() is hash.
  template <typename Found>
  void ForEachEqual(const FileKey& key, uint64_t hash, Found&& found) const {
    for (size_t slot = hash >> 20 & slotMask_; slots_[slot] != 0; slot = (slot + 1) & slotMask_) {
      const uint64_t held = slots_[slot];
      if ((held & kTagBits) != (hash & kTagBits)) continue;
      size_t at = size_t(held & ~kTagBits) - 1;
      if (!Equal(at, key.size, key.text)) continue;
      for (; at != kNoKey; at = size_t(keys_[at + 2] & ~kTagBits)) found(keys_[at + 1]);
      return;
    }
  }

 private:
  // A key is its size, its file line, its text's length and the next equal
  // key (kNoKey: none), then its text, in 64-bit units.
  static constexpr size_t kHeadUnits = 3;
  static constexpr uint64_t kNoKey = 0xFFFFFFFF;
  // A slot: the hash's top bits and the place of the key plus one (0: empty).
  static constexpr uint64_t kTagBits = ~uint64_t(0) << 32;

  static uint64_t Hash(int64_t size, std::string_view text) {
    return Mix(HashBytes(text) ^ uint64_t(size) * 0x9E3779B97F4A7C15ULL);
  }
  // Three bits of a filter word, chosen by hash bits the word's place does
  // not use.
  static uint64_t Bits(uint64_t hash) {
    return (uint64_t(1) << (hash >> 46 & 63)) | (uint64_t(1) << (hash >> 52 & 63)) |
           (uint64_t(1) << (hash >> 58));
  }
  size_t Length(size_t at) const { return size_t(keys_[at + 2] >> 32); }
  std::string_view Text(size_t at) const {
    return std::string_view(reinterpret_cast<const char*>(&keys_[at + kHeadUnits]), Length(at));
  }
  bool Equal(size_t at, int64_t size, std::string_view text) const {
    return int64_t(keys_[at]) == size && Text(at) == text;
  }

  std::vector<uint64_t> keys_;
  size_t count_ = 0;
  std::vector<uint64_t> words_;
  uint64_t wordMask_ = 0;
  std::vector<uint64_t> slots_;
  uint64_t slotMask_ = 0;
};

// Keys looked up a few lines after they are read: what each needs from the
// index (its filter word, then its slot, then the key there) is fetched
// meanwhile, so the reading does not wait on memory line by line.
class KeyLookups {
 public:
  explicit KeyLookups(const KeyIndex& index) : index_(index) {}

  // Where the next key is to be made; Add() then takes it.
  FileKey& Next() { return ring_[head_ % kInFlight].key; }

  template <typename Found>
  void Add(Found&& found) {
    Pending& pending = ring_[head_ % kInFlight];
    pending.hash = KeyIndex::Hash(pending.key);
    index_.PrefetchFilter(pending.hash);
    ++head_;
    if (head_ - filtered_ > kFilterAfter) Filter();
    if (head_ - fetched_ > kFetchAfter) Fetch();
    if (head_ - tail_ == kInFlight) LookUp(found);
  }

  // Looks up every key added and not yet looked up.
  template <typename Found>
  void Finish(Found&& found) {
    while (filtered_ != head_) Filter();
    fetched_ = head_;
    while (tail_ != head_) LookUp(found);
  }

 private:
  // Keys in flight. Each waits for its filter word, then, if it passes, for
  // its slot, then for the key the slot names.
  static constexpr size_t kInFlight = 16;
  static constexpr size_t kFilterAfter = 6;
  static constexpr size_t kFetchAfter = 11;
  struct Pending {
    FileKey key;
    uint64_t hash = 0;
    bool mayBeHeld = false;
  };

  void Filter() {
    Pending& pending = ring_[filtered_++ % kInFlight];
    pending.mayBeHeld = index_.MayHold(pending.hash);
  }

  void Fetch() {
    const Pending& pending = ring_[fetched_++ % kInFlight];
    if (pending.mayBeHeld) index_.PrefetchKey(pending.hash);
  }

  template <typename Found>
  void LookUp(Found& found) {
    const Pending& pending = ring_[tail_++ % kInFlight];
    if (pending.mayBeHeld) index_.ForEachEqual(pending.key, pending.hash, found);
  }

  const KeyIndex& index_;
  std::array<Pending, kInFlight> ring_;
  size_t head_ = 0;
  size_t filtered_ = 0;
  size_t fetched_ = 0;
  size_t tail_ = 0;
};

// ---------------------------------------------------------------------------
// The folders of one catalog, built while its list file is read.

struct FolderInfo {
  int32_t parent = -1;
  uint64_t nameHash = 0;  // of its own name, which the parent's content includes
  uint64_t content = 0;   // files and sub-folders, order left aside
  int64_t lowest = 0;     // bytes, a lower bound
  int64_t highest = 0;
  uint32_t files = 0;  // anywhere below
  bool comparable = true;  // every file below has the evidence
  bool duplicated = false;
  bool insideDuplicate = false;  // itself or a folder above it is duplicated
};

class FolderBuilder {
 public:
  explicit FolderBuilder(std::vector<FolderInfo>& folders) : folders_(folders) {}

  void Header(uint32_t index, std::string_view path, const CatalogFlavour& flavour) {
    while (!stack_.empty() && !IsBelow(stack_.back().second, path, flavour)) stack_.pop_back();
    if (folders_.size() <= index) folders_.resize(index + 1);
    FolderInfo& folder = folders_[index];
    folder.parent = stack_.empty() ? -1 : stack_.back().first;
    const std::string_view name = LastComponent(path, flavour);
    folder.nameHash = HashBytes(ComparableName(name, flavour.encoding, scratch_));
    stack_.emplace_back(int32_t(index), std::string(path));
  }

  // textHash: HashBytes(key->text).
  void File(uint32_t index, const FileKey* key, uint64_t textHash) {
    FolderInfo& folder = folders_[index];
    ++folder.files;
    if (key == nullptr) {
      folder.comparable = false;
      return;
    }
    folder.content += Mix(uint64_t(key->size) * 0x9E3779B97F4A7C15ULL ^ textHash);
    folder.lowest += key->size;
    folder.highest += key->highest;
  }

  // Children after parents in the list, so one backward sweep sums them.
  void Finish() {
    for (size_t k = folders_.size(); k-- > 0;) {
      const FolderInfo& child = folders_[k];
      if (child.parent < 0) continue;
      FolderInfo& parent = folders_[size_t(child.parent)];
      parent.content += Mix(child.content * 0x2545F4914F6CDD1DULL ^ child.nameHash ^ 0x5F);
      parent.lowest += child.lowest;
      parent.highest += child.highest;
      parent.files += child.files;
      parent.comparable = parent.comparable && child.comparable;
    }
  }

 private:
  std::vector<FolderInfo>& folders_;
  std::vector<std::pair<int32_t, std::string>> stack_;
  std::string scratch_;
};

// ---------------------------------------------------------------------------

struct CatalogState {
  std::unique_ptr<CatalogFacts> facts;
  CatalogFlavour flavour;
  bool usable = true;
  bool Provides(Evidence evidence) const {
    return evidence == Evidence::Weak || (facts != nullptr && facts->Provides(evidence));
  }
};

// 24 bytes a file: what the sort moves.
struct FileRecord {
  int64_t size;
  uint32_t nameHash;
  uint32_t catalog;
  uint64_t fileLine;
  bool operator<(const FileRecord& other) const {
    if (size != other.size) return size < other.size;
    if (nameHash != other.nameHash) return nameHash < other.nameHash;
    if (catalog != other.catalog) return catalog < other.catalog;
    return fileLine < other.fileLine;
  }
};

struct Candidate {
  uint64_t fileLine;
  FileKey key;
  CopyMember member;
  uint32_t folder = 0;
  bool found = false;
};

bool ProvidesAbove(const CatalogState& state, Evidence evidence) {
  return std::any_of(std::begin(kStrongestFirst), std::end(kStrongestFirst),
                     [&](Evidence e) { return e > evidence && state.Provides(e); });
}

// The strongest evidence two catalogs both have.
Evidence SharedEvidence(const CatalogState& a, const CatalogState& b) {
  for (const Evidence e : kStrongestFirst) {
    if (a.Provides(e) && b.Provides(e)) return e;
  }
  return Evidence::Weak;
}

// The shortest file line: nine blanks, a one-byte name, eight blanks, "0KB"
// and a line break.
constexpr uint64_t kShortestFileLine = 9 + 1 + 8 + 3 + 1;

size_t MostFileLines(const std::vector<CatalogFiles>& catalogs, const std::vector<CatalogState>& states,
                     Evidence evidence) {
  uint64_t bytes = 0;
  struct stat info {};
  for (size_t c = 0; c < catalogs.size(); ++c) {
    if (!states[c].usable || !states[c].Provides(evidence)) continue;
    if (::stat(catalogs[c].listFile.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      bytes += uint64_t(info.st_size);
    }
  }
  return size_t(bytes / kShortestFileLine + 1);
}

const FileFacts* FactsFor(const CatalogState& state, uint64_t fileLine, FileFacts& holder) {
  if (state.facts == nullptr) return nullptr;
  holder = state.facts->Facts(fileLine);
  return &holder;
}

std::string TreeSizeText(const CatalogTree* tree, uint32_t folder, int64_t lowest) {
  if (tree != nullptr && NodeIndex(folder) < tree->Size()) {
    return std::string(SplitEntryText(tree->Text(NodeIndex(folder))).sizeText);
  }
  return FormatSizeText(lowest);
}

// List files are most often in the page cache, and then taking their lines
// apart is the whole cost of a reading: two threads read a catalog each.
constexpr unsigned kReadingThreads = 2;

// Runs work(catalog, worker) for every catalog below count, on up to
// kReadingThreads threads (worker 0 is the calling one); an exception ends
// the others' work and is thrown again here.
template <typename Work>
void ForEachCatalog(size_t count, Work&& work) {
  std::atomic<size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  auto run = [&](unsigned worker) {
    try {
      for (size_t c = next++; c < count; c = next++) work(c, worker);
    } catch (...) {
      const std::lock_guard lock(failureLock);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 1; w < kReadingThreads && w < count; ++w) threads.emplace_back(run, w);
  run(0);
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// What one reading thread works with.
struct Scratch {
  std::string name;
  FileKey key;
  FileKey folderKey;
  FileFacts facts;
};

// Readings done, told to the progress call one at a time.
class Readings {
 public:
  Readings(const CopyOptions& options, size_t total) : progress_(options.progress), total_(total) {}
  // After a reading; false once the work is to stop.
  bool Done() {
    const std::lock_guard lock(lock_);
    done_ = std::min(done_ + 1, total_);
    if (!stopped_ && progress_ && !progress_(done_, total_)) stopped_ = true;
    return !stopped_;
  }
  bool Stopped() const { return stopped_; }

 private:
  const std::function<bool(size_t, size_t)>& progress_;
  const size_t total_;
  size_t done_ = 0;
  std::mutex lock_;
  std::atomic<bool> stopped_{false};
};

}  // namespace

std::string_view EvidenceName(Evidence evidence) {
  switch (evidence) {
    case Evidence::Hash: return "hash";
    case Evidence::Exact: return "exact";
    case Evidence::Likely: return "likely";
    case Evidence::Weak: break;
  }
  return "weak";
}

std::optional<Evidence> EvidenceNamed(std::string_view name) {
  for (const Evidence evidence : kStrongestFirst) {
    if (EvidenceName(evidence) == name) return evidence;
  }
  return std::nullopt;
}

DuplicateReport FindDuplicates(const std::vector<CatalogFiles>& catalogs, const CopyOptions& options) {
  DuplicateReport report;
  const int64_t minSize = std::max<int64_t>(options.minSize, 1);
  std::vector<CatalogState> states(catalogs.size());
  for (size_t c = 0; c < catalogs.size(); ++c) {
    if (options.facts) states[c].facts = options.facts(catalogs[c]);
  }
  report.flavours.resize(catalogs.size());
  report.evidenceAvailable =
      std::any_of(states.begin(), states.end(), [&](const CatalogState& s) { return s.Provides(options.evidence); });

  // Two readings of every catalog for each kind of evidence some catalog has.
  size_t kinds = 0;
  for (const Evidence evidence : kStrongestFirst) {
    if (evidence >= options.evidence &&
        std::any_of(states.begin(), states.end(), [&](const CatalogState& s) { return s.Provides(evidence); })) {
      ++kinds;
    }
  }
  Readings readings(options, 2 * kinds * catalogs.size());
  const auto stopped = [&report] {
    report = {};
    report.stopped = true;
    return report;
  };

  std::vector<std::vector<FolderInfo>> folders(catalogs.size());
  // Files already in a group of stronger evidence.
  std::vector<std::vector<bool>> claimed(catalogs.size());
  std::vector<Scratch> scratches(kReadingThreads);
  std::mutex reportLock;

  bool foldersBuilt = false;
  for (const Evidence evidence : kStrongestFirst) {
    if (evidence < options.evidence) break;
    if (!std::any_of(states.begin(), states.end(),
                     [&](const CatalogState& s) { return s.usable && s.Provides(evidence); })) {
      continue;
    }
    // Folders are compared once, by the weakest evidence asked for, in the
    // first reading: the groups of every evidence need to know them.
    const bool foldersToo = !foldersBuilt;
    foldersBuilt = true;
    // First reading: a small record for every file that can have copies.
    // Room for the most file lines the list files can hold is reserved up
    // front: untouched pages cost no memory, while growing by doubling would
    // hold the old and the new array at once, half again the records' size.
    std::vector<FileRecord> records;
    records.reserve(MostFileLines(catalogs, states, evidence));
    ForEachCatalog(catalogs.size(), [&](size_t c, unsigned worker) {
      CatalogState& state = states[c];
      if (readings.Stopped()) return;
      if (!state.usable || (!state.Provides(evidence) && !foldersToo)) {
        readings.Done();
        return;
      }
      Scratch& scratch = scratches[worker];
      FileKey& key = scratch.key;
      FolderBuilder builder(folders[c]);
      const std::vector<bool>& taken = claimed[c];
      std::vector<FileRecord> found;
      const ListWalk walk = WalkList(
          catalogs[c], state.flavour,
          [&](uint32_t folder, std::string_view path) {
            if (foldersToo) builder.Header(folder, path, state.flavour);
          },
          [&](uint64_t fileLine, uint32_t folder, std::string_view name, std::string_view sizeText) {
            const std::string_view comparable = ComparableName(name, state.flavour.encoding, scratch.name);
            const FileFacts* facts = FactsFor(state, fileLine, scratch.facts);
            const bool has = state.Provides(evidence) && KeyOf(evidence, comparable, sizeText, facts, key);
            const uint64_t hash = has ? HashBytes(key.text) : 0;
            if (foldersToo) {
              if (evidence == options.evidence) {
                builder.File(folder, has ? &key : nullptr, hash);
              } else {
                FileKey& folderKey = scratch.folderKey;
                const bool hasWeakest = KeyOf(options.evidence, comparable, sizeText, facts, folderKey);
                builder.File(folder, hasWeakest ? &folderKey : nullptr,
                             hasWeakest ? HashBytes(folderKey.text) : 0);
              }
            }
            if (!has || !Counts(key, minSize)) return;
            if (fileLine < taken.size() && taken[fileLine]) return;
            found.push_back({key.size, uint32_t(hash), uint32_t(c), fileLine});
          });
      {
        const std::lock_guard lock(reportLock);
        if (walk.failure.empty()) {
          report.flavours[c] = walk.flavour;
          records.insert(records.end(), found.begin(), found.end());
        } else {
          state.usable = false;
          report.skipped.push_back({c, SkippedCatalogMessage(catalogs[c].treeFile, walk.failure)});
          folders[c].clear();
        }
      }
      readings.Done();
    });
    if (readings.Stopped()) return stopped();

    // Runs of equal size and name hash are candidates; the second reading
    // compares their whole keys. Such runs never straddle the two halves of
    // a split by the hash's top bit, so the halves are sorted side by side.
    const auto middle = std::partition(records.begin(), records.end(),
                                       [](const FileRecord& r) { return (r.nameHash >> 31) == 0; });
    {
      std::thread other([&] { std::sort(middle, records.end()); });
      std::sort(records.begin(), middle);
      other.join();
    }
    std::vector<std::vector<Candidate>> candidates(catalogs.size());
    for (size_t i = 0; i < records.size();) {
      size_t j = i + 1;
      while (j < records.size() && records[j].size == records[i].size &&
             records[j].nameHash == records[i].nameHash) {
        ++j;
      }
      if (j - i >= 2) {
        for (size_t k = i; k < j; ++k) candidates[records[k].catalog].push_back({records[k].fileLine, {}, {}, 0, false});
      }
      i = j;
    }
    records = {};

    // Duplicated folders, by their content.
    struct FolderPath {
      uint32_t folder;
      CopyMember member;  // empty path: not met in the second reading
      bool operator<(const FolderPath& other) const { return folder < other.folder; }
    };
    std::vector<std::vector<FolderPath>> folderPaths(catalogs.size());
    struct FolderRef {
      uint64_t content;
      uint32_t catalog;
      uint32_t folder;
      bool operator<(const FolderRef& o) const {
        return std::tie(content, catalog, folder) < std::tie(o.content, o.catalog, o.folder);
      }
    };
    std::vector<std::vector<FolderRef>> folderGroups;
    if (foldersToo) {
      std::vector<FolderRef> refs;
      for (size_t c = 0; c < catalogs.size(); ++c) {
        FolderBuilder(folders[c]).Finish();
        for (size_t f = 0; f < folders[c].size(); ++f) {
          const FolderInfo& info = folders[c][f];
          if (info.comparable && info.files > 0 && info.highest > 0 && info.highest >= minSize) {
            refs.push_back({info.content, uint32_t(c), uint32_t(f)});
          }
        }
      }
      std::sort(refs.begin(), refs.end());
      for (size_t i = 0; i < refs.size();) {
        size_t j = i + 1;
        while (j < refs.size() && refs[j].content == refs[i].content) ++j;
        if (j - i >= 2) {
          folderGroups.emplace_back(refs.begin() + long(i), refs.begin() + long(j));
          for (size_t k = i; k < j; ++k) folders[refs[k].catalog][refs[k].folder].duplicated = true;
        }
        i = j;
      }
      for (auto& list : folders) {
        for (FolderInfo& info : list) {
          info.insideDuplicate =
              info.duplicated || (info.parent >= 0 && list[size_t(info.parent)].insideDuplicate);
        }
      }
      for (const auto& group : folderGroups) {
        for (const FolderRef& ref : group) folderPaths[ref.catalog].push_back({ref.folder, {}});
      }
      for (auto& paths : folderPaths) std::sort(paths.begin(), paths.end());
    }

    // Second reading, of the catalogs with candidates: whole keys and paths.
    ForEachCatalog(catalogs.size(), [&](size_t c, unsigned worker) {
      if (readings.Stopped()) return;
      std::vector<Candidate>& wanted = candidates[c];
      std::vector<FolderPath>& paths = folderPaths[c];
      if (wanted.empty() && paths.empty()) {
        readings.Done();
        return;
      }
      Scratch& scratch = scratches[worker];
      std::sort(wanted.begin(), wanted.end(),
                [](const Candidate& a, const Candidate& b) { return a.fileLine < b.fileLine; });
      CatalogState& state = states[c];
      size_t next = 0;
      size_t nextFolder = 0;
      std::string header;
      const ListWalk walk = WalkList(
          catalogs[c], state.flavour,
          [&](uint32_t folder, std::string_view path) {
            header.assign(path);
            while (nextFolder < paths.size() && paths[nextFolder].folder < folder) ++nextFolder;
            if (nextFolder < paths.size() && paths[nextFolder].folder == folder) {
              ShownPath shown = FolderPathShown(path, state.flavour);
              CopyMember& member = paths[nextFolder].member;
              member.catalog = c;
              member.fullPath = std::move(shown.path);
              member.headerSize = shown.headerSize;
              member.nameAt = shown.nameAt;
            }
          },
          [&](uint64_t fileLine, uint32_t folder, std::string_view name, std::string_view sizeText) {
            if (next >= wanted.size() || wanted[next].fileLine != fileLine) return;
            Candidate& candidate = wanted[next++];
            const std::string_view comparable = ComparableName(name, state.flavour.encoding, scratch.name);
            if (!KeyOf(evidence, comparable, sizeText, FactsFor(state, fileLine, scratch.facts),
                       candidate.key)) {
              return;  // changed since the first reading
            }
            candidate.found = true;
            candidate.folder = folder;
            ShownPath shown = FilePath(header, name, state.flavour);
            candidate.member = {c, std::move(shown.path), SizeShown(evidence, sizeText, candidate.key),
                                shown.headerSize, shown.nameAt};
          },
          [&](uint64_t fileLine) { return next < wanted.size() && wanted[next].fileLine == fileLine; });
      if (!walk.failure.empty()) {
        wanted.clear();
        paths.clear();
      }
      // A folder's size text is its tree line's; each tree is let go as soon
      // as its folders have theirs, as 200 trees held at once cost more than
      // all the groups.
      if (!paths.empty()) {
        CatalogTree tree;
        try {
          LoadTreeFile(catalogs[c].treeFile, tree);
        } catch (const CatalogError&) {
          tree.Clear();
        }
        for (FolderPath& path : paths) {
          if (path.member.fullPath.empty()) continue;
          const FolderInfo& info = folders[c][path.folder];
          path.member.sizeText = options.evidence == Evidence::Weak
                                     ? TreeSizeText(&tree, path.folder, info.lowest)
                                     : std::to_string(info.lowest);
        }
      }
      readings.Done();
    });
    if (readings.Stopped()) return stopped();

    // File groups by whole key.
    struct Ref {
      const FileKey* key;
      uint32_t catalog;
      uint32_t index;
    };
    std::vector<Ref> refs;
    for (size_t c = 0; c < catalogs.size(); ++c) {
      for (size_t k = 0; k < candidates[c].size(); ++k) {
        if (candidates[c][k].found) refs.push_back({&candidates[c][k].key, uint32_t(c), uint32_t(k)});
      }
    }
    std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) {
      if (a.key->size != b.key->size) return a.key->size < b.key->size;
      if (const int order = a.key->text.compare(b.key->text); order != 0) return order < 0;
      return std::tie(a.catalog, a.index) < std::tie(b.catalog, b.index);
    });
    for (size_t i = 0; i < refs.size();) {
      size_t j = i + 1;
      while (j < refs.size() && refs[j].key->size == refs[i].key->size &&
             refs[j].key->text == refs[i].key->text) {
        ++j;
      }
      if (j - i >= 2) {
        CopyGroup group;
        group.evidence = evidence;
        group.bytes = refs[i].key->size;
        size_t loose = 0;  // members not inside a duplicated folder
        // Two files whose catalogs both have stronger evidence were compared
        // by it and found different (or they would be claimed): only one such
        // file may join the others here.
        bool strongerTaken = false;
        std::vector<size_t> taken;
        for (size_t k = i; k < j; ++k) {
          if (ProvidesAbove(states[refs[k].catalog], evidence)) {
            if (strongerTaken) continue;
            strongerTaken = true;
          }
          taken.push_back(k);
        }
        if (taken.size() < 2) {
          i = j;
          continue;
        }
        for (const size_t k : taken) {
          Candidate& candidate = candidates[refs[k].catalog][refs[k].index];
          const std::vector<FolderInfo>& list = folders[refs[k].catalog];
          const bool inside = candidate.folder < list.size() && list[candidate.folder].insideDuplicate;
          if (!inside) ++loose;
          group.members.push_back(std::move(candidate.member));
          std::vector<bool>& taken = claimed[refs[k].catalog];
          if (taken.size() <= candidate.fileLine) taken.resize(candidate.fileLine + 1);
          taken[candidate.fileLine] = true;
        }
        // Copies inside duplicated folders are counted with their folders.
        const size_t extra = loose == group.members.size() ? loose - 1 : loose;
        if (loose > 0) {
          group.wasted = group.bytes * int64_t(extra);
          report.groups.push_back(std::move(group));
        }
      }
      i = j;
    }

    if (foldersToo) {
      for (const auto& members : folderGroups) {
        CopyGroup group;
        group.evidence = options.evidence;
        group.folders = true;
        size_t top = 0;  // members not inside another duplicated folder
        for (const FolderRef& ref : members) {
          const FolderInfo& info = folders[ref.catalog][ref.folder];
          if (info.parent < 0 || !folders[ref.catalog][size_t(info.parent)].insideDuplicate) ++top;
          const auto& paths = folderPaths[ref.catalog];
          const auto found = std::lower_bound(paths.begin(), paths.end(), FolderPath{ref.folder, {}});
          if (found == paths.end() || found->folder != ref.folder || found->member.fullPath.empty()) continue;
          group.bytes = info.lowest;
          group.members.push_back(found->member);
        }
        if (top == 0 || group.members.size() < 2) continue;
        const size_t extra = top == members.size() ? top - 1 : top;
        group.wasted = group.bytes * int64_t(extra);
        report.groups.push_back(std::move(group));
      }
    }
  }

  std::sort(report.skipped.begin(), report.skipped.end(),
            [](const CatalogProblem& a, const CatalogProblem& b) { return a.catalog < b.catalog; });
  std::stable_sort(report.groups.begin(), report.groups.end(), [](const CopyGroup& a, const CopyGroup& b) {
    if (a.wasted != b.wasted) return a.wasted > b.wasted;
    if (a.evidence != b.evidence) return a.evidence > b.evidence;
    if (a.members.front().catalog != b.members.front().catalog) {
      return a.members.front().catalog < b.members.front().catalog;
    }
    return a.members.front().fullPath < b.members.front().fullPath;
  });
  return report;
}

CoverageReport CheckCoverage(const CatalogFiles& catalog, const std::vector<CatalogFiles>& others,
                             const CopyOptions& options) {
  CoverageReport report;
  const int64_t minSize = std::max<int64_t>(options.minSize, 1);
  CatalogState self;
  if (options.facts) self.facts = options.facts(catalog);

  // The catalog itself may be among the others (a folder holding them all).
  std::string selfReal;
  if (char* real = ::realpath(catalog.treeFile.c_str(), nullptr); real != nullptr) {
    selfReal = real;
    std::free(real);
  }
  std::vector<CatalogState> states;
  std::vector<size_t> otherIndex;
  for (size_t c = 0; c < others.size(); ++c) {
    char* real = ::realpath(others[c].treeFile.c_str(), nullptr);
    const bool same = real != nullptr && selfReal == real;
    std::free(real);
    if (same) continue;
    otherIndex.push_back(c);
    states.emplace_back();
    if (options.facts) states.back().facts = options.facts(others[c]);
  }
  size_t kinds = 0;
  for (const Evidence evidence : kStrongestFirst) {
    if (evidence >= options.evidence && self.Provides(evidence)) ++kinds;
  }
  // Its own list file is read twice and once for each kind of evidence,
  // the others once for each.
  Readings readings(options, 2 + kinds * (1 + states.size()));
  const auto stopped = [&report] {
    report = {};
    report.stopped = true;
    return report;
  };

  // The catalog's own files: which count, and their folders.
  struct OwnFile {
    uint32_t folder;
    bool counts = false;
    bool covered = false;
    int64_t lowest = 0;
  };
  std::vector<OwnFile> files;
  std::vector<FolderInfo> folders;
  FolderBuilder builder(folders);
  std::vector<Scratch> scratches(kReadingThreads);
  std::string& scratch = scratches[0].name;
  FileKey& key = scratches[0].key;
  FileFacts& factsHolder = scratches[0].facts;
  {
    const ListWalk walk = WalkList(
        catalog, self.flavour,
        [&](uint32_t folder, std::string_view path) { builder.Header(folder, path, self.flavour); },
        [&](uint64_t fileLine, uint32_t folder, std::string_view name, std::string_view sizeText) {
          OwnFile file{folder};
          // The exact size where the catalog knows it, else what the size
          // text can tell (a lower bound).
          const FileFacts* facts = FactsFor(self, fileLine, factsHolder);
          if (facts != nullptr && facts->size >= 0) {
            key.size = key.highest = facts->size;
            file.counts = Counts(key, minSize);
            file.lowest = facts->size;
          } else if (KeyOf(Evidence::Weak, name, sizeText, nullptr, key) && Counts(key, minSize)) {
            file.counts = true;
            file.lowest = key.size;
            if (key.highest != key.size) report.exactBytes = false;
          }
          files.push_back(file);
        });
    if (!walk.failure.empty()) {
      report.failure = SkippedCatalogMessage(catalog.treeFile, walk.failure);
      return report;
    }
    report.flavour = walk.flavour;
    if (!readings.Done()) return stopped();
  }

  for (const Evidence evidence : kStrongestFirst) {
    if (evidence < options.evidence) break;
    if (!self.Provides(evidence)) continue;
    // Keys of the files still without a copy.
    KeyIndex keys;
    {
      const ListWalk walk = WalkList(
          catalog, self.flavour, [](uint32_t, std::string_view) {},
          [&](uint64_t fileLine, uint32_t, std::string_view name, std::string_view sizeText) {
            if (!files[fileLine].counts || files[fileLine].covered) return;
            const std::string_view comparable = ComparableName(name, self.flavour.encoding, scratch);
            if (KeyOf(evidence, comparable, sizeText, FactsFor(self, fileLine, factsHolder), key) &&
                Counts(key, minSize)) {
              keys.Add(key, fileLine);
            }
          },
          [&](uint64_t fileLine) {
            return fileLine < files.size() && files[fileLine].counts && !files[fileLine].covered;
          });
      if (!walk.failure.empty()) {
        report.failure = SkippedCatalogMessage(catalog.treeFile, walk.failure);
        return report;
      }
    }
    if (!readings.Done()) return stopped();
    if (keys.empty()) continue;
    keys.Build();
    const KeyIndex& index = keys;

    // Each reading thread marks what it finds in its own marks.
    std::vector<std::vector<bool>> marks(kReadingThreads);
    std::vector<std::unique_ptr<ListFileReader>> readers;
    for (unsigned w = 0; w < kReadingThreads; ++w) {
      readers.push_back(std::make_unique<ListFileReader>(ListFileReader::kPassBufferBytes));
    }
    std::mutex reportLock;
    ForEachCatalog(states.size(), [&](size_t o, unsigned worker) {
      CatalogState& state = states[o];
      if (readings.Stopped()) return;
      if (!state.usable || SharedEvidence(self, state) != evidence) {
        readings.Done();
        return;
      }
      Scratch& scratch = scratches[worker];
      std::vector<bool>& covered = marks[worker];
      if (covered.empty()) covered.resize(files.size());
      const auto found = [&covered](uint64_t own) { covered[own] = true; };
      KeyLookups lookups(index);
      const CatalogFiles& files2 = others[otherIndex[o]];
      const ListWalk walk = WalkList(
          *readers[worker], files2, state.flavour, [](uint32_t, std::string_view) {},
          [&](uint64_t fileLine, uint32_t, std::string_view name, std::string_view sizeText) {
            const FileFacts* facts = FactsFor(state, fileLine, scratch.facts);
            if (KeyOf(evidence, ComparableName(name, state.flavour.encoding, scratch.name), sizeText, facts,
                      lookups.Next())) {
              lookups.Add(found);
            }
          });
      // What was read before a failure counts, as it does line by line.
      lookups.Finish(found);
      if (!walk.failure.empty()) {
        const std::lock_guard lock(reportLock);
        state.usable = false;
        report.skipped.push_back({otherIndex[o], SkippedCatalogMessage(files2.treeFile, walk.failure)});
      }
      readings.Done();
    });
    if (readings.Stopped()) return stopped();
    for (const std::vector<bool>& covered : marks) {
      for (size_t k = 0; k < covered.size(); ++k) {
        if (covered[k]) files[k].covered = true;
      }
    }
  }
  std::sort(report.skipped.begin(), report.skipped.end(),
            [](const CatalogProblem& a, const CatalogProblem& b) { return a.catalog < b.catalog; });

  // Folders none of whose counted files has a copy are one entry each; the
  // `comparable` flag is reused for "has a counted file with a copy".
  std::vector<int64_t> counted(folders.size(), 0);
  std::vector<bool> anyCovered(folders.size(), false);
  for (const OwnFile& file : files) {
    if (!file.counts) {
      ++report.leftOut;
      continue;
    }
    if (file.folder < folders.size()) {
      ++counted[file.folder];
      if (file.covered) anyCovered[file.folder] = true;
    }
    if (file.covered) {
      ++report.coveredFiles;
      report.coveredBytes += file.lowest;
    } else {
      ++report.uncoveredFiles;
      report.uncoveredBytes += file.lowest;
    }
  }
  for (size_t k = folders.size(); k-- > 0;) {
    const int32_t parent = folders[k].parent;
    if (parent < 0) continue;
    counted[size_t(parent)] += counted[k];
    if (anyCovered[k]) anyCovered[size_t(parent)] = true;
  }
  // A folder is reported whole when nothing below it has a copy and its
  // parent is not reported whole.
  std::vector<bool> whole(folders.size(), false);
  for (size_t k = 0; k < folders.size(); ++k) {
    whole[k] = counted[k] > 0 && !anyCovered[k];
  }
  std::unique_ptr<CatalogTree> tree;
  std::string header;
  const ListWalk walk = WalkList(
      catalog, self.flavour,
      [&](uint32_t folder, std::string_view path) {
        header.assign(path);
        if (!whole[folder]) return;
        const int32_t parent = folders[folder].parent;
        if (parent >= 0 && whole[size_t(parent)]) return;
        if (!tree) {
          tree = std::make_unique<CatalogTree>();
          try {
            LoadTreeFile(catalog.treeFile, *tree);
          } catch (const CatalogError&) {
            tree->Clear();
          }
        }
        ShownPath shown = FolderPathShown(path, self.flavour);
        report.uncovered.push_back({std::move(shown.path), TreeSizeText(tree.get(), folder, 0), true,
                                    shown.headerSize, shown.nameAt});
      },
      [&](uint64_t fileLine, uint32_t folder, std::string_view name, std::string_view sizeText) {
        const OwnFile& file = files[fileLine];
        if (!file.counts || file.covered || whole[folder]) return;
        ShownPath shown = FilePath(header, name, self.flavour);
        report.uncovered.push_back({std::move(shown.path), std::string(Trim(sizeText)), false,
                                    shown.headerSize, shown.nameAt});
      },
      [&](uint64_t fileLine) {
        return fileLine < files.size() && files[fileLine].counts && !files[fileLine].covered;
      });
  if (!walk.failure.empty()) report.failure = SkippedCatalogMessage(catalog.treeFile, walk.failure);
  readings.Done();
  return report;
}

}  // namespace tallyscope
