// Building a catalog of a folder: resolve, scan, save. Qt-free; the window's
// create command runs it on a worker thread, `tallyscope-cli create` on its
// own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tallyscope {

struct ScanProgress {
  std::string currentFolder;  // the folder whose scan begins
  uint64_t folders = 0;
  uint64_t files = 0;
  int64_t bytes = 0;
};

// Something the build met and went on past: an unreadable folder, a damaged
// or encrypted archive, " sort error", " tree error".
struct BuildMessage {
  std::string path;
  std::string what;
};

struct BuildOptions {
  bool oneFileSystem = false;  // do not enter folders on other devices
};

struct BuildResult {
  std::string treeFile;
  std::string listFile;
  std::vector<BuildMessage> messages;
  bool aborted = false;
  ScanProgress totals;
};

class CatalogBuild {
 public:
  // Set from any thread: the scan enters no further folder, winds down, and
  // Run still saves what was collected.
  std::atomic<bool> AbortScan{false};

  // Called on the scanning thread once per folder.
  std::function<void(const ScanProgress&)> onProgress;

  // Throws CatalogError when the folder does not exist or is no folder
  // (nothing written) or when a file cannot be saved ("Cannot create file
  // ..."; a tree file already saved stays when the list file fails).
  BuildResult Run(const std::string& folderPath, const std::string& treeFilePath,
                  const BuildOptions& options = {});
};

}  // namespace tallyscope
