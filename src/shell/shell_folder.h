// The namespace that the scanner walks: folders that list items, and items
// named by item ID lists. Three kinds of folder stand behind one interface:
// the computer (its one item is the file-system root "/"), a directory of the
// file system, and a folder inside a ZIP archive. The scanner does not care
// which one it walks.
//
// What an entry of an item ID list holds is ours: a kind tag, the attribute
// bits, the find data (size, device) taken when the folder was enumerated,
// and the item's own name. Items therefore answer attribute and find-data
// questions without touching the disk again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/item_id_list.h"

namespace tallyscope::shell {

// What an enumeration lists.
inline constexpr uint32_t SHCONTF_FOLDERS = 0x20;
inline constexpr uint32_t SHCONTF_NONFOLDERS = 0x40;
inline constexpr uint32_t SHCONTF_INCLUDEHIDDEN = 0x80;  // names beginning with '.'
inline constexpr uint32_t kEnumerateAll = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;

// Which name GetDisplayNameOf gives.
inline constexpr uint32_t SHGDN_NORMAL = 0;          // the item's own name
inline constexpr uint32_t SHGDN_FORPARSING = 0x8000;  // its full path

// Item attributes.
inline constexpr uint32_t SFGAO_LINK = 0x10000;
inline constexpr uint32_t SFGAO_FOLDER = 0x20000000;

inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;

// A name handed out by GetDisplayNameOf, in one of three forms.
struct StrRet {
  enum Type : uint32_t { STRRET_WSTR = 0, STRRET_OFFSET = 1, STRRET_CSTR = 2 };
  uint32_t uType = STRRET_CSTR;
  std::string pOleStr;   // STRRET_WSTR: the text, owned
  uint32_t uOffset = 0;  // STRRET_OFFSET: where the name begins in the item's entry
  char cStr[260] = {};   // STRRET_CSTR: NUL-terminated
};

// Size and attributes of an item as its folder saw it.
struct FindData {
  uint32_t dwFileAttributes = 0;
  int64_t size = 0;
  uint64_t device = 0;        // st_dev; 0 inside archives
  bool onFileSystem = false;  // a file-system entry (not inside an archive)
};

// Our data of one entry.
enum class ItemTag : uint8_t { Computer = 'C', FileSystem = 'F', ArchiveMember = 'Z' };
inline constexpr uint8_t kItemFolder = 1;     // entered like a folder
inline constexpr uint8_t kItemDirectory = 2;  // a directory (not an archive)
inline constexpr uint8_t kItemLink = 4;       // a symbolic link
inline constexpr uint8_t kItemEncrypted = 8;  // an encrypted archive member

struct ItemData {
  ItemTag tag = ItemTag::FileSystem;
  uint8_t attributes = 0;
  int64_t size = 0;
  uint64_t device = 0;
  std::string_view name;  // the raw name bytes (views the entry)
};

// nullptr when the name is too long for one entry.
IdListPtr EncodeItemId(const ItemData& data);
// False when the entry is not one of ours.
bool DecodeItemId(const IdByte* id, ItemData& data);
// Where the name begins inside an entry, counted from its cb.
inline constexpr uint32_t kItemNameOffset = 2 + 18;

// Success, or an error with the system's text for it.
struct ShellStatus {
  int code = 0;  // 0: success
  std::string message;
  bool ok() const { return code == 0; }
  static ShellStatus Failure(int code, std::string message) { return {code, std::move(message)}; }
};

class EnumIdList {
 public:
  virtual ~EnumIdList() = default;
  // The next item, relative to the folder; false when there is none.
  virtual bool Next(IdListPtr& item) = 0;
};

class ShellFolder {
 public:
  virtual ~ShellFolder() = default;

  virtual ShellStatus EnumObjects(uint32_t flags, std::unique_ptr<EnumIdList>& items) = 0;
  // False when the item is not one of this folder's.
  virtual bool GetDisplayNameOf(const IdByte* item, uint32_t flags, StrRet& name) const = 0;
  // The requested bits that the item has.
  uint32_t GetAttributesOf(const IdByte* item, uint32_t request) const;
  // Negative, zero or positive: folders first, then natural order of names
  // (see natural_order.h). lParam 0 is the only column.
  int CompareIDs(long lParam, const IdByte* a, const IdByte* b) const;
  // Something worth telling about the folder once it was enumerated (an
  // encrypted archive, members whose names could not be read); empty if
  // nothing.
  virtual std::string Notice() const { return {}; }
};

// The order of CompareIDs for any two of our items.
int CompareItemIds(const IdByte* a, const IdByte* b);

// The find data carried by an item of `folder`; false when the item is not
// one of ours.
bool GetDataFromIdList(const ShellFolder& folder, const IdByte* item, FindData& data);
// The same, from the item alone.
bool ItemFindData(const IdByte* item, FindData& data);

// The name ends in ".zip", in any case.
bool HasZipExtension(std::string_view name);

// Joins a folder's parsing name and a child's name with '/' ("/" + "bin" is
// "/bin").
std::string JoinParsingName(std::string_view folder, std::string_view child);

}  // namespace tallyscope::shell
