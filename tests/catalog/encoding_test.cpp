/*
 * Tests UTF-8 validation, the detection of a catalog's path flavour and text encoding, and
 * conversion between GB18030 and UTF-8. The encoding is decided for the tree and list files
 * together, since a GB18030 tree file can pass as valid UTF-8 and only the list file shows
 * otherwise. The conversion tests pin how bad input is replaced: one U+FFFD per undecodable byte
 * toward UTF-8, one '?' per unconvertible character back, and all or nothing for patterns. The
 * caption tests check that shortened text is cut at a character start and then marked.
 */
#include "catalog/encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog_flavour.h"
#include "support/temp_dir.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::FixturePath;
using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  // validAsSample is the expected result when the text may end inside a character, as a sample cut
  // from a longer file can.
  bool validAsSample;  // with allowTruncatedTail
};

class IsValidUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(IsValidUtf8Test, AcceptsStrictUtf8Only) {
  EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid);
  EXPECT_EQ(IsValidUtf8(GetParam().bytes, /*allowTruncatedTail=*/true), GetParam().validAsSample);
}

// Overlong forms, surrogates and code points above the largest are refused even when complete. A
// cut character passes as a sample only at the very end, never in the middle. A bad last byte must
// still be found after a long ASCII run.
INSTANTIATE_TEST_SUITE_P(
    Table, IsValidUtf8Test,
    ::testing::Values(
        Utf8Case{"Empty", "", true, true}, Utf8Case{"Ascii", "Work        1KB\r\n", true, true},
        Utf8Case{"Chinese", "\xE8\xB5\x84\xE6\x96\x99", true, true},           // 资料
        Utf8Case{"FourBytes", "\xF0\x9F\x93\x81", true, true},                 // U+1F4C1
        Utf8Case{"LargestCodePoint", "\xF4\x8F\xBF\xBF", true, true},
        Utf8Case{"AboveLargest", "\xF4\x90\x80\x80", false, false},
        Utf8Case{"Overlong2", "\xC0\x80", false, false},
        Utf8Case{"Overlong3", "\xE0\x80\xAF", false, false},
        Utf8Case{"Surrogate", "\xED\xA0\x80", false, false},
        Utf8Case{"LoneContinuation", "a\x80", false, false},
        Utf8Case{"BadByteAfterEightAscii", "0123456789abcde\xFF", false, false},
        Utf8Case{"CutAtTheEnd", "abc\xE8\xB5", false, true},
        Utf8Case{"CutInTheMiddle", "\xE8\xB5" "abc", false, false},
        Utf8Case{"GbkBackslashTrail", "\x87\x5C", false, false},
        // GBK 图片 (CDBC C6AC) happens to be valid UTF-8.
        Utf8Case{"GbkLookingLikeUtf8", "\xCD\xBC\xC6\xAC", true, true}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(CatalogEncodingTest, DecidedOnceForTreeAndListTogether) {
  const std::string gbkLooksUtf8 = "E:\\        5KB\r\n\t\xCD\xBC\xC6\xAC        3KB\r\n";
  // With an empty list sample, a tree that is valid UTF-8 decides for Utf8.
  EXPECT_EQ(DetectCatalogEncoding(gbkLooksUtf8, ""), TextEncoding::Utf8);
  // The list's invalid bytes override the tree's valid-looking ones, since one decision covers the
  // pair.
  EXPECT_EQ(DetectCatalogEncoding(gbkLooksUtf8, "folder:E:\\\r\n         \x87\x5C.txt        3KB\r\n"),
            TextEncoding::Gb18030);
  EXPECT_EQ(DetectCatalogEncoding("\x87\x5C        1KB\r\n", "folder:D:\\x\r\n"),
            TextEncoding::Gb18030);
  // A list sample may end inside a character.
  EXPECT_EQ(DetectCatalogEncoding("x\r\n", "folder:/\xE8\xB5"), TextEncoding::Utf8);
}

TEST(CatalogEncodingTest, FixtureCatalogs) {
  struct Expected {
    const char* file;
    PathFlavour paths;
    TextEncoding encoding;
  };
  for (const Expected& e : {Expected{"work-windows.KT", PathFlavour::Windows, TextEncoding::Utf8},
                            Expected{"work-posix.KT", PathFlavour::Posix, TextEncoding::Utf8},
                            Expected{"gbk-windows.KT", PathFlavour::Windows, TextEncoding::Gb18030},
                            Expected{"gbk-drive-root.KT", PathFlavour::Windows,
                                     TextEncoding::Gb18030}}) {
    const std::string tree = FixturePath(std::string("catalogs/") + e.file);
    // Each fixture goes through DetectCatalogFlavour, which finds the list file itself, and
    // through DetectCatalogEncodingOfFiles given ListFilePathFor's path; both must give the same
    // encoding.
    const CatalogFlavour flavour = DetectCatalogFlavour(tree);
    EXPECT_EQ(flavour.paths, e.paths) << e.file;
    EXPECT_EQ(flavour.encoding, e.encoding) << e.file;
    EXPECT_EQ(DetectCatalogEncodingOfFiles(tree, ListFilePathFor(tree)), e.encoding) << e.file;
  }
  // The drive-root catalog's tree file alone would pass for UTF-8.
  EXPECT_TRUE(IsValidUtf8(ReadFile(FixturePath("catalogs/gbk-drive-root.KT"))));
}

TEST(CatalogEncodingTest, MissingListFileCountsAsWindowsAndEmpty) {
  TempDir dir;
  WriteFile(dir / "a.KT", "a        1KB\r\n");
  // With no list file, the paths count as Windows and the encoding as Utf8.
  EXPECT_EQ(DetectCatalogFlavour(dir / "a.KT").paths, PathFlavour::Windows);
  EXPECT_EQ(DetectCatalogFlavour(dir / "a.KT").encoding, TextEncoding::Utf8);
  // The blank first line is skipped; the first folder line starting with '/' switches the paths to
  // Posix.
  WriteFile(dir / "a.kl", "\r\nfolder:/srv\r\n");
  EXPECT_EQ(DetectCatalogFlavour(dir / "a.KT").paths, PathFlavour::Posix);
}

TEST(ConversionTest, GbkToUtf8ForDisplay) {
  // The middle character's second byte equals '\\', and conversion must keep it inside the
  // character rather than split it off as a separator.
  EXPECT_EQ(ToUtf8("\xD7\xCA\xC1\xCF\\\x87\x5C\\\xD7\xD3", TextEncoding::Gb18030),
            "\xE8\xB5\x84\xE6\x96\x99\\\xE5\x98\xB0\\\xE5\xAD\x90");  // 资料\嘰\子
  // FromUtf8 reverses this to the same two bytes.
  EXPECT_EQ(FromUtf8("\xE5\x98\xB0", TextEncoding::Gb18030), "\x87\x5C");
  // Undecodable bytes become U+FFFD, one per byte, and the rest still converts.
  EXPECT_EQ(ToUtf8("a\xFF" "b\x87", TextEncoding::Gb18030), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // Toward GB18030, an invalid UTF-8 byte becomes one '?'.
  EXPECT_EQ(FromUtf8("a\xFF" "b", TextEncoding::Gb18030), "a?b");
  // UTF-8 catalogs pass unchanged, whatever they hold.
  EXPECT_EQ(ToUtf8("\x87\x5C", TextEncoding::Utf8), "\x87\x5C");
  EXPECT_EQ(FromUtf8("\xE5\x98\xB0", TextEncoding::Utf8), "\xE5\x98\xB0");
  EXPECT_EQ(ToUtf8("", TextEncoding::Gb18030), "");
}

TEST(ConversionTest, DamagedBytesAreReplacedOneByOne) {
  // Long runs of bytes that are no GB18030 convert in one pass: each becomes
  // one U+FFFD and the text around them is kept.
  const std::string damaged = "a" + std::string(300000, '\xFF') + "\xD7\xCA" + std::string(1000, '\x80');
  const std::string shown = ToUtf8(damaged, TextEncoding::Gb18030);
  // Expected: 'a', 300,000 replacement marks, the one valid character, then 1,000 more marks.
  std::string expected = "a";
  for (int k = 0; k < 300000; ++k) expected += "\xEF\xBF\xBD";
  expected += "\xE8\xB5\x84";
  for (int k = 0; k < 1000; ++k) expected += "\xEF\xBF\xBD";
  EXPECT_EQ(shown, expected);
  // A character GB18030 cannot hold becomes one '?', not one per byte.
  EXPECT_EQ(FromUtf8("a\xEE\xA0\xAC" "b", TextEncoding::Gb18030), "a?b");
}

// ToCatalogText either converts the whole pattern with unconvertible empty, or leaves bytes empty
// and returns the first character that failed. An empty pattern also gives empty bytes, so callers
// must tell failure by unconvertible, not by empty bytes.
TEST(ConversionTest, PatternsConvertWholeOrNotAtAll) {
  const struct {
    const char* name;
    std::string utf8;
    TextEncoding encoding;
    std::string bytes;
    std::string unconvertible;
  } cases[] = {
      {"Chinese", "*\xE8\xB5\x84?", TextEncoding::Gb18030, "*\xD7\xCA?", ""},
      {"PrivateUse", "ab\xEE\xA0\xAC*", TextEncoding::Gb18030, "", "\xEE\xA0\xAC"},  // U+E82C
      {"NoUtf8", "a\xFF", TextEncoding::Gb18030, "", "\xFF"},
      {"CutCharacter", "a\xE8\xB5", TextEncoding::Gb18030, "", "\xE8"},
      {"Utf8CatalogTakesAnyBytes", "\xEE\xA0\xAC\xFF", TextEncoding::Utf8, "\xEE\xA0\xAC\xFF", ""},
      {"Empty", "", TextEncoding::Gb18030, "", ""},
  };
  for (const auto& c : cases) {
    const CatalogText text = ToCatalogText(c.utf8, c.encoding);
    EXPECT_EQ(text.bytes, c.bytes) << c.name;
    EXPECT_EQ(text.unconvertible, c.unconvertible) << c.name;
  }
  // A character is written as U+ with at least four hex digits, a lone invalid byte as 0x with
  // two.
  EXPECT_EQ(CharacterName("\xEE\xA0\xAC"), "U+E82C");
  EXPECT_EQ(CharacterName("a"), "U+0061");
  EXPECT_EQ(CharacterName("\xF0\x9F\x93\x81"), "U+1F4C1");
  EXPECT_EQ(CharacterName("\xFF"), "0xFF");
  EXPECT_EQ(CharacterName("\xE8"), "0xE8");
}

// maxBytes bounds the source bytes kept. The cut falls back to the last character start that fits,
// so no character is split, and a three-byte mark follows any cut. With "ab", a three-byte
// character and "c", a limit of 4 keeps only "ab", and a limit of 5 keeps the character too.
TEST(ConversionTest, CaptionsAreCutAtACharacterStart) {
  const struct {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    size_t maxBytes;
    std::string caption;
  } cases[] = {
      {"ShortStaysWhole", "ab\xE8\xB5\x84", TextEncoding::Utf8, 5, "ab\xE8\xB5\x84"},
      {"Utf8BeforeACutCharacter", "ab\xE8\xB5\x84" "c", TextEncoding::Utf8, 4, "ab\xE2\x80\xA6"},
      {"Utf8AfterAWholeCharacter", "ab\xE8\xB5\x84" "c", TextEncoding::Utf8, 5, "ab\xE8\xB5\x84\xE2\x80\xA6"},
      // 资 (D7CA) and U+1F4C1 (9439 DC37), a four-byte character.
      {"GbkBeforeACutCharacter", "a\xD7\xCA\xD7\xCA", TextEncoding::Gb18030, 2, "a\xE2\x80\xA6"},
      {"GbkAfterAWholeCharacter", "a\xD7\xCA\xD7\xCA", TextEncoding::Gb18030, 3, "a\xE8\xB5\x84\xE2\x80\xA6"},
      {"FourBytesKeptWhole", "\x94\x39\xDC\x37x", TextEncoding::Gb18030, 4, "\xF0\x9F\x93\x81\xE2\x80\xA6"},
      {"FourBytesNotSplit", "\x94\x39\xDC\x37x", TextEncoding::Gb18030, 3, "\xE2\x80\xA6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8Caption(c.bytes, c.encoding, c.maxBytes), c.caption) << c.name;
  }
  // A MiB of bytes invalid in GB18030 under the default limit: each kept byte becomes a three-byte
  // replacement, plus the three-byte mark. So the default keeps kMaxCaptionBytes source bytes.
  EXPECT_EQ(ToUtf8Caption(std::string(1 << 20, '\xFF'), TextEncoding::Gb18030).size(),
            kMaxCaptionBytes * 3 + 3);
}

TEST(CatalogEncodingTest, TreeFileIsCheckedInPiecesUpToItsNul) {
  TempDir dir;
  // A character across the 1 MiB pieces the check reads.
  std::string tree(size_t(1) << 20, 'a');
  // Inserting before the last byte puts the three-byte character at offsets 2^20-1 to 2^20+1,
  // across the first piece boundary.
  tree.insert(tree.size() - 1, "\xE8\xB5\x84");
  WriteFile(dir / "a.KT", tree);
  EXPECT_TRUE(IsTreeFileUtf8(dir / "a.KT"));
  WriteFile(dir / "b.KT", tree + "\xE8\xB5");  // cut at the end
  EXPECT_FALSE(IsTreeFileUtf8(dir / "b.KT"));
  WriteFile(dir / "c.KT", tree + std::string(1, '\0') + "\xFF");  // the text ends at the NUL
  EXPECT_TRUE(IsTreeFileUtf8(dir / "c.KT"));
  WriteFile(dir / "d.KT", "\x87\x5C        1KB\r\n");
  EXPECT_FALSE(IsTreeFileUtf8(dir / "d.KT"));
  // A missing tree file counts as UTF-8.
  EXPECT_TRUE(IsTreeFileUtf8(dir / "missing.KT"));
  // For each file, the piecewise check must agree with IsValidUtf8 over the bytes before the first
  // NUL.
  for (const char* name : {"a.KT", "b.KT", "c.KT", "d.KT"}) {
    const std::string bytes = ReadFile(dir / name);
    EXPECT_EQ(IsTreeFileUtf8(dir / name), IsValidUtf8(std::string_view(bytes).substr(0, bytes.find('\0'))))
        << name;
  }
}

TEST(ConversionTest, EveryGbkDoubleByteCharacterRoundTrips) {
  std::string all;
  // Every lead byte from 0x81 to 0xFE with every trail byte from 0x40 to 0xFE except 0x7F. All
  // must decode without a replacement mark and convert back to the same bytes.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      all += char(lead);
      all += char(trail);
    }
  }
  const std::string utf8 = ToUtf8(all, TextEncoding::Gb18030);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos);
  EXPECT_EQ(FromUtf8(utf8, TextEncoding::Gb18030), all);
}

TEST(ConversionTest, FixtureCatalogRoundTrips) {
  const std::string list = ReadFile(FixturePath("catalogs/gbk-windows.kl"));
  // A real GB18030 list file, line breaks and ASCII included, must come back unchanged.
  EXPECT_EQ(FromUtf8(ToUtf8(list, TextEncoding::Gb18030), TextEncoding::Gb18030), list);
}

}  // namespace
}  // namespace tallyscope
