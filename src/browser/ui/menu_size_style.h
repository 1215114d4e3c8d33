// Menu items that report a fixed width and height when they are measured,
// looked up by their caption; other items keep the base style's measure.
// Covers the items of drop-down menus and of the menu bar.
#pragma once

#include <QHash>
#include <QProxyStyle>
#include <QSize>
#include <QString>

namespace tallyscope::ui {

class MenuSizeStyle : public QProxyStyle {
  Q_OBJECT

 public:
  MenuSizeStyle();

  void SetItemSize(const QString& caption, QSize size) { sizes_.insert(caption, size); }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                         const QWidget* widget = nullptr) const override;

 private:
  QHash<QString, QSize> sizes_;
};

}  // namespace tallyscope::ui
