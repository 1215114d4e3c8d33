// Reading items' names and attributes, and finding the item that a
// file-system path names.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell_folder.h"
#include "shell/shell_namespace.h"

namespace tallyscope::shell {

// The item's parsing name (its full path) when forParsing is set, else its
// own name; empty when the folder gives none. A STRRET_OFFSET name runs to
// the end of the item's entry, NUL included: pass it through CutAtNul.
std::string ItemDisplayName(const ShellFolder& folder, const IdByte* item, bool forParsing);

// The text before its first NUL byte; all of it when it has none.
std::string_view CutAtNul(std::string_view text);

bool IsFolderItem(const ShellFolder& folder, const IdByte* item);
bool IsLinkItem(const ShellFolder& folder, const IdByte* item);

// Takes the text before the first '/' of `rest` into `segment` and leaves
// what follows it in `rest`; an empty rest gives an empty segment.
void SplitFirstSegment(std::string& segment, std::string& rest);

struct ResolvedPath {
  IdListPtr item;          // the folder, relative to its parent; null if nothing matched
  IdListPtr parentIdList;  // the parent's absolute list
  bool complete = false;   // every segment of the path was found
};

// Walks an absolute path from My Computer: the root item "/" first, then one
// segment per '/'. Each segment takes the first item of the folder whose leaf
// (its parsing name's last component) equals it byte for byte, or, when none
// does, the first whose leaf equals it without ASCII case. The walk ends at
// the first empty segment ("/a//b" ends at a) or at a segment not found.
// Fails with the shell's error when a folder on the way cannot be bound or
// enumerated.
ShellStatus ResolvePath(ShellNamespace& desktop, const IdByte* myComputer, std::string_view path,
                        ResolvedPath& resolved);

}  // namespace tallyscope::shell
