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
#include <memory>

class QFileDialog;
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
  // Whether KeepGeometry gave the window a remembered geometry: a window
  // that places itself on its first showing leaves it where it was left.
  static bool HasRememberedGeometry(const QWidget& window);

  // Newest first, at most kMaxRecentCatalogs, no repeats.
  QStringList RecentCatalogs() const;
  void AddRecentCatalog(const QString& treeFile);
  void RemoveRecentCatalog(const QString& treeFile);

  // Where a dialog starts: the folder it was last left in while that still
  // exists, else the home folder.
  QString DialogFolder(const QString& dialog) const;
  void SetDialogFolder(const QString& dialog, const QString& folder);

  // The program's state, which every dialog of the program remembers its
  // folder in; start-up attaches it, and while none is (the widget tests
  // that attach none) dialogs remember nothing.
  static void AttachToProgram(std::shared_ptr<RememberedState> state);
  static RememberedState* OfProgram();

  // Opens the dialog in its remembered folder, else the home folder: every
  // time for a dialog made for one use, the first time only for one that is
  // kept (it stays where the user leaves it).
  static void StartInRememberedFolder(QFileDialog& dialog, const QString& name);
  // The folder of the file or folder chosen in the dialog, for its next
  // start (a folder's parent: the next disk is picked beside it).
  static void RememberChoice(const QString& name, const QString& chosen);
  // The remembered folder of the dialog, or empty.
  static QString RememberedFolder(const QString& name);
};

}  // namespace tallyscope::ui
