/*
 * Walks a folder tree depth first with its own stack of frames and writes each folder's header and
 * tree line, its file lines and, at the end, its total into the sink. Scan visits the root, then
 * loops: it takes the next non-file item of the top frame, appends its name to both the catalog
 * path and the real path, enters it through the parent's folder object and visits it. Visit lists
 * the child and pushes a frame. Finish pops a frame once all its items are looked at and adds its
 * total to the parent. Both paths are shared buffers, cut back to saved lengths after each child,
 * and listings of finished folders are kept for reuse.
 */
#include "builder/folder_scanner.h"

#include <cerrno>

#include "catalog/catalog_names.h"
#include "catalog/text_rules.h"
#include "shell/mount_table.h"

namespace tallyscope {
namespace {

using shell::ItemKind;

// Marks a frame with nothing to enter; size_t(-1) is never a valid index, so no item compares
// equal to it.
constexpr size_t kNone = size_t(-1);

// A slash is added only when the path does not end in one, so "/" becomes "/name", not "//name",
// and an empty path becomes "/name".
void AppendComponent(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

// The prefix of the children's paths, as the two messages show it.
std::string WithSlash(std::string_view path) {
  std::string prefix(path);
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return prefix;
}

}  // namespace

// A pseudo file system's device is refused even when it is the root device; otherwise only
// oneFileSystem limits entering, to the root device.
bool ScanRules::EntersDevice(uint64_t device) const {
  if (pseudoDevices.count(device) != 0) return false;
  return !oneFileSystem || device == rootDevice;
}

ScanRules SystemScanRules(uint64_t rootDevice, bool oneFileSystem) {
  ScanRules rules;
  rules.rootDevice = rootDevice;
  rules.oneFileSystem = oneFileSystem;
  // Each mount whose type counts as pseudo adds its device, so directories on such mounts get
  // lines but no contents.
  for (const shell::MountEntry& mount : shell::ReadMountTable()) {
    if (shell::IsPseudoFileSystem(mount.fsType)) rules.pseudoDevices.insert(mount.device);
  }
  return rules;
}

void FolderScanner::ReportProgress() {
  if (!onProgress) return;
  const auto now = std::chrono::steady_clock::now();
  // A sample is added at most every 250 ms. The front is dropped while the second sample is at
  // least 3 s old, so at least two samples stay. Example: the front is 3.2 s old and 1,600 folders
  // have been added since, giving 500 folders per second.
  if (samples_.empty() || now - samples_.back().at >= std::chrono::milliseconds(250)) {
    samples_.push_back({now, progress_.folders, progress_.files});
    while (samples_.size() > 2 && now - samples_[1].at >= std::chrono::seconds(3)) {
      samples_.pop_front();
    }
  }
  const Sample& first = samples_.front();
  const double seconds = std::chrono::duration<double>(now - first.at).count();
  // Until the oldest kept sample is a second old, the rates keep their previous values.
  if (seconds >= 1) {
    progress_.foldersPerSecond = double(progress_.folders - first.folders) / seconds;
    progress_.filesPerSecond = double(progress_.files - first.files) / seconds;
  }
  onProgress(progress_);
}

void FolderScanner::Message(std::string path, std::string what) {
  messages_.push_back({std::move(path), std::move(what)});
}

void FolderScanner::Visit(std::unique_ptr<shell::Folder> folder, const shell::FolderStatus& entered,
                          int depth, int64_t shownSize, int64_t modifiedNs, bool enter,
                          bool inArchive, size_t parentCatalogSize, size_t parentRealSize) {
  // After an abort the folder gets no line at all; Scan's loop still finishes the frames already
  // pushed.
  if (abortScan_.load(std::memory_order_relaxed)) return;
  ++progress_.folders;
  if (onProgress) {
    progress_.currentFolder = catalogPath_;
    ReportProgress();
  }
  std::string_view name = LastComponent(catalogPath_, kLocalPaths);
  // When the last component is empty, as it may be for a root such as "/", the whole path is
  // shown.
  if (name.empty()) name = catalogPath_;
  const size_t number = sink_.BeginFolder(depth, name, catalogPath_, shownSize, modifiedNs);
  // A folder that is not entered gets its header and a total of 0, and no frame is pushed.
  if (!enter) {
    sink_.EndFolder(number, 0);
    return;
  }
  shell::FolderStatus status = entered;
  Frame frame;
  // Reuses a listing kept by Finish, so its storage is not allocated again for each folder.
  if (!spareListings_.empty()) {
    frame.listing = std::move(spareListings_.back());
    spareListings_.pop_back();
  }
  // `entered` holds the outcome of the parent's Enter, and List runs only when that succeeded.
  // Either failure ends the folder with a total of 0 and no frame.
  if (status.ok()) status = folder->List(realPath_, frame.listing);
  if (!status.ok()) {
    // Stopped while its read was under way: not a fault of the folder.
    const bool stopped = status.code == ECANCELED && abortScan_.load();
    if (!stopped) Message(catalogPath_, ": " + status.message);
    sink_.EndFolder(number, 0);
    return;
  }
  for (std::string& notice : folder->Notices()) Message(catalogPath_, ": " + std::move(notice));
  size_t unknownSizes = 0;
  for (size_t i = 0; i < frame.listing.Count(); ++i) {
    if ((frame.listing.Flags(i) & shell::kItemSizeUnknown) != 0) ++unknownSizes;
  }
  if (unknownSizes > 0) {
    // Listed as 0KB, which is no size: said once for the folder.
    Message(catalogPath_, ": " + std::to_string(unknownSizes) +
                              (unknownSizes == 1 ? " file" : " files") +
                              " could not be examined; sizes unknown, shown as 0KB");
  }

  shell::Listing& listing = frame.listing;
  // When the sort fails, the listing keeps whatever order it has and the walk goes on.
  try {
    // Listings read ahead arrive sorted already.
    if (!listing.Sorted()) listing.Sort();
  } catch (const std::exception&) {
    Message(WithSlash(catalogPath_), " sort error");
  }

  int64_t total = 0;
  size_t lastToEnter = kNone;
  // One pass writes the file lines (directories are skipped) and records the last item that is
  // neither a file nor a link: the last one Scan will call Enter for.
  for (size_t i = 0; i < listing.Count(); ++i) {
    const ItemKind kind = listing.Kind(i);
    if (kind != ItemKind::File && !listing.IsLink(i)) lastToEnter = i;
    if (kind == ItemKind::Directory) continue;
    const int64_t size = listing.Size(i);
    sink_.AddFile(CatalogName(listing.Name(i), kind, scratch_), size, listing.ModifiedNs(i));
    if (onFileContent && !inArchive && !listing.IsLink(i)) {
      // progress_.files is read before its increment below, so the number passed is this line's
      // zero-based index among all file lines.
      onFileContent(progress_.files, shell::JoinPath(realPath_, listing.Name(i)));
    }
    total = AddBytes(total, size);
    ++progress_.files;
    progress_.bytes = AddBytes(progress_.bytes, size);
  }
  // With nothing to enter, the folder object is told at once; otherwise Scan tells it after
  // entering the item at lastToEnter.
  if (lastToEnter == kNone) folder->DoneEntering();

  frame.folder = std::move(folder);
  frame.lastToEnter = lastToEnter;
  frame.number = number;
  frame.total = total;
  frame.depth = depth;
  // shownSize is -1 for a directory and the archive's size for an archive. Only directories pass
  // their totals up in Finish, so an archive counts once, by its own size.
  frame.directory = shownSize < 0;
  frame.inArchive = inArchive;
  // The parent's path lengths, to which Finish cuts both paths back when this frame is popped.
  frame.catalogPathSize = parentCatalogSize;
  frame.realPathSize = parentRealSize;
  stack_.push_back(std::move(frame));
}

void FolderScanner::Finish() {
  // Needs a frame on the stack. Its values are copied out before pop_back destroys it.
  Frame& top = stack_.back();
  sink_.EndFolder(top.number, top.total);
  const int64_t total = top.total;
  const bool directory = top.directory;
  catalogPath_.resize(top.catalogPathSize);
  realPath_.resize(top.realPathSize);
  // Its room serves the next folder (a folder read ahead trades it for its
  // own listing).
  constexpr size_t kSpares = 16;
  constexpr size_t kLargestSpare = 16 * 1024;
  // At most 16 listings holding no more than 16 KB each are kept, so one very large folder does
  // not hold its memory for the rest of the scan.
  if (spareListings_.size() < kSpares && top.listing.HeldBytes() <= kLargestSpare) {
    top.listing.Clear();
    spareListings_.push_back(std::move(top.listing));
  }
  stack_.pop_back();
  // The root frame's total becomes Scan's result. A directory adds its total to the parent; an
  // archive's total goes only to the sink.
  if (stack_.empty()) {
    rootTotal_ = total;
  } else if (directory) {
    stack_.back().total = AddBytes(stack_.back().total, total);
  }
}

int64_t FolderScanner::Scan(std::unique_ptr<shell::Folder> folder, const std::string& catalogPath,
                            const std::string& realPath, int64_t modifiedNs) {
  // Resets the walk's own state; messages_ and progress_ are left as they are.
  stack_.clear();
  spareListings_.clear();
  samples_.clear();
  catalogPath_ = catalogPath;
  realPath_ = realPath;
  rootTotal_ = 0;
  // The catalogued folder may be reached through a link: its own device is
  // the rules' root device.
  const bool enterRoot = rules.pseudoDevices.count(rules.rootDevice) == 0;
  if (!enterRoot) {
    Message(catalogPath,
            ": Not entered: a pseudo file system (such as /proc, /sys or /dev) holds no files to "
            "catalog");
  }
  // The root is visited with a default status, depth 0 and shownSize -1, so it is treated as a
  // directory. Its parent sizes are its own path lengths, so Finish leaves the paths as given.
  Visit(std::move(folder), {}, /*depth=*/0, /*shownSize=*/-1, modifiedNs, enterRoot,
        /*inArchive=*/false, catalogPath.size(), realPath.size());

  while (!stack_.empty()) {
    Frame& top = stack_.back();
    size_t i = top.next;
    while (i < top.listing.Count() && top.listing.Kind(i) == ItemKind::File) ++i;
    if (i >= top.listing.Count()) {
      Finish();
      continue;
    }
    // next moves past this item before Visit, which may push a frame and reallocate stack_.
    top.next = i + 1;
    // Saved so that both the normal path and the catch block can cut back to this frame.
    const size_t depthOfStack = stack_.size();
    const size_t catalogSize = catalogPath_.size();
    const size_t realSize = realPath_.size();
    try {
      const shell::Listing& listing = top.listing;
      const ItemKind kind = listing.Kind(i);
      const std::string_view raw = listing.Name(i);
      AppendComponent(catalogPath_, CatalogName(raw, kind, scratch_));
      AppendComponent(realPath_, raw);
      // Links are never entered. A directory of the file system must also pass the device rules;
      // archives and anything inside an archive skip that check.
      bool enter = !listing.IsLink(i);
      if (enter && kind == ItemKind::Directory && !top.inArchive) {
        enter = rules.EntersDevice(listing.Device(i));
      }
      std::unique_ptr<shell::Folder> child;
      shell::FolderStatus entered;
      // After an abort Enter is skipped, and Visit then returns at once.
      if (enter && !abortScan_.load(std::memory_order_relaxed)) {
        entered = top.folder->Enter(listing, i, realPath_, child);
      }
      // Taken before Visit, because pushing the child's frame can move `top`. `parent` points at
      // the Folder object, not at the frame, so it stays valid.
      const bool last = i == top.lastToEnter;
      shell::Folder* parent = top.folder.get();
      const bool childInArchive = top.inArchive || kind == ItemKind::Archive;
      const int depth = top.depth + 1;
      // `top` may move from here on.
      Visit(std::move(child), entered, depth, kind == ItemKind::Archive ? listing.Size(i) : -1,
            listing.ModifiedNs(i), enter, childInArchive, catalogSize, realSize);
      if (last) parent->DoneEntering();
      // If Visit pushed no frame, the paths are cut back now; otherwise the child's Finish does
      // it.
      if (stack_.size() == depthOfStack) {
        catalogPath_.resize(catalogSize);
        realPath_.resize(realSize);
      }
    } catch (const std::exception&) {
      // The child's share of the total is lost; its lines written so far stay.
      while (stack_.size() > depthOfStack) stack_.pop_back();
      catalogPath_.resize(catalogSize);
      realPath_.resize(realSize);
      Message(WithSlash(catalogPath_), " tree error");
    }
  }
  return rootTotal_;
}

}  // namespace tallyscope
