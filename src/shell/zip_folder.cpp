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

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

FolderStatus ArchiveFailure(int code, const std::string& detail) {
  return FolderStatus::Failure(code == 0 ? -1 : code,
                               "damaged or unreadable ZIP archive (" + detail + ")");
}

// Components of a member path; `endsWithSeparator` tells a folder member.
std::vector<std::string_view> SplitMemberPath(std::string_view path, bool& endsWithSeparator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  endsWithSeparator = !path.empty() && (path.back() == '/' || path.back() == '\\');
  return parts;
}

// A member's name for a message: catalog text, long names cut.
std::string ShownMemberName(std::string_view name) {
  constexpr size_t kShown = 80;
  std::string shown = CatalogPathText(name.substr(0, kShown));
  if (name.size() > kShown) shown += "...";
  return shown;
}

std::string UnlistedText(std::string_view name, const std::string& reason) {
  return "member \"" + ShownMemberName(name) + "\" not listed (" + reason + ")";
}

}  // namespace

std::string ArchiveBudget::Take(int depth, uint64_t bytes) {
  if (depth > maxDepth_) {
    return "ZIP archive nested more than " + std::to_string(maxDepth_) +
           " archives deep, not entered";
  }
  if (bytes > maxBytes_ - bytesRead_) {
    return "ZIP archives inside archives exceed " + std::to_string(maxBytes_ >> 20) +
           " MiB in all, not entered";
  }
  bytesRead_ += bytes;
  return {};
}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

std::shared_ptr<ZipArchive> ZipArchive::OpenFd(int fd, ArchiveBudget* budget,
                                               FolderStatus& status) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    status = ArchiveFailure(ZIP_ER_OPEN, "not a regular file");
    return nullptr;
  }
  int code = 0;
  zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &code);  // owns fd from here on success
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
  zip_source_t* source =
      zip_source_buffer_create(result->buffer_.data(), result->buffer_.size(), 0, &error);
  zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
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
  const Node& member = nodes_[index];
  if (member.member < 0 || member.isDirectory) {
    status = ArchiveFailure(ZIP_ER_NOENT, "no such member");
    return nullptr;
  }
  if (uint64_t(member.size) > kNestedArchiveCap) {
    status = FolderStatus::Failure(
        ZIP_ER_MEMORY, "ZIP archive inside an archive larger than " +
                           std::to_string(kNestedArchiveCap >> 20) + " MiB, not entered");
    return nullptr;
  }
  if (member.encrypted) {
    status = FolderStatus::Failure(ZIP_ER_NOPASSWD,
                                   "ZIP archive inside an encrypted archive, not entered");
    return nullptr;
  }
  if (budget_ != nullptr) {
    if (std::string refused = budget_->Take(depth_ + 1, uint64_t(member.size)); !refused.empty()) {
      status = FolderStatus::Failure(ZIP_ER_MEMORY, std::move(refused));
      return nullptr;
    }
  }
  zip_file_t* file = zip_fopen_index(archive_, uint64_t(member.member), 0);
  if (file == nullptr) {
    status = ArchiveFailure(zip_error_code_zip(zip_get_error(archive_)), zip_strerror(archive_));
    return nullptr;
  }
  std::string bytes(size_t(member.size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const zip_int64_t n = zip_fread(file, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool complete = done == bytes.size();
  const std::string readError = complete ? "" : zip_error_strerror(zip_file_get_error(file));
  zip_fclose(file);
  if (!complete) {
    status = ArchiveFailure(ZIP_ER_READ, readError);
    return nullptr;
  }
  return OpenBytes(std::move(bytes), depth_ + 1, budget_, status);
}

uint32_t ZipArchive::FolderChild(uint32_t parent, const std::string& name) {
  auto found = folders_[parent].find(name);
  if (found != folders_[parent].end()) return found->second;
  const auto index = uint32_t(nodes_.size());
  Node folder;
  folder.name = name;
  folder.isDirectory = true;
  nodes_.push_back(std::move(folder));
  folders_.emplace_back();
  nodes_[parent].children.push_back(index);
  folders_[parent].emplace(name, index);
  return index;
}

void ZipArchive::Index() {
  nodes_.assign(1, Node{});
  nodes_[kRoot].isDirectory = true;
  folders_.assign(1, {});
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive_, uint64_t(i), ZIP_FL_ENC_RAW);
    zip_stat_t st;
    zip_stat_init(&st);
    if (raw == nullptr || zip_stat_index(archive_, uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0) {
      unlisted_.push_back("member " + std::to_string(i + 1) + " not listed (" +
                          zip_strerror(archive_) + ")");
      continue;
    }
    bool isFolderMember = false;
    const std::string utf8 = ZipNameToUtf8(raw);
    const std::vector<std::string_view> parts = SplitMemberPath(utf8, isFolderMember);
    if (parts.empty()) {
      unlisted_.push_back(UnlistedText(utf8, "no name"));
      continue;
    }
    bool tooLong = false;
    for (const std::string_view part : parts) tooLong = tooLong || part.size() > Listing::kMaxNameBytes;
    if (tooLong) {
      unlisted_.push_back(UnlistedText(utf8, "name too long"));
      continue;
    }
    uint32_t parent = kRoot;
    for (size_t k = 0; k + 1 < parts.size(); ++k) parent = FolderChild(parent, std::string(parts[k]));
    const std::string leaf(parts.back());
    const int64_t modified = (st.valid & ZIP_STAT_MTIME) ? int64_t(st.mtime) * 1000000000 : kNoTime;
    if (isFolderMember) {
      const uint32_t folder = FolderChild(parent, leaf);
      nodes_[folder].member = i;
      nodes_[folder].modifiedNs = modified;
      continue;
    }
    Node file;
    file.name = leaf;
    file.modifiedNs = modified;
    file.size = (st.valid & ZIP_STAT_SIZE) ? int64_t(st.size) : 0;
    file.member = i;
    file.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    anyEncrypted_ = anyEncrypted_ || file.encrypted;
    nodes_.push_back(std::move(file));
    folders_.emplace_back();
    nodes_[parent].children.push_back(uint32_t(nodes_.size() - 1));
  }
}

int64_t ZipArchive::FindFolder(uint32_t parent, std::string_view name) const {
  const auto found = folders_[parent].find(std::string(name));
  return found == folders_[parent].end() ? -1 : int64_t(found->second);
}

FolderStatus ZipFolder::List(const std::string&, Listing& listing) {
  listing.Clear();
  archives_.clear();
  for (const uint32_t child : archive_->node(node_).children) {
    const ZipArchive::Node& node = archive_->node(child);
    const uint8_t flags = node.encrypted ? kItemEncrypted : 0;
    if (node.isDirectory) {
      listing.Add(node.name, ItemKind::Directory, 0, 0, flags, node.modifiedNs);
    } else if (HasZipExtension(node.name)) {
      listing.Add(node.name, ItemKind::Archive, node.size, 0, flags, node.modifiedNs);
      archives_.emplace(node.name, child);
    } else {
      listing.Add(node.name, ItemKind::File, node.size, 0, flags, node.modifiedNs);
    }
  }
  return {};
}

FolderStatus ZipFolder::Enter(const Listing& listing, size_t index, const std::string&,
                              std::unique_ptr<Folder>& child) {
  child.reset();
  const std::string_view name = listing.Name(index);
  switch (listing.Kind(index)) {
    case ItemKind::File:
      break;
    case ItemKind::Directory: {
      const int64_t folder = archive_->FindFolder(node_, name);
      if (folder < 0) break;
      child = std::make_unique<ZipFolder>(archive_, uint32_t(folder));
      return {};
    }
    case ItemKind::Archive: {
      const auto found = archives_.find(std::string(name));
      if (found == archives_.end()) break;
      FolderStatus status;
      std::shared_ptr<ZipArchive> inner = archive_->OpenMember(found->second, status);
      if (!inner) return status;
      child = std::make_unique<ZipFolder>(std::move(inner), ZipArchive::kRoot);
      return {};
    }
  }
  return FolderStatus::Failure(ENOENT, ErrnoText(ENOENT));
}

std::vector<std::string> ZipFolder::Notices() const {
  std::vector<std::string> notices;
  if (node_ != ZipArchive::kRoot) return notices;
  if (archive_->AnyEncrypted()) {
    notices.push_back("encrypted ZIP archive (names and sizes listed, contents not read)");
  }
  notices.insert(notices.end(), archive_->Unlisted().begin(), archive_->Unlisted().end());
  return notices;
}

}  // namespace tallyscope::shell
