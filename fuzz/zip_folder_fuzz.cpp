// The ZIP folder reader on any bytes, walked as the scanner walks it: only
// through the folder interface, listing every folder and entering every
// folder and archive it lists, archives inside archives included. Every
// listing must hold sane names, entering what was listed must succeed or say
// why, and the walk must end within the archive budget.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "shell/folder.h"
#include "shell/zip_folder.h"

namespace {

using namespace tallyscope::shell;
using tallyscope::fuzz::Check;

// Folders visited per input: a small archive can imply a deep tree, and the
// fuzzer wants many inputs, not one long walk.
constexpr size_t kMaxFolders = 4096;

void Walk(Folder& folder, const std::string& path, int depth, size_t& folders) {
  if (folders == 0) return;
  --folders;
  Listing listing;
  const FolderStatus listed = folder.List(path, listing);
  if (!listed.ok()) {
    Check(!listed.message.empty());
    return;
  }
  std::set<std::string_view> folderNames;
  for (size_t i = 0; i < listing.Count(); ++i) {
    const std::string_view name = listing.Name(i);
    Check(!name.empty() && name.size() <= Listing::kMaxNameBytes);
    Check(name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos);
    Check(name.find('\0') == std::string_view::npos);
    if (listing.Kind(i) == tallyscope::ItemKind::Directory) {
      Check(folderNames.insert(name).second);  // one folder per name
    } else {
      Check(listing.Size(i) >= 0);
    }
  }
  listing.Sort();
  Check(listing.IsSorted());
  for (size_t i = 0; i < listing.Count(); ++i) {
    if (listing.Kind(i) == tallyscope::ItemKind::File || listing.IsLink(i)) continue;
    const std::string childPath = JoinPath(path, listing.Name(i));
    std::unique_ptr<Folder> child;
    const FolderStatus entered = folder.Enter(listing, i, childPath, child);
    if (!entered.ok()) {
      Check(!entered.message.empty() && child == nullptr);
      continue;
    }
    Check(child != nullptr);
    Walk(*child, childPath, depth + 1, folders);
  }
  folder.DoneEntering();
  for (const std::string& notice : folder.Notices()) Check(!notice.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A small budget keeps nested archives from turning one input into a
  // minute's work; the bounds themselves are part of what is fuzzed.
  ArchiveBudget budget(4, uint64_t(8) << 20);
  FolderStatus status;
  const std::shared_ptr<const ZipArchive> archive = ZipArchive::OpenBytes(
      std::string(reinterpret_cast<const char*>(data), size), 0, &budget, status);
  if (!archive) {
    Check(!status.ok() && !status.message.empty());
    return 0;
  }
  ZipFolder root(archive, ZipArchive::kRoot);
  size_t folders = kMaxFolders;
  Walk(root, "/fuzz/input.zip", 0, folders);
  return 0;
}
