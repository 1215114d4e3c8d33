// Which icon a folder-tree node shows. Nodes carry two image indexes (normal
// and selected), always equal; the listed folder carries the open-folder icon
// (or the ZIP icon) until another folder is listed.
#pragma once

#include <cstdint>
#include <string_view>

#include "browser/icon_cache.h"
#include "catalog/catalog_tree.h"
#include "catalog/text_rules.h"

namespace tallyscope {

// An archive's name (IsArchiveName, catalog_names.h): its extension, trimmed,
// is ".zip" exactly, or in catalogs with '/' paths another archive extension
// in small letters. The builder writes real folders with such names with the
// extension in capitals, so the case tells them apart.
bool IsZipName(std::string_view name, const CatalogFlavour& flavour);
// The same test on the name part of a node's text.
bool IsZipNode(const CatalogTree& tree, NodeIndex node, const CatalogFlavour& flavour);

struct NodeImages {
  int32_t image = 0;
  int32_t selected = 0;
  bool operator==(const NodeImages&) const = default;
};

// TreeView1GetImageIndex: a node whose two indexes are both the folder icon or
// both the open-folder icon keeps them; any other node gets the ZIP icon when
// its name is a ZIP archive's, else the folder icon, in both indexes.
NodeImages TreeNodeImages(std::string_view nodeText, NodeImages current,
                          const SpecialIcons& icons, const CatalogFlavour& flavour);

// The icon a node gets back when another folder is listed.
int32_t ClosedNodeIcon(std::string_view nodeText, const SpecialIcons& icons,
                       const CatalogFlavour& flavour);
// The icon of the node being listed.
int32_t ListedNodeIcon(std::string_view nodeText, const SpecialIcons& icons,
                       const CatalogFlavour& flavour);

}  // namespace tallyscope
