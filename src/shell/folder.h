// The namespace that the scanner walks: a folder lists its items and enters
// one of them. Two kinds of folder stand behind this interface, a directory
// of the file system and a folder inside a ZIP archive (the archive itself
// being the folder of its top level); the scanner does not care which one it
// walks.
//
// A listing is compact on purpose: a folder of a million files must fit in a
// few tens of megabytes. Its names live in a few large blocks, and an item is
// 24 bytes (name, kind, flags, modification time and either a file's size or
// a directory's device).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_names.h"
#include "catalog/catalog_record.h"

namespace tallyscope::shell {

using tallyscope::ItemKind;

inline constexpr uint8_t kItemLink = 1;       // a symbolic link: listed, never entered
inline constexpr uint8_t kItemEncrypted = 2;  // an encrypted archive member
inline constexpr uint8_t kItemSizeUnknown = 4;  // could not be examined: size 0 stands in

class Listing {
 public:
  // Names longer than this are not listed (they cannot occur on a file
  // system; an archive member's can, and its folder says so).
  static constexpr size_t kMaxNameBytes = 0xFFFF;

  Listing() = default;
  Listing(Listing&&) = default;
  Listing& operator=(Listing&&) = default;

  // `size` is a file's or an archive's byte count (directories have none);
  // `device` a directory's (st_dev; 0 inside archives). False when the name
  // is too long or the names of one folder would pass 4 GiB. Times are
  // nanoseconds since 1970.
  bool Add(std::string_view name, ItemKind kind, int64_t size, uint64_t device, uint8_t flags,
           int64_t modifiedNs = kNoTime);
  // Empties the listing, keeping some of its room for the next use.
  void Clear();
  // The memory it holds, used or not.
  size_t HeldBytes() const;
  // Room for `items` items in all and `nameBytes` more bytes of names: a
  // listing read a buffer at a time grows once per buffer, not item by item.
  void Reserve(size_t items, size_t nameBytes);
  // Changes what item `i` is (its name stays). Safe from several threads on
  // different items.
  void Set(size_t i, ItemKind kind, int64_t size, uint64_t device, uint8_t flags,
           int64_t modifiedNs = kNoTime);
  // Removes the items for which `drop(i)` is true, keeping the others' order.
  template <typename Drop>
  void RemoveIf(Drop drop) {
    size_t kept = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!drop(i)) items_[kept++] = items_[i];
    }
    items_.resize(kept);
  }

  size_t Count() const { return items_.size(); }
  std::string_view Name(size_t i) const;
  // The name as a C string, for system calls without a copy (a name holding
  // a NUL ends there).
  const char* CName(size_t i) const;
  ItemKind Kind(size_t i) const { return items_[i].kind; }
  int64_t Size(size_t i) const {
    return items_[i].kind == ItemKind::Directory ? 0 : int64_t(items_[i].value);
  }
  uint64_t Device(size_t i) const {
    return items_[i].kind == ItemKind::Directory ? items_[i].value : 0;
  }
  uint8_t Flags(size_t i) const { return items_[i].flags; }
  int64_t ModifiedNs(size_t i) const { return items_[i].modifiedNs; }
  bool IsLink(size_t i) const { return (items_[i].flags & kItemLink) != 0; }

  // Directories first, then files and archives, each group in natural order
  // (natural_order.h); the order is total.
  void Sort();
  bool IsSorted() const;
  // Sort has run since the last Add: no need to check or sort again.
  bool Sorted() const { return sorted_; }
  // Negative, zero or positive: the order of Sort.
  int Compare(size_t a, size_t b) const;

 private:
  struct Item {
    uint64_t value;  // a file's size, or a directory's device
    int64_t modifiedNs;
    uint32_t nameOffset;
    uint16_t nameSize;
    ItemKind kind;
    uint8_t flags;
  };
  static constexpr size_t kBlockShift = 20;  // names never straddle 1 MiB blocks

  std::vector<Item> items_;
  std::vector<std::string> blocks_;
  bool sorted_ = false;
};

// Success, or an errno-like code with the text to show.
struct FolderStatus {
  int code = 0;
  std::string message;
  bool ok() const { return code == 0; }
  static FolderStatus Failure(int code, std::string message) { return {code, std::move(message)}; }
};

class Folder {
 public:
  virtual ~Folder() = default;

  // Lists every item, hidden ones included, into `listing` (cleared first),
  // unsorted. `path` is the folder's own path (raw bytes; a folder inside an
  // archive continues the archive's path), which a file-system folder uses
  // when it holds no open directory.
  virtual FolderStatus List(const std::string& path, Listing& listing) = 0;

  // Enters item `index` of the listing List gave, a directory or an archive
  // that is no link; `childPath` is the item's path. The child may rely on
  // this folder until its own List has returned.
  virtual FolderStatus Enter(const Listing& listing, size_t index, const std::string& childPath,
                             std::unique_ptr<Folder>& child) = 0;

  // The scan enters none of this folder's items any more: what entering
  // needed (an open directory) can go.
  virtual void DoneEntering() {}

  // Things worth telling about the last listing (an encrypted archive,
  // members that could not be listed), one text each; empty if nothing.
  virtual std::vector<std::string> Notices() const { return {}; }
};

// Joins a folder's path and a child's name with '/' ("/" + "bin" is "/bin").
std::string JoinPath(std::string_view folder, std::string_view child);

}  // namespace tallyscope::shell
