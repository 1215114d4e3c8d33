#include "find/result_file.h"

#include "catalog/atomic_file_writer.h"
#include "catalog/encoding.h"
#include "find/rtf_writer.h"

namespace tallyscope {
namespace {

constexpr size_t kWriteChunkBytes = size_t(1) << 20;

}  // namespace

bool SaveResults(const std::string& path, ResultFormat format, TextEncoding encoding,
                 const ResultLines& lines, const std::atomic<bool>* stop) {
  AtomicFileWriter file(path);
  bool stopped = false;
  const auto stopRaised = [&] {
    stopped = stop != nullptr && stop->load(std::memory_order_relaxed);
    return stopped;
  };
  switch (format) {
    case ResultFormat::PlainText:
      lines([&](std::string_view line) {
        file.WriteLine(line);
        return !stopRaised();
      });
      break;
    case ResultFormat::Rtf: {
      RtfWriter rtf;
      lines([&](std::string_view line) {
        if (encoding == TextEncoding::Utf8) {
          rtf.Line(line);
        } else {
          rtf.Line(ToUtf8(line, encoding));
        }
        if (rtf.pending() >= kWriteChunkBytes) file.Write(rtf.Take());
        return !stopRaised();
      });
      rtf.End();
      file.Write(rtf.Take());
      break;
    }
  }
  if (stopped) return false;  // the writer discards its temporary file
  file.Commit();
  return true;
}

}  // namespace tallyscope
