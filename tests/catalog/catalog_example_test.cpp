// The fixture catalogs against the line composers and the text rules: the
// reference catalog composed here must be the fixture byte for byte, and
// every folder's header path must follow from the tree alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/atomic_file_writer.h"
#include "catalog/catalog_flavour.h"
#include "catalog/catalog_lines.h"
#include "catalog/entry_text.h"
#include "catalog/size_text.h"
#include "catalog/text_rules.h"
#include "catalog/tree_file.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::FixturePath;
using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::TempDir;

// The lines of one catalog: tree lines for the .KT file and list lines for the .kl file.
struct ReferenceCatalog {
  std::vector<std::string> tree;
  std::vector<std::string> list;
};

// Sizes roll up through the tree: Work is 1536 + 70000 + 2500000 + 1200000000 = 1202571536 bytes
// and Albums is 1202500000. Loose files such as notes.txt appear only in the list. The archive
// old.zip is a tree node at its own size of 70000, and its readme.txt is listed under a header of
// its own.
ReferenceCatalog ComposeWorkCatalog(const std::string& root, char separator) {
  const auto size = [](int64_t bytes) { return FormatSizeText(bytes, "."); };
  const std::string albums = root + separator + "Albums";
  ReferenceCatalog c;
  c.tree = {TreeLine(0, "Work", size(1536 + 70000 + 2500000 + 1200000000)),
            TreeLine(1, "Albums", size(2500000 + 1200000000)),
            TreeLine(2, "2004", size(1200000000)), TreeLine(1, "old.zip", size(70000))};
  // Headers follow the tree's order: root, Albums, 2004 and then old.zip, one per tree line.
  c.list = {HeaderLine(root),
            FileLine("notes.txt", size(1536)),
            FileLine("old.zip", size(70000)),
            HeaderLine(albums),
            FileLine("a.jpg", size(2500000)),
            HeaderLine(albums + separator + "2004"),
            FileLine("b.jpg", size(1200000000)),
            HeaderLine(root + separator + "old.zip"),
            FileLine("readme.txt", size(1000))};
  return c;
}

// Both fixture flavours are composed from a root and a separator, saved with the atomic writer and
// compared byte for byte with the fixture files.
TEST(ReferenceCatalogTest, ComposedAndSavedItIsTheFixture) {
  TempDir dir;
  for (const auto& [name, root, separator] :
       {std::tuple<std::string, std::string, char>{"work-windows", "D:\\Work", '\\'},
        std::tuple<std::string, std::string, char>{"work-posix", "/media/cd/Work", '/'}}) {
    const ReferenceCatalog c = ComposeWorkCatalog(root, separator);
    SaveLinesAtomically(dir / (name + ".KT"), c.tree);
    SaveLinesAtomically(dir / (name + ".kl"), c.list);
    EXPECT_EQ(ReadFile(dir / (name + ".KT")), ReadFile(FixturePath("catalogs/" + name + ".KT")));
    EXPECT_EQ(ReadFile(dir / (name + ".kl")), ReadFile(FixturePath("catalogs/" + name + ".kl")));
  }
}

// Collects header paths in file order; lines are split at CRLF.
std::vector<std::string> HeaderPaths(const std::string& listFile) {
  std::vector<std::string> paths;
  const std::string bytes = ReadFile(listFile);
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t end = bytes.find("\r\n", pos);
    const std::string_view line = std::string_view(bytes).substr(pos, end - pos);
    if (IsHeaderLine(line)) paths.emplace_back(HeaderPath(line));
    pos = end + 2;
  }
  return paths;
}

// Each parameter names a fixture catalog pair, without extension.
class FixtureCatalogTest : public ::testing::TestWithParam<const char*> {};

// Header k belongs to tree line k; the tree name is the header path's last
// component (the whole path for a drive root); and the path is rebuilt from
// the first header and the names on the way down, a doubled separator
// counting as one.
TEST_P(FixtureCatalogTest, HeadersFollowFromTheTree) {
  const std::string treeFile = FixturePath(std::string("catalogs/") + GetParam() + ".KT");
  const CatalogFlavour flavour = DetectCatalogFlavour(treeFile);
  CatalogTree tree;
  LoadTreeFile(treeFile, tree);
  const std::vector<std::string> headers = HeaderPaths(ListFilePathFor(treeFile));
  // One header per tree node, so header k can be matched with node k.
  ASSERT_EQ(headers.size(), size_t(tree.Size()));
  // Exactly one top-level node, whose path is the first header.
  ASSERT_EQ(tree.ChildCount(kNoNode), 1);

  std::vector<std::string> rebuilt(headers.size());
  for (NodeIndex node = 0; node < tree.Size(); ++node) {
    // The entry's name without its size column.
    const std::string_view name = SplitEntryText(tree.Text(node)).name;
    const std::string_view last = LastComponent(headers[node], flavour);
    // An empty last component marks a drive root, whose name is the whole header path.
    EXPECT_EQ(name, last.empty() ? std::string_view(headers[node]) : last) << node;
    const NodeIndex parent = tree.Parent(node);
    // Each child path is the parent's rebuilt path, the separator and the name, with the first
    // doubled separator collapsed, as happens when the parent is a root that already ends in a
    // separator.
    rebuilt[node] = parent == kNoNode
                        ? headers[0]
                        : CollapseFirstDoubleSeparator(
                              rebuilt[parent] + flavour.Separator() + std::string(name), flavour);
    EXPECT_EQ(rebuilt[node], headers[node]) << node;
  }
}

// Test names are the parameters with '-' removed, since GoogleTest names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogs, FixtureCatalogTest,
                         ::testing::Values("work-windows", "work-posix", "gbk-windows",
                                           "gbk-drive-root"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace tallyscope
