/*
 * Writes result lines pulled from the ResultLines callback through an AtomicFileWriter, which
 * replaces the target only when Commit is called. Plain text goes out one line at a time; RTF is
 * built by an RtfWriter whose output is taken and written whenever about 1 MiB has gathered, so no
 * whole document is held. The stop flag is read after each line.
 */
#include "find/result_file.h"

#include "catalog/atomic_file_writer.h"
#include "catalog/encoding.h"
#include "find/rtf_writer.h"

namespace tallyscope {
namespace {

// 1 MiB: the RTF or batch size at which output is written.
constexpr size_t kWriteChunkBytes = size_t(1) << 20;

}  // namespace

bool SaveResults(const std::string& path, ResultFormat format, TextEncoding encoding,
                 const ResultLines& lines, const std::atomic<bool>* stop) {
  AtomicFileWriter file(path);
  bool stopped = false;
  // Stores the result as well, so that after lines() returns, stopped tells an early end from all
  // lines written.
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
      // Lines in another encoding are converted a batch at a time, joined
      // by LF, which is never part of a GB18030 character.
      std::string batch;
      const auto flush = [&] {
        if (batch.empty()) return;
        // The whole batch is converted in one call, then split back at LF: "ab\ncd\n" gives the
        // lines "ab" and "cd", since each line was given a trailing LF.
        const std::string utf8 = ToUtf8(batch, encoding);
        size_t start = 0;
        for (size_t end = utf8.find('\n'); end != std::string::npos; end = utf8.find('\n', start)) {
          rtf.Line(std::string_view(utf8).substr(start, end - start));
          start = end + 1;
        }
        batch.clear();
        // Writing after each flush keeps the RTF text from growing with the batches.
        file.Write(rtf.Take());
      };
      lines([&](std::string_view line) {
        if (encoding == TextEncoding::Utf8) {
          rtf.Line(line);
          if (rtf.pending() >= kWriteChunkBytes) file.Write(rtf.Take());
        } else {
          batch.append(line);
          batch += '\n';
          if (batch.size() >= kWriteChunkBytes) flush();
        }
        return !stopRaised();
      });
      // Converts the lines of the last, partly filled batch before End closes the document.
      flush();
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
