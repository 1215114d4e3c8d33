#include "browser/folder_section.h"

#include "catalog/folder_paths.h"
#include "catalog/list_file_reader.h"

namespace tallyscope {
namespace {

// Whether the line, once its CRs are dropped, begins with a blank.
bool ContinuesSection(std::string_view raw) {
  const size_t first = raw.find_first_not_of('\r');
  return first != std::string_view::npos && raw[first] == ' ';
}

// Positions the reader after the first line equal to wanted, which does not
// begin with a blank; lines that begin with one are skipped unseen. Records
// the lines passed in the index, when there is one.
bool FindHeaderFrom(ListFileReader& reader, uint64_t offset, std::string_view wanted,
                    ListFileIndex* index) {
  const size_t recordedBefore = index != nullptr ? index->Lines() : 0;
  reader.Seek(offset);
  std::string scratch;
  std::string_view raw;
  while (reader.NextLineNotBlankFirst(raw)) {
    const std::string_view line = DropCarriageReturns(raw, scratch);
    if (index != nullptr && !line.empty() && line.front() != ' ') {
      index->Record(line, reader.LineOffset());
    }
    if (line == wanted) {
      if (index != nullptr) index->SetCovered(reader.NextOffset(), /*complete=*/false);
      return true;
    }
  }
  if (index != nullptr) {
    if (reader.Error() == 0) {
      index->SetCovered(reader.NextOffset(), /*complete=*/true);
    } else {
      index->Truncate(recordedBefore);  // the next listing reads that stretch again
    }
  }
  return false;
}

// The same for a wanted header that begins with a blank: every line is looked at.
bool FindHeaderLineByLine(ListFileReader& reader, std::string_view wanted) {
  reader.Seek(0);
  std::string scratch;
  std::string_view raw;
  while (reader.NextLine(raw)) {
    if (DropCarriageReturns(raw, scratch) == wanted) return true;
  }
  return false;
}

// The index's candidates, each checked against the line it points at, then
// the part of the file the index has not seen yet.
bool FindHeaderWithIndex(ListFileReader& reader, std::string_view wanted, ListFileIndex& index) {
  std::string scratch;
  std::string_view raw;
  for (size_t line = index.FindCandidate(wanted, 0); line != ListFileIndex::kNone;
       line = index.FindCandidate(wanted, line + 1)) {
    reader.Seek(index.OffsetAt(line));
    if (reader.NextLine(raw) && DropCarriageReturns(raw, scratch) == wanted) return true;
    if (reader.Error() != 0) return false;
  }
  if (index.Complete()) return false;
  return FindHeaderFrom(reader, index.CoveredTo(), wanted, &index);
}

}  // namespace

int ReadFolderSection(const std::string& listFilePath, std::string_view treePath,
                      const CatalogFlavour& flavour, ListFileIndex* index,
                      const std::function<void(std::string_view line)>& onLine,
                      const std::function<void(size_t lineCount)>& onCount) {
  ListFileReader reader;
  if (const int error = reader.Open(listFilePath); error != 0) return error;
  if (index != nullptr) index->Adopt(listFilePath, reader.Identity());

  std::string firstLine;
  if (index != nullptr && index->FirstLine()) {
    firstLine = *index->FirstLine();
  } else {
    ReadFirstHeaderLine(reader, firstLine);
    if (reader.Error() != 0) return reader.Error();
    if (index != nullptr) index->SetFirstLine(firstLine);
  }
  if (firstLine.empty()) return 0;

  const std::string wanted = WantedHeader(firstLine, treePath, flavour);
  bool found = false;
  if (wanted.front() == ' ') {
    found = FindHeaderLineByLine(reader, wanted);
  } else if (index != nullptr) {
    found = FindHeaderWithIndex(reader, wanted, *index);
  } else {
    found = FindHeaderFrom(reader, 0, wanted, nullptr);
  }
  if (reader.Error() != 0) return reader.Error();
  if (!found) return 0;

  std::string_view raw;
  if (onCount) {
    const uint64_t sectionStart = reader.NextOffset();
    size_t lineCount = 0;
    while (reader.NextLine(raw) && ContinuesSection(raw)) ++lineCount;
    if (reader.Error() != 0) return reader.Error();
    onCount(lineCount);
    reader.Seek(sectionStart);
  }
  std::string scratch;
  while (reader.NextLine(raw)) {
    const std::string_view line = DropCarriageReturns(raw, scratch);
    if (line.empty() || line.front() != ' ') break;
    onLine(line);
  }
  return reader.Error();
}

}  // namespace tallyscope
