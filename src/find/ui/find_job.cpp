#include "find/ui/find_job.h"

#include <malloc.h>

#include "catalog/encoding.h"
#include "find/search_session.h"

namespace tallyscope::ui {
namespace {

PaneLines LinesOf(std::string bytes, LineIndex index) {
  return PaneLines(std::make_shared<const std::string>(std::move(bytes)),
                   std::make_shared<const LineIndex>(std::move(index)));
}

void Load(FindJob& job) {
  SearchSession session = SearchSession::ForCatalog(job.treeFile);
  // A list file that cannot be read leaves the pane as it is.
  if (!session.Open()) return;
  job.total = session.size();
  std::string bytes;
  LineIndex::Builder index;
  const bool read = session.ReadAll(bytes, &job.stop, [&](uint64_t done, uint64_t) {
    index.Scan(bytes);
    job.done = done;
  });
  if (!read || session.stopped()) return;
  LineIndex finished = index.Finish(bytes);
  job.flavour = session.flavour();
  job.lines = LinesOf(std::move(bytes), std::move(finished));
}

void Search(FindJob& job) {
  std::string results;
  const auto sink = [&results](std::string_view line) {
    results.append(line);
    results.append("\r\n");
  };
  SearchTally tally;
  if (job.wholeFile) {
    SearchSession session = SearchSession::ForCatalog(job.treeFile);
    if (session.Open()) {
      job.flavour = session.flavour();
      job.total = session.size();
      job.options.flavour = job.flavour;
      const CatalogText pattern = session.PatternBytes(job.patternUtf8);
      if (job.hook) job.hook(job.kind, job.stop);
      // Nothing read, nothing found: the pane was emptied. A pattern
      // character the catalog cannot hold finds nothing (as '?' it would be
      // a wildcard).
      if (!pattern.unconvertible.empty() ||
          !session.Search(pattern.bytes, job.options, sink, tally, &job.stop,
                          [&job](uint64_t done, uint64_t) { job.done = done; })) {
        results.clear();
        tally = {};
      }
    }
  } else {
    job.options.flavour = job.flavour;
    const CatalogText pattern = ToCatalogText(job.patternUtf8, job.flavour.encoding);
    if (job.hook) job.hook(job.kind, job.stop);
    if (pattern.unconvertible.empty()) {
      tally = SearchPieces([&job](const auto& piece) { job.source->ForEachPiece(piece); },
                           pattern.bytes, job.options, sink, &job.stop);
    }
    job.source.reset();
  }
  if (tally.resultLineCount == 0) {
    results.assign(NoResultsLine(job.flavour.encoding));
    results.append("\r\n");
  }
  job.hitCount = tally.hitCount;
  LineIndex index = LineIndex::Of(results);
  job.lines = LinesOf(std::move(results), std::move(index));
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
