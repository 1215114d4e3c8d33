// One job of the find window's worker: loading the list file into the pane,
// or a search. The inputs are taken on the interface thread; the worker
// leaves the outputs for it.
#pragma once

#include <QFont>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "catalog/text_rules.h"
#include "find/catalog_search.h"

class QTextDocument;
class QThread;

namespace tallyscope::ui {

struct FindJob {
  enum class Kind { Load, Search };
  Kind kind = Kind::Load;
  bool wholeFile = false;
  std::string treeFile;
  // The current results, when not searching the whole file: the bytes the
  // pane was filled from while the user has not edited it, else its text.
  std::shared_ptr<const std::string> paneBytes;
  std::string paneUtf8;
  std::string patternUtf8;  // as typed, blanks included; the walk folds it
  SearchOptions options;
  QFont font;
  QThread* owner = nullptr;
  std::function<void(const std::atomic<bool>&)> beforeWalk;

  CatalogFlavour flavour;
  QTextDocument* document = nullptr;  // the pane's new document, if any
  std::shared_ptr<const std::string> documentBytes;  // what it shows, catalog bytes
  QString statusText;
  QString error;

  ~FindJob();  // deletes a document never taken
};

void RunFindJob(FindJob& job, const std::atomic<bool>& stop);

}  // namespace tallyscope::ui
