#include "shell/archive_folder.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "shell/file_system_folder.h"
#include "shell/zip_names.h"

namespace tallyscope::shell {
namespace {

constexpr size_t kReadBlock = 128 << 10;
// What is read from an archive file at a time. Readers of indexed formats
// (ISO, 7z) move to each member's data and may read there before they pass
// it over: a large block would read most of a disc image of small files.
constexpr size_t kFileBlock = 16 << 10;
constexpr uint64_t kProgressStep = 8ull << 20;
// Retries in a row after which a reader is taken to make no progress.
constexpr int kMaxRetries = 16;

// libarchive turns names stored as UTF-16 (7z, RAR, Joliet) into the
// thread's character set; under the "C" locale that loses every non-ASCII
// name. The reading thread uses UTF-8 while it reads.
class Utf8Locale {
 public:
  Utf8Locale() {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8 != nullptr) previous_ = ::uselocale(utf8);
  }
  ~Utf8Locale() {
    if (previous_ != nullptr) ::uselocale(previous_);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t previous_ = nullptr;
};

std::string ErrorText(archive* a) {
  const char* text = ::archive_error_string(a);
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("unknown error");
}

// The one member of a file compressed on its own: the archive's name without
// its last extension.
std::string SingleMemberName(const std::string& archiveName) {
  const size_t dot = archiveName.rfind('.');
  std::string name = dot == std::string::npos || dot == 0 ? archiveName : archiveName.substr(0, dot);
  return name.empty() ? std::string("data") : name;
}

bool LooksLikeZip(const unsigned char* head, size_t size) {
  return size >= 4 && head[0] == 'P' && head[1] == 'K' &&
         ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6) ||
          (head[2] == 7 && head[3] == 8));
}

// An archive file as libarchive's input: read, skipped and sought on its
// descriptor (a reader that can seek goes straight to what it needs, as the
// ISO and 7z readers do).
struct FileInput {
  int fd = -1;
  uint64_t size = 0;
  std::vector<char> buffer = std::vector<char>(kFileBlock);
  // The file holds no data, only a hole (HoldsOnlyAHole): its zeros come
  // from `buffer`, which nothing writes, in the same blocks read() would give,
  // without a system call each.
  bool hole = false;
  uint64_t at = 0;  // where a hole is read
  // Called after every read, so that a long member (a compressed one being
  // passed over is read through) still reports and can be stopped: false
  // stops the reading.
  bool (*onRead)(void* context) = nullptr;
  void* context = nullptr;

  static la_ssize_t Read(archive* a, void* data, const void** block) {
    auto& input = *static_cast<FileInput*>(data);
    *block = input.buffer.data();
    if (input.hole) return input.ReadHole(a);
    for (;;) {
      const ssize_t n = ::read(input.fd, input.buffer.data(), input.buffer.size());
      if (n >= 0) {
        if (input.onRead != nullptr && !input.onRead(input.context)) {
          ::archive_set_error(a, ECANCELED, "reading stopped");
          return -1;
        }
        return n;
      }
      if (errno != EINTR) {
        ::archive_set_error(a, errno, "%s", std::strerror(errno));
        return -1;
      }
    }
  }
  static la_int64_t Skip(archive*, void* data, la_int64_t request) {
    auto& input = *static_cast<FileInput*>(data);
    const off_t at = input.hole ? off_t(input.at) : ::lseek(input.fd, 0, SEEK_CUR);
    if (at < 0 || request <= 0) return 0;
    // Never past the end: the reader then sees the file end where it is.
    const auto room = input.size > uint64_t(at) ? int64_t(input.size - uint64_t(at)) : int64_t(0);
    const int64_t step = std::min<int64_t>(request, room);
    if (input.hole) {
      input.at += uint64_t(step);
      return step;
    }
    return ::lseek(input.fd, step, SEEK_CUR) < 0 ? 0 : step;
  }
  static la_int64_t Seek(archive* a, void* data, la_int64_t offset, int whence) {
    auto& input = *static_cast<FileInput*>(data);
    const off_t at = input.hole ? input.SeekHole(offset, whence) : ::lseek(input.fd, offset, whence);
    if (at < 0) {
      ::archive_set_error(a, errno, "%s", std::strerror(errno));
      return ARCHIVE_FATAL;
    }
    return at;
  }

  la_ssize_t ReadHole(archive* a) {
    const uint64_t n = at < size ? std::min<uint64_t>(buffer.size(), size - at) : 0;
    at += n;
    if (onRead != nullptr && !onRead(context)) {
      ::archive_set_error(a, ECANCELED, "reading stopped");
      return -1;
    }
    return la_ssize_t(n);
  }
  // As lseek moves in a file.
  off_t SeekHole(la_int64_t offset, int whence) {
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(at) : int64_t(size);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
      errno = EINVAL;
      return -1;
    }
    if (offset > 0 && base > INT64_MAX - offset) {
      errno = EOVERFLOW;
      return -1;
    }
    if (base + offset < 0) {
      errno = EINVAL;
      return -1;
    }
    at = uint64_t(base + offset);
    return off_t(at);
  }
};

// A regular file of nothing but a hole (sparse, never written) holds only
// zeros: no compression or archive format has a signature of zeros, yet a
// reader still looks for one in every block it asks for. Leaves the file's
// offset at its start.
bool HoldsOnlyAHole(int fd, uint64_t size) {
  if (size == 0) return false;
  const off_t data = ::lseek(fd, 0, SEEK_DATA);
  if (data < 0) return errno == ENXIO;
  if (data != 0) ::lseek(fd, 0, SEEK_SET);
  return false;
}

// Decompresses an archive file in a thread of its own while the reading
// thread takes the archive apart, as `gzip -d | tar -t` do on two
// processors: a compressed tar is otherwise one processor's work. Only for
// files with a compression around them, which are streams anyway; the reading
// thread alone reports progress and stops.
class Decompressor {
 public:
  // Null when the file has no compression around it (or it cannot be
  // told); the file's offset is then back at its start.
  static std::unique_ptr<Decompressor> Start(FileInput& input) {
    std::unique_ptr<Decompressor> d(new Decompressor());
    d->outer_ = ::archive_read_new();
    ::archive_read_support_filter_all(d->outer_);
    ::archive_read_support_format_raw(d->outer_);
    ::archive_read_set_read_callback(d->outer_, &FileInput::Read);
    ::archive_read_set_skip_callback(d->outer_, &FileInput::Skip);
    ::archive_read_set_callback_data(d->outer_, &input);
    archive_entry* entry = nullptr;
    if (::archive_read_open1(d->outer_) != ARCHIVE_OK ||
        ::archive_read_next_header(d->outer_, &entry) != ARCHIVE_OK ||
        ::archive_filter_count(d->outer_) <= 1) {
      d.reset();
      ::lseek(input.fd, 0, SEEK_SET);
      return nullptr;
    }
    d->thread_ = std::thread([raw = d.get()] { raw->Run(); });
    return d;
  }

  ~Decompressor() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    ::archive_read_free(outer_);
  }

  // libarchive's read callback for the reading thread.
  static la_ssize_t Read(archive* a, void* data, const void** block) {
    auto& d = *static_cast<Decompressor*>(data);
    if (d.onRead != nullptr && !d.onRead(d.context)) {
      ::archive_set_error(a, ECANCELED, "reading stopped");
      return -1;
    }
    std::unique_lock lock(d.mutex_);
    d.changed_.wait(lock, [&] { return !d.blocks_.empty() || d.done_; });
    if (d.blocks_.empty()) {
      if (d.error_.empty()) return 0;
      ::archive_set_error(a, EIO, "%s", d.error_.c_str());
      return -1;
    }
    d.current_ = std::move(d.blocks_.front());
    d.blocks_.pop_front();
    d.changed_.notify_all();
    *block = d.current_.data();
    return la_ssize_t(d.current_.size());
  }

  bool (*onRead)(void* context) = nullptr;
  void* context = nullptr;

 private:
  static constexpr size_t kQueued = 16;

  Decompressor() = default;

  void Run() {
    std::string error;
    for (;;) {
      // Block by block: archive_read_data would drop what it had read
      // before an error, and a truncated stream must hand on all it holds.
      const void* data = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int r = ::archive_read_data_block(outer_, &data, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) {
        error = ErrorText(outer_);
        break;
      }
      if (size == 0) continue;
      std::string block(static_cast<const char*>(data), size);
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return blocks_.size() < kQueued || stop_; });
      if (stop_) return;
      blocks_.push_back(std::move(block));
      changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
    done_ = true;
    changed_.notify_all();
  }

  archive* outer_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> blocks_;
  std::string current_;
  std::string error_;
  bool done_ = false;
  bool stop_ = false;
};

}  // namespace

// One pass over the archive: headers, sizes, nested members.
struct StreamArchive::Reader {
  StreamArchive& out;
  archive* a = nullptr;
  std::string name;
  std::string path;
  uint64_t fileSize = 0;
  int fd = -1;  // the archive file, when it is one
  bool compressedOutside = false;  // its bytes come decompressed already
  uint64_t nextProgress = kProgressStep;
  std::vector<char> scratch;

  Reader(StreamArchive& archive, std::string ownName, std::string ownPath)
      : out(archive), name(std::move(ownName)), path(std::move(ownPath)) {
    a = ::archive_read_new();
    ::archive_read_support_filter_all(a);
    ::archive_read_support_format_all(a);
    // A file compressed on its own is no archive format: "raw" takes it,
    // and only when a compression was found (below).
    ::archive_read_support_format_raw(a);
  }
  ~Reader() { ::archive_read_free(a); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool Aborted() const {
    return out.context_.abort != nullptr && out.context_.abort->load(std::memory_order_relaxed);
  }

  void Progress() {
    if (out.context_.progress == nullptr || !*out.context_.progress || fileSize == 0) return;
    const off_t at = fd >= 0 ? ::lseek(fd, 0, SEEK_CUR) : off_t(-1);
    const auto done = at >= 0 ? uint64_t(at) : uint64_t(::archive_filter_bytes(a, -1));
    if (done < nextProgress) return;
    nextProgress = done + kProgressStep;
    (*out.context_.progress)(path, done, fileSize);
  }

  // Reads the current member's data: into `keep` up to `limit` bytes when
  // given, counting all of it. False when the data could not be read.
  bool ReadData(std::string* keep, uint64_t limit, uint64_t& total, std::string& error) {
    if (scratch.empty()) scratch.resize(kReadBlock);
    total = 0;
    int retries = 0;
    for (;;) {
      const la_ssize_t n = ::archive_read_data(a, scratch.data(), scratch.size());
      if (n == 0) return true;
      if (n == ARCHIVE_RETRY) {
        if (++retries > kMaxRetries) {
          error = "no progress reading";
          return false;
        }
        continue;
      }
      if (n < 0) {
        error = ErrorText(a);
        return n == ARCHIVE_WARN;
      }
      retries = 0;
      total += uint64_t(n);
      if (keep != nullptr) {
        if (total > limit) {
          keep = nullptr;
        } else {
          keep->append(scratch.data(), size_t(n));
        }
      }
      Progress();
      if (Aborted()) {
        error = "reading stopped";
        return false;
      }
    }
  }

  FolderStatus Run() {
    out.tree_ = MemberTree();
    bool single = false;
    int retries = 0;
    size_t members = 0;
    for (;;) {
      if (Aborted()) return {};
      archive_entry* entry = nullptr;
      const int r = ::archive_read_next_header(a, &entry);
      if (r == ARCHIVE_EOF) break;
      if (r == ARCHIVE_RETRY) {
        if (++retries > kMaxRetries) {
          out.notices_.push_back("archive read no further after " + std::to_string(members) +
                                 " members (no progress)");
          break;
        }
        continue;
      }
      retries = 0;
      if (r < ARCHIVE_WARN && Aborted()) return {};
      if (members == 0 && r >= ARCHIVE_WARN) {
        // Formats are known by the first header; "raw" without any
        // compression is a file of no known kind.
        if (::archive_format(a) == ARCHIVE_FORMAT_RAW) {
          if (::archive_filter_count(a) <= 1 && !compressedOutside) {
            return FolderStatus::Failure(EIO, "not an archive of a known kind");
          }
          single = true;
        }
      }
      if (r < ARCHIVE_WARN) {
        if (members == 0) {
          return FolderStatus::Failure(EIO, "damaged or unreadable archive (" + ErrorText(a) + ")");
        }
        out.notices_.push_back("archive damaged or cut short after " + std::to_string(members) +
                               " members, the rest not listed (" + ErrorText(a) + ")");
        break;
      }
      ++members;
      if (!Add(entry, single)) break;
      Progress();
    }
    if (::archive_read_has_encrypted_entries(a) > 0) {
      out.notices_.insert(out.notices_.begin(),
                          "encrypted archive (names and sizes listed, contents not read)");
    }
    return {};
  }

  // False when reading must stop.
  bool Add(archive_entry* entry, bool single) {
    std::string memberPath;
    if (single) {
      memberPath = SingleMemberName(name);
    } else {
      const char* utf8 = ::archive_entry_pathname_utf8(entry);
      const char* raw = utf8 != nullptr ? utf8 : ::archive_entry_pathname(entry);
      memberPath = raw != nullptr ? ZipNameToUtf8(raw) : std::string();
    }
    const auto type = ::archive_entry_filetype(entry);
    const bool encrypted = ::archive_entry_is_encrypted(entry) != 0;
    Node file;
    file.encrypted = encrypted;
    const bool sizeKnown = ::archive_entry_size_is_set(entry) != 0;
    file.size = sizeKnown ? std::max<int64_t>(0, ::archive_entry_size(entry)) : 0;
    if (::archive_entry_mtime_is_set(entry) != 0) {
      file.modifiedNs = int64_t(::archive_entry_mtime(entry)) * 1000000000 +
                        ::archive_entry_mtime_nsec(entry);
    }
    std::string unlisted;
    const int64_t placed = out.tree_.Add(memberPath, type == AE_IFDIR, std::move(file), unlisted);
    if (placed < 0) {
      // Tars made of "." hold the folder "./" itself.
      if (type != AE_IFDIR) out.notices_.push_back(std::move(unlisted));
      return true;
    }
    const auto index = uint32_t(placed);
    if (out.tree_.node(index).isDirectory) return true;
    const bool regular = type == AE_IFREG || type == 0;
    // No node is added while Capture runs: the reference stays valid.
    Node& node = out.tree_.node(index);
    node.isArchive = regular && HasArchiveExtension(node.name);
    if (!node.isArchive && !(regular && !sizeKnown)) return true;
    std::string refusal;
    const bool keepGoing = Capture(node, sizeKnown, refusal);
    if (!refusal.empty()) out.refused_.emplace(index, std::move(refusal));
    return keepGoing;
  }

  // Reads a member whose data is wanted: a nested archive (kept when the
  // budget allows) or one whose size only its data tells.
  bool Capture(Node& file, bool sizeKnown, std::string& refusal) {
    const char* kind = HasZipExtension(file.name) ? "ZIP archive" : "archive";
    if (file.encrypted) {
      if (file.isArchive) refusal = std::string(kind) + " inside an encrypted archive, not entered";
      return true;  // never read
    }
    bool want = file.isArchive;
    if (want && sizeKnown && uint64_t(file.size) > kNestedArchiveCap) {
      refusal = std::string(kind) + " inside an archive larger than " +
                std::to_string(kNestedArchiveCap >> 20) + " MiB, not entered";
      want = false;
    }
    if (want && sizeKnown && out.context_.budget != nullptr) {
      refusal = out.context_.budget->Take(out.depth_ + 1, uint64_t(file.size), kind);
      want = refusal.empty();
    }
    if (!want && sizeKnown) return true;  // skipped by the next header
    std::string bytes;
    if (want && sizeKnown) bytes.reserve(size_t(file.size));
    uint64_t total = 0;
    std::string error;
    const bool read = ReadData(want ? &bytes : nullptr, kNestedArchiveCap, total, error);
    if (!sizeKnown) file.size = int64_t(total);
    if (!read) {
      if (Aborted()) return false;
      if (file.isArchive) refusal = std::string(kind) + " could not be read (" + error + "), not entered";
      out.notices_.push_back("member \"" + ShownMemberName(file.name) + "\" could not be read (" + error + ")");
      // A reader that failed for good fails the next header too, which ends
      // the listing with its own notice.
      return error != "no progress reading";
    }
    if (!want) return true;
    if (!sizeKnown) {
      if (total > kNestedArchiveCap) {
        refusal = std::string(kind) + " inside an archive larger than " +
                  std::to_string(kNestedArchiveCap >> 20) + " MiB, not entered";
        return true;
      }
      if (out.context_.budget != nullptr) {
        refusal = out.context_.budget->Take(out.depth_ + 1, total, kind);
        if (!refusal.empty()) return true;
      }
    }
    file.member = int64_t(out.nested_.size());
    out.nested_.push_back(std::move(bytes));
    return true;
  }
};

namespace {

// Opens the reader on its input and checks that something was recognised.
FolderStatus Recognise(archive* a, int opened) {
  if (opened != ARCHIVE_OK && opened != ARCHIVE_WARN) {
    return FolderStatus::Failure(EIO, "damaged or unreadable archive (" + ErrorText(a) + ")");
  }
  return {};
}

}  // namespace

std::shared_ptr<StreamArchive> StreamArchive::ReadFd(int fd, const std::string& name,
                                                     const std::string& path, int depth,
                                                     const ArchiveContext& context,
                                                     FolderStatus& status,
                                                     const struct stat* known) {
  struct stat st {};
  if (known != nullptr) {
    st = *known;
  } else if (::fstat(fd, &st) != 0) {
    st.st_mode = 0;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    status = FolderStatus::Failure(EIO, "damaged or unreadable archive (not a regular file)");
    return nullptr;
  }
  const Utf8Locale utf8;
  std::shared_ptr<StreamArchive> result(new StreamArchive());
  result->depth_ = depth;
  result->context_ = context;
  {
    FileInput input;
    input.fd = fd;
    input.size = uint64_t(st.st_size);
    input.hole = HoldsOnlyAHole(fd, input.size);
    Reader reader(*result, name, path);
    reader.fileSize = input.size;
    // Progress then counts what the reader took in.
    reader.fd = input.hole ? -1 : fd;
    const auto onRead = [](void* context) {
      auto& reading = *static_cast<Reader*>(context);
      reading.Progress();
      return !reading.Aborted();
    };
    // Zeros are no compression: nothing for a thread of its own to do.
    std::unique_ptr<Decompressor> decompressor = input.hole ? nullptr : Decompressor::Start(input);
    if (decompressor) {
      decompressor->context = &reader;
      decompressor->onRead = onRead;
      reader.compressedOutside = true;
      ::archive_read_set_read_callback(reader.a, &Decompressor::Read);
      ::archive_read_set_callback_data(reader.a, decompressor.get());
    } else {
      input.context = &reader;
      input.onRead = onRead;
      ::archive_read_set_read_callback(reader.a, &FileInput::Read);
      ::archive_read_set_skip_callback(reader.a, &FileInput::Skip);
      ::archive_read_set_seek_callback(reader.a, &FileInput::Seek);
      ::archive_read_set_callback_data(reader.a, &input);
    }
    status = Recognise(reader.a, ::archive_read_open1(reader.a));
    if (status.ok()) status = reader.Run();
  }
  ::close(fd);
  return status.ok() ? result : nullptr;
}

std::shared_ptr<StreamArchive> StreamArchive::ReadBytes(std::string bytes, const std::string& name,
                                                        int depth, const ArchiveContext& context,
                                                        FolderStatus& status) {
  const Utf8Locale utf8;
  std::shared_ptr<StreamArchive> result(new StreamArchive());
  result->depth_ = depth;
  result->context_ = context;
  Reader reader(*result, name, name);
  status = Recognise(reader.a, ::archive_read_open_memory(reader.a, bytes.data(), bytes.size()));
  if (status.ok()) status = reader.Run();
  return status.ok() ? result : nullptr;
}

bool StreamArchive::ReadNested(uint32_t index, std::string& bytes, FolderStatus& status) {
  const Node& member = tree_.node(index);
  if (const auto refused = refused_.find(index); refused != refused_.end()) {
    status = FolderStatus::Failure(EIO, refused->second);
    return false;
  }
  if (member.member < 0 || (nested_[size_t(member.member)].empty() && member.size != 0)) {
    status = FolderStatus::Failure(ENOENT, ErrnoText(ENOENT));
    return false;
  }
  bytes = std::move(nested_[size_t(member.member)]);
  nested_[size_t(member.member)] = std::string();
  return true;
}

FolderStatus OpenArchiveFd(int fd, const std::string& name, const std::string& path,
                           const ArchiveContext& context, std::unique_ptr<Folder>& child,
                           const struct stat* known) {
  child.reset();
  unsigned char head[4] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  FolderStatus status;
  if (HasZipExtension(name) || LooksLikeZip(head, got > 0 ? size_t(got) : 0)) {
    std::shared_ptr<ZipArchive> archive = ZipArchive::OpenFd(fd, context.budget, status, known);
    if (archive) child = std::make_unique<ZipFolder>(std::move(archive), ZipArchive::kRoot);
    return status;
  }
  std::shared_ptr<StreamArchive> archive =
      StreamArchive::ReadFd(fd, name, path, /*depth=*/1, context, status, known);
  if (archive) child = std::make_unique<StreamFolder>(std::move(archive), StreamArchive::kRoot);
  return status;
}

FolderStatus OpenArchiveBytes(std::string bytes, const std::string& name, int depth,
                              const ArchiveContext& context, std::unique_ptr<Folder>& child) {
  child.reset();
  FolderStatus status;
  if (HasZipExtension(name) ||
      LooksLikeZip(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
    std::shared_ptr<ZipArchive> archive =
        ZipArchive::OpenBytes(std::move(bytes), depth, context.budget, status);
    if (archive) child = std::make_unique<ZipFolder>(std::move(archive), ZipArchive::kRoot);
    return status;
  }
  std::shared_ptr<StreamArchive> archive =
      StreamArchive::ReadBytes(std::move(bytes), name, depth, context, status);
  if (archive) child = std::make_unique<StreamFolder>(std::move(archive), StreamArchive::kRoot);
  return status;
}

}  // namespace tallyscope::shell
