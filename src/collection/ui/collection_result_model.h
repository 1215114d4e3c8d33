// The results of a collection search as a table: 名称, 大小, 文件夹, 目录.
//
// Rows arrive in batches while the search runs and are appended; a sort
// applies to the rows present and again when the search has finished, so
// that a batch never costs more than its own rows.
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "catalog/text_rules.h"

namespace tallyscope {
class IconCache;
}

namespace tallyscope::ui {

// One hit, in the catalog's own bytes: converted for display only when a
// row is shown or sorted, so that a million rows cost little memory. Rows of
// one folder share its path's bytes, and a file's entry name is its name.
struct CollectionRow {
  QByteArray name;
  QByteArray sizeText;
  QByteArray folderPath;  // the folder that lists the entry
  QByteArray entryName;   // the entry to select there
  qint64 sizeKey = 0;     // bytes, as near as the size text tells
  int catalog = 0;        // index into the model's catalogs
  bool isFolder = false;
  bool gb18030 = false;   // the catalog's text is GB18030, not UTF-8
  bool posix = false;     // the catalog's paths use '/', not '\\'
};

class IconRegistry;

class CollectionResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { NameColumn, SizeColumn, FolderColumn, CatalogColumn, ColumnCount };

  explicit CollectionResultModel(QObject* parent = nullptr);
  ~CollectionResultModel() override;

  // File-type icons from the browser's registry, shared with the main
  // window; without one, one icon for every file.
  void SetIconRegistry(IconRegistry* registry);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

  void Clear();
  // The catalogs of the search: tree files as found; their names are shown.
  void SetCatalogs(QStringList treeFiles);
  // One more catalog, after those (a catalog of the shared library); its
  // index for the rows.
  int AddCatalog(const QString& treeFile);
  void Append(std::vector<CollectionRow>&& rows);
  // Sorts again by the last sort asked for, if any.
  void Resort();

  const CollectionRow& Row(int row) const { return rows_[size_t(row)]; }
  const QString& TreeFile(int catalog) const { return treeFiles_[catalog]; }

  // "2MB", "    1.50GB", "1,50GB": the bytes it stands for, for sorting.
  static qint64 SizeKey(const QString& sizeText);
  // A row's text in a column, as shown.
  QString Text(const CollectionRow& row, int column) const;
  // The full path of the row's entry as shown: its folder's path, the
  // catalog's separator and the name, joined in the catalog's bytes.
  static QString FullPath(const CollectionRow& row);
  static tallyscope::CatalogFlavour FlavourOf(const CollectionRow& row);

 private:
  QIcon IconOf(const CollectionRow& row) const;

  std::vector<CollectionRow> rows_;
  QStringList treeFiles_;
  QStringList catalogNames_;
  QIcon folderIcon_;
  QIcon fileIcon_;
  IconRegistry* registry_ = nullptr;
  // Per encoding (UTF-8, GB18030): icons are asked for as rows are drawn.
  mutable std::unique_ptr<tallyscope::IconCache> extensionIcons_[2];
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace tallyscope::ui
