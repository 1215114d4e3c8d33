/*
 * Builds the catalog of one folder: the path is made absolute and plain, the writer's files are
 * created, the folder is scanned into them, file contents are optionally hashed on side threads,
 * and the volume's facts are recorded before the save. Run owns the files and the hasher, while
 * ScanInto does the scan alone into any sink, setting up the file-system source, the archive
 * budget, progress reports and an optional directory read-ahead. The private callbacks
 * onFileContent_ and addHashing_ carry the hasher from Run into ScanInto and point at a local of
 * Run, so Run clears them on every way out. AbortScan is shared by the scanner, the hasher and the
 * read-ahead threads.
 */
#include "builder/catalog_build.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "builder/content_hasher.h"
#include "builder/folder_scanner.h"
#include "catalog/catalog_names.h"
#include "catalog/catalog_writer.h"
#include "catalog/error_text.h"
#include "catalog/text_rules.h"
#include "shell/directory_prefetcher.h"
#include "shell/file_system_folder.h"
#include "shell/folder_path.h"
#include "shell/storage_medium.h"
#include "shell/volume_facts.h"
#include "shell/zip_folder.h"
#include "tallyscope_version.h"

namespace tallyscope {

std::string BuildMessageText(const BuildMessage& message) { return message.path + message.what; }

// The system's text for errnum follows the quoted path.
std::string CannotOpenFolderMessage(const std::string& path, int errnum) {
  return "Cannot open folder \"" + path + "\". " + SystemErrorText(errnum);
}

std::string PlainFolderPath(const std::string& path) {
  std::filesystem::path absolute(path);
  if (absolute.is_relative()) {
    std::error_code error;
    absolute = std::filesystem::current_path(error) / absolute;
  }
  // lexically_normal drops "." and ".." and doubled separators but keeps a trailing '/', which the
  // loop strips without touching "/" itself: "work/./a/" under "/home" gives "/home/work/a/", then
  // "/home/work/a".
  std::string plain = absolute.lexically_normal().string();
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  return plain;
}

BuildResult CatalogBuild::Run(const std::string& folderPath, const std::string& treeFilePath,
                              const BuildOptions& options) {
  const std::string path = PlainFolderPath(folderPath);
  struct stat folderStat {};
  // Checked before the writer exists, so a missing folder or a plain file (reported as ENOTDIR)
  // fails with nothing written.
  if (::stat(path.c_str(), &folderStat) != 0) {
    throw CatalogError(CannotOpenFolderMessage(path, errno));
  }
  if (!S_ISDIR(folderStat.st_mode)) throw CatalogError(CannotOpenFolderMessage(path, ENOTDIR));

  BuildResult result;
  result.treeFile = treeFilePath;
  result.listFile = ListFilePathFor(treeFilePath);
  // The files are created before the scan: a folder that cannot take them
  // fails the build at once, with the tree file named first.
  CatalogWriter writer(result.treeFile, result.listFile);
  // The wall clock stamps when the catalog was made; the steady clock measures its duration,
  // unaffected by changes to the system time.
  const auto began = std::chrono::system_clock::now();
  const auto beganSteady = std::chrono::steady_clock::now();
  std::unique_ptr<ContentHasher> hasher;
  if (options.hashContents) {
    // At least one hashing thread is asked for; the hasher also watches AbortScan so it stops
    // reading when the build is stopped.
    hasher = std::make_unique<ContentHasher>(unsigned(std::max(1, options.hashThreads)), &AbortScan);
    // Both lambdas capture the local hasher by reference, which is why they are reset before Run
    // leaves, by return or by exception.
    onFileContent_ = [&hasher](uint64_t line, const std::string& file) { hasher->Add(line, file); };
    addHashing_ = [&hasher](ScanProgress& progress) {
      progress.hashFiles = hasher->FilesQueued();
      progress.hashedFiles = hasher->FilesDone();
      progress.hashedBytes = hasher->BytesRead();
    };
  }
  // Before the scan: a medium that stops answering during it must not hold
  // up the save of what was scanned.
  const shell::VolumeFacts facts = shell::ProbeVolume(path, uint64_t(folderStat.st_dev));
  try {
    // The writer's own files are passed as left out by device and inode, so that a catalog saved
    // inside the scanned folder never lists itself.
    ScanInto(path, writer,
             {{writer.TreeFile().Device(), writer.TreeFile().Inode()},
              {writer.ListFile().Device(), writer.ListFile().Inode()},
              {writer.RecordFile().Device(), writer.RecordFile().Inode()}},
             options, result);
  } catch (...) {
    // Save is not reached after a throw; the callbacks are cleared so no later call can touch the
    // destroyed hasher.
    onFileContent_ = nullptr;
    addHashing_ = nullptr;
    throw;
  }
  // No more files come after the scan; addHashing_ stays set for the reports made while the
  // hashing finishes.
  onFileContent_ = nullptr;
  if (hasher) {
    std::function<void()> waiting;
    if (onProgress) {
      // The totals stay those of the finished scan, and only the hashing figures change from one
      // report to the next.
      waiting = [&] {
        ScanProgress progress = result.totals;
        addHashing_(progress);
        onProgress(progress);
      };
    }
    // The hasher's messages follow the scan's messages.
    for (BuildMessage& message : hasher->Finish(writer.Record(), waiting)) {
      result.messages.push_back(std::move(message));
    }
    addHashing_ = nullptr;
    // Stopped while the last files were hashed: some have no hash.
    result.aborted = result.aborted || AbortScan.load();
  }
  VolumeRecord& volume = writer.Record().volume;
  volume.label = facts.label;
  volume.uuid = facts.uuid;
  volume.fileSystem = facts.fileSystem;
  volume.source = facts.source;
  volume.capacity = facts.capacity;
  volume.freeSpace = facts.freeSpace;
  volume.path = path;
  volume.programVersion = kVersion;
  // Nanoseconds since the epoch at the start of the build.
  volume.cataloguedAt =
      std::chrono::duration_cast<std::chrono::nanoseconds>(began.time_since_epoch()).count();
  volume.durationNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now() - beganSteady)
                          .count();
  volume.complete = !result.aborted;
  // Counts the hasher's summary line too, when there is one.
  volume.problems = int64_t(result.messages.size());
  writer.Save();
  return result;
}

// Stats the path again because ScanInto can be called without Run; the device picks the scan rules
// and the modification time goes on the root's line.
void CatalogBuild::ScanInto(const std::string& path, CatalogSink& sink,
                            std::vector<shell::FileIdentity> leftOut, const BuildOptions& options,
                            BuildResult& result) {
  struct stat folderStat {};
  if (::stat(path.c_str(), &folderStat) != 0) {
    throw CatalogError(CannotOpenFolderMessage(path, errno));
  }
  std::string realPath;
  int folderFd = -1;
  const shell::FolderStatus status = shell::OpenFolderPath(path, realPath, folderFd);
  // A status without a positive error code is reported as EIO.
  if (!status.ok()) throw CatalogError(CannotOpenFolderMessage(path, status.code > 0 ? status.code : EIO));
  shell::FileSystemScan fileSystem;
  std::unique_ptr<shell::Folder> folder =
      folderFd >= 0 ? std::make_unique<shell::FileSystemFolder>(fileSystem, folderFd)
                    : std::make_unique<shell::FileSystemFolder>(fileSystem, -1, std::string_view());

  fileSystem.leftOut = std::move(leftOut);
  shell::ArchiveBudget archiveBudget;
  fileSystem.budget = &archiveBudget;
  fileSystem.enterArchives = options.enterArchives;
  fileSystem.abort = &AbortScan;

  FolderScanner scanner(sink, AbortScan);
  if (onProgress) {
    fileSystem.archiveProgress = [this, &scanner](const std::string& archivePath, uint64_t done,
                                                  uint64_t size) {
      ScanProgress progress = scanner.Progress();
      progress.currentFolder = CatalogPathText(archivePath);
      progress.archiveRead = done;
      progress.archiveSize = size;
      onProgress(progress);
    };
  }
  scanner.rules = SystemScanRules(uint64_t(folderStat.st_dev), options.oneFileSystem);
  // With hashing, each scanner report gets the hashing figures added; otherwise onProgress is
  // passed on as it is, possibly empty.
  if (addHashing_ && onProgress) {
    scanner.onProgress = [this](const ScanProgress& scanned) {
      ScanProgress progress = scanned;
      addHashing_(progress);
      onProgress(progress);
    };
  } else {
    scanner.onProgress = onProgress;
  }
  scanner.onFileContent = onFileContent_;
  std::unique_ptr<shell::DirectoryPrefetcher> prefetcher;
  // Reading ahead a fast medium pays only where another processor can take
  // the work; on a slow one more threads keep more requests in flight,
  // whatever the processors.
  cpu_set_t processors;
  // A failed affinity query counts as several processors.
  const bool severalProcessors =
      ::sched_getaffinity(0, sizeof processors, &processors) != 0 || CPU_COUNT(&processors) > 1;
  const shell::StorageMedium medium = shell::MediumOfPath(realPath);
  const shell::ReadAheadLimits limits = shell::LimitsFor(medium);
  // Read-ahead runs only when it was asked for, when either another processor or a medium that is
  // not solid makes it worthwhile, when the root is not on a pseudo device, and when the path fits
  // the prefetcher's limit; otherwise the scanner reads each folder itself.
  if (options.readAheadThreads > 0 && (severalProcessors || medium != shell::StorageMedium::Solid) &&
      scanner.rules.pseudoDevices.count(scanner.rules.rootDevice) == 0 &&
      realPath.size() <= shell::DirectoryPrefetcher::kMaxPathBytes) {
    shell::DirectoryPrefetcher::Options readAhead;
    // On one processor a slow medium still gets a single thread. The ceiling is never below the
    // starting count: with 2 threads and a medium limit of 1, maxThreads is 2.
    readAhead.threads = severalProcessors ? options.readAheadThreads : 1;
    readAhead.maxThreads = std::max(readAhead.threads, options.maxReadAheadThreads > 0
                                                           ? options.maxReadAheadThreads
                                                           : limits.maxThreads);
    readAhead.inodeOrder = limits.inodeOrder;
    readAhead.openArchives = options.enterArchives;
    readAhead.beforeOpening = options.beforeReadingAhead;
    readAhead.abort = &AbortScan;
    // Keeps progress reports coming while the scan waits on a read-ahead thread.
    if (onProgress) readAhead.whileWaiting = [&scanner] { scanner.ReportProgress(); };
    try {
      // The workers may outlive the scan (stuck on a dead medium): the rules
      // go with them.
      prefetcher = std::make_unique<shell::DirectoryPrefetcher>(
          realPath, folderFd, [rules = scanner.rules](uint64_t device) { return rules.EntersDevice(device); },
          fileSystem.leftOut, std::move(readAhead));
      fileSystem.source = prefetcher.get();
    } catch (const std::system_error&) {
      // Without threads the scan reads every folder itself; the catalog is the same.
    }
  }
  // The root's time as nanoseconds: 5 s and 250 ns give 5000000250.
  result.total = scanner.Scan(std::move(folder), CatalogPathText(path), realPath,
                              int64_t(folderStat.st_mtim.tv_sec) * 1000000000 +
                                  folderStat.st_mtim.tv_nsec);

  // The source is detached before the prefetcher is destroyed, so the file system is never left
  // holding a freed prefetcher.
  fileSystem.source = nullptr;
  prefetcher.reset();

  result.messages = std::move(scanner.Messages());
  result.aborted = AbortScan.load();
  result.totals = scanner.Progress();
  // These are final totals, not a scan in progress.
  result.totals.currentFolder.clear();
}

}  // namespace tallyscope
