/*
 * Shows the folders kept in the collection folders file and lets the user add and remove them.
 * Each item keeps the path's bytes under Qt::UserRole and shows them decoded. Paths reads those
 * bytes back, and Save writes exactly that list. Add and Remove change the list, then save, then
 * emit changed. Load replaces the list from the file and reports any message through problem.
 */
#include "widgets/collection_folder_list.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "catalog/error_text.h"
#include "collection/collection_folders.h"

namespace tallyscope::ui {

CollectionFolderList::CollectionFolderList(QWidget* parent)
    : QWidget(parent), file_(tallyscope::DefaultCollectionFoldersFile()) {
  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("folderList"));
  list_->setMaximumHeight(72);
  addButton_ = new QPushButton(tr("添加文件夹..."));
  addButton_->setObjectName(QStringLiteral("addFolderButton"));
  removeButton_ = new QPushButton(tr("移除文件夹"));
  removeButton_->setObjectName(QStringLiteral("removeFolderButton"));

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(addButton_);
  buttons->addWidget(removeButton_);
  buttons->addStretch(1);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(list_, 1);
  row->addLayout(buttons);

  connect(addButton_, &QPushButton::clicked, this, &CollectionFolderList::Add);
  connect(removeButton_, &QPushButton::clicked, this, &CollectionFolderList::Remove);
}

void CollectionFolderList::Load() {
  list_->clear();
  std::string message;
  for (const std::string& folder : tallyscope::LoadCollectionFolders(file_, &message)) AddItem(folder);
  // Timeout 0 keeps a message from reading the file in the status bar until something replaces it.
  if (!message.empty()) emit problem(QString::fromStdString(message), 0);
}

QStringList CollectionFolderList::Names() const {
  QStringList names;
  for (int k = 0; k < list_->count(); ++k) names.push_back(list_->item(k)->text());
  return names;
}

std::vector<std::string> CollectionFolderList::Paths() const {
  std::vector<std::string> paths;
  for (int k = 0; k < list_->count(); ++k) {
    // Paths come from the stored bytes, not the shown text, so a name the file system encoding
    // cannot decode is saved unchanged.
    paths.push_back(list_->item(k)->data(Qt::UserRole).toByteArray().toStdString());
  }
  return paths;
}

int CollectionFolderList::Count() const { return list_->count(); }

// The item shows the name as the file system's encoding reads it and keeps
// the bytes themselves, which are what is searched and saved: a name that is
// not valid in that encoding must not come back changed.
void CollectionFolderList::AddItem(const std::string& folder) {
  auto* item = new QListWidgetItem(QFile::decodeName(QByteArray::fromStdString(folder)));
  item->setData(Qt::UserRole, QByteArray::fromStdString(folder));
  list_->addItem(item);
}

void CollectionFolderList::Save() {
  // With no folders file there is nowhere to save, and the change stays in memory only.
  if (file_.empty()) return;
  try {
    tallyscope::SaveCollectionFolders(file_, Paths());
  } catch (const tallyscope::CatalogError& error) {
    // A failed save is shown for five seconds, and the list keeps its new contents.
    emit problem(QString::fromStdString(error.what()), 5000);
  }
}

void CollectionFolderList::Add() {
  // Without a chooser set, Add does nothing.
  const QString folder = choose_ ? choose_(window()) : QString();
  if (folder.isEmpty()) return;
  // The path is cleaned before the duplicate test, so "/data/cats/" and "/data/cats" compare
  // equal. The comparison is on file system bytes.
  const std::string clean = QFile::encodeName(QDir::cleanPath(folder)).toStdString();
  const std::vector<std::string> known = Paths();
  if (std::find(known.begin(), known.end(), clean) != known.end()) return;
  AddItem(clean);
  Save();
  emit changed();
}

void CollectionFolderList::Remove() {
  const QList<QListWidgetItem*> chosen = list_->selectedItems();
  if (chosen.isEmpty()) return;
  // Deleting an item also takes it out of the list widget.
  for (QListWidgetItem* item : chosen) delete item;
  Save();
  emit changed();
}

}  // namespace tallyscope::ui
