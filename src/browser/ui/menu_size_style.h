// Menu items that report a fixed width and height when they are measured,
// looked up by their caption; other items keep the base style's measure.
//
// A drop-down item's width is the width of its own content, to which the
// menu adds its column for images and check marks (as the desktop the
// program comes from adds the check-mark width to an item's measure); a
// menu-bar item's width is its whole width. Captions of sized items are drawn
// whole rather than elided: a caption wider than its item runs into the
// menu's margin and is cut only at the menu's edge.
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
  // The size an item of this caption reports, or an invalid size.
  QSize ItemSize(const QString& caption) const { return sizes_.value(caption); }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                         const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;

 private:
  QHash<QString, QSize> sizes_;
};

}  // namespace tallyscope::ui
