#include "interchange/ncdu_import.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/catalog_names.h"
#include "catalog/catalog_writer.h"
#include "catalog/error_text.h"
#include "catalog/text_rules.h"
#include "shell/natural_order.h"

namespace tallyscope::interchange {
namespace {

constexpr uint64_t kNoPiece = ~uint64_t(0);

enum class Kind : uint8_t { File, Folder, Unentered };

// One entry as the spool keeps it, followed by its name's bytes.
struct SpoolEntry {
  uint64_t lastPiece;  // a folder's last piece of entries
  int64_t size;
  int64_t mtime;
  uint32_t nameSize;
  Kind kind;
  bool hasSize;
  bool hasMtime;
};

// A piece of one folder's entries: this header, then its entries.
struct PieceHeader {
  uint64_t previous;  // the folder's piece before this one
  uint64_t bytes;     // of the entries that follow
};

// The first heldBytes of the spool stay in memory (most exports fit, and
// never touch the disk); the rest goes to a temporary file, created when
// first needed.
class Spool {
 public:
  explicit Spool(uint64_t heldBytes) : heldBytes_(heldBytes) {
    held_.reserve(size_t(heldBytes));  // address space only, until written
  }
  ~Spool() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Appends a piece and gives its offset.
  uint64_t Write(uint64_t previous, const std::string& entries) {
    const uint64_t at = size_;
    const PieceHeader header{previous, entries.size()};
    Append(reinterpret_cast<const char*>(&header), sizeof header);
    Append(entries.data(), entries.size());
    return at;
  }

  // A folder's entries, all its pieces in the order they were written.
  void ReadFolder(uint64_t lastPiece, std::string& entries) {
    if (file_ != nullptr && !flushed_) {
      if (std::fflush(file_) != 0) Fail();
      flushed_ = true;
    }
    pieces_.clear();
    for (uint64_t at = lastPiece; at != kNoPiece;) {
      PieceHeader header{};
      ReadAt(at, &header, sizeof header);
      pieces_.push_back({at, header.bytes});
      at = header.previous;
    }
    entries.clear();
    for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it) {
      const size_t start = entries.size();
      entries.resize(start + it->second);
      ReadAt(it->first + sizeof(PieceHeader), entries.data() + start, it->second);
    }
  }

 private:
  [[noreturn]] static void Fail() {
    throw CatalogError("Cannot write a temporary file. " + SystemErrorText(errno));
  }
  void Append(const char* bytes, size_t size) {
    if (size_ < heldBytes_) {
      const size_t held = size_t(std::min<uint64_t>(size, heldBytes_ - size_));
      held_.append(bytes, held);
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
  }
  void ReadAt(uint64_t at, void* into, size_t bytes) {
    auto* to = static_cast<char*>(into);
    if (at < held_.size()) {
      const size_t part = size_t(std::min<uint64_t>(bytes, held_.size() - at));
      std::memcpy(to, held_.data() + at, part);
      to += part;
      at += part;
      bytes -= part;
    }
    at -= held_.size();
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

  const uint64_t heldBytes_;
  std::string held_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  bool flushed_ = false;
  std::vector<std::pair<uint64_t, uint64_t>> pieces_;
};

void AppendEntry(std::string& to, const NcduEntry& entry, Kind kind, uint64_t lastPiece) {
  SpoolEntry e{};
  e.lastPiece = lastPiece;
  e.size = entry.asize.value_or(0);
  e.mtime = entry.mtime.value_or(0);
  e.nameSize = uint32_t(entry.name.size());
  e.kind = kind;
  e.hasSize = entry.asize.has_value();
  e.hasMtime = entry.mtime.has_value();
  to.append(reinterpret_cast<const char*>(&e), sizeof e);
  to.append(entry.name);
}

// The first pass: the export into the spool.
class SpoolingHandler : public NcduHandler {
 public:
  explicit SpoolingHandler(Spool& spool) : spool_(spool) {}

  void BeginFolder(const NcduEntry& folder) override {
    if (open_.empty()) {
      if (folder.name.empty()) throw NcduRejected("the scanned folder has no name");
      rootName_ = folder.name;
      rootEntry_ = folder;
      rootEntry_.name = {};
      rootEntry_.excluded = {};
    } else {
      CheckName(folder.name);
      // The parent's entries so far go out, so that only the innermost
      // folder's are ever held.
      Flush();
    }
    open_.push_back({std::string(folder.name), kNoPiece, folder.asize, folder.mtime, 0});
    ++folders_;
  }

  void File(const NcduEntry& file) override {
    if (open_.empty()) throw NcduRejected("the scanned item is no folder");
    CheckName(file.name);
    const std::string_view mark = file.excluded;
    if (mark.empty()) {
      CountEntry();
      AppendEntry(pending_, file, Kind::File, kNoPiece);
      ++files_;
    } else if (mark == "otherfs" || mark == "othfs" || mark == "kernfs" || mark == "frmlnk") {
      NcduEntry folder = file;
      folder.asize.reset();
      CountEntry();
      AppendEntry(pending_, folder, Kind::Unentered, kNoPiece);
      ++folders_;
    } else {
      ++leftOut_;
    }
    if (pending_.size() >= kPendingBytes) Flush();
  }

  void EndFolder() override {
    Flush();
    Open done = std::move(open_.back());
    open_.pop_back();
    if (open_.empty()) {
      rootPiece_ = done.lastPiece;
      return;
    }
    NcduEntry entry;
    entry.name = done.name;
    entry.asize = done.asize;
    entry.mtime = done.mtime;
    CountEntry();
    AppendEntry(pending_, entry, Kind::Folder, done.lastPiece);
    if (pending_.size() >= kPendingBytes) Flush();
  }

  const std::string& RootName() const { return rootName_; }
  uint64_t RootPiece() const { return rootPiece_; }
  uint64_t Folders() const { return folders_; }
  uint64_t Files() const { return files_; }
  uint64_t LeftOut() const { return leftOut_; }
  const NcduEntry& Root() const { return rootEntry_; }

 private:
  struct Open {
    std::string name;
    uint64_t lastPiece;
    std::optional<int64_t> asize;
    std::optional<int64_t> mtime;
    uint64_t entries = 0;
  };

  // The innermost folder's entries go to the spool in pieces of about this
  // size, so that a long folder is never held while it is read.
  static constexpr size_t kPendingBytes = size_t(1) << 20;

  void CountEntry() {
    if (++open_.back().entries > kMaxImportFolderEntries) {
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

  void Flush() {
    if (pending_.empty()) return;
    open_.back().lastPiece = spool_.Write(open_.back().lastPiece, pending_);
    pending_.clear();
  }

  Spool& spool_;
  std::vector<Open> open_;
  std::string pending_;  // entries of the innermost open folder not yet spooled
  std::string rootName_;
  NcduEntry rootEntry_;
  uint64_t rootPiece_ = kNoPiece;
  uint64_t folders_ = 0;
  uint64_t files_ = 0;
  uint64_t leftOut_ = 0;
};

// A folder's entries read back from the spool, in the scanner's order.
struct Listing {
  std::string bytes;
  std::vector<size_t> order;  // offsets of the entries in `bytes`

  SpoolEntry Entry(size_t i) const {
    SpoolEntry e;
    std::memcpy(&e, bytes.data() + order[i], sizeof e);
    return e;
  }
  std::string_view Name(size_t i) const {
    const SpoolEntry e = Entry(i);
    return std::string_view(bytes).substr(order[i] + sizeof e, e.nameSize);
  }

  void Load(Spool& spool, uint64_t lastPiece) {
    spool.ReadFolder(lastPiece, bytes);
    // What the sort compares, kept apart so that it never decodes an entry.
    struct Key {
      std::string_view name;
      size_t at;
      bool folder;
    };
    std::vector<Key> keys;
    for (size_t at = 0; at < bytes.size();) {
      SpoolEntry e;
      std::memcpy(&e, bytes.data() + at, sizeof e);
      keys.push_back({std::string_view(bytes).substr(at + sizeof e, e.nameSize), at,
                      e.kind != Kind::File});
      at += sizeof e + e.nameSize;
    }
    // Stable, so that a name the export repeats keeps the export's order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      return shell::CompareFolderItems(a.folder, a.name, b.folder, b.name) < 0;
    });
    order.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].at;
  }
};

ExactData ExactOf(const SpoolEntry& e) {
  ExactData data;
  if (e.hasSize && e.kind == Kind::File) data.size = e.size;
  if (e.hasMtime) data.mtime = e.mtime;
  return data;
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

// The second pass: the spool into the writer, as the scanner would feed it.
int64_t WriteCatalog(Spool& spool, const SpoolingHandler& read, CatalogSink& sink) {
  struct Frame {
    Listing listing;
    size_t next = 0;
    size_t number = 0;
    int64_t total = 0;
    size_t parentPathSize = 0;
    int depth = 0;
  };
  std::string path = read.RootName();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  path = CatalogPathText(path);
  std::string scratch;
  std::vector<Frame> stack;
  int64_t rootTotal = 0;

  const auto visit = [&](uint64_t lastPiece, int depth, size_t parentPathSize,
                         const ExactData& own) {
    std::string_view name = LastComponent(path, kLocalPaths);
    if (name.empty()) name = path;
    Frame frame;
    frame.number = sink.BeginFolder(depth, name, path, -1, TimeNs(own.mtime));
    frame.depth = depth;
    frame.parentPathSize = parentPathSize;
    frame.listing.Load(spool, lastPiece);
    const Listing& listing = frame.listing;
    for (size_t i = 0; i < listing.order.size(); ++i) {
      const SpoolEntry e = listing.Entry(i);
      if (e.kind != Kind::File) continue;
      const std::string_view written = CatalogName(listing.Name(i), ItemKind::File, scratch);
      sink.AddFile(written, e.size, e.hasMtime ? TimeNs(e.mtime) : kNoTime);
      frame.total = AddBytes(frame.total, e.size);
    }
    stack.push_back(std::move(frame));
  };

  ExactData rootData;
  if (read.Root().mtime) rootData.mtime = read.Root().mtime;
  visit(read.RootPiece(), 0, path.size(), rootData);
  while (!stack.empty()) {
    Frame& top = stack.back();
    size_t i = top.next;
    while (i < top.listing.order.size() && top.listing.Entry(i).kind == Kind::File) ++i;
    if (i >= top.listing.order.size()) {
      sink.EndFolder(top.number, top.total);
      const int64_t total = top.total;
      path.resize(top.parentPathSize);
      stack.pop_back();
      if (stack.empty()) {
        rootTotal = total;
      } else {
        stack.back().total = AddBytes(stack.back().total, total);
      }
      continue;
    }
    top.next = i + 1;
    const SpoolEntry e = top.listing.Entry(i);
    const size_t pathSize = path.size();
    AppendComponent(path, CatalogName(top.listing.Name(i), ItemKind::Directory, scratch));
    if (e.kind == Kind::Unentered) {
      std::string_view name = LastComponent(path, kLocalPaths);
      const ExactData data = ExactOf(e);
      const size_t number = sink.BeginFolder(top.depth + 1, name, path, -1, TimeNs(data.mtime));
      sink.EndFolder(number, 0);
      path.resize(pathSize);
    } else {
      visit(e.lastPiece, top.depth + 1, pathSize, ExactOf(e));  // `top` may move
    }
  }
  return rootTotal;
}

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
  SpoolingHandler handler(spool);
  ReadNcduExport(source, sourceName, handler);
  result.total = WriteCatalog(spool, handler, writer);
  writer.Save();
  result.folders = handler.Folders();
  result.files = handler.Files();
  result.leftOut = handler.LeftOut();
  return result;
}

}  // namespace tallyscope::interchange
