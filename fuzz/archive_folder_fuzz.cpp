// The archive folders over libarchive on any bytes, as the scanner walks
// them: the input is opened as an archive file (by content, so ZIP bytes go
// to the ZIP reader), every folder is listed through the namespace interface
// and every folder and archive in it is entered, nested archives within a
// small budget. Names must be non-empty single components, a failure must
// say why, and the walk must end.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "shell/archive_folder.h"

namespace {

using namespace tallyscope::shell;

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::string& ArchivePath() {
  static const std::string path = [] {
    char folder[] = "/tmp/tallyscope-fuzz-XXXXXX";
    Check(::mkdtemp(folder) != nullptr);
    return std::string(folder) + "/input.tar.gz";
  }();
  return path;
}

void Walk(Folder& folder, const std::string& path, int depth, size_t& folders) {
  Listing listing;
  const FolderStatus listed = folder.List(path, listing);
  if (!listed.ok()) {
    Check(!listed.message.empty());
    return;
  }
  for (const std::string& notice : folder.Notices()) Check(!notice.empty());
  for (size_t i = 0; i < listing.Count(); ++i) {
    const std::string_view name = listing.Name(i);
    Check(!name.empty() && name != "." && name.find('/') == std::string_view::npos &&
          name.find('\\') == std::string_view::npos);
    Check(listing.Size(i) >= 0);
    if (listing.Kind(i) == tallyscope::ItemKind::File || depth > 6 || folders == 0) continue;
    --folders;
    std::unique_ptr<Folder> child;
    const std::string childPath = JoinPath(path, name);
    const FolderStatus entered = folder.Enter(listing, i, childPath, child);
    if (!entered.ok()) {
      Check(!entered.message.empty() && child == nullptr);
      continue;
    }
    Check(child != nullptr);
    Walk(*child, childPath, depth + 1, folders);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* out = std::fopen(ArchivePath().c_str(), "wb");
  Check(out != nullptr);
  Check(std::fwrite(data, 1, size, out) == size);
  Check(std::fclose(out) == 0);
  const int fd = ::open(ArchivePath().c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0);
  ArchiveBudget budget(4, 4u << 20);
  ArchiveContext context;
  context.budget = &budget;
  std::unique_ptr<Folder> folder;
  const FolderStatus status = OpenArchiveFd(fd, "input.tar.gz", ArchivePath(), context, folder);
  if (!status.ok()) {
    Check(!status.message.empty() && folder == nullptr);
    return 0;
  }
  Check(folder != nullptr);
  size_t folders = 256;  // folders and archives entered per input
  Walk(*folder, ArchivePath(), 0, folders);
  return 0;
}
