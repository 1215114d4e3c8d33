// The entry list as a virtual Qt model: it keeps a row count of its own and
// answers each row from EntryList when a view asks for it. A row past the
// end of EntryList (the count may exceed it after a failed listing) is blank.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "browser/folder_listing.h"
#include "browser/ui/icon_registry.h"
#include "catalog/text_rules.h"

namespace tallyscope::ui {

class EntryListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int IconIndexRole = Qt::UserRole + 1;

  EntryListModel(const std::vector<EntryRow>& entries, const IconRegistry& registry,
                 QObject* parent = nullptr);

  // The list view's row count; the views forget their rows and selection.
  void SetRowCount(int rows);
  int RowCount() const { return rows_; }
  void SetEncoding(TextEncoding encoding) { encoding_ = encoding; }
  // Repaints every visible row.
  void Refresh();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const std::vector<EntryRow>& entries_;
  const IconRegistry& registry_;
  TextEncoding encoding_ = TextEncoding::Utf8;
  int rows_ = 0;
};

}  // namespace tallyscope::ui
