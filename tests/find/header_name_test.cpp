/*
 * Checks HeaderFolderName, which reduces a folder header line to the folder's own name, the last
 * path part, for Windows, POSIX and GB18030 paths. It also checks that SearchText matches folders
 * by that name and files by their lines in GBK and POSIX catalogs. The table cases are named after
 * their labels, and the other two tests build catalog text in memory.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "find/catalog_search.h"

namespace tallyscope {
namespace {

// GB18030 bytes: 嘰 is 0x87 0x5C, its trail byte a backslash; 数据 and 说明
// have no ASCII bytes.
const std::string kJi = "\x87\x5C";
const std::string kShuju = "\xCA\xFD\xBE\xDD";
const std::string kShuoming = "\xCB\xB5\xC3\xF7";

// label names the case and is all that gets printed of it. encoding decides whether a backslash
// byte may be the trail byte of a two-byte character.
struct HeaderCase {
  const char* label;
  std::string line;
  TextEncoding encoding;
  std::string name;
};

// Printing only the label keeps raw GBK bytes out of failure messages.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.label; }

class HeaderFolderNameTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderFolderNameTable, GivesTheFolderOwnName) {
  const HeaderCase& c = GetParam();
  EXPECT_EQ(HeaderFolderName(c.line, c.encoding), c.name);
}

// A drive or POSIX root gives an empty name, and a POSIX path splits only at slashes. In GB18030 a
// backslash that ends a two-byte character does not split, while the UTF-8 rule cuts the same
// bytes there. The prefix is removed wherever it stands, and the no-results line stays whole.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderFolderNameTable,
    ::testing::Values(
        HeaderCase{"WindowsPath", "folder:D:\\Work\\Albums", TextEncoding::Utf8, "Albums"},
        HeaderCase{"DriveRootIsEmpty", "folder:D:\\", TextEncoding::Utf8, ""},
        HeaderCase{"DriveWithoutBackslash", "folder:D:Work", TextEncoding::Utf8, "Work"},
        HeaderCase{"NoSeparatorKeepsRest", "folder:Work", TextEncoding::Utf8, "Work"},
        HeaderCase{"PrefixAnyCase", "FOLDER:D:\\x\\Up", TextEncoding::Utf8, "Up"},
        HeaderCase{"PosixPath", "folder:/home/u/Re: notes\\old", TextEncoding::Utf8,
                   "Re: notes\\old"},
        HeaderCase{"PosixRootIsEmpty", "folder:/", TextEncoding::Utf8, ""},
        HeaderCase{"GbkTrailBackslashIsNoSeparator", "folder:D:\\" + kShuju + "\\" + kJi,
                   TextEncoding::Gb18030, kJi},
        HeaderCase{"GbkTrailBackslashInsideName", "folder:D:\\a\\x" + kJi + "y",
                   TextEncoding::Gb18030, "x" + kJi + "y"},
        HeaderCase{"Utf8RuleWouldCutAtTrailByte", "folder:D:\\a\\x" + kJi + "y",
                   TextEncoding::Utf8, "y"},
        HeaderCase{"PrefixRemovedInsideLine", "typed folder:notes", TextEncoding::Utf8,
                   "typed notes"},
        HeaderCase{"NoResultsLineWhole", std::string(kNoResultsLine), TextEncoding::Utf8,
                   std::string(kNoResultsLine)}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.label); });

TEST(SearchGbkCatalog, HeaderEndingInTrailBackslashIsMatchedByItsName) {
  SearchOptions options;
  options.flavour = CatalogFlavour{PathFlavour::Windows, TextEncoding::Gb18030};
  const std::string text = "folder:D:\\" + kShuju + "\r\n" + "         " + kShuoming +
                           ".txt        1KB\r\n" + "folder:D:\\" + kShuju + "\\" + kJi + "\r\n" +
                           "         a.txt        1KB\r\n";
  // The second header's last part is read as one name, not cut at its trail byte, so that header
  // is the one line.
  const SearchResult byFolder = SearchText(text, kJi, options);
  ASSERT_EQ(byFolder.lines.size(), 1u);
  EXPECT_EQ(byFolder.lines[0], "folder:D:\\" + kShuju + "\\" + kJi);

  // The file line matches and its folder header comes along as context, giving two lines and one
  // hit.
  const SearchResult byFile = SearchText(text, kShuoming, options);
  ASSERT_EQ(byFile.lines.size(), 2u);
  EXPECT_EQ(byFile.hitCount, 1);

  options.wildcards = true;
  // Only the first header's own name holds kShuju, since the second header's name is kJi, so the
  // wildcard counts one hit.
  EXPECT_EQ(SearchText(text, "*" + kShuju + "*", options).hitCount, 1);
  EXPECT_EQ(SearchText(text, "??", options).hitCount, 1);  // the folder 嘰: two bytes
}

TEST(SearchPosixCatalog, ColonAndBackslashBelongToNames) {
  const char text[] =
      "folder:/srv/disc\n"
      "         Re: notes.txt        1KB\n"
      "folder:/srv/disc/a:b\\c\n"
      "         x.txt        1KB\n";
  SearchOptions options;
  // With default options a name may hold a colon and a backslash, case folds, and srv is only a
  // parent part of the path, not a folder's own name, so it finds nothing.
  EXPECT_EQ(SearchText(text, "a:b\\c", options).hitCount, 1);
  EXPECT_EQ(SearchText(text, "re: notes", options).hitCount, 1);
  EXPECT_EQ(SearchText(text, "srv", options).hitCount, 0);
}

}  // namespace
}  // namespace tallyscope
