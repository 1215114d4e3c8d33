// Writing a file so that the previous version survives any failure.
//
// The bytes go to a temporary file in the target's folder, which is flushed
// to disk and renamed over the target only when everything was written. A
// failed or interrupted save (disk full, no permission, a killed process, a
// power cut) therefore leaves the old file intact, never a truncated one, and
// leaves no temporary file behind when the process lives to clean up.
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
  // Flushes, syncs and renames over the target. Throws CatalogError("Cannot
  // create file ...") on any failure, including an earlier failed write.
  void Commit();

  const std::string& TargetPath() const { return targetPath_; }
  // The temporary file's path until Commit or a failure; empty afterwards.
  const std::string& TempPath() const { return tempPath_; }

 private:
  void Flush();
  void Fail(int errnum);

  std::string targetPath_;
  std::string destinationPath_;  // targetPath_ with a symbolic link followed
  std::string tempPath_;
  std::string buffer_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

// Each line followed by CR LF, the last one too.
void SaveLinesAtomically(const std::string& path, const std::vector<std::string>& lines);
void SaveBytesAtomically(const std::string& path, std::string_view bytes);

}  // namespace tallyscope
