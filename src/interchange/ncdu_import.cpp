#include "interchange/ncdu_import.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/catalog_lines.h"
#include "catalog/catalog_names.h"
#include "catalog/catalog_writer.h"
#include "catalog/error_text.h"
#include "catalog/text_rules.h"
#include "shell/natural_order.h"

namespace tallyscope::interchange {
namespace {

constexpr uint64_t kNoPiece = ~uint64_t(0);

enum class Kind : uint8_t { File, Folder, Unentered };

// One entry as the spool keeps it, followed by its name's bytes and, for a
// file, its list line (composed as it is read, which leaves the composing
// thread less to do).
struct SpoolEntry {
  uint64_t folder;  // a folder's number (Folder, Unentered)
  int64_t size;
  int64_t mtime;
  uint32_t nameSize;
  uint32_t lineSize;
  Kind kind;
  bool hasSize;
  bool hasMtime;
};

// A piece of one folder's entries: this header, then its entries.
struct PieceHeader {
  uint64_t previous;  // the folder's piece before this one
  uint64_t bytes;     // of the entries that follow
};

// Bytes appended at one end and read back anywhere. The first heldBytes stay
// in memory (most exports fit, and never touch the disk); the rest goes to a
// temporary file, created when first needed.
//
// One thread may append while another reads, as long as the reader keeps to
// bytes that were appended and published (Publish, then a hand-over through
// a lock) before it asked.
class ByteStore {
 public:
  explicit ByteStore(uint64_t heldBytes)
      : heldBytes_(heldBytes), held_(new char[size_t(heldBytes)]) {}  // untouched until written
  ~ByteStore() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ByteStore(const ByteStore&) = delete;
  ByteStore& operator=(const ByteStore&) = delete;

  uint64_t Size() const { return size_; }

  void Append(const char* bytes, size_t size) {
    if (size_ < heldBytes_) {
      const size_t held = size_t(std::min<uint64_t>(size, heldBytes_ - size_));
      std::memcpy(held_.get() + size_, bytes, held);
      size_ += held;
      bytes += held;
      size -= held;
    }
    if (size == 0) return;
    if (file_ == nullptr) {
      file_ = std::tmpfile();
      if (file_ == nullptr) {
        throw CatalogError("Cannot create a temporary file. " + SystemErrorText(errno));
      }
      // Written in large pieces; read back with pread, past the buffer.
      std::setvbuf(file_, nullptr, _IOFBF, size_t(1) << 20);
    }
    if (std::fwrite(bytes, size, 1, file_) != 1) Fail();
    size_ += size;
    unpublished_ = true;
  }

  // What was appended so far can be read (from another thread too).
  void Publish() {
    if (!unpublished_) return;
    if (std::fflush(file_) != 0) Fail();
    unpublished_ = false;
  }

  // The bytes at `at`: in place when held in memory, else read into `scratch`.
  std::string_view View(uint64_t at, size_t bytes, std::string& scratch) {
    if (at + bytes <= heldBytes_) return std::string_view(held_.get() + at, bytes);
    scratch.resize(bytes);
    ReadAt(at, scratch.data(), bytes);
    return scratch;
  }

  void ReadAt(uint64_t at, void* into, size_t bytes) {
    auto* to = static_cast<char*>(into);
    if (at < heldBytes_) {
      const size_t part = size_t(std::min<uint64_t>(bytes, heldBytes_ - at));
      std::memcpy(to, held_.get() + at, part);
      to += part;
      at += part;
      bytes -= part;
    }
    at -= std::min(at, heldBytes_);
    while (bytes > 0) {
      const ssize_t n = ::pread(fileno(file_), to, bytes, off_t(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        throw CatalogError("Cannot read a temporary file. " +
                           SystemErrorText(n == 0 ? EIO : errno));
      }
      to += n;
      at += uint64_t(n);
      bytes -= size_t(n);
    }
  }

 private:
  [[noreturn]] static void Fail() {
    throw CatalogError("Cannot write a temporary file. " + SystemErrorText(errno));
  }

  const uint64_t heldBytes_;
  std::unique_ptr<char[]> held_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  bool unpublished_ = false;
};

// Every folder's entries, as pieces chained from its last one back.
class Spool {
 public:
  explicit Spool(uint64_t heldBytes) : store_(heldBytes) {}

  // Appends a piece and gives its offset.
  uint64_t Write(uint64_t previous, const std::string& entries) {
    const uint64_t at = store_.Size();
    const PieceHeader header{previous, entries.size()};
    store_.Append(reinterpret_cast<const char*>(&header), sizeof header);
    store_.Append(entries.data(), entries.size());
    return at;
  }
  void Publish() { store_.Publish(); }

  // A folder's entries, all its pieces in the order they were written.
  void ReadFolder(uint64_t lastPiece, std::string& entries) {
    pieces_.clear();
    for (uint64_t at = lastPiece; at != kNoPiece;) {
      PieceHeader header{};
      store_.ReadAt(at, &header, sizeof header);
      pieces_.push_back({at, header.bytes});
      at = header.previous;
    }
    entries.clear();
    for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it) {
      const size_t start = entries.size();
      entries.resize(start + it->second);
      store_.ReadAt(it->first + sizeof(PieceHeader), entries.data() + start, it->second);
    }
  }

 private:
  ByteStore store_;
  std::vector<std::pair<uint64_t, uint64_t>> pieces_;
};

void AppendEntry(std::string& to, const NcduEntry& entry, Kind kind, uint64_t folder,
                 std::string& scratch) {
  const size_t at = to.size();
  SpoolEntry e{};
  e.folder = folder;
  e.size = entry.asize.value_or(0);
  e.mtime = entry.mtime.value_or(0);
  e.nameSize = uint32_t(entry.name.size());
  e.kind = kind;
  e.hasSize = entry.asize.has_value();
  e.hasMtime = entry.mtime.has_value();
  to.append(reinterpret_cast<const char*>(&e), sizeof e);
  to.append(entry.name);
  if (kind != Kind::File) return;
  const size_t line = to.size();
  CatalogWriter::AppendFileLine(to, CatalogName(entry.name, ItemKind::File, scratch), e.size);
  e.lineSize = uint32_t(to.size() - line);
  std::memcpy(to.data() + at + offsetof(SpoolEntry, lineSize), &e.lineSize, sizeof e.lineSize);
}

// The record's time for an export's seconds.
int64_t TimeNs(std::optional<int64_t> seconds) {
  if (!seconds || *seconds > INT64_MAX / 1000000000 || *seconds < -(INT64_MAX / 1000000000)) {
    return kNoTime;
  }
  return *seconds * 1000000000;
}
int64_t TimeNs(int64_t seconds) { return TimeNs(std::optional<int64_t>(seconds)); }

void AppendComponent(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

// A growing array that never moves what it holds: growing by doubling would
// copy it and touch twice the memory.
template <typename T>
class ChunkedArray {
 public:
  size_t size() const { return size_; }
  T& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  void push_back(const T& value) {
    resize(size_ + 1);
    (*this)[size_ - 1] = value;
  }
  void resize(size_t size) {
    while (chunks_.size() * kChunk < size) chunks_.push_back(std::make_unique<T[]>(kChunk));
    size_ = std::max(size_, size);
  }

 private:
  static constexpr size_t kChunk = size_t(1) << 14;
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t size_ = 0;
};

// A complete folder, handed from the reading thread to the composing one.
struct FolderJob {
  uint64_t folder;      // its number, given as it began
  uint64_t lastPiece;   // of its first entries, those in the spool
  std::string entries;  // the rest
  std::string path;     // catalog text
  int64_t modifiedNs;
};

// A folder sorted and composed: its lines in the composed store, where its
// sub-folders' numbers are, and its total.
struct ComposedFolder {
  uint64_t linesAt = 0;
  uint64_t linesSize = 0;
  uint64_t nameAt = 0;  // the tree line's name: the end of the header's path
  uint32_t nameSize = 0;
  uint64_t firstChild = 0;
  uint64_t children = 0;
  uint64_t firstFile = 0;
  uint64_t files = 0;
  int64_t total = 0;
  int64_t modifiedNs = kNoTime;
};

// Sorts and composes each folder as soon as the export has given all of it,
// on its own thread, so that this work overlaps the reading: a folder is
// complete before its parent, so its total is known when the parent's is
// summed. At the end the catalog is written from what it composed, in the
// scanner's order.
class Composer {
 public:
  Composer(Spool& spool, uint64_t heldBytes) : spool_(spool), lines_(heldBytes) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Composer() { Stop(); }
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;

  // Takes a complete folder, its spooled entries published. Waits while
  // the folders not yet composed hold too much memory: fresh memory costs
  // more than the wait. Throws what the composing thread failed with, so
  // that reading stops early.
  void Add(FolderJob job) {
    std::unique_lock lock(mutex_);
    if (queuedBytes_ > kQueuedBytes) {
      // Until half is composed, so that the threads do not take turns at
      // every folder.
      readerWaiting_ = true;
      roomy_.wait(lock, [&] { return failure_ || queuedBytes_ <= kQueuedBytes / 2; });
      readerWaiting_ = false;
    }
    if (failure_) std::rethrow_exception(failure_);
    queuedBytes_ += job.entries.size() + kJobBytes;
    jobs_.push_back(std::move(job));
    if (composerWaiting_ && queuedBytes_ >= kWakeBytes) ready_.notify_one();
  }

  // A buffer for a folder's entries, one a composed folder gave back when
  // there is one: memory used again is cheaper than fresh memory.
  std::string Buffer() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return {};
    std::string buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
  }

  // Waits until every folder is composed; throws what composing failed with.
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
      composerWaiting_ = false;
      ready_.notify_one();
    }
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

  // The catalog, from the folder numbered 0 down (after Finish).
  int64_t Write(CatalogWriter& writer, uint64_t files) {
    lines_.Publish();
    writer.Reserve(composed_.size(), files);
    // The scanner's order: each folder, then its sub-folders' subtrees.
    std::vector<std::pair<uint64_t, int>> order;
    order.reserve(composed_.size());
    for (std::vector<std::pair<uint64_t, int>> stack{{0, 0}}; !stack.empty();) {
      const auto [number, depth] = stack.back();
      stack.pop_back();
      order.push_back({number, depth});
      const ComposedFolder& folder = composed_[number];
      for (uint64_t i = folder.firstChild + folder.children; i > folder.firstChild; --i) {
        stack.push_back({children_[i - 1], depth + 1});
      }
    }
    // The list file's checksum on another thread while the lines are written.
    ContentChecksum sum;
    std::exception_ptr sumFailure;
    std::thread summing([&] {
      try {
        std::string scratch;
        for (const auto& [number, depth] : order) {
          ForEachLinePiece(composed_[number], scratch, [&](std::string_view lines) { sum.Add(lines); });
        }
      } catch (...) {
        sumFailure = std::current_exception();
      }
    });
    struct Join {
      std::thread& thread;
      ~Join() {
        if (thread.joinable()) thread.join();
      }
    } join{summing};
    std::string scratch;
    for (const auto& [number, depth] : order) {
      const ComposedFolder& folder = composed_[number];
      const std::string_view name = lines_.View(folder.nameAt, folder.nameSize, scratch);
      writer.BeginComposedFolder(depth, name, folder.total, folder.modifiedNs);
      ForEachLinePiece(folder, scratch, [&](std::string_view lines) { writer.AddComposedLines(lines); });
      for (uint64_t i = folder.firstFile; i < folder.firstFile + folder.files; ++i) {
        writer.AddComposedFile(files_[i].size, files_[i].modifiedNs);
      }
    }
    summing.join();
    if (sumFailure) std::rethrow_exception(sumFailure);
    writer.SetComposedListChecksum(sum);
    return composed_.size() == 0 ? 0 : composed_[0].total;
  }

 private:
  static constexpr size_t kPieceBytes = size_t(1) << 20;
  // Entries waiting in memory to be composed, at most (one folder more may
  // come in), and how much wakes the composing thread when it waits; a
  // folder counts kJobBytes beside its entries.
  static constexpr size_t kQueuedBytes = size_t(2) << 20;
  static constexpr size_t kWakeBytes = size_t(64) << 10;
  static constexpr size_t kJobBytes = 256;
  // Buffers kept for reuse, at most, and the largest kept.
  static constexpr size_t kFreeBuffers = 64;
  static constexpr size_t kLargestFreeBuffer = size_t(1) << 20;

  template <typename Use>
  void ForEachLinePiece(const ComposedFolder& folder, std::string& scratch, Use use) {
    for (uint64_t done = 0; done < folder.linesSize;) {
      const size_t piece = size_t(std::min<uint64_t>(folder.linesSize - done, kPieceBytes));
      use(lines_.View(folder.linesAt + done, piece, scratch));
      done += piece;
    }
  }

  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      ready_.notify_one();
    }
    thread_.join();
  }

  void Run() {
    try {
      for (;;) {
        FolderJob job;
        {
          std::unique_lock lock(mutex_);
          if (jobs_.empty()) {
            composerWaiting_ = true;
            ready_.wait(lock, [&] {
              return stopped_ || finished_ || queuedBytes_ >= kWakeBytes;
            });
            composerWaiting_ = false;
          }
          if (stopped_ || jobs_.empty()) return;
          job = std::move(jobs_.front());
          jobs_.pop_front();
          queuedBytes_ -= job.entries.size() + kJobBytes;
          if (readerWaiting_ && queuedBytes_ <= kQueuedBytes / 2) roomy_.notify_one();
        }
        Compose(job);
        job.entries.clear();
        std::lock_guard lock(mutex_);
        if (free_.size() < kFreeBuffers && job.entries.capacity() <= kLargestFreeBuffer) {
          free_.push_back(std::move(job.entries));
        }
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      roomy_.notify_one();
    }
  }

  ComposedFolder& At(uint64_t number) {
    if (number >= composed_.size()) composed_.resize(number + 1);
    return composed_[number];
  }

  void Flush() {
    lines_.Append(out_.data(), out_.size());
    out_.clear();
  }

  void Compose(FolderJob& job) {
    if (job.lastPiece == kNoPiece) {
      bytes_.swap(job.entries);  // job.entries takes the old buffer back
    } else {
      spool_.ReadFolder(job.lastPiece, bytes_);
      bytes_ += job.entries;
    }
    fileKeys_.clear();
    folderKeys_.clear();
    for (size_t at = 0; at < bytes_.size();) {
      SpoolEntry e;
      std::memcpy(&e, bytes_.data() + at, sizeof e);
      (e.kind == Kind::File ? fileKeys_ : folderKeys_)
          .push_back({std::string_view(bytes_).substr(at + sizeof e, e.nameSize), at});
      at += sizeof e + e.nameSize + e.lineSize;
    }
    // Files and sub-folders are sorted apart, as the scanner's order keeps
    // them. Stable, so that a name the export repeats keeps the export's
    // order. Each kind is often in order already (an export of a catalog,
    // a writer that sorts), which is cheaper to check than to sort.
    const auto less = [](const Key& a, const Key& b) {
      return shell::NaturalCompare(a.name, b.name) < 0;
    };
    for (std::vector<Key>* keys : {&fileKeys_, &folderKeys_}) {
      if (!std::is_sorted(keys->begin(), keys->end(), less)) {
        std::stable_sort(keys->begin(), keys->end(), less);
      }
    }

    ComposedFolder folder;
    folder.modifiedNs = job.modifiedNs;
    folder.linesAt = lines_.Size();
    SetName(folder, job.path);
    CatalogWriter::AppendHeaderLine(out_, job.path);
    folder.firstFile = files_.size();
    for (const Key& key : fileKeys_) {
      SpoolEntry e;
      std::memcpy(&e, bytes_.data() + key.at, sizeof e);
      out_.append(key.name.data() + key.name.size(), e.lineSize);
      if (out_.size() >= kPieceBytes) Flush();
      files_.push_back({e.size, e.hasMtime ? TimeNs(e.mtime) : kNoTime});
      folder.total = AddBytes(folder.total, e.size);
    }
    Flush();
    folder.linesSize = lines_.Size() - folder.linesAt;
    folder.files = files_.size() - folder.firstFile;
    folder.firstChild = children_.size();
    for (const Key& key : folderKeys_) {
      SpoolEntry e;
      std::memcpy(&e, bytes_.data() + key.at, sizeof e);
      children_.push_back(e.folder);
      if (e.kind == Kind::Folder) {
        folder.total = AddBytes(folder.total, At(e.folder).total);
        continue;
      }
      // Not entered: its header line and tree line, nothing below.
      path_ = job.path;
      AppendComponent(path_, CatalogName(key.name, ItemKind::Directory, scratch_));
      ComposedFolder unentered;
      unentered.linesAt = lines_.Size();
      SetName(unentered, path_);
      unentered.firstFile = files_.size();
      unentered.modifiedNs = e.hasMtime ? TimeNs(e.mtime) : kNoTime;
      CatalogWriter::AppendHeaderLine(out_, path_);
      Flush();
      unentered.linesSize = lines_.Size() - unentered.linesAt;
      At(e.folder) = unentered;
    }
    folder.children = children_.size() - folder.firstChild;
    At(job.folder) = folder;
  }

  // The tree line's name is the last component of the header's path, which
  // begins at linesAt.
  static void SetName(ComposedFolder& folder, std::string_view path) {
    std::string_view name = LastComponent(path, kLocalPaths);
    if (name.empty()) name = path;
    folder.nameAt = folder.linesAt + kHeaderPrefix.size() + uint64_t(name.data() - path.data());
    folder.nameSize = uint32_t(name.size());
  }

  struct Key {
    std::string_view name;
    size_t at;
  };

  Spool& spool_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;  // for the composing thread
  std::condition_variable roomy_;  // for the reading thread
  std::deque<FolderJob> jobs_;
  size_t queuedBytes_ = 0;
  std::vector<std::string> free_;
  bool composerWaiting_ = false;
  bool readerWaiting_ = false;
  bool finished_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;

  // The composing thread's own, until Finish.
  ByteStore lines_;
  ChunkedArray<ComposedFolder> composed_;
  ChunkedArray<uint64_t> children_;
  ChunkedArray<RecordEntry> files_;
  std::string bytes_;
  std::vector<Key> fileKeys_;
  std::vector<Key> folderKeys_;
  std::string out_;
  std::string scratch_;
  std::string path_;
};

// The first pass: the export into the spool, each folder handed to the
// composer once it ends.
class SpoolingHandler : public NcduHandler {
 public:
  SpoolingHandler(Spool& spool, Composer& composer) : spool_(spool), composer_(composer) {}

  void BeginFolder(const NcduEntry& folder) override {
    const size_t parentPathSize = path_.size();
    if (open_.empty()) {
      if (folder.name.empty()) throw NcduRejected("the scanned folder has no name");
      std::string_view root = folder.name;
      while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
      path_ = CatalogPathText(root);
    } else {
      CheckName(folder.name);
      // Folders on the way down keep their entries in memory up to a total;
      // beyond it they go to the spool, so that depth cannot grow memory.
      if (held_ > kHeldBytes) {
        for (Open& open : open_) Flush(open);
      }
      AppendComponent(path_, CatalogName(folder.name, ItemKind::Directory, scratch_));
    }
    open_.push_back({std::string(folder.name), parentPathSize, kNoPiece, composer_.Buffer(),
                     folder.asize, folder.mtime, 0, numbers_++});
    ++folders_;
  }

  void File(const NcduEntry& file) override {
    if (open_.empty()) throw NcduRejected("the scanned item is no folder");
    CheckName(file.name);
    const std::string_view mark = file.excluded;
    if (mark.empty()) {
      CountEntry();
      Append(file, Kind::File, 0);
      ++files_;
    } else if (mark == "otherfs" || mark == "othfs" || mark == "kernfs" || mark == "frmlnk") {
      NcduEntry folder = file;
      folder.asize.reset();
      CountEntry();
      Append(folder, Kind::Unentered, numbers_++);
      ++folders_;
    } else {
      ++leftOut_;
    }
  }

  void EndFolder() override {
    Open& done = open_.back();
    held_ -= done.entries.size();
    if (done.lastPiece != kNoPiece) spool_.Publish();  // before the composer may read it
    composer_.Add({done.number, done.lastPiece, std::move(done.entries), path_, TimeNs(done.mtime)});
    path_.resize(done.parentPathSize);
    name_.swap(done.name);
    NcduEntry entry;
    entry.name = name_;
    entry.asize = done.asize;
    entry.mtime = done.mtime;
    const uint64_t number = done.number;
    open_.pop_back();
    if (open_.empty()) return;
    CountEntry();
    Append(entry, Kind::Folder, number);
  }

  uint64_t Folders() const { return folders_; }
  uint64_t Files() const { return files_; }
  uint64_t LeftOut() const { return leftOut_; }

 private:
  struct Open {
    std::string name;
    size_t parentPathSize;  // of path_
    uint64_t lastPiece;     // of the entries spooled so far
    std::string entries;    // the rest
    std::optional<int64_t> asize;
    std::optional<int64_t> mtime;
    uint64_t count = 0;  // of entries
    uint64_t number = 0;
  };

  // A folder's entries go to the spool in pieces of about this size, so
  // that a long folder is never held while it is read.
  static constexpr size_t kPendingBytes = size_t(1) << 20;
  // The open folders' entries held in memory, at most (beyond a piece).
  static constexpr size_t kHeldBytes = size_t(8) << 20;

  void Append(const NcduEntry& entry, Kind kind, uint64_t folder) {
    Open& open = open_.back();
    const size_t before = open.entries.size();
    AppendEntry(open.entries, entry, kind, folder, scratch_);
    held_ += open.entries.size() - before;
    if (open.entries.size() >= kPendingBytes) Flush(open);
  }

  void CountEntry() {
    if (++open_.back().count > kMaxImportFolderEntries) {
      throw NcduRejected("a folder with more than " + std::to_string(kMaxImportFolderEntries) +
                         " entries, more than a catalog folder is sorted from");
    }
  }

  // A name the catalog could not take as one path component.
  static void CheckName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
      throw NcduRejected("an entry named \"" + std::string(name.substr(0, 200)) +
                         "\", which no folder can hold");
    }
  }

  void Flush(Open& open) {
    if (open.entries.empty()) return;
    open.lastPiece = spool_.Write(open.lastPiece, open.entries);
    held_ -= open.entries.size();
    open.entries.clear();
  }

  Spool& spool_;
  Composer& composer_;
  std::vector<Open> open_;
  size_t held_ = 0;  // bytes of entries in open folders' buffers
  std::string path_;     // of the innermost open folder
  std::string name_;     // of the folder just ended
  std::string scratch_;
  uint64_t numbers_ = 0;
  uint64_t folders_ = 0;
  uint64_t files_ = 0;
  uint64_t leftOut_ = 0;
};

}  // namespace

ImportResult ImportNcdu(ByteSource& source, const std::string& sourceName,
                        const std::string& treeFile, uint64_t spoolBytesInMemory) {
  ImportResult result;
  result.treeFile = treeFile;
  result.listFile = ListFilePathFor(treeFile);
  // Created first, like create's: a folder that cannot take the files fails
  // the import before the export is read.
  CatalogWriter writer(result.treeFile, result.listFile);
  Spool spool(spoolBytesInMemory);
  Composer composer(spool, spoolBytesInMemory);
  SpoolingHandler handler(spool, composer);
  ReadNcduExport(source, sourceName, handler);
  composer.Finish();
  result.total = composer.Write(writer, handler.Files());
  writer.Save();
  result.folders = handler.Folders();
  result.files = handler.Files();
  result.leftOut = handler.LeftOut();
  return result;
}

}  // namespace tallyscope::interchange
