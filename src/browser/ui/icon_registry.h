// The browser's one index space of icons, shared by the folder tree and both
// sizes of the entry list: an index means the same picture everywhere.
//
// Pictures come from the freedesktop icon theme (Adwaita as fallback theme).
// File types are told apart by their MIME type, so every MIME type owns its
// own index even when the theme draws two types alike; the folder, open-folder
// and ".zip" indexes therefore never coincide with another file type's.
#pragma once

#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "catalog/text_rules.h"

namespace tallyscope::ui {

// Makes theme look-ups work outside a desktop session: Adwaita becomes the
// fallback theme (and the theme, when the platform names none).
void EnsureIconTheme();

class IconRegistry {
 public:
  IconRegistry();

  int32_t FolderIndex() const { return folder_; }
  int32_t OpenFolderIndex() const { return openFolder_; }
  // The icon of ".zip" files, which archives show.
  int32_t ZipIndex() const { return zip_; }

  // The icon of files with this extension (catalog bytes, dot included, or
  // empty), by the MIME type its name suggests.
  int32_t IndexForExtension(std::string_view extension, TextEncoding encoding);

  // An empty icon for an index that was never handed out.
  QIcon Icon(int32_t index) const;
  QString Key(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(icons_.size()); }

 private:
  int32_t Register(const QString& key, const QIcon& icon);

  QMimeDatabase mimeDatabase_;
  std::vector<QIcon> icons_;
  std::vector<QString> keys_;
  QHash<QString, int32_t> indexByKey_;
  int32_t folder_ = -1;
  int32_t openFolder_ = -1;
  int32_t zip_ = -1;
};

}  // namespace tallyscope::ui
