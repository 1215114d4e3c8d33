// The walk that produces a catalog's lines.
//
// The scanner visits a folder and everything below it, depth first, in each
// folder's item order (directories first, then files and archives, each in
// natural order), and feeds a CatalogSink: per folder its header and tree
// line, the file lines of its files and archives, and at the end its total.
// The walk keeps its own stack instead of calling itself once per level, and
// builds paths by appending a component and cutting it off again, so time and
// memory grow linearly with depth and no depth can exhaust the call stack.
//
// Two paths travel down: the catalog path (the header lines' text: names as
// catalog_names.h writes them, joined with '/') and the real path (the raw
// names), through which folders are entered.
//
// Folders that are never entered (they get their header line and tree line,
// with nothing below): folders reached through a symbolic link, mount points
// of pseudo file systems (/proc, /sys, ...), and with oneFileSystem folders
// on another device than the catalogued folder.
//
// Progress counts what the list file holds: every file line, archives'
// contents included, and the sizes on those lines (so the byte count can pass
// the catalogued folder's total, which counts an archive by its own size).
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "builder/catalog_build.h"
#include "catalog/catalog_writer.h"
#include "shell/folder.h"

namespace tallyscope {

// Which folders the scan leaves unentered besides links.
struct ScanRules {
  bool oneFileSystem = false;
  uint64_t rootDevice = 0;
  std::unordered_set<uint64_t> pseudoDevices;
  // False for a directory of the file system on `device` that gets its lines
  // but is not entered.
  bool EntersDevice(uint64_t device) const;
};

// The rules for a scan of the folder on `rootDevice`, from the running
// system's mount table.
ScanRules SystemScanRules(uint64_t rootDevice, bool oneFileSystem);

class FolderScanner {
 public:
  FolderScanner(CatalogSink& sink, const std::atomic<bool>& abortScan)
      : sink_(sink), abortScan_(abortScan) {}

  ScanRules rules;
  // Called once per folder as its scan begins (and by ReportProgress).
  std::function<void(const ScanProgress&)> onProgress;
  // Called for every file line of a file on the file system (not a link, not
  // in an archive) with its number among the file lines and its real path.
  std::function<void(uint64_t line, const std::string& path)> onFileContent;

  // Scans the catalogued folder and gives its total: the sizes of its files
  // and archives plus the totals of its directories, 0 when it was not
  // listed. `catalogPath` is its header path, `realPath` the path it is read
  // through. Throws what the catalogued folder's own visit cannot handle;
  // errors below it become messages.
  int64_t Scan(std::unique_ptr<shell::Folder> folder, const std::string& catalogPath,
               const std::string& realPath, int64_t modifiedNs = kNoTime);

  const std::vector<BuildMessage>& Messages() const { return messages_; }
  std::vector<BuildMessage>& Messages() { return messages_; }
  const ScanProgress& Progress() const { return progress_; }
  // Tells onProgress where the scan stands, rates brought up to date: for
  // a scan that waits on its medium.
  void ReportProgress();

 private:
  struct Frame {
    std::unique_ptr<shell::Folder> folder;
    shell::Listing listing;
    size_t next = 0;         // the next item to look at for entering
    size_t lastToEnter = 0;  // after entering this one, the folder may let go
    size_t number = 0;       // in the sink
    int64_t total = 0;
    int depth = 0;
    bool directory = true;  // its tree line shows its total
    bool inArchive = false;
    size_t catalogPathSize = 0;  // the parent's, to cut back to
    size_t realPathSize = 0;
  };

  // Writes the folder's lines and lists it; pushes its frame when it was
  // listed. Nothing when the scan is aborted.
  void Visit(std::unique_ptr<shell::Folder> folder, const shell::FolderStatus& entered, int depth,
             int64_t shownSize, int64_t modifiedNs, bool enter, bool inArchive,
             size_t parentCatalogSize, size_t parentRealSize);
  // The frame on top is done: its total goes to the sink and to its parent.
  void Finish();
  void Message(std::string path, std::string what);

  CatalogSink& sink_;
  const std::atomic<bool>& abortScan_;
  std::vector<Frame> stack_;
  std::vector<shell::Listing> spareListings_;  // of folders done, to be used again
  std::string catalogPath_;
  std::string realPath_;
  std::string scratch_;
  int64_t rootTotal_ = 0;
  std::vector<BuildMessage> messages_;
  ScanProgress progress_;  // progress_.folders is the folder counter
  // Counts at moments a quarter second or more apart, for the rates.
  struct Sample {
    std::chrono::steady_clock::time_point at;
    uint64_t folders;
    uint64_t files;
  };
  std::deque<Sample> samples_;
};

}  // namespace tallyscope
