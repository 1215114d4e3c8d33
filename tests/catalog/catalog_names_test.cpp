/*
 * Checks how the catalog cleans raw names into catalog text and how it tells archives from
 * folders. Each table row is run through both overloads of CatalogName, and every written result
 * must be valid UTF-8. Other tests cover path text, where separators survive. They also cover
 * archive recognition, where the case of the extension, the item kind and the catalog's path
 * flavour decide whether a name counts as an archive.
 */
#include "catalog/catalog_names.h"

#include <gtest/gtest.h>

#include "catalog/encoding.h"

namespace tallyscope {
namespace {

// One table row: name becomes the gtest case suffix, raw holds the bytes as found, kind says what
// the item is, and written is the expected catalog text.
struct NameCase {
  const char* name;
  std::string raw;
  ItemKind kind;
  std::string written;
};

class CatalogNameTest : public ::testing::TestWithParam<NameCase> {};

// The scratch overload must agree with the returning one.
TEST_P(CatalogNameTest, WritesWhatALineCanCarry) {
  const NameCase& c = GetParam();
  EXPECT_EQ(CatalogName(c.raw, c.kind), c.written);
  // The copy-free form gives the same, and the raw bytes themselves when
  // nothing changes.
  std::string scratch;
  const std::string_view view = CatalogName(c.raw, c.kind, scratch);
  EXPECT_EQ(view, c.written);
  if (c.raw == c.written) {
    // Pointer equality, not just equal text: the view must point into c.raw itself, so scratch
    // stays unused.
    EXPECT_EQ(view.data(), c.raw.data());
  }
  // Whatever the input, the output must be valid UTF-8, so every replacement produces only '?' or
  // whole sequences.
  EXPECT_TRUE(IsValidUtf8(c.written));
}

// Blanks at either end are cut ('Trimmed'), but a name of only blanks keeps one '?' per blank
// rather than becoming empty. Each control byte and each byte of an invalid or cut-off sequence
// becomes one '?'. Trimming comes before the extension check, so "a.zip " gives "a.ZIP". Archives
// get small letters and folders capitals; a File has .zip lowered but .iso kept. Only the last
// extension changes ("Home.TAR.GZ" gives "Home.TAR.gz"), and unknown ones like .zipx or .gzip stay
// as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogNameTest,
    ::testing::Values(
        NameCase{"Plain", "notes.txt", ItemKind::File, "notes.txt"},
        NameCase{"Chinese", "\xE4\xB8\xAD\xE6\x96\x87.txt", ItemKind::File, "\xE4\xB8\xAD\xE6\x96\x87.txt"},
        NameCase{"FourByteCharacter", "\xF0\x9F\x93\x81", ItemKind::Directory, "\xF0\x9F\x93\x81"},
        NameCase{"Trimmed", " padded .txt\t", ItemKind::File, "padded .txt"},
        NameCase{"ControlBytes", "evil\nfolder:x\r.txt", ItemKind::File, "evil?folder:x?.txt"},
        NameCase{"OnlyBlanks", " \t", ItemKind::Directory, "??"},
        NameCase{"Latin1", "caf\xE9.txt", ItemKind::File, "caf?.txt"},
        NameCase{"GbkBytes", "\xD6\xD0\xCE\xC4", ItemKind::File, "????"},
        NameCase{"CutOffCharacter", "a\xE4\xB8", ItemKind::File, "a??"},
        NameCase{"LoneTrailByte", "\x80x", ItemKind::File, "?x"},
        NameCase{"Overlong", "\xC0\x80", ItemKind::File, "??"},
        NameCase{"Surrogate", "\xED\xA0\x80", ItemKind::File, "???"},
        NameCase{"AboveUnicode", "\xF4\x90\x80\x80", ItemKind::File, "????"},
        NameCase{"ValidBesideInvalid", "\xE4\xB8\xAD\xFF", ItemKind::File, "\xE4\xB8\xAD?"},
        NameCase{"ArchiveLower", "Pack.ZIP", ItemKind::Archive, "Pack.zip"},
        NameCase{"FileLower", "Old.Zip", ItemKind::File, "Old.zip"},
        NameCase{"FolderUpper", "Backup.zip", ItemKind::Directory, "Backup.ZIP"},
        NameCase{"ZipBeforeBlank", "a.zip ", ItemKind::Directory, "a.ZIP"},
        NameCase{"NotAnExtension", "zip", ItemKind::File, "zip"},
        NameCase{"Zipx", "a.zipx", ItemKind::Archive, "a.zipx"},
        NameCase{"TarGzArchiveLower", "Home.TAR.GZ", ItemKind::Archive, "Home.TAR.gz"},
        NameCase{"SevenZipFolderUpper", "x.7z", ItemKind::Directory, "x.7Z"},
        NameCase{"IsoFolderUpper", "Disc.Iso", ItemKind::Directory, "Disc.ISO"},
        NameCase{"IsoArchiveLower", "DISC.ISO", ItemKind::Archive, "DISC.iso"},
        NameCase{"IsoPlainFileAsItIs", "DISC.ISO", ItemKind::File, "DISC.ISO"},
        NameCase{"TbzFolderUpper", "old.tbz2", ItemKind::Directory, "old.TBZ2"},
        NameCase{"NoArchiveExtension", "a.gzip", ItemKind::Directory, "a.gzip"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Invalid bytes and control characters each become '?', while '/' separators stay, and a lone root
// is unchanged.
TEST(CatalogNamesTest, PathTextKeepsSeparatorsAndReplacesTheRest) {
  EXPECT_EQ(CatalogPathText("/media/ol\xE9/x\ny"), "/media/ol?/x?y");
  EXPECT_EQ(CatalogPathText("/"), "/");
}

// HasZipExtension ignores case but needs a dot and the extension at the very end.
TEST(CatalogNamesTest, ArchivesByExtension) {
  EXPECT_TRUE(HasZipExtension("a.ZiP"));
  EXPECT_FALSE(HasZipExtension(".zi"));
  EXPECT_FALSE(HasZipExtension("a.zip.txt"));
  const CatalogFlavour windows{PathFlavour::Windows, TextEncoding::Utf8};
  // With the Windows flavour only small letters mark an archive, a trailing blank is trimmed, and
  // only the part after the last backslash counts, so "old.zip\\sub" is no archive.
  EXPECT_TRUE(IsArchiveName("old.zip", windows));
  EXPECT_FALSE(IsArchiveName("Backup.ZIP", windows));
  EXPECT_TRUE(IsArchiveName("D:\\x.y\\old.zip ", windows));
  EXPECT_FALSE(IsArchiveName("old.zip\\sub", windows));
  EXPECT_FALSE(IsArchiveName("old", kLocalPaths));
}

// Every archive kind reads alike in catalogs written here ('/' paths): small
// letters are an archive, capitals a folder. Windows-written catalogs only
// ever entered ZIP archives, so their x.iso folders stay folders.
TEST(CatalogNamesTest, ArchiveKindsByExtensionCase) {
  EXPECT_TRUE(HasArchiveExtension("a.TAR.GZ"));
  EXPECT_TRUE(HasArchiveExtension("disc.Iso"));
  EXPECT_FALSE(HasArchiveExtension("a.gz.txt"));
  EXPECT_FALSE(HasArchiveExtension("gz"));
  const CatalogFlavour windows{PathFlavour::Windows, TextEncoding::Gb18030};
  // Local catalogs take every one of these as an archive; Windows ones only old.zip.
  for (const char* name : {"a.tar.gz", "x.7z", "d.iso", "r.rar", "c.cab", "p.cpio", "x.xar",
                           "n.txt.zst", "t.tgz", "l.tar.lz4", "b.bz2", "x.xz", "old.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsArchiveName(name, kLocalPaths));
    EXPECT_EQ(IsArchiveName(name, windows), std::string_view(name) == "old.zip");
  }
  // Capital extensions mark folders and .gzip is no archive extension, so a.tar is the only
  // archive in this list.
  for (const char* name : {"a.tar.GZ", "x.7Z", "d.ISO", "d.Iso", "a.gzip", "a.tar"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(IsArchiveName(name, kLocalPaths), std::string_view(name) == "a.tar");
  }
}

}  // namespace
}  // namespace tallyscope
