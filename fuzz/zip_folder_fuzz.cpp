// The ZIP folder reader on any bytes, as the scanner walks it: the archive is
// opened from a file, every folder is listed through the namespace interface
// and archives inside it are entered (two levels deep). The folders must form
// a tree whose listings agree with the archive's nodes.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "shell/zip_folder.h"

namespace {

using namespace tallyscope::shell;

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::string& ArchivePath() {
  static const std::string path = [] {
    char folder[] = "/tmp/tallyscope-fuzz-XXXXXX";
    Check(::mkdtemp(folder) != nullptr);
    return std::string(folder) + "/input.zip";
  }();
  return path;
}

void Walk(const std::shared_ptr<const ZipArchive>& archive, int depth, size_t& budget);

void WalkFolder(const std::shared_ptr<const ZipArchive>& archive, uint32_t node,
                const std::string& path, std::set<uint32_t>& seen, int depth, size_t& budget) {
  Check(seen.insert(node).second);  // a tree: no node is reached twice
  const ZipArchive::Node& folder = archive->node(node);
  Check(folder.isDirectory);

  ZipFolder listing(archive, node, path);
  std::unique_ptr<EnumIdList> items;
  Check(listing.EnumObjects(kEnumerateAll, items).ok());
  size_t listed = 0;
  IdListPtr item;
  while (items->Next(item)) {
    StrRet name;
    Check(listing.GetDisplayNameOf(item.get(), SHGDN_NORMAL, name));
    const std::string text = name.uType == StrRet::STRRET_CSTR ? std::string(name.cStr) : name.pOleStr;
    Check(!text.empty());
    Check(text.find('/') == std::string::npos && text.find('\\') == std::string::npos);
    StrRet parsing;
    Check(listing.GetDisplayNameOf(item.get(), SHGDN_FORPARSING, parsing));
    Check(parsing.pOleStr.ends_with("/" + text));
    ++listed;
  }
  // Names too long for an item are left out, nothing else.
  Check(listed <= folder.children.size());

  std::set<std::string> folderNames;
  for (const uint32_t child : folder.children) {
    const ZipArchive::Node& entry = archive->node(child);
    Check(!entry.name.empty());
    if (entry.isDirectory) {
      Check(folderNames.insert(entry.name).second);  // one folder per name
      Check(archive->FindFolder(node, entry.name) == int64_t(child));
      WalkFolder(archive, child, path + "/" + entry.name, seen, depth, budget);
    } else {
      Check(entry.member >= 0 && entry.size >= 0);
      Check(archive->FindFile(node, entry.name) >= 0);
      if (HasZipExtension(entry.name) && depth < 2 && budget > 0) {
        --budget;
        ShellStatus status;
        if (const std::shared_ptr<const ZipArchive> inner = archive->OpenMember(child, status)) {
          Check(status.ok());
          Walk(inner, depth + 1, budget);
        } else {
          Check(!status.ok() && !status.message.empty());
        }
      }
    }
  }
}

void Walk(const std::shared_ptr<const ZipArchive>& archive, int depth, size_t& budget) {
  std::set<uint32_t> seen;
  WalkFolder(archive, ZipArchive::kRoot, ArchivePath(), seen, depth, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* out = std::fopen(ArchivePath().c_str(), "wb");
  Check(out != nullptr);
  Check(std::fwrite(data, 1, size, out) == size);
  Check(std::fclose(out) == 0);
  ShellStatus status;
  const std::shared_ptr<const ZipArchive> archive = ZipArchive::OpenFile(ArchivePath(), status);
  if (!archive) {
    Check(!status.ok() && !status.message.empty());
    return 0;
  }
  size_t budget = 8;  // archives entered per input
  Walk(archive, 0, budget);
  return 0;
}
