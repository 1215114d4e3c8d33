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
#include <vector>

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
};

class CollectionResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { NameColumn, SizeColumn, FolderColumn, CatalogColumn, ColumnCount };

  explicit CollectionResultModel(QObject* parent = nullptr);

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

 private:
  std::vector<CollectionRow> rows_;
  QStringList treeFiles_;
  QStringList catalogNames_;
  QIcon folderIcon_;
  QIcon fileIcon_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace tallyscope::ui
