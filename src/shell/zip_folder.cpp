/*
 * Opens ZIP archives through libzip, either from an open file or from bytes held in memory, and
 * indexes their members into a MemberTree once on opening. A member that is itself an archive is
 * read whole by ReadMember and opened by OpenMember one depth deeper. It shares the parent's
 * ArchiveBudget, which charges depth and bytes before any read. Members that cannot be stat'ed or
 * placed in the tree are kept as notice texts for TopNotices.
 */
#include "shell/zip_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/file_system_folder.h"
#include "shell/zip_names.h"

namespace tallyscope::shell {
namespace {

// Gets libzip's message for a bare error code through a temporary zip_error_t, released before
// returning.
std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A zero code becomes -1, so a failure never carries code 0.
FolderStatus ArchiveFailure(int code, const std::string& detail) {
  return FolderStatus::Failure(code == 0 ? -1 : code,
                               "damaged or unreadable ZIP archive (" + detail + ")");
}

}  // namespace

std::string ArchiveBudget::Take(int depth, uint64_t bytes, std::string_view what) {
  if (depth > maxDepth_) {
    return std::string(what) + " nested more than " + std::to_string(maxDepth_) +
           " archives deep, not entered";
  }
  // bytesRead_ only grows by amounts that pass this test, so it never exceeds maxBytes_ and the
  // subtraction cannot wrap. With the default 1 GiB and 900 MiB already read, a 200 MiB member is
  // refused and a 100 MiB one is taken.
  if (bytes > maxBytes_ - bytesRead_) {
    return std::string(what) + "s inside archives exceed " + std::to_string(maxBytes_ >> 20) +
           " MiB in all, not entered";
  }
  bytesRead_ += bytes;
  return {};
}

ZipArchive::~ZipArchive() {
  // zip_discard closes the archive without writing, and also closes a descriptor given to
  // zip_fdopen. It runs before buffer_ is destroyed, so an in-memory source never outlives its
  // bytes.
  if (archive_ != nullptr) zip_discard(archive_);
}

std::shared_ptr<ZipArchive> ZipArchive::OpenFd(int fd, ArchiveBudget* budget,
                                               FolderStatus& status, const struct stat* known) {
  struct stat st {};
  if (known != nullptr) {
    st = *known;
  } else if (::fstat(fd, &st) != 0) {
    // A failed fstat leaves mode 0, which S_ISREG rejects, so the descriptor is then closed below.
    st.st_mode = 0;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    status = ArchiveFailure(ZIP_ER_OPEN, "not a regular file");
    return nullptr;
  }
  int code = 0;
  zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &code);  // owns fd from here on success
  // libzip did not take the descriptor on failure, so it is closed here as OpenFd promises.
  if (archive == nullptr) {
    ::close(fd);
    status = ArchiveFailure(code, ZipErrorText(code));
    return nullptr;
  }
  std::shared_ptr<ZipArchive> result(new ZipArchive());
  result->archive_ = archive;
  result->budget_ = budget;
  result->Index();
  status = {};
  return result;
}

std::shared_ptr<ZipArchive> ZipArchive::OpenBytes(std::string bytes, int depth,
                                                  ArchiveBudget* budget, FolderStatus& status) {
  zip_error_t error;
  zip_error_init(&error);
  std::shared_ptr<ZipArchive> result(new ZipArchive());
  result->buffer_ = std::move(bytes);
  result->depth_ = depth;
  result->budget_ = budget;
  // The bytes already live in the object, so the pointer given to libzip stays valid as long as
  // the archive does; freep 0 leaves the buffer to this object.
  zip_source_t* source =
      zip_source_buffer_create(result->buffer_.data(), result->buffer_.size(), 0, &error);
  zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // The caller frees the source only when opening failed; on success the archive owns it.
    // `result` then dies with archive_ still null.
    if (source != nullptr) zip_source_free(source);
    status = ArchiveFailure(zip_error_code_zip(&error), zip_error_strerror(&error));
    zip_error_fini(&error);
    return nullptr;
  }
  zip_error_fini(&error);
  result->archive_ = archive;
  result->Index();
  status = {};
  return result;
}

std::shared_ptr<ZipArchive> ZipArchive::OpenMember(uint32_t index, FolderStatus& status) const {
  std::string bytes;
  if (!ReadMember(index, bytes, status)) return nullptr;
  // A member of an archive on disk opens at depth 2, its own members at 3, and so on.
  return OpenBytes(std::move(bytes), depth_ + 1, budget_, status);
}

bool ZipArchive::ReadMember(uint32_t index, std::string& bytes, FolderStatus& status) const {
  const Node& member = tree_.node(index);
  // A node without a libzip index (negative member) or a folder has no bytes to read.
  if (member.member < 0 || member.isDirectory) {
    status = ArchiveFailure(ZIP_ER_NOENT, "no such member");
    return false;
  }
  const std::string what = HasZipExtension(member.name) ? "ZIP archive" : "archive";
  // The per-archive cap is checked before the budget, so an oversized member uses none of it;
  // kNestedArchiveCap >> 20 prints 64.
  if (uint64_t(member.size) > kNestedArchiveCap) {
    status = FolderStatus::Failure(ZIP_ER_MEMORY, what + " inside an archive larger than " +
                                                      std::to_string(kNestedArchiveCap >> 20) +
                                                      " MiB, not entered");
    return false;
  }
  if (member.encrypted) {
    status = FolderStatus::Failure(ZIP_ER_NOPASSWD, what + " inside an encrypted archive, not entered");
    return false;
  }
  // The budget is charged before reading, so the bytes stay counted even if the read below fails.
  if (budget_ != nullptr) {
    if (std::string refused = budget_->Take(depth_ + 1, uint64_t(member.size), what);
        !refused.empty()) {
      status = FolderStatus::Failure(ZIP_ER_MEMORY, std::move(refused));
      return false;
    }
  }
  zip_file_t* file = zip_fopen_index(archive_, uint64_t(member.member), 0);
  if (file == nullptr) {
    status = ArchiveFailure(zip_error_code_zip(zip_get_error(archive_)), zip_strerror(archive_));
    return false;
  }
  // The buffer is sized from the stated uncompressed size, and a read that ends short of it counts
  // as failed.
  bytes.assign(size_t(member.size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const zip_int64_t n = zip_fread(file, bytes.data() + done, bytes.size() - done);
    // zip_fread returns 0 at the end of data and -1 on error; both stop the loop.
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool complete = done == bytes.size();
  // The error text is taken before zip_fclose frees the file and its error.
  const std::string readError = complete ? "" : zip_error_strerror(zip_file_get_error(file));
  zip_fclose(file);
  if (!complete) {
    bytes.clear();
    status = ArchiveFailure(ZIP_ER_READ, readError);
    return false;
  }
  status = {};
  return true;
}

void ZipArchive::Index() {
  tree_ = MemberTree();
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive_, uint64_t(i), ZIP_FL_ENC_RAW);
    zip_stat_t st;
    zip_stat_init(&st);
    // A member whose name or stat cannot be read is reported by its 1-based position: the third
    // entry as "member 3".
    if (raw == nullptr || zip_stat_index(archive_, uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0) {
      unlisted_.push_back("member " + std::to_string(i + 1) + " not listed (" +
                          zip_strerror(archive_) + ")");
      continue;
    }
    Node file;
    // The member's time, in two-second steps in plain ZIP.
    file.modifiedNs = (st.valid & ZIP_STAT_MTIME) ? int64_t(st.mtime) * 1000000000 : kNoTime;
    // libzip's mtime is in seconds, scaled to nanoseconds above; a size libzip did not fill is
    // taken as 0.
    file.size = (st.valid & ZIP_STAT_SIZE) ? int64_t(st.size) : 0;
    file.member = i;
    file.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    std::string unlisted;
    // Add returns a negative index and fills `unlisted` when the converted path cannot be placed.
    const int64_t index = tree_.Add(ZipNameToUtf8(raw), false, std::move(file), unlisted);
    if (index < 0) {
      unlisted_.push_back(std::move(unlisted));
      continue;
    }
    Node& node = tree_.node(uint32_t(index));
    // Whether a member may be entered as an archive is judged by its name alone.
    node.isArchive = HasArchiveExtension(node.name);
    anyEncrypted_ = anyEncrypted_ || node.encrypted;
  }
}

std::vector<std::string> ZipArchive::TopNotices() const {
  std::vector<std::string> notices;
  if (anyEncrypted_) {
    // The encryption notice comes first, then one text per unlisted member in libzip order.
    notices.push_back("encrypted ZIP archive (names and sizes listed, contents not read)");
  }
  notices.insert(notices.end(), unlisted_.begin(), unlisted_.end());
  return notices;
}

}  // namespace tallyscope::shell
