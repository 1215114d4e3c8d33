/*
 * Decides the tree's and list's icons for folder nodes: a node whose name, split from its size
 * text, is an archive name gets the zip icon, any other a closed or open folder icon.
 */
#include "browser/tree_node_icons.h"

#include "catalog/catalog_names.h"
#include "catalog/entry_text.h"

namespace tallyscope {

bool IsZipName(std::string_view name, const CatalogFlavour& flavour) {
  // Any name IsArchiveName accepts counts, not only ".zip".
  return IsArchiveName(name, flavour);
}

bool IsZipNode(const CatalogTree& tree, NodeIndex node, const CatalogFlavour& flavour) {
  return IsZipName(SplitEntryText(tree.Text(node)).name, flavour);
}

NodeImages TreeNodeImages(std::string_view nodeText, NodeImages current,
                          const SpecialIcons& icons, const CatalogFlavour& flavour) {
  // A node showing the plain folder or open folder icon for both images keeps them; only other
  // nodes are set to the closed icon.
  if (current.image == icons.folder && current.selected == icons.folder) return current;
  if (current.image == icons.openFolder && current.selected == icons.openFolder) return current;
  const int32_t icon = ClosedNodeIcon(nodeText, icons, flavour);
  return NodeImages{icon, icon};
}

int32_t ClosedNodeIcon(std::string_view nodeText, const SpecialIcons& icons,
                       const CatalogFlavour& flavour) {
  return IsZipName(SplitEntryText(nodeText).name, flavour) ? icons.zip : icons.folder;
}

int32_t ListedNodeIcon(std::string_view nodeText, const SpecialIcons& icons,
                       const CatalogFlavour& flavour) {
  // Differs from ClosedNodeIcon only in giving non-archive nodes the open folder icon.
  return IsZipName(SplitEntryText(nodeText).name, flavour) ? icons.zip : icons.openFolder;
}

}  // namespace tallyscope
