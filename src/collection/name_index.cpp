#include "collection/name_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "catalog/atomic_file_writer.h"
#include "catalog/catalog_file.h"
#include "catalog/error_text.h"
#include "catalog/xdg_folders.h"
#include "find/wildcard_match.h"

namespace tallyscope {
namespace {

constexpr char kMagic[8] = {'T', 'S', 'N', 'A', 'M', 'E', 'I', '1'};
// 2: the identities hold the status-change time; 3: the tables are checked
// page by page, so a search reads only the pages its candidates need.
constexpr uint32_t kVersion = 3;
constexpr uint32_t kEntriesPerGroup = 64;
constexpr uint64_t kTablePageBytes = NameIndex::kTablePageBytes;

// The fixed start of the file; every field is 8-byte aligned data in this
// machine's byte order (the cache is never shared between machines).
struct FileHeader {
  char magic[8];
  uint32_t version;
  uint32_t linesPerBlock;
  FileIdentity tree;
  FileIdentity list;
  uint32_t encoding;
  uint32_t paths;
  uint64_t lineCount;
  uint64_t listSize;
  uint32_t blockCount;
  uint32_t folderCount;
  uint32_t groupCount;
  uint32_t pathSize;
  uint64_t entriesSize;
  uint64_t postingsSize;
  uint64_t checksum;  // over the header (this field as 0), path, groups and page checksums
};
static_assert(sizeof(FileHeader) % 8 == 0);

struct GroupRecord {
  uint32_t firstTrigram;
  uint32_t entryCount;
  uint64_t entriesOffset;   // into the entries section
  uint64_t postingsOffset;  // into the postings section
  uint64_t checksum;        // over the group's entries (each with its list's checksum)
};
static_assert(sizeof(GroupRecord) == 32);

size_t Align8(size_t size) { return (size + 7) & ~size_t(7); }

// Fuzzing builds read damaged indexes past their checksums, so that what the
// checksums would reject is tested too.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kFuzzing = true;
#else
constexpr bool kFuzzing = false;
#endif

// Word-wise hash: fast enough to check a few megabytes of tables on every
// search, and sensitive to any changed byte.

uint64_t Hash64(const void* data, size_t size, uint64_t seed) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint64_t h = seed ^ (uint64_t(size) * 0x9E3779B97F4A7C15ull);
  size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes + at, size - at);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 29);
}

// Each posting list has its own, so that a search reads only the lists it
// wants, not the whole group around them.
uint32_t ListChecksum(const void* data, size_t size) {
  return uint32_t(Hash64(data, size, 0x6c697374ull));
}

void PutVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(char(value | 0x80));
    value >>= 7;
  }
  out.push_back(char(value));
}

// False on a varint running past end or longer than 64 bits.
bool GetVarint(const unsigned char*& at, const unsigned char* end, uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at == end) return false;
    const unsigned char byte = *at++;
    value |= uint64_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

template <typename T>
T Load(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

inline unsigned char Fold(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte + 32 : byte;
}

void AddTrigrams(std::string_view text, std::vector<uint32_t>& out) {
  if (text.size() < 3) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  uint32_t t = uint32_t(Fold(bytes[0])) << 8 | Fold(bytes[1]);
  for (size_t k = 2; k < text.size(); ++k) {
    t = ((t << 8) | Fold(bytes[k])) & 0xFFFFFF;
    out.push_back(t);
  }
}

}  // namespace

std::string DefaultCacheDir() { return XdgCacheHome() + "/tallyscope"; }

std::string IndexFilePath(const std::string& cacheDir, const std::string& absoluteTreeFile) {
  static constexpr char kHex[] = "0123456789abcdef";
  uint64_t h = Hash64(absoluteTreeFile.data(), absoluteTreeFile.size(), 0x74616c6c79ull);
  std::string name(16, '0');
  for (int k = 15; k >= 0; --k, h >>= 4) name[size_t(k)] = kHex[h & 15];
  // The format's version in the name: a search by an older or newer build
  // then keeps its own index instead of writing over this one.
  return cacheDir + "/names/" + name + "-" + std::to_string(kVersion) + ".idx";
}

std::vector<uint32_t> PatternTrigrams(std::string_view pattern, bool wildcards) {
  std::vector<uint32_t> trigrams;
  for (const std::string_view run : LiteralRuns(pattern, wildcards)) AddTrigrams(run, trigrams);
  std::sort(trigrams.begin(), trigrams.end());
  trigrams.erase(std::unique(trigrams.begin(), trigrams.end()), trigrams.end());
  return trigrams;
}

// Posting lists under construction: an open-addressing table from trigram
// to its list of block numbers, delta-coded as it grows.
class NameIndexBuilder::Postings {
 public:
  struct List {
    uint32_t trigram;
    uint32_t last;
    std::string bytes;
  };

  Postings() : slots_(size_t(1) << 12, kEmpty) {}

  // Blocks come in ascending order; a block already on the list is not
  // added again.
  void Add(uint32_t trigram, uint32_t block) {
    List& list = Find(trigram);
    if (list.bytes.empty()) {
      PutVarint(list.bytes, block);
    } else if (block != list.last) {
      PutVarint(list.bytes, block - list.last);
    }
    list.last = block;
  }

  std::vector<List>& lists() { return lists_; }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  static size_t Slot(uint32_t trigram, size_t mask) {
    return size_t((uint64_t(trigram) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }

  List& Find(uint32_t trigram) {
    size_t mask = slots_.size() - 1;
    for (size_t at = Slot(trigram, mask);; at = (at + 1) & mask) {
      const uint32_t index = slots_[at];
      if (index == kEmpty) break;
      if (lists_[index].trigram == trigram) return lists_[index];
    }
    if ((lists_.size() + 1) * 2 > slots_.size()) Grow();
    mask = slots_.size() - 1;
    size_t at = Slot(trigram, mask);
    while (slots_[at] != kEmpty) at = (at + 1) & mask;
    slots_[at] = uint32_t(lists_.size());
    lists_.push_back({trigram, 0, {}});
    return lists_.back();
  }

  void Grow() {
    std::vector<uint32_t> slots(slots_.size() * 2, kEmpty);
    const size_t mask = slots.size() - 1;
    for (uint32_t index = 0; index < lists_.size(); ++index) {
      size_t at = Slot(lists_[index].trigram, mask);
      while (slots[at] != kEmpty) at = (at + 1) & mask;
      slots[at] = index;
    }
    slots_.swap(slots);
  }

  std::vector<uint32_t> slots_;
  std::vector<List> lists_;
};

NameIndexBuilder::NameIndexBuilder()
    : postings_(std::make_unique<Postings>()), seenTrigram_(kSeenSlots), seenStamp_(kSeenSlots, 0) {}
NameIndexBuilder::~NameIndexBuilder() = default;

void NameIndexBuilder::AddLine(uint64_t offset, bool header, std::string_view name) {
  if (lineCount_ % kLinesPerBlock == 0) {
    if (lineCount_ != 0) FlushBlock();
    blockOffsets_.push_back(offset);
    blockFolders_.push_back(uint32_t(folderOffsets_.size()));
  }
  if (header) folderOffsets_.push_back(offset);
  AddTrigrams(name, blockTrigrams_);
  ++lineCount_;
}

void NameIndexBuilder::FlushBlock() {
  // The block's trigrams repeat a lot (names of one folder share words and
  // extensions); a small table stamped with the block number drops the
  // repeats before the large posting table is touched, without sorting.
  const auto block = uint32_t(blockOffsets_.size() - 1);
  const uint32_t stamp = block + 1;
  constexpr size_t kMask = kSeenSlots - 1;
  size_t distinct = 0;
  for (const uint32_t trigram : blockTrigrams_) {
    if (distinct * 2 >= kSeenSlots) {  // a block of very long names
      postings_->Add(trigram, block);
      continue;
    }
    size_t at = size_t((trigram * 0x9E3779B1u) >> 19) & kMask;
    while (seenStamp_[at] == stamp && seenTrigram_[at] != trigram) at = (at + 1) & kMask;
    if (seenStamp_[at] == stamp) continue;
    seenStamp_[at] = stamp;
    seenTrigram_[at] = trigram;
    ++distinct;
    postings_->Add(trigram, block);
  }
  blockTrigrams_.clear();
}

std::string NameIndexBuilder::Serialise(const IndexedCatalog& catalog, uint64_t listSize) {
  if (lineCount_ != 0) FlushBlock();  // the last block, full or not
  if (blockOffsets_.size() >= UINT32_MAX || folderOffsets_.size() >= UINT32_MAX) {
    throw std::length_error("catalog too large to index");
  }
  std::vector<Postings::List>& lists = postings_->lists();
  std::sort(lists.begin(), lists.end(),
            [](const Postings::List& a, const Postings::List& b) { return a.trigram < b.trigram; });

  std::string entries;
  std::string postings;
  std::vector<GroupRecord> groups;
  for (size_t first = 0; first < lists.size(); first += kEntriesPerGroup) {
    const size_t last = std::min(lists.size(), first + kEntriesPerGroup);
    GroupRecord group{};
    group.firstTrigram = lists[first].trigram;
    group.entryCount = uint32_t(last - first);
    group.entriesOffset = entries.size();
    group.postingsOffset = postings.size();
    uint32_t previous = group.firstTrigram;
    for (size_t k = first; k < last; ++k) {
      PutVarint(entries, lists[k].trigram - previous);
      PutVarint(entries, lists[k].bytes.size());
      const uint32_t sum = ListChecksum(lists[k].bytes.data(), lists[k].bytes.size());
      entries.append(reinterpret_cast<const char*>(&sum), sizeof sum);
      previous = lists[k].trigram;
      postings += lists[k].bytes;
      std::string().swap(lists[k].bytes);
    }
    group.checksum = Hash64(entries.data() + group.entriesOffset, entries.size() - group.entriesOffset, 0);
    groups.push_back(group);
  }

  FileHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.version = kVersion;
  header.linesPerBlock = kLinesPerBlock;
  header.tree = catalog.tree;
  header.list = catalog.list;
  header.encoding = catalog.flavour.encoding == TextEncoding::Gb18030 ? 1 : 0;
  header.paths = catalog.flavour.paths == PathFlavour::Posix ? 1 : 0;
  header.lineCount = lineCount_;
  header.listSize = listSize;
  header.blockCount = uint32_t(blockOffsets_.size());
  header.folderCount = uint32_t(folderOffsets_.size());
  header.groupCount = uint32_t(groups.size());
  header.pathSize = uint32_t(catalog.treeFile.size());
  header.entriesSize = entries.size();
  header.postingsSize = postings.size();

  // The block and folder tables, each starting 8-byte aligned, so that no
  // value straddles one of the pages they are checked by.
  std::string tables;
  blockOffsets_.push_back(listSize);  // the end of the last block
  tables.append(reinterpret_cast<const char*>(blockOffsets_.data()), blockOffsets_.size() * 8);
  blockOffsets_.pop_back();
  tables.append(reinterpret_cast<const char*>(blockFolders_.data()), blockFolders_.size() * 4);
  tables.resize(Align8(tables.size()), '\0');
  tables.append(reinterpret_cast<const char*>(folderOffsets_.data()), folderOffsets_.size() * 8);
  std::vector<uint64_t> pageSums;
  for (size_t at = 0; at < tables.size(); at += kTablePageBytes) {
    pageSums.push_back(Hash64(tables.data() + at, std::min<size_t>(kTablePageBytes, tables.size() - at), at));
  }

  std::string out;
  out.reserve(sizeof header + catalog.treeFile.size() + 8 + groups.size() * sizeof(GroupRecord) +
              pageSums.size() * 8 + tables.size() + entries.size() + postings.size());
  out.append(reinterpret_cast<const char*>(&header), sizeof header);
  out.append(catalog.treeFile);
  out.resize(Align8(out.size()), '\0');
  out.append(reinterpret_cast<const char*>(groups.data()), groups.size() * sizeof(GroupRecord));
  out.append(reinterpret_cast<const char*>(pageSums.data()), pageSums.size() * 8);
  const uint64_t checksum = Hash64(out.data() + sizeof header, out.size() - sizeof header,
                                   Hash64(out.data(), sizeof header, 0));
  std::memcpy(out.data() + offsetof(FileHeader, checksum), &checksum, sizeof checksum);
  out += tables;
  out += entries;
  out += postings;
  return out;
}

void NameIndexBuilder::Write(const std::string& path, const IndexedCatalog& catalog,
                             uint64_t listSize) {
  const std::string bytes = Serialise(catalog, listSize);
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    // Each level in turn; one that exists already is fine.
    for (size_t at = path.find('/', 1); at != std::string::npos && at <= slash; at = path.find('/', at + 1)) {
      ::mkdir(path.substr(0, at).c_str(), 0700);
    }
  }
  // A temporary file renamed into place, so that a reader sees the old index
  // or the new one, never half of one. Not synced to disk: after a power cut
  // a cut-short or empty index fails its checks and is built again, which
  // costs less than a sync for every catalog of a collection. Temporaries of
  // writers that were killed are removed first, as the catalog writer does,
  // so that they do not pile up in the cache.
  RemoveStaleTemporaries(path);
  std::string temp;
  const int fd = CreateNamedTemporary(path, temp);
  if (fd < 0) throw CatalogError(CannotCreateFileMessage(path, errno));
  (void)::fchmod(fd, 0600);  // the index names the user's files
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      throw CatalogError(CannotCreateFileMessage(path, error));
    }
    done += size_t(wrote);
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw CatalogError(CannotCreateFileMessage(path, error));
  }
  RemoveOlderFormats(path);
}

void NameIndexBuilder::RemoveOlderFormats(const std::string& path) {
  // An index of an older format is never read again by this build: left in
  // the cache it would hold some 20 bytes per name for nothing. Only the
  // names the cache gives (IndexFilePath) have older siblings.
  const std::string suffix = "-" + std::to_string(kVersion) + ".idx";
  if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return;
  }
  const std::string base = path.substr(0, path.size() - suffix.size());
  ::unlink((base + ".idx").c_str());  // before the version was in the name
  for (uint32_t older = 3; older < kVersion; ++older) {
    ::unlink((base + "-" + std::to_string(older) + ".idx").c_str());
  }
}

struct NameIndex::Group {
  GroupRecord record;
  size_t entriesEnd;
  size_t postingsEnd;
};

std::unique_ptr<NameIndex> NameIndex::Open(const std::string& path, const IndexedCatalog& catalog) {
  // Opened as catalog files are, so that a FIFO or a device in its place
  // never holds the search; a link can only have been put there by someone
  // else, and is not followed. Each is ignored and replaced by the next index
  // written.
  std::unique_ptr<NameIndex> index(new NameIndex);
  if (index->file_.Open(path, /*followLinks=*/false) != 0) return nullptr;
  const uint64_t size = index->file_.Size();
  if (size < sizeof(FileHeader)) return nullptr;

  FileHeader header;
  if (index->file_.ReadAt(reinterpret_cast<char*>(&header), sizeof header, 0) !=
      ssize_t(sizeof header)) {
    return nullptr;
  }
  if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion ||
      header.linesPerBlock != kLinesPerBlock || !(header.tree == catalog.tree) ||
      !(header.list == catalog.list) || header.listSize != uint64_t(catalog.list.size) ||
      header.encoding > 1 || header.paths > 1) {
    return nullptr;
  }
  // Section bounds, in 64-bit arithmetic so that no field can wrap them.
  if (header.blockCount == UINT32_MAX || header.entriesSize > size || header.postingsSize > size ||
      header.pathSize != catalog.treeFile.size() ||
      (header.folderCount > 0 && header.listSize == 0)) {
    return nullptr;
  }
  uint64_t at = sizeof header;
  const uint64_t pathAt = at;
  at = Align8(at + header.pathSize);
  const uint64_t groupsAt = at;
  at += uint64_t(header.groupCount) * sizeof(GroupRecord);
  const uint64_t blockFoldersAt = (uint64_t(header.blockCount) + 1) * 8;
  const uint64_t folderOffsetsAt = Align8(blockFoldersAt + uint64_t(header.blockCount) * 4);
  const uint64_t tablesSize = folderOffsetsAt + uint64_t(header.folderCount) * 8;
  const uint64_t pageCount = (tablesSize + kTablePageBytes - 1) / kTablePageBytes;
  const uint64_t pageSumsAt = at;
  at += pageCount * 8;
  const uint64_t headEnd = at;
  const uint64_t tablesAt = at;
  at += tablesSize;
  const uint64_t entriesAt = at;
  at += header.entriesSize;
  const uint64_t postingsAt = at;
  at += header.postingsSize;
  if (at != size) return nullptr;
  // What every search needs is read whole and checked at once; the block
  // and folder tables, most of the file's front, page by page as a search
  // asks for them (a selective word needs a few pages of them). Read, not
  // mapped: an index cut short while it is in use then reads as damaged
  // instead of faulting.
  std::string& head = index->head_;
  head.resize(size_t(headEnd));
  if (index->file_.ReadAt(head.data(), head.size(), 0) != ssize_t(head.size())) return nullptr;
  const auto* data = reinterpret_cast<const unsigned char*>(head.data());
  if (std::memcmp(data + pathAt, catalog.treeFile.data(), header.pathSize) != 0) return nullptr;
  FileHeader unsummed = header;
  unsummed.checksum = 0;
  if (Hash64(data + sizeof header, size_t(headEnd - sizeof header),
             Hash64(&unsummed, sizeof unsummed, 0)) != header.checksum &&
      !kFuzzing) {
    return nullptr;
  }
  index->flavour_.encoding = header.encoding == 1 ? TextEncoding::Gb18030 : TextEncoding::Utf8;
  index->flavour_.paths = header.paths == 1 ? PathFlavour::Posix : PathFlavour::Windows;
  index->lineCount_ = header.lineCount;
  index->listSize_ = header.listSize;
  index->blockCount_ = header.blockCount;
  index->folderCount_ = header.folderCount;
  index->groupCount_ = header.groupCount;
  index->groups_ = data + groupsAt;
  index->pageSums_ = data + pageSumsAt;
  index->tablesAt_ = tablesAt;
  index->tablesSize_ = tablesSize;
  index->pages_.resize(size_t(pageCount));
  index->blockFoldersAt_ = blockFoldersAt;
  index->folderOffsetsAt_ = folderOffsetsAt;
  index->entriesAt_ = entriesAt;
  index->entriesSize_ = header.entriesSize;
  index->postingsAt_ = postingsAt;
  index->postingsSize_ = header.postingsSize;
  return index;
}

NameIndex::~NameIndex() = default;

const unsigned char* NameIndex::ReadTablePage(uint64_t at) const {
  const size_t page = size_t(at / kTablePageBytes);
  // A page at a time from the allocator's free lists: a buffer for all the
  // tables would be fresh pages from the system, each faulted in by the read.
  ReadTablePages(page, page + 1, std::unique_ptr<unsigned char[]>(new unsigned char[kTablePageBytes]));
  return pages_[page] + at % kTablePageBytes;
}

void NameIndex::ReadTablePages(size_t first, size_t end,
                               std::unique_ptr<unsigned char[]> into) const {
  const uint64_t begin = uint64_t(first) * kTablePageBytes;
  const size_t size = size_t(std::min<uint64_t>(uint64_t(end) * kTablePageBytes, tablesSize_) - begin);
  const bool read =
      file_.ReadAt(reinterpret_cast<char*>(into.get()), size, tablesAt_ + begin) == ssize_t(size);
  for (size_t page = first; page < end; ++page) {
    if (pages_[page] != nullptr) continue;  // read before, and checked
    unsigned char* const bytes = into.get() + (page - first) * kTablePageBytes;
    const uint64_t pageBegin = uint64_t(page) * kTablePageBytes;
    const size_t pageSize = size_t(std::min<uint64_t>(kTablePageBytes, tablesSize_ - pageBegin));
    const bool sound = read && (Hash64(bytes, pageSize, pageBegin) ==
                                    Load<uint64_t>(pageSums_ + page * 8) ||
                                kFuzzing);
    if (!sound) {
      // Zeros name empty blocks at the list file's start: in bounds, and
      // never used, as the search gives the index up on damaged_.
      std::memset(bytes, 0, pageSize);
      damaged_ = true;
    }
    pages_[page] = bytes;
  }
  pageBuffers_.push_back(std::move(into));
}

void NameIndex::ReadAllTablePages(uint64_t from) const {
  if (from >= tablesSize_) return;
  const size_t first = size_t(from / kTablePageBytes);
  const size_t end = pages_.size();
  ReadTablePages(first, end, std::unique_ptr<unsigned char[]>(
                                 new unsigned char[(end - first) * kTablePageBytes]));
}

bool NameIndex::ReadFolderTable() const {
  ReadAllTablePages(folderOffsetsAt_);
  return !damaged_;
}

uint32_t NameIndex::FolderAt(uint64_t offset, uint32_t hint) const {
  if (folderCount_ == 0) return kNoFolder;
  uint32_t low = std::min(hint, folderCount_ - 1);
  uint32_t high = folderCount_;
  if (FolderOffset(low) > offset) {
    if (FolderOffset(0) > offset) return kNoFolder;
    high = low;
    low = 0;
  } else if (low + 1 == folderCount_ || FolderOffset(low + 1) > offset) {
    return low;  // the hint's folder still
  }
  // FolderOffset(low) <= offset, and every folder from high on lies after it.
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    if (FolderOffset(mid) <= offset) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

bool NameIndex::ReadTablesFor(const std::vector<uint32_t>& blocks) const {
  // Candidates enough to touch most pages: the tables in one read.
  if (blocks.size() > pages_.size()) ReadAllTablePages(0);
  if (folderCount_ > 0) (void)FolderOffset(0);
  for (const uint32_t block : blocks) {
    (void)BlockEnd(block);
    const uint32_t folders = FoldersBefore(block);
    if (folders > 0) (void)FolderOffset(folders - 1);
  }
  return !damaged_;
}

std::optional<NameIndex::ListPlace> NameIndex::Find(uint32_t trigram) const {
  // The last group whose first trigram is not above the one sought.
  uint32_t low = 0;
  uint32_t high = groupCount_;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (Load<uint32_t>(groups_ + size_t(mid) * sizeof(GroupRecord)) <= trigram) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  ListPlace place;
  if (low == 0) return place;
  const uint32_t g = low - 1;
  const auto record = Load<GroupRecord>(groups_ + size_t(g) * sizeof(GroupRecord));
  uint64_t entriesEnd = entriesSize_;
  uint64_t postingsEnd = postingsSize_;
  if (g + 1 < groupCount_) {
    const auto next = Load<GroupRecord>(groups_ + size_t(g + 1) * sizeof(GroupRecord));
    entriesEnd = next.entriesOffset;
    postingsEnd = next.postingsOffset;
  }
  if (record.entriesOffset > entriesEnd || entriesEnd > entriesSize_ ||
      record.postingsOffset > postingsEnd || postingsEnd > postingsSize_) {
    return std::nullopt;
  }
  // The group's entries (trigram, list length and checksum); the trigrams
  // of a pattern often share a group, read once for them.
  if (groupRead_ != g) {
    groupRead_ = kNoGroup;
    groupEntries_.assign(size_t(entriesEnd - record.entriesOffset), '\0');
    if (file_.ReadAt(groupEntries_.data(), groupEntries_.size(), entriesAt_ + record.entriesOffset) !=
        ssize_t(groupEntries_.size())) {
      return std::nullopt;
    }
    if (Hash64(groupEntries_.data(), groupEntries_.size(), 0) != record.checksum && !kFuzzing) {
      return std::nullopt;
    }
    groupRead_ = g;
  }
  const auto* entry = reinterpret_cast<const unsigned char*>(groupEntries_.data());
  const unsigned char* const entryEnd = entry + groupEntries_.size();
  uint64_t current = record.firstTrigram;
  uint64_t postingAt = 0;
  const uint64_t groupPostings = postingsEnd - record.postingsOffset;
  for (uint32_t k = 0; k < record.entryCount; ++k) {
    uint64_t delta = 0;
    uint64_t length = 0;
    if (!GetVarint(entry, entryEnd, delta) || !GetVarint(entry, entryEnd, length)) return std::nullopt;
    if (entryEnd - entry < 4) return std::nullopt;
    const uint32_t sum = Load<uint32_t>(entry);
    entry += 4;
    current += delta;
    if (length > groupPostings - postingAt) return std::nullopt;
    if (current == trigram) {
      place.found = true;
      place.offset = postingsAt_ + record.postingsOffset + postingAt;
      place.length = length;
      place.checksum = sum;
      return place;
    }
    if (current > trigram) break;
    postingAt += length;
  }
  return place;
}

std::optional<std::vector<uint32_t>> NameIndex::ReadList(const ListPlace& place) const {
  std::string list(size_t(place.length), '\0');
  if (file_.ReadAt(list.data(), list.size(), place.offset) != ssize_t(list.size())) return std::nullopt;
  if (ListChecksum(list.data(), list.size()) != place.checksum && !kFuzzing) return std::nullopt;
  std::vector<uint32_t> blocks;
  const auto* at = reinterpret_cast<const unsigned char*>(list.data());
  const unsigned char* const end = at + list.size();
  uint64_t block = 0;
  bool first = true;
  while (at < end) {
    uint64_t value = 0;
    if (!GetVarint(at, end, value)) return std::nullopt;
    if (!first && value == 0) return std::nullopt;
    block = first ? value : block + value;
    first = false;
    if (block >= blockCount_) return std::nullopt;
    blocks.push_back(uint32_t(block));
  }
  return blocks;
}

std::optional<std::vector<uint32_t>> NameIndex::Candidates(const std::vector<uint32_t>& trigrams) const {
  std::vector<ListPlace> places;
  for (const uint32_t trigram : trigrams) {
    const std::optional<ListPlace> place = Find(trigram);
    if (!place) return std::nullopt;
    if (!place->found) return std::vector<uint32_t>{};
    places.push_back(*place);
  }
  if (places.empty()) return std::vector<uint32_t>{};
  // The shortest lists first. Once few blocks are left, the longer lists
  // are not read: reading one costs about what reading the blocks it might
  // rule out does, and the search tests every line of a block anyway.
  std::sort(places.begin(), places.end(),
            [](const ListPlace& a, const ListPlace& b) { return a.length < b.length; });
  std::optional<std::vector<uint32_t>> candidates = ReadList(places.front());
  if (!candidates) return std::nullopt;
  std::vector<uint32_t> kept;
  for (size_t k = 1; k < places.size() && candidates->size() > kFewCandidates; ++k) {
    const std::optional<std::vector<uint32_t>> list = ReadList(places[k]);
    if (!list) return std::nullopt;
    kept.clear();
    std::set_intersection(candidates->begin(), candidates->end(), list->begin(), list->end(),
                          std::back_inserter(kept));
    candidates->swap(kept);
  }
  if (!ReadTablesFor(*candidates)) return std::nullopt;
  return candidates;
}

}  // namespace tallyscope
