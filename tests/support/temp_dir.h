// A temporary folder for one test, removed with everything in it.
#pragma once

#include <string>
#include <string_view>

namespace tallyscope::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// Writes bytes to a file, creating parent folders.
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
// The fixture folder of the source tree.
std::string FixturePath(std::string_view relative);

}  // namespace tallyscope::testing
