/*
 * Keeps every remembered value in one INI file, and each read or write opens a new QSettings on
 * FilePath(). KeepGeometry restores a window's geometry and its named splitters under a key. It
 * then installs a GeometryKeeper that writes them back each time that window is hidden or closed.
 * The recent catalogs live under "recent/catalogs" and each dialog's folder under
 * "dialogs/<name>". The static helpers reach the state through one program-wide shared pointer
 * that AttachToProgram sets; while it is null, they do nothing or return empty.
 */
#include "widgets/remembered_state.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QWidget>
#include <memory>

namespace tallyscope::ui {

namespace {

// The QSettings is read from the path as the environment gives it now. The unique_ptr destroys it
// when the caller's statement or scope ends, and QSettings writes pending changes on destruction.
std::unique_ptr<QSettings> Settings() {
  return std::make_unique<QSettings>(RememberedState::FilePath(), QSettings::IniFormat);
}

// Dynamic property names. The first marks a window whose remembered geometry was restored; the
// second marks a file dialog that has already been sent to its remembered folder.
constexpr char kRestoredProperty[] = "tallyscopeRestoredGeometry";
constexpr char kStartedProperty[] = "tallyscopeStartedInRememberedFolder";

// A function-local static, so it exists from first use; it stays null until AttachToProgram sets
// it.
std::shared_ptr<RememberedState>& ProgramState() {
  static std::shared_ptr<RememberedState> state;
  return state;
}

// True when any part of the frame overlaps some screen's available area; a frame lying wholly
// outside all of them gives false.
bool OnSomeScreen(const QRect& frame) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(frame)) return true;
  }
  return false;
}

// Saves the window's geometry and splitters as it is hidden or closed.
class GeometryKeeper : public QObject {
 public:
  // Parented to the window, so it is deleted with it, and the window_ reference stays valid for as
  // long as this filter lives.
  GeometryKeeper(QWidget& window, QString key) : QObject(&window), window_(window), key_(std::move(key)) {}

  // Saves on both Hide and Close; returning false lets the window handle the event as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
      Save();
    }
    return false;
  }

  void Save() const {
    // A hidden window with an empty geometry is not saved, so it cannot overwrite what was
    // remembered.
    if (!window_.isVisible() && window_.geometry().isEmpty()) return;
    const std::unique_ptr<QSettings> settings = Settings();
    settings->setValue(key_ + QStringLiteral("/geometry"), window_.saveGeometry());
    // Each splitter is stored under key/objectName, the same key KeepGeometry restores it from;
    // unnamed splitters have no stable key and are skipped.
    for (const QSplitter* splitter : window_.findChildren<QSplitter*>()) {
      if (splitter->objectName().isEmpty()) continue;
      settings->setValue(key_ + QStringLiteral("/") + splitter->objectName(), splitter->saveState());
    }
  }

 private:
  QWidget& window_;
  QString key_;
};

}  // namespace

QString RememberedState::FilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/tallyscope/tallyscope.conf");
}

QVariant RememberedState::Value(const QString& key, const QVariant& fallback) const {
  return Settings()->value(key, fallback);
}

void RememberedState::SetValue(const QString& key, const QVariant& value) { Settings()->setValue(key, value); }

void RememberedState::KeepGeometry(QWidget& window, const QString& key) {
  const std::unique_ptr<QSettings> settings = Settings();
  // An absent key gives an empty array, which leaves the window's geometry as it is.
  const QByteArray geometry = settings->value(key + QStringLiteral("/geometry")).toByteArray();
  if (!geometry.isEmpty()) {
    // Kept so that a restored geometry that lands off every screen can be undone.
    const QRect before = window.geometry();
    if (window.restoreGeometry(geometry)) {
      if (OnSomeScreen(window.frameGeometry())) {
        // Only an on-screen restore is marked, so HasRememberedGeometry stays false when the
        // stored geometry was rejected.
        window.setProperty(kRestoredProperty, true);
      } else {
        window.setGeometry(before);
      }
    }
  }
  for (QSplitter* splitter : window.findChildren<QSplitter*>()) {
    if (splitter->objectName().isEmpty()) continue;
    const QByteArray state = settings->value(key + QStringLiteral("/") + splitter->objectName()).toByteArray();
    if (!state.isEmpty()) splitter->restoreState(state);
  }
  window.installEventFilter(new GeometryKeeper(window, key));
}

bool RememberedState::HasRememberedGeometry(const QWidget& window) {
  return window.property(kRestoredProperty).toBool();
}

QStringList RememberedState::RecentCatalogs() const {
  // Deduplicated and capped on every read, so even a file holding 12 entries with one repeat
  // yields 11, then 10.
  QStringList recent = Settings()->value(QStringLiteral("recent/catalogs")).toStringList();
  recent.removeDuplicates();
  while (recent.size() > kMaxRecentCatalogs) recent.removeLast();
  return recent;
}

void RememberedState::AddRecentCatalog(const QString& treeFile) {
  // Stored absolute, so one file reached by two relative names is one entry; removeAll then
  // prepend moves an existing entry to the front instead of repeating it.
  const QString path = QFileInfo(treeFile).absoluteFilePath();
  QStringList recent = RecentCatalogs();
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kMaxRecentCatalogs) recent.removeLast();
  Settings()->setValue(QStringLiteral("recent/catalogs"), recent);
}

void RememberedState::RemoveRecentCatalog(const QString& treeFile) {
  QStringList recent = RecentCatalogs();
  recent.removeAll(treeFile);
  Settings()->setValue(QStringLiteral("recent/catalogs"), recent);
}

QString RememberedState::DialogFolder(const QString& dialog) const {
  const QString folder = Settings()->value(QStringLiteral("dialogs/") + dialog).toString();
  // A remembered folder that no longer exists or is not a directory falls back to the home folder.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return QDir::homePath();
}

void RememberedState::SetDialogFolder(const QString& dialog, const QString& folder) {
  // An empty folder is ignored and the previous value is kept.
  if (folder.isEmpty()) return;
  Settings()->setValue(QStringLiteral("dialogs/") + dialog, folder);
}

void RememberedState::AttachToProgram(std::shared_ptr<RememberedState> state) {
  // Replaces any earlier state; attaching null turns remembering off for the static helpers.
  ProgramState() = std::move(state);
}

RememberedState* RememberedState::OfProgram() { return ProgramState().get(); }

void RememberedState::StartInRememberedFolder(QFileDialog& dialog, const QString& name) {
  const RememberedState* state = OfProgram();
  // The property makes this run once per dialog object. A kept dialog therefore stays where the
  // user left it, while a fresh dialog has no property and starts in the remembered folder.
  if (state == nullptr || dialog.property(kStartedProperty).toBool()) return;
  dialog.setProperty(kStartedProperty, true);
  dialog.setDirectory(state->DialogFolder(name));
}

void RememberedState::RememberChoice(const QString& name, const QString& chosen) {
  RememberedState* state = OfProgram();
  if (state == nullptr || chosen.isEmpty()) return;
  // cleanPath drops a trailing separator first. A chosen folder "/a/b/" becomes "/a/b" and gives
  // "/a", its parent; a chosen file "/a/b/f.kt" gives "/a/b".
  state->SetDialogFolder(name, QFileInfo(QDir::cleanPath(chosen)).absolutePath());
}

QString RememberedState::RememberedFolder(const QString& name) {
  const RememberedState* state = OfProgram();
  if (state == nullptr) return {};
  // The same existence check as DialogFolder, but without the home-folder fallback, so callers can
  // tell that nothing was remembered.
  const QString folder = state->Value(QStringLiteral("dialogs/") + name).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

}  // namespace tallyscope::ui
