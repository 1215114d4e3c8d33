// The shared library in the windows: an entry among the collection window's
// sources, so that a search there covers the library beside the folders,
// and 文件 → 发布到目录库, which publishes the catalog on show in the main
// window with progress and 取消.
//
// The server is named as for tallyscope-cli (a libpq connection string or
// service name). It is remembered without a password: a connection text
// holding one is refused, and libpq finds the password in ~/.pgpass, the
// service file or the environment, as for the command line.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <optional>

#include "widgets/worker_jobs.h"

class QCheckBox;
class QLabel;
class QProgressDialog;
class QPushButton;
class QWidget;

namespace tallyscope::ui {

class CollectionWindow;
class MainWindow;
class RememberedState;

class LibraryWindows : public QObject {
  Q_OBJECT

 public:
  // Asks for the connection, showing the current one; nothing when
  // cancelled. Tests replace it.
  using ConnectionAsker = std::function<std::optional<QString>(QWidget* parent, const QString& current)>;
  // Shows a message box (warning when warning is set). Tests replace it.
  using Reporter = std::function<void(QWidget* parent, const QString& message, bool warning)>;

  LibraryWindows(MainWindow& mainWindow, CollectionWindow& collectionWindow);
  ~LibraryWindows() override;

  // Remembers the connection and whether the collection window searches the
  // library from now on, and restores them now.
  void SetRememberedState(std::shared_ptr<RememberedState> state);
  void SetConnectionAsker(ConnectionAsker asker) { askConnection_ = std::move(asker); }
  void SetReporter(Reporter reporter) { report_ = std::move(reporter); }

  QString Connection() const { return connection_; }
  // False (with a message box) for a connection holding a password.
  bool SetConnection(const QString& connection);
  bool Publishing() const { return static_cast<bool>(publishStop_); }

  // 文件 → 发布到目录库.
  void Publish();

 signals:
  void publishFinished(bool published);

 private:
  QWidget* MakeSourceEntry();
  void ChangeConnection();
  void ShowConnection();
  void Report(QWidget* parent, const QString& message, bool warning);

  MainWindow& mainWindow_;
  CollectionWindow& collectionWindow_;
  std::shared_ptr<RememberedState> remembered_;
  QString connection_;
  // The same, for the search on the worker.
  mutable std::mutex connectionMutex_;
  std::string connectionText_;
  ConnectionAsker askConnection_;
  Reporter report_;

  QCheckBox* searchBox_ = nullptr;
  QLabel* connectionLabel_ = nullptr;
  QPushButton* connectionButton_ = nullptr;
  QProgressDialog* progress_ = nullptr;
  std::shared_ptr<std::atomic<bool>> publishStop_;
  // Last, so that its threads are joined before anything they touch goes.
  WorkerJobs workers_;
};

// Attached from start-up; lives as long as the returned object.
std::unique_ptr<LibraryWindows> AttachLibrary(MainWindow& mainWindow, CollectionWindow& collectionWindow);

}  // namespace tallyscope::ui
