#include "find/ui/find_job.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include "catalog/encoding.h"
#include "find/search_session.h"

namespace tallyscope::ui {
namespace {

// Catalog bytes to the pane's display text, every line end made LF so that
// each line is one block of the editor. CR and LF are never part of a
// GB18030 character, so the line ends are mended before converting.
QString DisplayText(std::string_view bytes, TextEncoding encoding) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') {
      text += bytes[i];
      continue;
    }
    text += '\n';
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  if (encoding == TextEncoding::Utf8) return QString::fromStdString(text);
  return QString::fromStdString(ToUtf8(text, encoding));
}

// The pane's document, built away from the interface thread and handed to
// `owner`. Every block's layout is made here: the editor would otherwise
// make them, a million of them, on the interface thread when it takes the
// document.
QTextDocument* BuildPaneDocument(const QString& text, const QFont& font, QThread* owner) {
  auto* document = new QTextDocument;
  document->setUndoRedoEnabled(false);
  document->setDefaultFont(font);
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  document->setDefaultTextOption(option);
  document->setDocumentLayout(new QPlainTextDocumentLayout(document));
  document->setPlainText(text);
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) block.layout();
  document->setUndoRedoEnabled(true);
  document->moveToThread(owner);
  return document;
}

}  // namespace

FindJob::~FindJob() { delete document; }

void RunFindJob(FindJob& job, const std::atomic<bool>& stop) {
  const bool load = job.kind == FindJob::Kind::Load;
  SearchSession session = SearchSession::ForCatalog(job.treeFile);
  std::string source;
  if (load || job.wholeFile) {
    const bool opened = session.Open();
    if (opened) job.flavour = session.flavour();
    // A list file that cannot be read leaves the pane as it is.
    if (load && (!opened || !session.ReadAll(source, &stop) || session.stopped())) return;
  } else if (!job.paneBytes) {
    source = FromUtf8(job.paneUtf8, job.flavour.encoding);
    std::string().swap(job.paneUtf8);
  }

  std::string text;
  if (load) {
    text = std::move(source);
  } else {
    job.options.flavour = job.flavour;
    const std::string pattern = FromUtf8(job.patternUtf8, job.flavour.encoding);
    if (job.beforeWalk) job.beforeWalk(stop);
    SearchTally tally;
    const auto sink = [&text](std::string_view line) {
      text.append(line);
      text.append("\r\n");
    };
    if (job.wholeFile) {
      // Nothing read, nothing found: the pane was emptied.
      if (!session.Search(pattern, job.options, sink, tally, &stop)) tally = {};
    } else {
      const std::string_view current = job.paneBytes ? std::string_view(*job.paneBytes) : source;
      tally = SearchPieces([current](const auto& piece) { piece(current); }, pattern, job.options,
                           sink, &stop);
    }
    if (tally.resultLineCount == 0) {
      text.assign(NoResultsLine(job.flavour.encoding));
      text.append("\r\n");
    }
    job.statusText = QString::fromStdString(StatusText(tally.hitCount));
  }
  job.document = BuildPaneDocument(DisplayText(text, job.flavour.encoding), job.font, job.owner);
  job.documentBytes = std::make_shared<const std::string>(std::move(text));
}

}  // namespace tallyscope::ui
