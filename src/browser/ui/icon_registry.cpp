#include "browser/ui/icon_registry.h"

#include <QMimeType>
#include <QStringList>

#include "catalog/encoding.h"

namespace tallyscope::ui {

void EnsureIconTheme() {
  // Platforms without a desktop theme (offscreen, a bare X server) may name
  // no folders to look for themes in; the freedesktop ones are added.
  QStringList searchPaths = QIcon::themeSearchPaths();
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString icons = dir + QStringLiteral("/icons");
    if (!searchPaths.contains(icons)) searchPaths << icons;
  }
  if (searchPaths != QIcon::themeSearchPaths()) QIcon::setThemeSearchPaths(searchPaths);
  QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  }
}

IconRegistry::IconRegistry() {
  EnsureIconTheme();
  // Keys of the two folder pictures start with '#', which no MIME name does.
  folder_ = Register(QStringLiteral("#folder"),
                     QIcon::fromTheme(QStringLiteral("folder"),
                                      QIcon::fromTheme(QStringLiteral("inode-directory"))));
  openFolder_ = Register(QStringLiteral("#folder-open"),
                         QIcon::fromTheme(QStringLiteral("folder-open"), Icon(folder_)));
  zip_ = IndexForExtension(".zip", TextEncoding::Utf8);
}

int32_t IconRegistry::Register(const QString& key, const QIcon& icon) {
  const auto found = indexByKey_.constFind(key);
  if (found != indexByKey_.constEnd()) return found.value();
  const auto index = static_cast<int32_t>(icons_.size());
  icons_.push_back(icon);
  keys_.push_back(key);
  indexByKey_.insert(key, index);
  return index;
}

int32_t IconRegistry::IndexForExtension(std::string_view extension, TextEncoding encoding) {
  const QString suffix = QString::fromStdString(ToUtf8(extension, encoding));
  const QMimeType mime =
      mimeDatabase_.mimeTypeForFile(QStringLiteral("x") + suffix, QMimeDatabase::MatchExtension);
  QString key = mime.name();
  // Rows with the ".zip" index can be entered; other extensions of the same
  // type (".zipx") get an index of their own.
  if (key == QLatin1String("application/zip") && suffix != QLatin1String(".zip")) {
    key += QLatin1Char(' ') + suffix;
  }
  const auto found = indexByKey_.constFind(key);
  if (found != indexByKey_.constEnd()) return found.value();
  const QIcon generic = QIcon::fromTheme(
      mime.genericIconName(), QIcon::fromTheme(QStringLiteral("text-x-generic")));
  return Register(key, QIcon::fromTheme(mime.iconName(), generic));
}

QIcon IconRegistry::Icon(int32_t index) const {
  if (index < 0 || index >= Count()) return {};
  return icons_[static_cast<size_t>(index)];
}

QString IconRegistry::Key(int32_t index) const {
  if (index < 0 || index >= Count()) return {};
  return keys_[static_cast<size_t>(index)];
}

}  // namespace tallyscope::ui
