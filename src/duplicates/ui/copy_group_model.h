// The groups of copies as a tree: a row for each group (what it is, the size
// of one copy, the space held by the others, how sure the match is, how many
// copies), below it a row for each copy (its path and its catalog).
//
// The model reads the report it is given and keeps nothing else; sorting
// orders the groups (their copies stay in catalog order).
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QStringList>
#include <memory>
#include <vector>

#include "duplicates/duplicates.h"

namespace tallyscope::ui {

class CopyGroupModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum Column { NameColumn, SizeColumn, WastedColumn, EvidenceColumn, CatalogColumn, ColumnCount };

  explicit CopyGroupModel(QObject* parent = nullptr);

  // treeFiles: the catalogs' tree files, as the report's indexes name them.
  void SetReport(std::shared_ptr<const DuplicateReport> report, QStringList treeFiles);
  void Clear();
  const DuplicateReport* Report() const { return report_.get(); }
  QString TreeFile(size_t catalog) const { return treeFiles_.value(qsizetype(catalog)); }
  // The copy a row shows, or null for a group's row.
  const CopyMember* Member(const QModelIndex& index) const;
  const CopyGroup* Group(const QModelIndex& index) const;

  // The evidence in words, and an icon of as many bars as it is strong.
  static QString EvidenceWord(Evidence evidence);
  static QString EvidenceExplained(Evidence evidence);
  static QIcon EvidenceIcon(Evidence evidence);
  // A count of bytes in the units of the day: "4.0 MB".
  static QString AmountText(int64_t bytes);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  QString PathOf(const CopyMember& member) const;
  std::string GroupName(const CopyGroup& group) const;

  std::shared_ptr<const DuplicateReport> report_;
  QStringList treeFiles_;
  std::vector<int> order_;  // row → group
  std::vector<int> rowOf_;  // group → row
  QIcon icons_[4];
};

}  // namespace tallyscope::ui
