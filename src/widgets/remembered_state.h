// What the windows remember between runs: window geometry and splitters,
// the view style, the last folder of each dialog and the recent catalogs.
// One settings file, $XDG_CONFIG_HOME/tallyscope/tallyscope.conf (else
// ~/.config/...), read and written through QSettings.
//
// Windows remember nothing unless start-up attaches this (see app/main.cpp),
// so that widget tests stay independent of each other and of the user's
// settings.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace tallyscope::ui {

class RememberedState {
 public:
  static constexpr int kMaxRecentCatalogs = 10;

  // The settings file, after the environment as it is now.
  static QString FilePath();

  QVariant Value(const QString& key, const QVariant& fallback = {}) const;
  void SetValue(const QString& key, const QVariant& value);

  // The window's geometry and the state of every splitter inside it (by
  // object name), restored now and saved whenever the window is hidden or
  // closed. Nothing is restored that would place the window off every
  // screen.
  void KeepGeometry(QWidget& window, const QString& key);

  // Newest first, at most kMaxRecentCatalogs, no repeats.
  QStringList RecentCatalogs() const;
  void AddRecentCatalog(const QString& treeFile);
  void RemoveRecentCatalog(const QString& treeFile);

  // Where a dialog starts: the folder it was last left in while that still
  // exists, else the home folder.
  QString DialogFolder(const QString& dialog) const;
  void SetDialogFolder(const QString& dialog, const QString& folder);
};

}  // namespace tallyscope::ui
