// A whole file's bytes for a one-pass search. Large files are read into
// memory that the system may back with huge pages: a list file of millions of
// lines then costs a few hundred page faults instead of tens of thousands,
// which on virtual machines is most of the time a search takes. (Mapping the
// file instead faults per 4 KiB page on first touch.)
#pragma once

#include <string>
#include <string_view>

namespace tallyscope {

class WholeFile {
 public:
  WholeFile() = default;
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // False, with errno set, when the file cannot be opened or read; the
  // object is then empty.
  bool Read(const std::string& path);

  std::string_view bytes() const { return bytes_; }

 private:
  void Release();

  void* region_ = nullptr;  // anonymous mapping of large files
  size_t regionSize_ = 0;
  std::string small_;
  std::string_view bytes_;
};

}  // namespace tallyscope
