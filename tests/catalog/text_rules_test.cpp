/*
 * Tests the byte-level path and text rules: the last component and extension, swapping an
 * extension, trimming, ASCII case folding, collapsing a doubled separator and telling a path's
 * flavour. A CatalogFlavour pairs Windows or POSIX separators with UTF-8 or GB18030 text. Under
 * GB18030, a trail byte equal to a backslash belongs to its character and is never read as a
 * Windows separator.
 */
#include "catalog/text_rules.h"

#include "catalog/catalog_flavour.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyscope {
namespace {

// One flavour for each pairing of path style and encoding. Only the Windows ones treat backslash
// and colon as separators.
constexpr CatalogFlavour kWindows{PathFlavour::Windows, TextEncoding::Utf8};
constexpr CatalogFlavour kWindowsGbk{PathFlavour::Windows, TextEncoding::Gb18030};
constexpr CatalogFlavour kPosix{PathFlavour::Posix, TextEncoding::Utf8};
constexpr CatalogFlavour kPosixGbk{PathFlavour::Posix, TextEncoding::Gb18030};

// GBK bytes: 资料 D7CA C1CF, 嘰 875C (its trail byte is a backslash), 子 D7D3.
const std::string kZiliao = "\xD7\xCA\xC1\xCF";
const std::string kJi = "\x87\x5C";
const std::string kZi = "\xD7\xD3";

struct PathCase {
  const char* name;
  std::string path;
  CatalogFlavour flavour;
  std::string lastComponent;
  std::string extension;
  std::string withKl;  // ChangeExtension(path, ".kl")
};

class PathRulesTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRulesTest, CutsAtTheFlavoursSeparators) {
  const PathCase& c = GetParam();
  EXPECT_EQ(LastComponent(c.path, c.flavour), c.lastComponent);
  EXPECT_EQ(Extension(c.path, c.flavour), c.extension);
  EXPECT_EQ(ChangeExtension(c.path, ".kl", c.flavour), c.withKl);
}

// Extension keeps its dot and is empty when the last component has none. ChangeExtension replaces
// only the last extension, so backup.tar.gz becomes backup.tar.kl. Otherwise it appends, even
// after a drive root or a final separator, as in D:\.kl.
INSTANTIATE_TEST_SUITE_P(
    Table, PathRulesTest,
    ::testing::Values(
        PathCase{"WindowsFolder", "D:\\Work", kWindows, "Work", "", "D:\\Work.kl"},
        PathCase{"WindowsTreeFile", "D:\\Cat\\Work.KT", kWindows, "Work.KT", ".KT",
                 "D:\\Cat\\Work.kl"},
        PathCase{"WindowsDriveRoot", "D:\\", kWindows, "", "", "D:\\.kl"},
        PathCase{"WindowsColonSeparates", "D:Work.kt", kWindows, "Work.kt", ".kt", "D:Work.kl"},
        PathCase{"WindowsDotInFolderOnly", "D:\\a.b\\Work", kWindows, "Work", "",
                 "D:\\a.b\\Work.kl"},
        PathCase{"LastDotCounts", "backup.tar.gz", kWindows, "backup.tar.gz", ".gz",
                 "backup.tar.kl"},
        PathCase{"TrailingDot", "Work.", kWindows, "Work.", ".", "Work.kl"},
        PathCase{"PosixFolder", "/media/cd/Work", kPosix, "Work", "", "/media/cd/Work.kl"},
        PathCase{"PosixRoot", "/", kPosix, "", "", "/.kl"},
        PathCase{"PosixColonAndBackslashAreNameBytes", "/mail/Re: a\\b.txt", kPosix,
                 "Re: a\\b.txt", ".txt", "/mail/Re: a\\b.kl"},
        PathCase{"PosixDotInFolderOnly", "/home/u.v/Work", kPosix, "Work", "",
                 "/home/u.v/Work.kl"},
        PathCase{"GbkTrailByteIsNoSeparator", "D:\\" + kZiliao + "\\" + kJi, kWindowsGbk, kJi,
                 "", "D:\\" + kZiliao + "\\" + kJi + ".kl"},
        PathCase{"GbkTrailByteBeforeExtension", "D:\\" + kJi + ".txt", kWindowsGbk,
                 kJi + ".txt", ".txt", "D:\\" + kJi + ".kl"},
        PathCase{"GbkAfterTrailByteFolder", "D:\\" + kJi + "\\" + kZi, kWindowsGbk, kZi, "",
                 "D:\\" + kJi + "\\" + kZi + ".kl"},
        // Read as UTF-8 the same bytes end in a separator: why the encoding
        // of a catalog matters.
        PathCase{"SameBytesAsUtf8", "D:\\" + kZiliao + "\\" + kJi, kWindows, "", "",
                 "D:\\" + kZiliao + "\\" + kJi + ".kl"},
        // 0xFE is the last lead byte: its trail 0x5C is still no separator;
        // 0xFF leads nothing.
        PathCase{"GbkTopLeadByte", "D:\\\xFE\x5C", kWindowsGbk, "\xFE\x5C", "",
                 "D:\\\xFE\x5C.kl"},
        PathCase{"GbkFFIsNoLeadByte", "D:\\\xFF\\x", kWindowsGbk, "x", "", "D:\\\xFF\\x.kl"},
        PathCase{"PosixGbkBackslashIsText", "/cd/" + kJi, kPosixGbk, kJi, "",
                 "/cd/" + kJi + ".kl"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// A lead byte with no trail byte after it stands alone, so the backslash before it still
// separates. LastSeparatorPos is zero-based, giving 1 for the backslash at the second byte.
TEST(TextRulesTest, GbkLeadByteAtTheVeryEndIsNoCharacter) {
  EXPECT_EQ(LastComponent("a\\\x87", kWindowsGbk), "\x87");
  EXPECT_EQ(LastSeparatorPos("a\\\x87", kWindowsGbk), 1u);
}

// Trim strips bytes up to 0x20 at both ends; DEL and bytes above 0x7F stay.
TEST(TextRulesTest, TrimRemovesBytesUpToBlankOnly) {
  EXPECT_EQ(Trim("\x01\t a b \r\n "), "a b");
  EXPECT_EQ(Trim(" \x87\x5C\xA1 "), "\x87\x5C\xA1");
  EXPECT_EQ(Trim("\x7F" "x" "\x7F"), "\x7F" "x" "\x7F");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
}

// Only A to Z fold. The bytes next to them (@ [ ` {) and multi-byte letters are compared as they
// are, and texts of different lengths never match.
TEST(TextRulesTest, LowerCasingFoldsAsciiLettersOnly) {
  EXPECT_EQ(LowerAscii("OLD.ZIP Backup.Zip"), "old.zip backup.zip");
  EXPECT_EQ(LowerAscii("\xC3\x84\xD7\xCA@[`{"), "\xC3\x84\xD7\xCA@[`{");
  EXPECT_TRUE(EqualsIgnoreAsciiCase(".ZIP", ".zip"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("\xC3\x84", "\xC3\xA4"));  // Ä, ä
  EXPECT_FALSE(EqualsIgnoreAsciiCase("@", "`"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("zip", "zips"));
}

// Only the first pair of separators becomes one; a later pair is left. Given a flavour, that
// flavour's separator is used, so a POSIX path keeps doubled backslashes.
TEST(TextRulesTest, CollapsesTheFirstDoubledSeparator) {
  EXPECT_EQ(CollapseFirstDoubleSeparator("E:\\\\Sub", '\\'), "E:\\Sub");
  EXPECT_EQ(CollapseFirstDoubleSeparator("a\\\\b\\\\c", '\\'), "a\\b\\\\c");
  EXPECT_EQ(CollapseFirstDoubleSeparator("//media", '/'), "/media");
  EXPECT_EQ(CollapseFirstDoubleSeparator("E:\\\\Sub", kPosix), "E:\\\\Sub");
  EXPECT_EQ(CollapseFirstDoubleSeparator("//cd//x", kPosixGbk), "/cd//x");
}

TEST(TextRulesTest, GbkTrailBackslashIsNoHalfOfADoubledSeparator) {
  const std::string path = "D:\\" + kZiliao + "\\" + kJi + "\\" + kZi;  // ...5C 87 5C 5C D7 D3
  EXPECT_EQ(CollapseFirstDoubleSeparator(path, kWindowsGbk), path);
  // The first real pair, after the drive colon, collapses. The pair after the character stays,
  // since only one pair is collapsed.
  EXPECT_EQ(CollapseFirstDoubleSeparator("E:\\\\" + kJi + "\\\\x", kWindowsGbk),
            "E:\\" + kJi + "\\\\x");
  // Byte-wise, the same path would lose its separator.
  EXPECT_NE(CollapseFirstDoubleSeparator(path, '\\'), path);
}

// An empty path and a UNC path both count as Windows.
TEST(TextRulesTest, PathFlavourComesFromTheFirstByte) {
  EXPECT_EQ(PathFlavourOf("/media/cd"), PathFlavour::Posix);
  EXPECT_EQ(PathFlavourOf("/"), PathFlavour::Posix);
  EXPECT_EQ(PathFlavourOf("D:\\"), PathFlavour::Windows);
  EXPECT_EQ(PathFlavourOf("\\\\server\\share"), PathFlavour::Windows);
  EXPECT_EQ(PathFlavourOf(""), PathFlavour::Windows);
  // Only a leading '/' makes a POSIX catalog; one further on is a byte of a
  // Windows name.
  EXPECT_EQ(PathFlavourOf("D:\\a/b"), PathFlavour::Windows);
  EXPECT_EQ(PathFlavourOf("a/b"), PathFlavour::Windows);
  // The flavour comes from the folder: line's path, not from the tree line, by the same first-byte
  // rule as PathFlavourOf.
  EXPECT_EQ(DetectCatalogFlavour("x        1KB\r\n", "folder:D:\\a/b\r\n").paths, PathFlavour::Windows);
  EXPECT_EQ(DetectCatalogFlavour("x        1KB\r\n", "folder:/a\\b\r\n").paths, PathFlavour::Posix);
  EXPECT_EQ(kPosix.Separator(), '/');
  EXPECT_EQ(kWindowsGbk.Separator(), '\\');
}

// ListFilePathFor replaces the last extension, whatever its case, with .kl, and appends .kl when
// the name has none; a dot inside a folder such as u.v does not count.
TEST(TextRulesTest, ListFileOfALocalTreeFile) {
  EXPECT_EQ(ListFilePathFor("/home/u/Work.KT"), "/home/u/Work.kl");
  EXPECT_EQ(ListFilePathFor("/home/u.v/Work"), "/home/u.v/Work.kl");
  EXPECT_EQ(ListFilePathFor("Re: a.b.kt"), "Re: a.b.kl");
  EXPECT_EQ(ListFilePathFor("dir\\Work.KT"), "dir\\Work.kl");
}

}  // namespace
}  // namespace tallyscope
