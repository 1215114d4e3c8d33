// The folders that hold the collection's catalogs: a list with buttons to add
// and remove one, kept in the collection folders file that the collection
// search and the copies window share.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace tallyscope::ui {

class CollectionFolderList : public QWidget {
  Q_OBJECT

 public:
  // A folder to add; empty when cancelled.
  using Chooser = std::function<QString(QWidget* parent)>;

  explicit CollectionFolderList(QWidget* parent = nullptr);

  void SetChooser(Chooser chooser) { choose_ = std::move(chooser); }
  // Reads the folders file again; a problem with it is reported.
  void Load();

  // The folders as the file system's encoding shows them.
  QStringList Names() const;
  // The folders' paths as the file system names them (bytes).
  std::vector<std::string> Paths() const;
  int Count() const;

 signals:
  // The user added or removed a folder (and the file was saved).
  void changed();
  // Something to say in the window's status bar, for timeoutMs (0: until
  // replaced).
  void problem(const QString& message, int timeoutMs);

 private:
  void AddItem(const std::string& folder);
  void Save();
  void Add();
  void Remove();

  Chooser choose_;
  std::string file_;
  QListWidget* list_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
};

}  // namespace tallyscope::ui
