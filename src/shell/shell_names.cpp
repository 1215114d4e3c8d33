/*
 * Turns what a folder says about an item into plain strings and flags, and walks a path down the
 * namespace one folder at a time. ResolvePath binds each folder through the desktop, enumerates
 * it, and matches each child's parsing-name leaf against the next segment, which SplitFirstSegment
 * cuts off the remaining path. Leaf and CutAtNul strip the NUL bytes and the trailing slash that
 * display names may carry, so the match sees only the component itself.
 */
#include "shell/shell_names.h"

#include <cstring>

#include "catalog/text_rules.h"

namespace tallyscope::shell {
namespace {

// The last component of a parsing name: "/usr/share" gives "share", "/"
// gives "/" itself.
std::string_view Leaf(std::string_view parsingName) {
  // The cut comes first because a STRRET_OFFSET name is copied to the end of its entry and may
  // carry NUL bytes.
  std::string_view text = CutAtNul(parsingName);
  // Drops one trailing '/' but keeps the root "/" whole, since a lone slash has size 1.
  if (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  const std::string_view last = LastComponent(text, kLocalPaths);
  return last.empty() ? text : last;
}

}  // namespace

std::string ItemDisplayName(const ShellFolder& folder, const IdByte* item, bool forParsing) {
  StrRet name;
  if (!folder.GetDisplayNameOf(item, forParsing ? SHGDN_FORPARSING : SHGDN_NORMAL, name)) return {};
  switch (name.uType) {
    case StrRet::STRRET_WSTR:
      return name.pOleStr;
    case StrRet::STRRET_OFFSET: {
      const uint16_t cb = ItemIdCount(item);
      // An offset at or past the entry's end yields no name rather than reading outside the entry.
      if (name.uOffset >= cb) return {};
      return std::string(reinterpret_cast<const char*>(item) + name.uOffset, cb - name.uOffset);
    }
    case StrRet::STRRET_CSTR:
      // strnlen stops at the buffer's 260 bytes if the folder left no NUL.
      return std::string(name.cStr, strnlen(name.cStr, sizeof name.cStr));
    default:
      return {};
  }
}

std::string_view CutAtNul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

bool IsFolderItem(const ShellFolder& folder, const IdByte* item) {
  return (folder.GetAttributesOf(item, SFGAO_FOLDER) & SFGAO_FOLDER) != 0;
}

bool IsLinkItem(const ShellFolder& folder, const IdByte* item) {
  return (folder.GetAttributesOf(item, SFGAO_LINK) & SFGAO_LINK) != 0;
}

void SplitFirstSegment(std::string& segment, std::string& rest) {
  if (rest.empty()) {
    segment.clear();
    return;
  }
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) {
    // A moved-from string's state is unspecified, so rest is cleared explicitly: "a" gives segment
    // "a" and an empty rest.
    segment = std::move(rest);
    rest.clear();
    return;
  }
  // For "a/b/c" this gives segment "a" and rest "b/c"; for "/b" it gives an empty segment, which
  // ends the walk in ResolvePath.
  segment = rest.substr(0, slash);
  rest.erase(0, slash + 1);
}

ShellStatus ResolvePath(ShellNamespace& desktop, const IdByte* myComputer, std::string_view path,
                        ResolvedPath& resolved) {
  resolved = ResolvedPath{};
  std::string segment, rest;
  // A leading '/' becomes the segment "/", which matches the root item that My Computer lists; a
  // relative path looks up its first segment in that same folder.
  if (!path.empty() && path.front() == '/') {
    segment = "/";
    rest = std::string(path.substr(1));
  } else {
    rest = std::string(path);
    SplitFirstSegment(segment, rest);
  }
  // Until the first segment is found, the parent is My Computer and item stays null.
  resolved.parentIdList = CopyIdList(myComputer);
  IdListPtr current = CopyIdList(myComputer);

  std::unique_ptr<ShellFolder> folder;
  std::unique_ptr<EnumIdList> items;
  // Called again after every match, because current then names the deeper folder that must be
  // bound and enumerated.
  auto open = [&]() -> ShellStatus {
    ShellStatus status = desktop.BindToObject(current.get(), folder);
    if (!status.ok()) return status;
    return folder->EnumObjects(kEnumerateAll, items);
  };
  if (ShellStatus status = open(); !status.ok()) return status;

  while (!segment.empty()) {
    IdListPtr exact, folded;
    IdListPtr item;
    // An exact match stops the enumeration at once; a case-folded match is only kept as the first
    // candidate while the search goes on for an exact one.
    while (!exact && items->Next(item)) {
      const std::string name = ItemDisplayName(*folder, item.get(), /*forParsing=*/true);
      const std::string_view leaf = Leaf(name);
      if (leaf == segment) {
        exact = std::move(item);
      } else if (!folded && EqualsIgnoreAsciiCase(leaf, segment)) {
        folded = std::move(item);
      }
    }
    IdListPtr taken = exact ? std::move(exact) : std::move(folded);
    // A segment that is not found still counts as success: resolved keeps the deepest item
    // matched, and complete stays false.
    if (!taken) return {};  // not found: the walk ends here
    IdListPtr next(AppendIdList(current.get(), taken.get()));
    if (!next) return ShellStatus::Failure(ENOMEM, "out of memory");
    // The old current, one level up, becomes the parent of the item just taken.
    resolved.parentIdList = std::move(current);
    current = std::move(next);
    resolved.item = std::move(taken);
    SplitFirstSegment(segment, rest);
    const bool last = segment.empty();
    if (ShellStatus status = open(); !status.ok()) {
      // The folder named by the whole path is bound again by the scan, which
      // reports its own failure; a folder on the way must open.
      if (!last) return status;
      // With last set, the loop exits after this pass, so items is not used again.
      items.reset();
    }
    // Trace "/a//b": after a, the split gives an empty segment with rest "b", so complete is
    // false; "/a/" leaves rest empty, so complete is true.
    if (last) resolved.complete = rest.empty();
  }
  return {};
}

}  // namespace tallyscope::shell
