// A search of the pane's loaded text writes its results over that text; they
// must be the results a search into a fresh text gives, whatever the line
// breaks, wherever the hits fall.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "find/catalog_search.h"
#include "find/line_index.h"
#include "find/pane_text.h"
#include "find/ui/find_job.h"

namespace {

using tallyscope::LineIndex;
using tallyscope::PaneLines;
using tallyscope::SearchOptions;
using tallyscope::ui::FindJob;
using tallyscope::ui::RunFindJob;

// Walks the source lines and puts CRLF after each one. Because of this, an input with LF, CR or
// mixed breaks always comes out in one form for comparison.
std::string PaneTextOf(const PaneLines& lines) {
  std::string text;
  lines.ForEachSourceLine([&](std::string_view line) {
    text.append(line);
    text.append("\r\n");
    // Returning true keeps the walk going to the last line.
    return true;
  });
  return text;
}

// Runs one search job over `source` the way the window's worker would. It copies the job's hit
// count into `hits` and gives back the job's lines in CRLF form. When the job leaves no lines it
// returns "(no lines)", so the comparison fails with a readable value instead of dereferencing
// null.
std::string SearchOf(const std::string& text, PaneLines source, const std::string& pattern,
                     bool wildcards, int64_t& hits) {
  FindJob job;
  job.kind = FindJob::Kind::Search;
  job.source = std::move(source);
  job.patternUtf8 = pattern;
  job.options.wildcards = wildcards;
  RunFindJob(job);
  // EXPECT rather than ASSERT, so the remaining cases still run and report.
  EXPECT_TRUE(job.error.empty()) << job.error;
  hits = job.hitCount;
  return job.lines ? PaneTextOf(*job.lines) : "(no lines)";
}

TEST(FindJobTest, ResultsWrittenOverTheLoadedTextAreThoseOfAFreshText) {
  struct Case {
    const char* what;
    std::string text;
    std::string pattern;
    bool wildcards;
  };
  const std::string folder = "folder:/media/cd/Photos";
  // The cases cover CRLF, LF-only, CR-only and mixed breaks, a last line without a break, empty
  // lines, every line a hit ("*" with wildcards), no hit, and a first line that is no folder
  // header.
  const std::vector<Case> cases = {
      {"CR LF, some hits", folder + "\r\n   a.jpg   1KB\r\n   b.png   1KB\r\n" + folder +
                               "/x\r\n   c.png   1KB\r\n   d.JPG   2KB\r\n",
       "jpg", false},
      {"every line a hit", folder + "\r\n   a.jpg   1KB\r\n   b.jpg   1KB\r\n", "*", true},
      {"a folder's own name hits", folder + "\r\n   a.jpg   1KB\r\n" + folder + "/jpgs\r\n   b.jpg   1KB\r\n",
       "jpg", false},
      {"last line without a break", folder + "\r\n   a.png   1KB\r\n   b.jpg   1KB", "jpg", false},
      {"every line a hit, no final break", folder + "\r\n   a.jpg   1KB\r\n   b.jpg   1KB", "*", true},
      {"LF only, every line a hit", folder + "\n   a.jpg   1KB\n   b.jpg   1KB\n", "*", true},
      {"LF only, hits after skipped lines", folder + "\n   a.png   1KB\n   b.jpg   1KB\n   c.jpg   1KB\n",
       "jpg", false},
      {"CR only", folder + "\r   a.jpg   1KB\r   b.png   1KB\r   c.jpg   1KB\r", "jpg", false},
      {"breaks mixed", folder + "\n   a.jpg   1KB\r\n   b.jpg   1KB\r   c.png   1KB\n" + folder +
                           "/y\r\n   d.jpg   1KB",
       "jpg", false},
      {"empty lines", folder + "\r\n\r\n   a.jpg   1KB\r\n\n\r\n", "*", true},
      {"no hit", folder + "\r\n   a.png   1KB\r\n", "jpg", false},
      {"first line no header", "typed\r\n   a.jpg   1KB\r\n", "jpg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SearchOptions options;
    options.wildcards = c.wildcards;
    // The reference answer: the same pattern searched in a fresh copy of the text, then formatted
    // by ResultText.
    const tallyscope::SearchResult fresh = tallyscope::SearchText(c.text, c.pattern, options);
    const std::string expected = tallyscope::ResultText(fresh);

    int64_t hits = -1;
    // The loaded lines are built here and moved into the job, so the job is their only holder.
    EXPECT_EQ(SearchOf(c.text, PaneLines::OfLoaded(c.text, LineIndex::Of(c.text)), c.pattern,
                       c.wildcards, hits),
              expected);
    EXPECT_EQ(hits, fresh.hitCount);
    // The same lines shared with a pane that still shows them: searched
    // without being written over.
    const PaneLines shown = PaneLines::OfLoaded(c.text, LineIndex::Of(c.text));
    EXPECT_EQ(SearchOf(c.text, shown, c.pattern, c.wildcards, hits), expected);
    // The shown pane must still read exactly like a freshly loaded copy, so the search left the
    // shared lines untouched.
    EXPECT_EQ(PaneTextOf(shown), PaneTextOf(PaneLines::OfLoaded(c.text, LineIndex::Of(c.text))));
  }
}

}  // namespace
