#include "catalog/catalog_writer.h"

#include "catalog/catalog_file.h"
#include "catalog/catalog_lines.h"
#include "catalog/error_text.h"
#include "catalog/size_text.h"

namespace tallyscope {

CatalogWriter::CatalogWriter(const std::string& treeFile, const std::string& listFile)
    : tree_(treeFile), list_(listFile) {
  // Saved second, the tree file would replace the list file just saved (or
  // the other way round): a list file name that is a link to the tree file
  // would leave a catalog without its tree.
  if (SameFile(tree_, list_)) {
    throw CatalogError("Cannot create file \"" + AbsolutePath(listFile) +
                       "\". It is the tree file \"" + AbsolutePath(treeFile) +
                       "\" under another name");
  }
}

size_t CatalogWriter::BeginFolder(int depth, std::string_view name, std::string_view path,
                                  int64_t shownSize) {
  line_.assign(kHeaderPrefix);
  line_ += path;
  list_.WriteLine(line_);
  folders_.push_back(Folder{names_.size(), uint32_t(name.size()), depth, shownSize});
  names_ += name;
  return folders_.size() - 1;
}

void CatalogWriter::AddFile(std::string_view name, int64_t size) {
  line_.assign(kFileLineIndent);
  line_ += name;
  line_ += kNameSizeGap;
  AppendSizeText(line_, size);
  list_.WriteLine(line_);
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
  // The tree file last: readers open it first.
  CommitFiles({&list_, &tree_});
}

}  // namespace tallyscope
