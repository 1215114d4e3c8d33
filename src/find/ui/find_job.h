// One job of the find window's worker: loading the list file into the pane,
// a search, or saving the pane. The inputs are taken on the interface
// thread; the worker leaves the outputs in the job for it. Each job has a
// stop flag of its own, so that a job the window no longer waits for can be
// left to end by itself while the next one starts at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "catalog/text_rules.h"
#include "find/catalog_search.h"
#include "find/pane_text.h"
#include "find/result_file.h"

namespace tallyscope::ui {

struct FindJob {
  enum class Kind { Load, Search, Save, Release };
  // Called on the worker as the job starts (tests hold a job open with it).
  using Hook = std::function<void(Kind, const std::atomic<bool>& stop)>;

  Kind kind = Kind::Load;
  std::atomic<bool> stop{false};
  // Bytes done of the total, for the progress shown in the status bar.
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
  Hook hook;

  // Load and whole-file search: the catalog.
  std::string treeFile;
  // Search: the current results unless the whole file is searched, the
  // pattern as typed (blanks count), the options, the pane's encoding.
  bool wholeFile = false;
  std::optional<PaneLines> source;
  std::string patternUtf8;
  SearchOptions options;
  // Save: the pane's lines, where and how.
  std::string savePath;
  ResultFormat saveFormat = ResultFormat::Rtf;
  // Release: what is to be freed away from the interface thread.
  std::shared_ptr<void> garbage;

  // Outputs. The pane's new text when there is one; the flavour of the
  // catalog read; the status text of a search (UTF-8); an error message.
  std::optional<PaneLines> lines;
  CatalogFlavour flavour;
  int64_t hitCount = 0;  // the window says how many were found
  std::string error;
};

void RunFindJob(FindJob& job);

}  // namespace tallyscope::ui
