// Writing files so that the previous versions survive any failure.
//
// The bytes go to an unnamed temporary file (O_TMPFILE) in the target's
// folder, which gets a name only once everything is written and synced, and
// is then renamed over the target. A failed or interrupted save (disk full,
// no permission, a killed process, a power cut) therefore leaves the old file
// intact, never a truncated one, and a killed process leaves nothing behind.
// Where the file system has no unnamed files, the temporary is named from the
// start (".<name>.tmp<pid>-<random>") and a later save of the same target
// removes those whose writing process no longer runs.
//
// Replacing a file keeps its permission bits (not its owner) and refuses a
// file the user may not write; a symbolic link is followed and kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

class AtomicFileWriter {
 public:
  // Creates the temporary file; throws CatalogError("Cannot create file
  // "<target>". ...") when it cannot.
  explicit AtomicFileWriter(std::string targetPath);
  ~AtomicFileWriter();  // discards the temporary file unless committed
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view bytes);
  // Writes the line and CR LF.
  void WriteLine(std::string_view line);

  // Flushes, syncs and gives the temporary file its temporary name; the
  // target is not touched yet. Throws CatalogError("Cannot create file ...")
  // on any failure, including an earlier failed write.
  void Prepare();
  // Renames the prepared file over the target.
  void Publish();
  // Prepare, then Publish.
  void Commit();

  const std::string& TargetPath() const { return targetPath_; }
  // Identity of the temporary file, so that a scan of its folder can leave it
  // out.
  unsigned long long Device() const { return device_; }
  unsigned long long Inode() const { return inode_; }

 private:
  void Flush();
  [[noreturn]] void Fail(int errnum);

  std::string targetPath_;
  std::string destinationPath_;  // targetPath_ with a symbolic link followed
  std::string tempPath_;         // empty while the temporary has no name
  std::string buffer_;
  int fd_ = -1;
  int error_ = 0;
  bool prepared_ = false;
  bool committed_ = false;
  unsigned long long device_ = 0;
  unsigned long long inode_ = 0;
};

// Saves two files as one: both are written, flushed and synced before either
// is renamed into place, so a failure before the renames leaves both old
// files as they were.
void CommitTogether(AtomicFileWriter& first, AtomicFileWriter& second);
// The same for a catalog's three files (tree, list, record).
void CommitTogether(AtomicFileWriter& first, AtomicFileWriter& second, AtomicFileWriter& third);

// Each line followed by CR LF, the last one too.
void SaveLinesAtomically(const std::string& path, const std::vector<std::string>& lines);
void SaveBytesAtomically(const std::string& path, std::string_view bytes);

}  // namespace tallyscope
