// The ncdu export reader on any bytes: it either gives a balanced walk
// (every folder begun is ended, nothing outside the scanned folder) or fails
// with NcduError naming a position inside the input; nothing else escapes.
// Read again one byte at a time (so that no object is ever whole in the
// reader's buffer), it gives the same entries and the same error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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
  std::string transcript;

 private:
  void Named(const NcduEntry& entry) {
    Check(entry.name.size() <= tallyscope::interchange::kMaxNcduStringBytes * 4);
    Check(!entry.asize || *entry.asize >= 0);
    transcript += std::string(entry.name) + '|' + std::to_string(entry.asize.value_or(-1)) + '|' +
                  std::to_string(entry.mtime.value_or(-1)) + '|' + char('0' + entry.readError) +
                  char('0' + entry.notRegular) + std::string(entry.excluded) + '\n';
  }
  long depth_ = 0;
  bool done_ = false;
};


class ByteByByteSource : public tallyscope::interchange::StringByteSource {
 public:
  using StringByteSource::StringByteSource;
  size_t PieceSize() const override { return 1; }
};

std::string Read(tallyscope::interchange::ByteSource& source, size_t size) {
  Walk walk;
  try {
    tallyscope::interchange::ReadNcduExport(source, "fuzz.json", walk);
    Check(walk.Balanced());
  } catch (const tallyscope::interchange::NcduError& error) {
    Check(error.line >= 1 && error.column >= 1);
    Check(error.line <= size + 1 && error.column <= size + 1);
    walk.transcript += error.what();
  }
  return walk.transcript;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tallyscope::interchange::StringByteSource whole(bytes);
  ByteByByteSource pieces(bytes);
  Check(Read(whole, size) == Read(pieces, size));
  return 0;
}
