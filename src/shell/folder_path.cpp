/*
 * Resolves an absolute path by opening "/" and then each component relative to the directory
 * descriptor opened just before. Each component is checked with fstatat, which follows links, and
 * only when it is missing does FindFolded scan the directory for a name that is equal without
 * ASCII case. The parent descriptor is closed as soon as the child is opened, and the last
 * descriptor opened is handed back in fd.
 */
#include "shell/folder_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "catalog/text_rules.h"
#include "shell/file_system_folder.h"

namespace tallyscope::shell {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The first name in the open directory that equals `name` without ASCII
// case; names only, nothing is stat'ed.
bool FindFolded(int dirFd, const std::string& name, std::string& found) {
  // A fresh descriptor of the same directory, so reading its entries does not move dirFd's read
  // position.
  const int fd = ::openat(dirFd, ".", kDirectoryFlags);
  if (fd < 0) return false;
  alignas(struct dirent64) char buffer[32 * 1024];
  bool match = false;
  for (;;) {
    const ssize_t bytes = ::getdents64(fd, buffer, sizeof buffer);
    // Interrupted reads are retried; 0 means the end, and any other error ends the search without
    // a match.
    if (bytes < 0 && errno == EINTR) continue;
    if (bytes <= 0) break;
    for (ssize_t offset = 0; offset < bytes && !match;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      if (EqualsIgnoreAsciiCase(entry->d_name, name)) {
        found = entry->d_name;
        match = true;
      }
    }
    if (match) break;
  }
  ::close(fd);
  return match;
}

}  // namespace

FolderStatus OpenFolderPath(const std::string& path, std::string& realPath, int& fd) {
  fd = -1;
  realPath = "/";
  int folder = ::open("/", kDirectoryFlags);
  if (folder < 0) return FolderStatus::Failure(errno, ErrnoText(errno));
  // Starts past the leading '/': "/a/b" yields "a" then "b"; for "/" the loop never runs and the
  // root itself is returned.
  size_t start = 1;
  while (start < path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    std::string name = path.substr(start, end - start);
    start = end + 1;
    const bool last = end >= path.size();
    // A doubled slash, as in "/a//b", leaves an empty component, which names nothing.
    if (name.empty()) {
      ::close(folder);
      return FolderStatus::Failure(ENOENT, ErrnoText(ENOENT));
    }
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, 0) != 0) {
      const int error = errno;
      std::string folded;
      // Only a missing name tries the case-folded match; any other error, such as a denied search,
      // fails at once.
      if (error != ENOENT || !FindFolded(folder, name, folded)) {
        ::close(folder);
        return FolderStatus::Failure(error, ErrnoText(error));
      }
      name = std::move(folded);
    }
    realPath = JoinPath(realPath, name);
    const int next = ::openat(folder, name.c_str(), kDirectoryFlags);
    // errno is taken before close, which may change it.
    const int error = errno;
    ::close(folder);
    // A component before the last must open as a directory, or the whole path fails.
    if (next < 0) {
      if (last) return {};  // found, but the scan will say why it cannot be read
      return FolderStatus::Failure(error, ErrnoText(error));
    }
    folder = next;
  }
  fd = folder;
  return {};
}

}  // namespace tallyscope::shell
