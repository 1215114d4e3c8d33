#include "find/ui/find_job.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "catalog/encoding.h"
#include "find/search_session.h"

namespace tallyscope::ui {
namespace {

PaneLines LinesOf(std::string bytes, LineIndex index) {
  return PaneLines::OfLoaded(std::move(bytes), std::move(index));
}

// Result lines joined by CR LF, indexed as they come.
class ResultText {
 public:
  // Room for results of up to `bytes`, taken as address space only: pages
  // count once they are written, and the text never moves while it grows.
  void Reserve(uint64_t bytes) { text_.reserve(size_t(bytes)); }
  void Add(std::string_view line) {
    text_.append(line);
    text_.append("\r\n");
    index_.AddLineEnd(text_.size());
  }
  PaneLines Finish(TextEncoding encoding, bool none) {
    if (none) {
      text_.assign(NoResultsLine(encoding));
      text_.append("\r\n");
      return LinesOf(std::move(text_), LineIndex::Of(text_));
    }
    LineIndex index = index_.Finish(text_);
    return LinesOf(std::move(text_), std::move(index));
  }

 private:
  std::string text_;
  LineIndex::Builder index_;
};

// Gives pages of bytes beyond the string's end back to the system. Only for
// a string large enough to have been mapped on its own (no allocator data
// shares its pages), which keeps its capacity but not its memory.
void ReleaseUnusedTail(std::string& bytes) {
  constexpr size_t kMappedOnItsOwn = size_t(64) << 20;
  if (bytes.capacity() < kMappedOnItsOwn) return;
  const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<uintptr_t>(bytes.data()) + bytes.size() + 1 + page - 1) / page * page;
  // The last page is left alone: it may hold the terminating byte's neighbours.
  const auto end = (reinterpret_cast<uintptr_t>(bytes.data()) + bytes.capacity()) / page * page;
  if (end > begin + page) ::madvise(reinterpret_cast<void*>(begin), end - page - begin, MADV_DONTNEED);
}

// A search of loaded text that no one else holds, with the results written
// over it: they are its own lines in order, each once, and (in a text whose
// lines end in CR LF) never longer than the text they came from, so each
// goes where the earlier ones end, below the text not yet searched. A line
// that would not fit (a text of LF or CR breaks) and all after it are
// collected apart and joined at the end.
SearchTally SearchInPlace(std::string& bytes, std::string_view pattern, const SearchOptions& options,
                          const std::atomic<bool>* stop, PaneLines& lines) {
  char* const base = bytes.data();
  const size_t n = bytes.size();
  size_t written = 0;
  LineIndex::Builder index;
  std::string apart;
  const auto place = [&](std::string_view line) {
    const size_t start = size_t(line.data() - base);
    const size_t end = start + line.size();
    if (apart.empty() && written == start && end + 2 <= n && base[end] == '\r' && base[end + 1] == '\n') {
      written = end + 2;  // already where it belongs
    } else if (apart.empty() && written + 2 <= start) {
      std::memmove(base + written, line.data(), line.size());
      std::memcpy(base + written + line.size(), "\r\n", 2);
      written += line.size() + 2;
    } else {
      apart.append(line);
      apart.append("\r\n");
      index.AddLineEnd(written + apart.size());
      return;
    }
    index.AddLineEnd(written);
  };
  int64_t placed = 0;
  const SearchResult result = SearchTextTo(
      bytes, pattern, options,
      [&](std::string_view line) {
        place(line);
        ++placed;
      },
      stop);
  SearchTally tally;
  tally.hitCount = result.hitCount;
  tally.resultLineCount = placed;
  tally.stopped = result.stopped;
  if (placed == 0) {
    std::string().swap(bytes);
    lines = ResultText().Finish(options.flavour.encoding, /*none=*/true);
    return tally;
  }
  bytes.resize(written);
  bytes.append(apart);
  ReleaseUnusedTail(bytes);
  LineIndex finished = index.Finish(bytes);
  lines = LinesOf(std::move(bytes), std::move(finished));
  return tally;
}

void Load(FindJob& job) {
  SearchSession session = SearchSession::ForCatalog(job.treeFile);
  // A list file that cannot be read leaves the pane as it is.
  if (!session.Open()) return;
  job.total = session.size();
  std::string bytes;
  LineIndex::Builder index;
  const bool read = session.ReadAll(bytes, &job.stop, [&](uint64_t done, uint64_t total) {
    index.Scan(bytes);
    index.Expect(total);
    job.done = done;
  });
  if (!read || session.stopped()) return;
  LineIndex finished = index.Finish(bytes);
  job.flavour = session.flavour();
  job.lines = LinesOf(std::move(bytes), std::move(finished));
}

void Search(FindJob& job) {
  ResultText results;
  const auto sink = [&results](std::string_view line) { results.Add(line); };
  SearchTally tally;
  if (job.wholeFile) {
    SearchSession session = SearchSession::ForCatalog(job.treeFile);
    if (session.Open()) {
      job.flavour = session.flavour();
      job.total = session.size();
      job.options.flavour = job.flavour;
      // Results are lines of the file, each once: in a file of CR LF
      // breaks they are never longer than it.
      results.Reserve(session.size() + 2);
      const CatalogText pattern = session.PatternBytes(job.patternUtf8);
      if (job.hook) job.hook(job.kind, job.stop);
      // Nothing read, nothing found: the pane was emptied. A pattern
      // character the catalog cannot hold finds nothing (as '?' it would be
      // a wildcard).
      if (!pattern.unconvertible.empty() ||
          !session.Search(pattern.bytes, job.options, sink, tally, &job.stop,
                          [&job](uint64_t done, uint64_t) { job.done = done; })) {
        results = ResultText();
        tally = {};
      }
    }
  } else {
    job.options.flavour = job.flavour;
    const CatalogText pattern = ToCatalogText(job.patternUtf8, job.flavour.encoding);
    if (job.hook) job.hook(job.kind, job.stop);
    if (pattern.unconvertible.empty()) {
      if (std::optional<std::string> bytes = job.source->TakeLoadedBytes()) {
        job.source.reset();
        PaneLines lines;
        tally = SearchInPlace(*bytes, pattern.bytes, job.options, &job.stop, lines);
        job.hitCount = tally.hitCount;
        job.lines = std::move(lines);
        return;
      }
      tally = SearchPieces([&job](const auto& piece) { job.source->ForEachPiece(piece); },
                           pattern.bytes, job.options, sink, &job.stop);
    }
    job.source.reset();
  }
  job.hitCount = tally.hitCount;
  job.lines = results.Finish(job.flavour.encoding, tally.resultLineCount == 0);
}

void Save(FindJob& job) {
  job.total = job.source->lineCount();
  SaveResults(job.savePath, job.saveFormat, job.flavour.encoding, [&job](const auto& line) {
    job.source->ForEachSourceLine([&](std::string_view each) {
      job.done.fetch_add(1, std::memory_order_relaxed);
      return line(each);
    });
  }, &job.stop);
  job.source.reset();
}

}  // namespace

void RunFindJob(FindJob& job) {
  try {
    switch (job.kind) {
      case FindJob::Kind::Load:
        if (job.hook) job.hook(job.kind, job.stop);
        Load(job);
        break;
      case FindJob::Kind::Search:
        Search(job);
        break;
      case FindJob::Kind::Save:
        if (job.hook) job.hook(job.kind, job.stop);
        Save(job);
        break;
      case FindJob::Kind::Release:
        job.garbage.reset();
        // What was freed in blocks below the threshold for mapping them
        // apart goes back to the system.
        malloc_trim(0);
        break;
    }
  } catch (const std::exception& e) {
    job.error = e.what();
    job.lines.reset();
  }
}

}  // namespace tallyscope::ui
