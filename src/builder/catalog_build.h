// Building a catalog of a folder: resolve, scan, save. Qt-free; the window's
// create command runs it on a worker thread, `tallyscope-cli create` on its
// main thread. One Run at a time per object.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog_writer.h"
#include "shell/file_system_folder.h"

namespace tallyscope {

struct ScanProgress {
  std::string currentFolder;  // the folder whose scan begins, or the archive being read
  // While a large archive is read (currentFolder): its bytes read so far and
  // its size; both 0 otherwise.
  uint64_t archiveRead = 0;
  uint64_t archiveSize = 0;
  uint64_t folders = 0;
  uint64_t files = 0;
  int64_t bytes = 0;
  // With contents hashed: files handed to the hashing so far, files done
  // with, and the bytes read. All 0 without.
  uint64_t hashFiles = 0;
  uint64_t hashedFiles = 0;
  uint64_t hashedBytes = 0;
  // Over the last few seconds (0 until a second has passed). On a slow
  // medium the scan waits for currentFolder while these say how it goes.
  double foldersPerSecond = 0;
  double filesPerSecond = 0;
};

// Something the build met and went on past: an unreadable folder, a damaged
// or encrypted archive, " sort error", " tree error". The text shown is the
// path followed by `what`: "/data/locked: Permission denied",
// "/data/old.zip: damaged or unreadable ZIP archive (Not a zip archive)",
// "/data/ sort error", "/data/ tree error".
struct BuildMessage {
  std::string path;
  std::string what;
};

// path + what.
std::string BuildMessageText(const BuildMessage& message);

struct BuildOptions {
  bool oneFileSystem = false;  // do not enter folders on other devices
  // Threads that read directories ahead of the scan (0: the scan reads each
  // folder itself, as it also does when the process may run on one
  // processor only). The catalog is the same either way. More are started
  // while the scan waits on a slow medium, up to maxReadAheadThreads (0: as
  // many as suit the medium, storage_medium.h).
  int readAheadThreads = 2;
  int maxReadAheadThreads = 0;
  // Take the SHA-256 of every file of the file system into the record: reads
  // every byte, on hashThreads threads beside the scan.
  bool hashContents = false;
  int hashThreads = 2;
  // False: archives and disc images are catalogued as plain files, never
  // entered (decompressing every .tar.gz of a backup disk takes its time).
  bool enterArchives = true;
  // Tests only: called on a read-ahead thread before it opens a folder or an
  // archive (a slow medium is made by waiting here).
  std::function<void(const std::string& path)> beforeReadingAhead;
};

struct BuildResult {
  std::string treeFile;
  std::string listFile;
  std::vector<BuildMessage> messages;
  bool aborted = false;
  // Folders visited, file lines written and the bytes on them (archives'
  // contents included, see folder_scanner.h).
  ScanProgress totals;
  int64_t total = 0;    // the catalogued folder's total, as its tree line shows it
};

class CatalogBuild {
 public:
  // Set from any thread: the scan enters no further folder, winds down, and
  // Run still saves what was collected (hashing stops too, and the files not
  // yet hashed keep none). Run never clears it.
  std::atomic<bool> AbortScan{false};

  // Called on the scanning thread once per folder, and about every 100 ms
  // while the scan waits for a folder being read from a slow medium, and
  // while the hashing finishes after the scan.
  std::function<void(const ScanProgress&)> onProgress;

  // Throws CatalogError when the folder does not exist or is no folder
  // (nothing written), when the tree file would be its own list file (a name
  // ending in ".kl"; nothing written) or when the files cannot be saved
  // ("Cannot create file ..."; the previous tree and list files then stay
  // exactly as they were).
  //
  // The folder's path is made absolute and plain (no "." or "..", no doubled
  // or trailing '/') and is written so as the catalogued folder's path, with
  // the bytes that no catalog name carries written as '?' like those of every
  // other name (catalog_names.h). The list file's lines go to its temporary
  // file while the scan runs; the tree lines are kept in memory (one per
  // folder). Both files replace the earlier ones together, only when both are
  // complete; a tree file or list file that cannot be created fails the build
  // before the scan begins. Archives inside archives are entered within one
  // ArchiveBudget for the whole build.
  BuildResult Run(const std::string& folderPath, const std::string& treeFilePath,
                  const BuildOptions& options = {});

  // The scan of Run without the files: the catalog's lines go to `sink`.
  // `path` is absolute and plain; the files in `leftOut` are never listed.
  // Fills the messages, totals and abort flag of `result`.
  void ScanInto(const std::string& path, CatalogSink& sink,
                std::vector<shell::FileIdentity> leftOut, const BuildOptions& options,
                BuildResult& result);

 private:
  // Gets each file of the file system as its line is written (file line
  // number, real path), when contents are hashed.
  std::function<void(uint64_t line, const std::string& path)> onFileContent_;
  // Adds the hashing's figures to a report, when contents are hashed.
  std::function<void(ScanProgress&)> addHashing_;
};

// The absolute, plain form of a folder path given by the user, relative to
// the current folder: "work/./a/" gives "<cwd>/work/a", "/" stays "/".
std::string PlainFolderPath(const std::string& path);

// Cannot open folder "<path>". <system text>
std::string CannotOpenFolderMessage(const std::string& path, int errnum);

}  // namespace tallyscope
