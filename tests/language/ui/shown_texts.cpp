#include "language/ui/shown_texts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include "widgets/elided_label.h"

namespace tallyscope::testing {
namespace {

class Collector {
 public:
  std::vector<ShownText> texts;

  void Add(const QObject& where, const QString& text) {
    if (text.isEmpty()) return;
    texts.push_back({QString::fromLatin1(where.metaObject()->className()) + QLatin1Char(' ') +
                         where.objectName(),
                     text});
  }

  void Menu(const QMenu& menu) {
    if (menus_.contains(&menu)) return;
    menus_.push_back(&menu);
    Add(menu, menu.title());
    Actions(menu, menu.actions());
  }

  void Actions(const QObject& where, const QList<QAction*>& actions) {
    for (const QAction* action : actions) {
      Add(where, action->text());
      Add(where, action->toolTip());
      Add(where, action->statusTip());
      if (action->menu() != nullptr) Menu(*action->menu());
    }
  }

  void Model(const QAbstractItemView& view) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) return;
    // A file dialog lists the disk: names that belong to no window.
    const QAbstractItemModel* source = model;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source)) {
      source = proxy->sourceModel();
    }
    if (qobject_cast<const QFileSystemModel*>(source) != nullptr) return;
    int budget = 500;
    Rows(view, *model, QModelIndex(), budget);
  }

  void Rows(const QAbstractItemView& view, const QAbstractItemModel& model,
            const QModelIndex& parent, int& budget) {
    for (int row = 0; row < model.rowCount(parent) && budget > 0; ++row) {
      for (int column = 0; column < model.columnCount(parent); ++column, --budget) {
        const QModelIndex index = model.index(row, column, parent);
        Add(view, model.data(index, Qt::DisplayRole).toString());
        Add(view, model.data(index, Qt::ToolTipRole).toString());
      }
      Rows(view, model, model.index(row, 0, parent), budget);
    }
  }

  void Header(const QHeaderView& header) {
    const QAbstractItemModel* model = header.model();
    if (model == nullptr) return;
    const int count = header.orientation() == Qt::Horizontal ? model->columnCount() : 0;
    for (int section = 0; section < count; ++section) {
      if (header.isSectionHidden(section)) continue;
      Add(header, model->headerData(section, header.orientation(), Qt::DisplayRole).toString());
      Add(header, model->headerData(section, header.orientation(), Qt::ToolTipRole).toString());
    }
  }

  void Widget(const QWidget& widget) {
    Add(widget, widget.toolTip());
    Add(widget, widget.statusTip());
    Add(widget, widget.whatsThis());
    Actions(widget, widget.actions());
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) Add(widget, label->text());
    if (const auto* label = qobject_cast<const ui::ElidedLabel*>(&widget)) {
      Add(widget, label->text());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
      Add(widget, button->text());
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
      Add(widget, edit->text());
      Add(widget, edit->placeholderText());
    }
    if (const auto* box = qobject_cast<const QComboBox*>(&widget)) {
      for (int k = 0; k < box->count(); ++k) Add(widget, box->itemText(k));
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) Add(widget, group->title());
    if (const auto* tabs = qobject_cast<const QTabBar*>(&widget)) {
      for (int k = 0; k < tabs->count(); ++k) Add(widget, tabs->tabText(k));
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(&widget))
      Add(widget, text->toPlainText());
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(&widget)) {
      Add(widget, text->toPlainText());
    }
    if (const auto* bar = qobject_cast<const QStatusBar*>(&widget))
      Add(widget, bar->currentMessage());
    if (const auto* bar = qobject_cast<const QProgressBar*>(&widget)) Add(widget, bar->text());
    if (const auto* header = qobject_cast<const QHeaderView*>(&widget)) Header(*header);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget)) {
      if (qobject_cast<const QHeaderView*>(view) == nullptr) Model(*view);
    }
    if (const auto* bar = qobject_cast<const QMenuBar*>(&widget)) Actions(widget, bar->actions());
    if (const auto* box = qobject_cast<const QMessageBox*>(&widget)) {
      // Shown by 显示详情 / Show Details.
      Add(widget, box->detailedText());
    }
  }

  void Window(const QWidget& window) {
    Add(window, window.windowTitle());
    Widget(window);
    for (const QWidget* part : window.findChildren<QWidget*>()) {
      if (part->isVisible()) Widget(*part);
    }
    // Menus open on demand: all of them, shown or not.
    for (const QMenu* menu : window.findChildren<QMenu*>()) Menu(*menu);
    if (const auto* menu = qobject_cast<const QMenu*>(&window)) Menu(*menu);
  }

 private:
  QList<const QMenu*> menus_;
};

}  // namespace

std::vector<ShownText> ShownTexts(const QWidget& window) {
  Collector collector;
  collector.Window(window);
  return std::move(collector.texts);
}

std::vector<ShownText> TextsOfVisibleWindows() {
  Collector collector;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) collector.Window(*window);
  }
  return std::move(collector.texts);
}

bool HasChinese(const QString& text) {
  for (const char32_t c : text.toUcs4()) {
    if ((c >= 0x2E80 && c <= 0x9FFF) ||    // radicals, CJK punctuation, kana, ideographs
        (c >= 0xF900 && c <= 0xFAFF) ||    // compatibility ideographs
        (c >= 0xFE30 && c <= 0xFE4F) ||    // compatibility forms
        (c >= 0xFF00 && c <= 0xFFEF) ||    // full-width forms
        (c >= 0x20000 && c <= 0x3FFFF)) {  // ideographs beyond the first plane
      return true;
    }
  }
  return false;
}

}  // namespace tallyscope::testing
