// The folders of an archive's member tree, for every archive reader: a
// folder lists its node's children, enters its sub-folders, and enters an
// archive member through the reader's bytes of it (OpenArchiveBytes, which
// picks the reader for them by their content).
//
// `Archive` gives Tree() (member_tree.h); ReadNested(node, bytes, status),
// the bytes of an archive member or why it is not entered; NestedContext()
// and Depth() for what is entered from it; and TopNotices(), what its top
// folder tells.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/file_system_folder.h"
#include "shell/folder.h"
#include "shell/member_tree.h"

namespace tallyscope::shell {

class ArchiveBudget;

// Told, while a large archive is read, how far the reading has come: the
// archive's path and the bytes read of its file so far out of its size.
using ArchiveProgress =
    std::function<void(const std::string& path, uint64_t done, uint64_t total)>;

// What the archives of one scan share. Every member may be nullptr.
struct ArchiveContext {
  ArchiveBudget* budget = nullptr;
  const ArchiveProgress* progress = nullptr;
  const std::atomic<bool>* abort = nullptr;  // set: stop reading, keep what was read
};

// Opens an archive member read into memory, at nesting `depth`: by content,
// the ZIP reader or libarchive (archive_folder.h).
FolderStatus OpenArchiveBytes(std::string bytes, const std::string& name, int depth,
                              const ArchiveContext& context, std::unique_ptr<Folder>& child);

template <typename Archive>
class MemberFolder : public Folder {
 public:
  MemberFolder(std::shared_ptr<Archive> archive, uint32_t node)
      : archive_(std::move(archive)), node_(node) {}

  FolderStatus List(const std::string&, Listing& listing) override {
    archive_->Tree().List(node_, listing, archives_);
    return {};
  }

  FolderStatus Enter(const Listing& listing, size_t index, const std::string&,
                     std::unique_ptr<Folder>& child) override {
    child.reset();
    const std::string_view name = listing.Name(index);
    if (listing.Kind(index) == ItemKind::Directory) {
      const int64_t folder = archive_->Tree().FindFolder(node_, name);
      if (folder >= 0) {
        child = std::make_unique<MemberFolder>(archive_, uint32_t(folder));
        return {};
      }
    } else if (listing.Kind(index) == ItemKind::Archive) {
      const auto found = archives_.find(std::string(name));
      if (found != archives_.end()) {
        std::string bytes;
        FolderStatus status;
        if (!archive_->ReadNested(found->second, bytes, status)) return status;
        return OpenArchiveBytes(std::move(bytes), std::string(name), archive_->Depth() + 1,
                                archive_->NestedContext(), child);
      }
    }
    return FolderStatus::Failure(ENOENT, ErrnoText(ENOENT));
  }

  std::vector<std::string> Notices() const override {
    if (node_ != MemberTree::kRoot) return {};
    return archive_->TopNotices();
  }

 private:
  std::shared_ptr<Archive> archive_;
  uint32_t node_;
  // The archives among the last listing's items (the first of each name).
  std::unordered_map<std::string, uint32_t> archives_;
};

}  // namespace tallyscope::shell
