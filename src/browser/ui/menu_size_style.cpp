#include "browser/ui/menu_size_style.h"

#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace tallyscope::ui {

MenuSizeStyle::MenuSizeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QSize MenuSizeStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                      const QSize& contentsSize, const QWidget* widget) const {
  if (type == CT_MenuItem || type == CT_MenuBarItem) {
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
      // A shortcut, when there is one, follows a TAB in the option's text.
      const QString caption = item->text.section(QLatin1Char('\t'), 0, 0);
      const auto found = sizes_.constFind(caption);
      if (found != sizes_.constEnd()) return found.value();
    }
  }
  return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
}

}  // namespace tallyscope::ui
