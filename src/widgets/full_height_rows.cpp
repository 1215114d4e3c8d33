/*
 * Installs a delegate that raises each row's measured height to the view's icon height plus two;
 * with 16-pixel icons, rows are at least 18.
 */
#include "widgets/full_height_rows.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <algorithm>

namespace tallyscope::ui {
namespace {

class FullHeightDelegate : public QStyledItemDelegate {
 public:
  explicit FullHeightDelegate(QAbstractItemView& view)
      : QStyledItemDelegate(&view), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), view_.iconSize().height() + 2));
    return size;
  }

 private:
  QAbstractItemView& view_;
};

}  // namespace

void KeepRowsFullHeight(QAbstractItemView& view) {
  // The view is the delegate's QObject parent and deletes it.
  view.setItemDelegate(new FullHeightDelegate(view));
}

}  // namespace tallyscope::ui
