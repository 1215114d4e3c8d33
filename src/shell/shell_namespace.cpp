/*
 * Turns an absolute item ID list back into a live folder by walking its entries while building the
 * file-system path alongside. The walk switches from directories to an archive at the first
 * file-system entry that is a folder but not a directory. It then descends member folders by node
 * number and opens nested archives from inside their parent. Opened archives are kept in a small
 * most-recently-used cache keyed by that joined path, so binding one archive's folders in turn
 * does not reopen it.
 */
#include "shell/shell_namespace.h"

#include <cerrno>

#include "shell/zip_folder.h"

namespace tallyscope::shell {
namespace {

// Past four entries, RememberArchive drops the least recently remembered archive from the cache.
constexpr size_t kCachedArchives = 4;

ShellStatus NotAFolder() { return ShellStatus::Failure(ENOTDIR, ErrnoText(ENOTDIR)); }

}  // namespace

ShellNamespace::ShellNamespace() = default;
ShellNamespace::~ShellNamespace() = default;

// One entry with the Computer tag, the folder bit and an empty name; BindToObject requires this
// entry first in every absolute list.
IdListPtr ShellNamespace::MyComputerIdList() const {
  ItemData computer;
  computer.tag = ItemTag::Computer;
  computer.attributes = kItemFolder;
  return EncodeItemId(computer);
}

std::shared_ptr<ZipArchive> ShellNamespace::CachedArchive(const std::string& key) const {
  for (const auto& [path, archive] : archives_) {
    if (path == key) return archive;
  }
  return nullptr;
}

// Moves the key to the front: an existing key is removed before reinsertion, so each key appears
// at most once. Eviction drops only the cache's own shared reference.
void ShellNamespace::RememberArchive(const std::string& key, std::shared_ptr<ZipArchive> archive) {
  for (size_t i = 0; i < archives_.size(); ++i) {
    if (archives_[i].first == key) {
      archives_.erase(archives_.begin() + long(i));
      break;
    }
  }
  archives_.insert(archives_.begin(), {key, std::move(archive)});
  if (archives_.size() > kCachedArchives) archives_.pop_back();
}

ShellStatus ShellNamespace::BindToObject(const IdByte* absoluteList,
                                         std::unique_ptr<ShellFolder>& folder) {
  // The reset leaves folder null on every failure path.
  folder.reset();
  if (absoluteList == nullptr) return NotAFolder();
  const IdByte* id = absoluteList;
  ItemData data;
  if (ItemIdCount(id) == 0 || !DecodeItemId(id, data) || data.tag != ItemTag::Computer) {
    return NotAFolder();
  }
  id = NextItemId(id);
  // The computer entry alone binds the computer folder, whose one item is the root.
  if (ItemIdCount(id) == 0) {
    folder = std::make_unique<ComputerFolder>();
    return {};
  }

  std::string path;
  std::shared_ptr<ZipArchive> archive;
  uint32_t node = 0;
  for (; ItemIdCount(id) != 0; id = NextItemId(id)) {
    if (!DecodeItemId(id, data) || !(data.attributes & kItemFolder)) return NotAFolder();
    // The first name after the computer is the root "/", so joining gives "/home", then
    // "/home/u/a.zip" and so on.
    path = path.empty() ? std::string(data.name) : JoinParsingName(path, data.name);
    const bool isDirectory = (data.attributes & kItemDirectory) != 0;
    switch (data.tag) {
      case ItemTag::Computer:
        return NotAFolder();
      case ItemTag::FileSystem:
        // A directory entry cannot follow an archive; inside an archive only member entries are
        // accepted.
        if (archive) return NotAFolder();
        // A file-system entry with the folder bit but no directory bit is an archive; its full
        // path is the cache key.
        if (!isDirectory) {
          archive = CachedArchive(path);
          if (!archive) {
            ShellStatus status;
            archive = ZipArchive::OpenFile(path, status);
            if (!archive) return status;
            RememberArchive(path, archive);
          }
          node = ZipArchive::kRoot;
        }
        break;
      case ItemTag::ArchiveMember: {
        if (!archive) return NotAFolder();
        if (isDirectory) {
          const int64_t child = archive->FindFolder(node, data.name);
          if (child < 0) return ShellStatus::Failure(ENOENT, ErrnoText(ENOENT));
          node = uint32_t(child);
          break;
        }
        // A member that is a folder but not a directory is an archive inside the archive, cached
        // under the joined path, such as "/home/u/a.zip/inner.zip".
        std::shared_ptr<ZipArchive> inner = CachedArchive(path);
        if (!inner) {
          const int64_t member = archive->FindFile(node, data.name);
          if (member < 0) return ShellStatus::Failure(ENOENT, ErrnoText(ENOENT));
          ShellStatus status;
          inner = archive->OpenMember(uint32_t(member), status);
          if (!inner) return status;
          RememberArchive(path, inner);
        }
        archive = std::move(inner);
        node = ZipArchive::kRoot;
        break;
      }
    }
  }
  // The last archive reached, with the node of its innermost member folder, makes a ZipFolder; a
  // path with no archive is a plain directory that reads through source_.
  if (archive) {
    folder = std::make_unique<ZipFolder>(archive, node, path);
  } else {
    folder = std::make_unique<FileSystemFolder>(path, source_);
  }
  return {};
}

}  // namespace tallyscope::shell
