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

struct CollectionRow {
  QString name;
  QString sizeText;
  QString folder;      // full path of the folder that lists the entry
  int catalog = 0;     // index into the model's catalogs
  QByteArray folderPath;  // the same in the catalog's bytes
  QByteArray entryName;   // the entry to select there, catalog bytes
  qint64 sizeKey = 0;     // bytes, as near as the size text tells
  bool isFolder = false;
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
  // The catalogs of the search: tree files as found, and the names shown.
  void SetCatalogs(QStringList treeFiles);
  void Append(std::vector<CollectionRow>&& rows);
  // Sorts again by the last sort asked for, if any.
  void Resort();

  const CollectionRow& Row(int row) const { return rows_[size_t(row)]; }
  const QString& TreeFile(int catalog) const { return treeFiles_[catalog]; }

  // "2MB", "    1.50GB", "1,50GB": the bytes it stands for, for sorting.
  static qint64 SizeKey(const QString& sizeText);

 private:
  std::vector<CollectionRow> rows_;
  QStringList treeFiles_;
  QStringList catalogNames_;
  QIcon folderIcon_;
  QIcon fileIcon_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
