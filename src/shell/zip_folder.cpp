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

ShellStatus ArchiveFailure(int code, const std::string& detail) {
  return ShellStatus::Failure(code == 0 ? -1 : code, "damaged or unreadable ZIP archive (" + detail + ")");
}

// Components of a member path; the last one may be empty when the path ends
// with a separator (a folder member).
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

}  // namespace

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

std::shared_ptr<ZipArchive> ZipArchive::Adopt(zip_t* archive, std::string buffer) {
  std::shared_ptr<ZipArchive> result(new ZipArchive());
  result->archive_ = archive;
  result->buffer_ = std::move(buffer);
  result->Index();
  return result;
}

std::shared_ptr<ZipArchive> ZipArchive::OpenFile(const std::string& path, ShellStatus& status) {
  // Non-blocking, so that a FIFO put in the archive's place is never waited
  // on; anything but a regular file is refused.
  const int fd = OpenPath(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    status = ShellStatus::Failure(errno, ErrnoText(errno));
    return nullptr;
  }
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
  status = {};
  return Adopt(archive, {});
}

std::shared_ptr<ZipArchive> ZipArchive::OpenMember(uint32_t index, ShellStatus& status) const {
  const Node& member = nodes_[index];
  if (member.member < 0 || member.isDirectory) {
    status = ArchiveFailure(ZIP_ER_NOENT, "no such member");
    return nullptr;
  }
  if (uint64_t(member.size) > kNestedArchiveCap) {
    status = ShellStatus::Failure(
        ZIP_ER_MEMORY, "ZIP archive inside an archive larger than " +
                           std::to_string(kNestedArchiveCap >> 20) + " MiB, not entered");
    return nullptr;
  }
  if (member.encrypted) {
    status = ShellStatus::Failure(ZIP_ER_NOPASSWD, "ZIP archive inside an encrypted archive, not entered");
    return nullptr;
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
  zip_error_t error;
  zip_error_init(&error);
  std::shared_ptr<ZipArchive> result(new ZipArchive());
  result->buffer_ = std::move(bytes);
  zip_source_t* source = zip_source_buffer_create(result->buffer_.data(), result->buffer_.size(), 0, &error);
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
    if (raw == nullptr) continue;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0) continue;
    bool isFolderMember = false;
    const std::string utf8 = ZipNameToUtf8(raw);
    const std::vector<std::string_view> parts = SplitMemberPath(utf8, isFolderMember);
    if (parts.empty()) continue;
    uint32_t parent = kRoot;
    for (size_t k = 0; k + 1 < parts.size(); ++k) parent = FolderChild(parent, std::string(parts[k]));
    const std::string leaf(parts.back());
    if (isFolderMember) {
      const uint32_t folder = FolderChild(parent, leaf);
      nodes_[folder].member = i;
      continue;
    }
    Node file;
    file.name = leaf;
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

int64_t ZipArchive::FindFile(uint32_t parent, std::string_view name) const {
  for (const uint32_t child : nodes_[parent].children) {
    if (!nodes_[child].isDirectory && nodes_[child].name == name) return child;
  }
  return -1;
}

ShellStatus ZipFolder::EnumObjects(uint32_t flags, std::unique_ptr<EnumIdList>& items) {
  std::vector<IdListPtr> listed;
  for (const uint32_t child : archive_->node(node_).children) {
    const ZipArchive::Node& node = archive_->node(child);
    if (!node.name.empty() && node.name[0] == '.' && !(flags & SHCONTF_INCLUDEHIDDEN)) continue;
    ItemData data;
    data.tag = ItemTag::ArchiveMember;
    data.name = node.name;
    data.size = node.size;
    if (node.isDirectory) {
      data.attributes = kItemFolder | kItemDirectory;
    } else if (HasZipExtension(node.name)) {
      data.attributes = kItemFolder;
    }
    if (node.encrypted) data.attributes |= kItemEncrypted;
    const bool folder = (data.attributes & kItemFolder) != 0;
    if (!(flags & (folder ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS))) continue;
    if (IdListPtr item = EncodeItemId(data)) listed.push_back(std::move(item));
  }
  items = std::make_unique<ListedItems>(std::move(listed));
  return {};
}

bool ZipFolder::GetDisplayNameOf(const IdByte* item, uint32_t flags, StrRet& name) const {
  ItemData data;
  if (!DecodeItemId(item, data) || data.tag != ItemTag::ArchiveMember) return false;
  if (flags & SHGDN_FORPARSING) {
    name.uType = StrRet::STRRET_WSTR;
    name.pOleStr = JoinParsingName(path_, data.name);
  } else if (data.name.size() < sizeof name.cStr) {
    name.uType = StrRet::STRRET_CSTR;
    std::memcpy(name.cStr, data.name.data(), data.name.size());
    name.cStr[data.name.size()] = 0;
  } else {
    name.uType = StrRet::STRRET_WSTR;
    name.pOleStr = std::string(data.name);
  }
  return true;
}

std::string ZipFolder::Notice() const {
  if (node_ == ZipArchive::kRoot && archive_->AnyEncrypted()) {
    return "encrypted ZIP archive (names and sizes listed, contents not read)";
  }
  return {};
}

}  // namespace tallyscope::shell
