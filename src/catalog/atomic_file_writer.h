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
// Several files saved as one (a catalog's tree and list files) cannot be
// replaced by one rename. CommitFiles names every temporary, then writes a
// small journal beside the first target (".<stem>.saving", stem being the
// target's name up to its last '.') that pairs each temporary with its
// target, syncs the folder, renames the files in the order given, and only
// then removes the journal. Whoever next opens one of the files or saves them
// again (FinishInterruptedSave) finds a journal left by a killed save and
// completes its renames first, so a reader never sees a new file beside an old
// one, and no temporary of such a save stays behind.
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
  // The file that replaces the target (after following a link).
  const std::string& DestinationPath() const { return destinationPath_; }

  const std::string& TargetPath() const { return targetPath_; }
  // Identity of the temporary file, so that a scan of its folder can leave it
  // out.
  unsigned long long Device() const { return device_; }
  unsigned long long Inode() const { return inode_; }

 private:
  friend void CommitFiles(const std::vector<AtomicFileWriter*>& files);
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

// Saves the files as one, renaming them in the given order (see above): a
// failure before the renames leaves every old file as it was, and a kill or
// power cut after the journal is on disk is completed by the next reader.
// The targets must be different files.
void CommitFiles(const std::vector<AtomicFileWriter*>& files);

// Whether two writers would replace one file: the same path once links are
// followed, or two names (hard links) of one existing file.
bool SameFile(const AtomicFileWriter& a, const AtomicFileWriter& b);

// Completes a save of several files that was interrupted after its journal
// was written, if the journal beside `path` says so. Returns the path to read
// for `path`: itself, or the temporary that should have replaced it when the
// renames cannot be done here (a folder this process may not write).
std::string FinishInterruptedSave(const std::string& path);

// A temporary file beside target, named from the start (".<name>.tmp<pid>-
// <random>"), created for writing: its descriptor, or -1 with errno set.
int CreateNamedTemporary(const std::string& target, std::string& tempPath);
// Removes the named temporaries of target left by writers that were killed
// (their process no longer runs). Best effort: anything odd is left alone.
void RemoveStaleTemporaries(const std::string& target);

// Each line followed by CR LF, the last one too.
void SaveLinesAtomically(const std::string& path, const std::vector<std::string>& lines);
void SaveBytesAtomically(const std::string& path, std::string_view bytes);

}  // namespace tallyscope
