// Finding a folder's section in the list file and reading its file lines.
//
// The rule, which stored catalogs rely on: the file is read as lines ending at
// LF with every CR dropped. The wanted header is the first non-empty line, the
// separator and the tree path (WantedHeader). The section is the run of lines
// after the first line equal to the wanted header, byte for byte, up to the
// first line that does not begin with a blank (an empty line ends it too).
// A header that is missing gives no lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "browser/list_file_index.h"
#include "catalog/text_rules.h"

namespace tallyscope {

// Calls onLine with every line of the section (CRs dropped, leading blanks
// kept), after onCount, when given, with the number of lines to come (so that
// the receiver allocates once). Returns 0, or the errno of the failure to open
// or read the file; the lines handed out before a read failure are not taken
// back. With an index the result is the same, found faster on the next
// listings of the same file.
int ReadFolderSection(const std::string& listFilePath, std::string_view treePath,
                      const CatalogFlavour& flavour, ListFileIndex* index,
                      const std::function<void(std::string_view line)>& onLine,
                      const std::function<void(size_t lineCount)>& onCount = {});

}  // namespace tallyscope
