// The folder tree of the open catalog as a Qt model. It holds no item per
// node: indexes carry the node's absolute index, and rows, parents and child
// counts come straight from the compact CatalogTree, so a tree of a million
// folders costs the model nothing beyond the tree itself.
#pragma once

#include <QAbstractItemModel>

#include "browser/icon_cache.h"
#include "browser/ui/icon_registry.h"
#include "catalog/catalog_tree.h"
#include "catalog/text_rules.h"

namespace tallyscope::ui {

class FolderTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // The node's icon index in the shared registry (int).
  static constexpr int IconIndexRole = Qt::UserRole + 1;

  FolderTreeModel(const CatalogTree& tree, const IconRegistry& registry, QObject* parent = nullptr);

  // Every change of the tree goes between these two calls.
  void BeginTreeChange() { beginResetModel(); }
  void EndTreeChange() { endResetModel(); }

  // Takes effect at the next request; RefreshAll repaints what is shown.
  void SetFlavour(const CatalogFlavour& flavour) { flavour_ = flavour; }
  void RefreshAll();
  void SetSpecialIcons(const SpecialIcons& icons) { icons_ = icons; }
  // The node whose folder the entry list shows: it carries the open-folder
  // icon (the ZIP icon when it is an archive). kNoNode for none.
  void SetListedNode(NodeIndex node);
  NodeIndex ListedNode() const { return listed_; }

  QModelIndex IndexOf(NodeIndex node) const;
  static NodeIndex NodeOf(const QModelIndex& index);
  int32_t NodeIconIndex(NodeIndex node) const;
  // The node's text converted for display.
  QString DisplayText(NodeIndex node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const CatalogTree& tree_;
  const IconRegistry& registry_;
  CatalogFlavour flavour_;
  SpecialIcons icons_;
  NodeIndex listed_ = kNoNode;
};

}  // namespace tallyscope::ui
