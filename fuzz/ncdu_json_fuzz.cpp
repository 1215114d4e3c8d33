// The ncdu export reader on any bytes: it either gives a balanced walk
// (every folder begun is ended, nothing outside the scanned folder) or fails
// with NcduError naming a position inside the input; nothing else escapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "interchange/ncdu_json.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

using tallyscope::interchange::NcduEntry;

class Walk : public tallyscope::interchange::NcduHandler {
 public:
  void BeginFolder(const NcduEntry& folder) override {
    Check(!done_);
    Named(folder);
    ++depth_;
  }
  void File(const NcduEntry& file) override {
    Check(depth_ > 0 || !done_);
    Named(file);
    if (depth_ == 0) done_ = true;
  }
  void EndFolder() override {
    Check(depth_ > 0);
    if (--depth_ == 0) done_ = true;
  }
  bool Balanced() const { return depth_ == 0 && done_; }

 private:
  static void Named(const NcduEntry& entry) {
    Check(entry.name.size() <= tallyscope::interchange::kMaxNcduStringBytes * 4);
    Check(!entry.asize || *entry.asize >= 0);
  }
  long depth_ = 0;
  bool done_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tallyscope::interchange::StringByteSource source(bytes);
  Walk walk;
  try {
    tallyscope::interchange::ReadNcduExport(source, "fuzz.json", walk);
    Check(walk.Balanced());
  } catch (const tallyscope::interchange::NcduError& error) {
    Check(error.line >= 1 && error.column >= 1);
    Check(error.line <= size + 1 && error.column <= size + 1);
  }
  return 0;
}
