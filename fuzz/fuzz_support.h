// What the fuzz targets share: a check that stops the fuzzer with the input
// that broke it, and a scratch folder of their own for inputs that must be
// files.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tallyscope::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// Made once per process, below /tmp.
inline const std::string& ScratchFolder() {
  static const std::string path = [] {
    char folder[] = "/tmp/tallyscope-fuzz-XXXXXX";
    Check(::mkdtemp(folder) != nullptr);
    return std::string(folder);
  }();
  return path;
}

inline void WriteScratchFile(const std::string& path, std::string_view bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  Check(out != nullptr);
  Check(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
  Check(std::fclose(out) == 0);
}

}  // namespace tallyscope::fuzz
