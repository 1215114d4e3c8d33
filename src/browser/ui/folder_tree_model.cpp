/*
 * Answers Qt's tree queries straight from CatalogTree: each index stores its node number as the
 * internal id, and rows, parents and child counts are asked of the tree. NodeOf maps an invalid
 * index to kNoNode, and that value is passed to the tree for top-level queries. Icons depend on
 * listed_, so SetListedNode signals the previously listed node and the new one.
 */
#include "browser/ui/folder_tree_model.h"

#include "browser/tree_node_icons.h"
#include "catalog/encoding.h"

namespace tallyscope::ui {

FolderTreeModel::FolderTreeModel(const CatalogTree& tree, const IconRegistry& registry,
                                 QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), registry_(registry) {}

void FolderTreeModel::RefreshAll() {
  // Only visible rows are repainted; the rest ask again when shown.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

// Both nodes are repainted because one loses the open-folder icon and the other gains it; kNoNode
// and numbers beyond the tree are skipped.
void FolderTreeModel::SetListedNode(NodeIndex node) {
  const NodeIndex previous = listed_;
  listed_ = node;
  for (NodeIndex changed : {previous, node}) {
    if (changed == kNoNode || changed >= tree_.Size()) continue;
    const QModelIndex at = IndexOf(changed);
    emit dataChanged(at, at, {Qt::DecorationRole, IconIndexRole});
  }
}

QModelIndex FolderTreeModel::IndexOf(NodeIndex node) const {
  if (node < 0 || node >= tree_.Size()) return {};
  // The row within the parent comes from the tree; the node number rides in the internal id, which
  // NodeOf reads back.
  return createIndex(tree_.Row(node), 0, static_cast<quintptr>(node));
}

NodeIndex FolderTreeModel::NodeOf(const QModelIndex& index) {
  return index.isValid() ? static_cast<NodeIndex>(index.internalId()) : kNoNode;
}

int32_t FolderTreeModel::NodeIconIndex(NodeIndex node) const {
  // The tree's image rule: every node shows the closed folder or the ZIP
  // icon, except the listed one, which shows the open folder (or the ZIP
  // icon when it is an archive).
  const std::string_view text = tree_.Text(node);
  return node == listed_ ? ListedNodeIcon(text, icons_, flavour_)
                         : ClosedNodeIcon(text, icons_, flavour_);
}

QString FolderTreeModel::DisplayText(NodeIndex node) const {
  return QString::fromStdString(ToUtf8Caption(tree_.Text(node), flavour_.encoding));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Only column 0 exists; a negative row, or one the tree answers with kNoNode, gives an invalid
  // index.
  if (column != 0 || row < 0) return {};
  const NodeIndex child = tree_.Child(NodeOf(parent), row);
  if (child == kNoNode) return {};
  return createIndex(row, 0, static_cast<quintptr>(child));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
  const NodeIndex node = NodeOf(child);
  if (node == kNoNode) return {};
  // The parent index is built by IndexOf, which gives an invalid index for any number outside the
  // tree.
  return IndexOf(tree_.Parent(node));
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 can have children.
  if (parent.column() > 0) return 0;
  return tree_.ChildCount(NodeOf(parent));
}

int FolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
  return rowCount(parent) > 0;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
  const NodeIndex node = NodeOf(index);
  if (node == kNoNode) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return DisplayText(node);
    case Qt::DecorationRole:
      // Decoration and IconIndexRole both come from NodeIconIndex, so the picture and the index a
      // caller reads always agree.
      return registry_.Icon(NodeIconIndex(node));
    case IconIndexRole:
      return NodeIconIndex(node);
    default:
      return {};
  }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace tallyscope::ui
