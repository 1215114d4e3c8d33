#include "browser/ui/menu_size_style.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace tallyscope::ui {
namespace {

// A shortcut, when there is one, follows a TAB in the option's text.
QString CaptionOf(const QStyleOptionMenuItem& item) {
  return item.text.section(QLatin1Char('\t'), 0, 0);
}

}  // namespace

MenuSizeStyle::MenuSizeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QSize MenuSizeStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                      const QSize& contentsSize, const QWidget* widget) const {
  if (type == CT_MenuItem || type == CT_MenuBarItem) {
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
      const QSize fixed = sizes_.value(CaptionOf(*item));
      if (fixed.isValid()) {
        if (type == CT_MenuBarItem) return fixed;
        // The base style adds the image column and margins to the content.
        QStyleOptionMenuItem content = *item;
        content.text.clear();
        const QSize full = QProxyStyle::sizeFromContents(type, &content, fixed, widget);
        return QSize(full.width(), fixed.height());
      }
    }
  }
  return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
}

void MenuSizeStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (element != CE_MenuItem || item == nullptr || !sizes_.value(CaptionOf(*item)).isValid()) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  // Background, highlight and image by the base style; the caption whole.
  QStyleOptionMenuItem frame = *item;
  frame.text.clear();
  QProxyStyle::drawControl(element, &frame, painter, widget);
  // The base style's text column: past the image column, which is at least
  // 21 pixels wide, and a margin of 7.
  const int gutter = std::max(item->maxIconWidth, 21) + 7;
  const QRect textRect = item->rect.adjusted(gutter, 0, 0, 0);
  const bool selected = item->state & State_Selected;
  painter->save();
  painter->setFont(item->font);
  painter->setPen(item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic |
                                  Qt::TextSingleLine,
                    CaptionOf(*item));
  painter->restore();
}

}  // namespace tallyscope::ui
