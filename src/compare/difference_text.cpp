/*
 * Turns the differences of a comparison into text lines and a summary. Append writes one
 * TAB-separated line per Difference and looks up the folder's relative path only when the folder
 * differs from the previous call's, which suits Run's folder-by-folder order. SaveDifferences
 * reuses one line buffer, writes each line to an AtomicFileWriter as Run reports it, and commits
 * once Run has returned. SummaryText joins the Part texts for added and removed items with the
 * changed count and both sizes.
 */
#include "compare/difference_text.h"

#include "catalog/atomic_file_writer.h"

namespace tallyscope {
namespace {

std::string Count(uint64_t n, const char* one, const char* many) {
  // Only exactly one takes the singular: "1 file", but "0 files" and "2 files".
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// "3 added (1 folder, 2 files)"; "0 added" when there is none.
std::string Part(const char* what, uint64_t folders, uint64_t files) {
  // With folders 1 and files 2 this gives "3 added (1 folder, 2 files)"; with 0 folders the folder
  // part and its comma are left out.
  std::string text = std::to_string(folders + files) + ' ' + what;
  if (folders + files == 0) return text;
  text += " (";
  if (folders > 0) text += Count(folders, "folder", "folders");
  if (folders > 0 && files > 0) text += ", ";
  if (files > 0) text += Count(files, "file", "files");
  return text + ')';
}

void AppendBytes(std::string& out, const RecordEntry* figures) {
  out += '\t';
  if (figures != nullptr) out += std::to_string(figures->size);
}

void AppendTime(std::string& out, const RecordEntry* figures) {
  out += '\t';
  if (figures != nullptr) out += RecordTimeText(figures->modifiedNs, /*withNanoseconds=*/true);
}

}  // namespace

void DifferenceText::Append(const Difference& difference, std::string& out) {
  // folder_ starts as kNoUnionFolder, so the first call always fetches a path.
  if (difference.folder != folder_) {
    folder_ = difference.folder;
    folderPath_ = comparison_.RelativePath(folder_);
  }
  switch (difference.kind) {
    case ChangeKind::Added:
      out += '+';
      break;
    case ChangeKind::Removed:
      out += '-';
      break;
    case ChangeKind::Changed:
      out += '~';
      break;
  }
  out += '\t';
  out += folderPath_;
  out += difference.name;
  if (difference.isFolder) out += '/';
  out += '\t';
  switch (difference.kind) {
    case ChangeKind::Added:
      out += difference.newSize;
      break;
    case ChangeKind::Removed:
      out += difference.oldSize;
      break;
    case ChangeKind::Changed:
      out += difference.oldSize;
      out += '\t';
      out += difference.newSize;
      break;
  }
  // A null figures pointer still writes its TAB, so every line of one kind has the same number of
  // columns.
  if (exactFigures_) {
    switch (difference.kind) {
      case ChangeKind::Added:
        AppendBytes(out, difference.newFigures);
        AppendTime(out, difference.newFigures);
        break;
      case ChangeKind::Removed:
        AppendBytes(out, difference.oldFigures);
        AppendTime(out, difference.oldFigures);
        break;
      case ChangeKind::Changed:
        AppendBytes(out, difference.oldFigures);
        AppendBytes(out, difference.newFigures);
        AppendTime(out, difference.oldFigures);
        AppendTime(out, difference.newFigures);
        break;
    }
  }
  out += '\n';
}

ComparisonSummary SaveDifferences(CatalogComparison& comparison, const std::string& path) {
  AtomicFileWriter file(path);
  DifferenceText text(comparison);
  std::string line;
  const ComparisonSummary summary = comparison.Run([&](const Difference& difference) {
    line.clear();
    text.Append(difference, line);
    file.Write(line);
  });
  // Commit is reached only if Run returns without throwing.
  file.Commit();
  return summary;
}

std::string SummaryText(const ComparisonSummary& summary, const std::string& oldSize,
                        const std::string& newSize) {
  return Part("added", summary.addedFolders, summary.addedFiles) + ", " +
         Part("removed", summary.removedFolders, summary.removedFiles) + ", " +
         std::to_string(summary.changedFiles) + " changed; size " + oldSize + " -> " + newSize;
}

}  // namespace tallyscope
