#include "catalog/catalog_writer.h"

#include <stdexcept>

#include "catalog/catalog_file.h"
#include "catalog/catalog_lines.h"
#include "catalog/error_text.h"
#include "catalog/size_text.h"

namespace tallyscope {

CatalogWriter::CatalogWriter(const std::string& treeFile, const std::string& listFile)
    : tree_(treeFile), list_(listFile), recordFile_(RecordFilePathFor(treeFile)) {
  // Saved second, the tree file would replace the list file just saved (or
  // the other way round): a tree file named like a list file, or a list file
  // name that is a link to the tree file, would leave a catalog without its
  // tree.
  if (AbsolutePath(treeFile) == AbsolutePath(listFile)) {
    throw CatalogError(ListFileNamedAsTreeFileMessage(AbsolutePath(listFile)));
  }
  if (SameFile(tree_, list_)) {
    throw CatalogError("Cannot create file \"" + AbsolutePath(listFile) +
                       "\". It is the tree file \"" + AbsolutePath(treeFile) +
                       "\" under another name");
  }
  // The record's name comes from the tree file's; a record name that links to
  // the list file would replace the list just saved.
  if (SameFile(recordFile_, list_)) {
    throw CatalogError("Cannot create file \"" + AbsolutePath(recordFile_.TargetPath()) +
                       "\". It is the list file \"" + AbsolutePath(listFile) +
                       "\" under another name");
  }
}

void CatalogWriter::WriteListLine() {
  list_.WriteLine(line_);
  listChecksum_.Add(line_);
  listChecksum_.Add(kLineBreak);
}

size_t CatalogWriter::BeginFolder(int depth, std::string_view name, std::string_view path,
                                  int64_t shownSize, int64_t modifiedNs) {
  line_.clear();
  AppendHeaderText(line_, path);
  WriteListLine();
  folders_.push_back(Folder{names_.size(), uint32_t(name.size()), depth, shownSize});
  names_ += name;
  record_.AddFolder(modifiedNs);
  return folders_.size() - 1;
}

void CatalogWriter::AddFile(std::string_view name, int64_t size, int64_t modifiedNs) {
  line_.clear();
  AppendFileText(line_, name, size);
  WriteListLine();
  record_.AddFile(size, modifiedNs);
}

void CatalogWriter::AppendHeaderText(std::string& out, std::string_view path) {
  out += kHeaderPrefix;
  out += path;
}

void CatalogWriter::AppendFileText(std::string& out, std::string_view name, int64_t size) {
  out += kFileLineIndent;
  out += name;
  out += kNameSizeGap;
  AppendSizeText(out, size);
}

void CatalogWriter::AppendHeaderLine(std::string& out, std::string_view path) {
  AppendHeaderText(out, path);
  out += kLineBreak;
}

void CatalogWriter::AppendFileLine(std::string& out, std::string_view name, int64_t size) {
  AppendFileText(out, name, size);
  out += kLineBreak;
}

size_t CatalogWriter::BeginComposedFolder(int depth, std::string_view name, int64_t shownSize,
                                          int64_t modifiedNs) {
  folders_.push_back(Folder{names_.size(), uint32_t(name.size()), depth, shownSize});
  names_ += name;
  record_.AddFolder(modifiedNs);
  return folders_.size() - 1;
}

void CatalogWriter::AddComposedLines(std::string_view lines) { list_.Write(lines); }

void CatalogWriter::SetComposedListChecksum(const ContentChecksum& sum) {
  if (listChecksum_.Length() != 0) {
    throw std::logic_error("composed folders mixed with others in one catalog");
  }
  listChecksum_ = sum;
}

void CatalogWriter::Reserve(size_t folders, size_t files) {
  folders_.reserve(folders);
  record_.folders.reserve(folders);
  record_.firstFile.reserve(folders + 1);
  record_.files.reserve(files);
}

void CatalogWriter::EndFolder(size_t folder, int64_t total) {
  Folder& entry = folders_[folder];
  if (entry.shownSize < 0) entry.shownSize = total;
}

void CatalogWriter::Save() {
  for (const Folder& folder : folders_) {
    line_.assign(size_t(folder.depth > 0 ? folder.depth : 0), '\t');
    line_.append(names_, folder.nameOffset, folder.nameSize);
    line_ += kNameSizeGap;
    line_ += FormatSizeText(folder.shownSize > 0 ? folder.shownSize : 0);
    tree_.WriteLine(line_);
  }
  for (size_t k = 0; k < folders_.size(); ++k) {
    record_.folders[k].size = folders_[k].shownSize > 0 ? folders_[k].shownSize : 0;
  }
  record_.listFileSize = listChecksum_.Length();
  record_.listFileChecksum = listChecksum_.Value();
  recordFile_.Write(EncodeRecord(record_));
  // The record is tied to its list file by size and checksum, so it may go
  // with the list; the tree file last, since readers open it first.
  CommitFiles({&list_, &recordFile_, &tree_});
}

}  // namespace tallyscope
