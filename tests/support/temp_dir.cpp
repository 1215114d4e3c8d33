/*
 * Creates a uniquely named folder under the system temporary folder for one test and deletes it,
 * with everything inside, when the TempDir is destroyed; free helpers write, read and locate files
 * by path.
 */
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace tallyscope::testing {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tallyscope-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so pattern names the created folder afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinked folders are skipped so permissions outside the temporary folder stay untouched.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  // The iterator never visits the top folder itself, so it is made removable separately.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  // Errors are collected and ignored because a destructor must not throw.
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // One check after writing also catches a file that failed to open.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string FixturePath(std::string_view relative) {
  return std::string(TALLYSCOPE_FIXTURES) + "/" + std::string(relative);
}

}  // namespace tallyscope::testing
