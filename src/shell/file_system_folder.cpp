#include "shell/file_system_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/error_text.h"

namespace tallyscope::shell {
namespace {

ItemData Classify(int dirFd, const char* name, unsigned char dType) {
  ItemData data;
  data.tag = ItemTag::FileSystem;
  data.name = name;
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Vanished or unreadable since readdir: the entry's type is all we know.
    if (dType == DT_DIR) data.attributes = kItemFolder | kItemDirectory;
    return data;
  }
  data.device = uint64_t(st.st_dev);
  if (S_ISDIR(st.st_mode)) {
    data.attributes = kItemFolder | kItemDirectory;
    return data;
  }
  data.size = int64_t(st.st_size);
  if (S_ISLNK(st.st_mode)) {
    data.attributes = kItemLink;
    struct stat target {};
    if (::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
      data.attributes |= kItemFolder | kItemDirectory;
    }
    return data;
  }
  if (S_ISREG(st.st_mode) && HasZipExtension(data.name)) data.attributes = kItemFolder;
  return data;
}

bool Wanted(const ItemData& data, uint32_t flags) {
  const bool folder = (data.attributes & kItemFolder) != 0;
  return (flags & (folder ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS)) != 0;
}

void SetText(StrRet& name, std::string text) {
  name.uType = StrRet::STRRET_WSTR;
  name.pOleStr = std::move(text);
}

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

}  // namespace

int OpenPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  // Too long for one call: one component at a time, following links on the
  // way as open() would.
  int folder = ::open(path[0] == '/' ? "/" : ".", kDirectoryFlags);
  size_t start = 0;
  while (folder >= 0) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    const bool last = path.find_first_not_of('/', end) == std::string::npos;
    if (end > start) {
      const int next =
          ::openat(folder, path.substr(start, end - start).c_str(), last ? flags : kDirectoryFlags);
      const int error = errno;
      ::close(folder);
      errno = error;
      folder = next;
    }
    if (last) break;
    start = end + 1;
  }
  return folder;
}

std::string ErrnoText(int errnum) { return SystemErrorText(errnum); }

int ListDirectory(const std::string& path, uint32_t flags, std::vector<IdListPtr>& items) {
  items.clear();
  // O_DIRECTORY fails on anything else before it is opened, so a FIFO that
  // stands where a directory was never blocks the scan.
  const int fd = OpenPath(path, kDirectoryFlags);
  if (fd < 0) return errno;
  // getdents64 straight into a buffer: readdir would cost an fstat and two
  // fcntl calls more per folder.
  alignas(struct dirent64) char buffer[64 * 1024];
  int error = 0;
  for (;;) {
    const ssize_t bytes = ::getdents64(fd, buffer, sizeof buffer);
    if (bytes < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (bytes == 0) break;
    for (ssize_t offset = 0; offset < bytes;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      if (name[0] == '.' && !(flags & SHCONTF_INCLUDEHIDDEN)) continue;
      const ItemData data = Classify(fd, name, entry->d_type);
      if (!Wanted(data, flags)) continue;
      if (IdListPtr item = EncodeItemId(data)) items.push_back(std::move(item));
    }
  }
  ::close(fd);
  return error;
}

bool ListedItems::Next(IdListPtr& item) {
  if (next_ >= items_.size()) return false;
  item = std::move(items_[next_++]);
  return true;
}

ShellStatus FileSystemFolder::EnumObjects(uint32_t flags, std::unique_ptr<EnumIdList>& items) {
  std::vector<IdListPtr> listed;
  const int error = source_ != nullptr ? source_->List(path_, flags, listed)
                                       : ListDirectory(path_, flags, listed);
  if (error != 0) return ShellStatus::Failure(error, ErrnoText(error));
  items = std::make_unique<ListedItems>(std::move(listed));
  return {};
}

bool FileSystemFolder::GetDisplayNameOf(const IdByte* item, uint32_t flags, StrRet& name) const {
  ItemData data;
  if (!DecodeItemId(item, data) || data.tag != ItemTag::FileSystem) return false;
  if (flags & SHGDN_FORPARSING) {
    SetText(name, JoinParsingName(path_, data.name));
  } else {
    name.uType = StrRet::STRRET_OFFSET;
    name.uOffset = kItemNameOffset;
  }
  return true;
}

ShellStatus ComputerFolder::EnumObjects(uint32_t flags, std::unique_ptr<EnumIdList>& items) {
  std::vector<IdListPtr> listed;
  ItemData root;
  root.tag = ItemTag::FileSystem;
  root.attributes = kItemFolder | kItemDirectory;
  root.name = "/";
  struct stat st {};
  if (::lstat("/", &st) == 0) root.device = uint64_t(st.st_dev);
  if (flags & SHCONTF_FOLDERS) listed.push_back(EncodeItemId(root));
  items = std::make_unique<ListedItems>(std::move(listed));
  return {};
}

bool ComputerFolder::GetDisplayNameOf(const IdByte* item, uint32_t, StrRet& name) const {
  ItemData data;
  if (!DecodeItemId(item, data) || data.tag != ItemTag::FileSystem) return false;
  name.uType = StrRet::STRRET_CSTR;
  const size_t length = std::min(data.name.size(), sizeof name.cStr - 1);
  std::memcpy(name.cStr, data.name.data(), length);
  name.cStr[length] = 0;
  return true;
}

}  // namespace tallyscope::shell
