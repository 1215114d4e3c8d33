#include <cstdio>
#include <string>

#include "catalog/catalog_flavour.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/tree_file.h"
#include "cli/commands.h"

namespace tallyscope::cli {

int RunTree(const Arguments& args) {
  if (args.size() != 1 || args[0].starts_with('-')) {
    std::fputs("Usage: tallyscope-cli tree CATALOG.KT\n", stderr);
    return 2;
  }
  const std::string& treeFile = args[0];
  CatalogTree tree;
  int status = 0;
  try {
    LoadTreeFile(treeFile, tree);
  } catch (const CatalogError& error) {
    // The nodes read before a bad line are still printed, as the window shows them.
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(error.what()).c_str());
    status = 1;
  }
  const TextEncoding encoding = DetectCatalogFlavour(treeFile).encoding;
  std::string out;
  for (NodeIndex node = 0; node < tree.Size(); ++node) {
    const EntryParts parts = SplitEntryText(tree.Text(node));
    out.assign(size_t(tree.Depth(node)) * 2, ' ');
    out += ToUtf8(parts.name, encoding);
    out += "  ";
    out += parts.sizeText;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return status;
}

}  // namespace tallyscope::cli
