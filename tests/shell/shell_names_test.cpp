/*
 * Tests turning shell items into names and paths. ItemDisplayName must read each STRRET form, and
 * slash paths are split and resolved through the shell namespace. Directory entries in a file
 * system folder are classified from lstat data. FixedNameFolder answers every display name with
 * one chosen STRRET, so each form can be read back without real items. ResolvePathTest resolves a
 * path from the desktop, then binds the resolved parent list to read the item's full name back.
 */
#include "shell/shell_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <tuple>

#include "shell/file_system_folder.h"
#include "support/temp_dir.h"

namespace tallyscope::shell {
namespace {

using testing::TempDir;
using testing::WriteFile;

// A folder that answers every name with one fixed STRRET.
class FixedNameFolder : public ShellFolder {
 public:
  explicit FixedNameFolder(StrRet name) : name_(std::move(name)) {}
  ShellStatus EnumObjects(uint32_t, std::unique_ptr<EnumIdList>&) override { return {}; }
  // The item and flags are ignored, so the test alone decides which STRRET form the caller must
  // decode.
  bool GetDisplayNameOf(const IdByte*, uint32_t, StrRet& name) const override {
    name = name_;
    return true;
  }

 private:
  StrRet name_;
};

TEST(ItemDisplayNameTest, TakesEachKindOfName) {
  // The literal holds a NUL, so its length 8 is given explicitly; the entry is a 2-byte count
  // followed by these 8 bytes.
  const IdListPtr item = MakeItemId("xxabc\0de", 8);  // entry: cb, "xxabc", NUL, "de"
  StrRet offset;
  offset.uType = StrRet::STRRET_OFFSET;
  offset.uOffset = 4;  // after cb and "xx"
  // With an offset the name is read from inside the item, and the text runs to the end of the
  // entry, past the NUL.
  const std::string raw = ItemDisplayName(FixedNameFolder(offset), item.get(), false);
  EXPECT_EQ(raw, std::string("abc\0de", 6));
  EXPECT_EQ(CutAtNul(raw), "abc");

  StrRet owned;
  owned.uType = StrRet::STRRET_WSTR;
  owned.pOleStr = "/home/user/notes.txt";
  // true asks for the parsing name; this folder answers the same either way.
  EXPECT_EQ(ItemDisplayName(FixedNameFolder(owned), item.get(), true), "/home/user/notes.txt");

  StrRet buffer;
  buffer.uType = StrRet::STRRET_CSTR;
  std::strcpy(buffer.cStr, "short");
  EXPECT_EQ(ItemDisplayName(FixedNameFolder(buffer), item.get(), false), "short");

  StrRet unknown;
  unknown.uType = 7;
  // An unknown type yields empty text, not a failure.
  EXPECT_EQ(ItemDisplayName(FixedNameFolder(unknown), item.get(), false), "");
}

TEST(CutAtNulTest, KeepsTextWithoutNul) {
  EXPECT_EQ(CutAtNul("plain"), "plain");
  EXPECT_EQ(CutAtNul(std::string_view("\0x", 2)), "");
}

TEST(SplitFirstSegmentTest, SplitsAtEachSlash) {
  // SplitFirstSegment moves the text before the first slash into segment and leaves the rest after
  // it. The double slash yields an empty segment, where the loop stops: "usr", "share", "".
  std::string segment, rest = "usr/share//doc";
  std::vector<std::string> segments;
  for (SplitFirstSegment(segment, rest); !segment.empty() || !rest.empty();
       SplitFirstSegment(segment, rest)) {
    segments.push_back(segment);
    if (segment.empty()) break;
  }
  EXPECT_EQ(segments, (std::vector<std::string>{"usr", "share", ""}));
}

class ResolvePathTest : public ::testing::Test {
 protected:
  void Resolve(const std::string& path) {
    ASSERT_TRUE(ResolvePath(desktop_, computer_.get(), path, resolved_).ok());
  }
  std::string ResolvedFolder() {
    std::unique_ptr<ShellFolder> parent;
    // Binding the parent list from the desktop gives the folder that owns the item, whose parsing
    // name is the full path.
    EXPECT_TRUE(desktop_.BindToObject(resolved_.parentIdList.get(), parent).ok());
    return ItemDisplayName(*parent, resolved_.item.get(), true);
  }

  TempDir dir_;
  ShellNamespace desktop_;
  // Declared after desktop_, so desktop_ is already built when it is asked for the computer's
  // list.
  IdListPtr computer_ = desktop_.MyComputerIdList();
  ResolvedPath resolved_;
};

TEST_F(ResolvePathTest, FindsTheFolderAndItsParent) {
  ::mkdir((dir_ / "Work").c_str(), 0755);
  ::mkdir((dir_ / "Work/.hidden").c_str(), 0755);
  Resolve(dir_ / "Work/.hidden");
  ASSERT_TRUE(resolved_.complete);
  EXPECT_EQ(ResolvedFolder(), dir_ / "Work/.hidden");
}

TEST_F(ResolvePathTest, RootGivesTheRootItemBelowTheComputer) {
  Resolve("/");
  ASSERT_TRUE(resolved_.complete);
  // The root's parent is the computer itself, so its list is exactly as long as the computer's.
  EXPECT_EQ(IdListSize(resolved_.parentIdList.get()), IdListSize(computer_.get()));
  EXPECT_EQ(ResolvedFolder(), "/");
}

TEST_F(ResolvePathTest, PrefersTheExactNameAndFoldsCaseOtherwise) {
  ::mkdir((dir_ / "Data").c_str(), 0755);
  ::mkdir((dir_ / "data").c_str(), 0755);
  // With both Data and data present, each exact spelling finds its own folder.
  Resolve(dir_ / "data");
  EXPECT_EQ(ResolvedFolder(), dir_ / "data");
  Resolve(dir_ / "Data");
  EXPECT_EQ(ResolvedFolder(), dir_ / "Data");
  ::mkdir((dir_ / "Only").c_str(), 0755);
  // Only when no exact match exists does a case-folded match count, and the result is still
  // complete.
  Resolve(dir_ / "ONLY");
  EXPECT_TRUE(resolved_.complete);
  EXPECT_EQ(ResolvedFolder(), dir_ / "Only");
}

TEST_F(ResolvePathTest, StopsAtAMissingOrEmptySegment) {
  ::mkdir((dir_ / "a").c_str(), 0755);
  // Resolution stops at the last folder found, which becomes the resolved item, and complete stays
  // false.
  Resolve(dir_ / "a/missing");
  EXPECT_FALSE(resolved_.complete);
  EXPECT_EQ(ResolvedFolder(), dir_ / "a");
  // A double slash gives an empty segment, which stops resolution just as a missing name does.
  Resolve(dir_.path() + "//a");
  EXPECT_FALSE(resolved_.complete);
}

TEST(FileSystemFolderTest, ClassifiesFromLstatWithoutOpening) {
  TempDir dir;
  WriteFile(dir / "plain.txt", "12345");
  WriteFile(dir / "Pack.ZIP", "not really an archive");
  WriteFile(dir / ".hidden", "x");
  ::mkdir((dir / "sub").c_str(), 0755);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("sub", (dir / "to-sub").c_str()), 0);
  ASSERT_EQ(::symlink("plain.txt", (dir / "to-plain").c_str()), 0);

  std::vector<IdListPtr> items;
  // Without kEnumerateAll the dot-file is skipped: 7 entries less .hidden leaves 6.
  ASSERT_EQ(ListDirectory(dir.path(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items), 0);
  EXPECT_EQ(items.size(), 6u);  // no .hidden
  // items is refilled, not appended to: the second call gives 7, not 13.
  ASSERT_EQ(ListDirectory(dir.path(), kEnumerateAll, items), 0);
  ASSERT_EQ(items.size(), 7u);
  FileSystemFolder folder(dir.path(), nullptr);
  std::map<std::string, std::tuple<bool, bool, bool, int64_t>> seen;  // folder, directory, link, size
  for (const IdListPtr& item : items) {
    FindData data;
    ASSERT_TRUE(GetDataFromIdList(folder, item.get(), data));
    seen[CutAtNul(ItemDisplayName(folder, item.get(), false)).data()] = {
        IsFolderItem(folder, item.get()), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
        IsLinkItem(folder, item.get()), data.size};
  }
  EXPECT_EQ(seen["plain.txt"], std::make_tuple(false, false, false, 5));
  // A .ZIP name makes a folder item by its extension alone, though the file is neither a directory
  // nor a real archive.
  EXPECT_EQ(seen["Pack.ZIP"], std::make_tuple(true, false, false, 21));
  EXPECT_EQ(std::get<0>(seen["sub"]), true);
  EXPECT_EQ(std::get<1>(seen["sub"]), true);
  // A FIFO is listed as neither folder nor directory, and its lstat size is 0; opening one with no
  // writer would block.
  EXPECT_EQ(seen["pipe"], std::make_tuple(false, false, false, 0));
  // The link to a folder counts as a folder and as a directory, and still as a link.
  EXPECT_EQ(std::get<0>(seen["to-sub"]), true);
  EXPECT_EQ(std::get<1>(seen["to-sub"]), true);
  EXPECT_EQ(std::get<2>(seen["to-sub"]), true);
  // to-plain reports the link's own size, the 9 bytes of its target text, and is not a folder.
  EXPECT_EQ(seen["to-plain"], std::make_tuple(false, false, true, int64_t(std::strlen("plain.txt"))));
}

TEST(FileSystemFolderTest, ParsingNameIsTheFullPath) {
  TempDir dir;
  // Backslash and colon are plain name characters here; the parsing name joins them to the folder
  // path unchanged.
  WriteFile(dir / "a\\b:c.txt", "");
  std::vector<IdListPtr> items;
  ASSERT_EQ(ListDirectory(dir.path(), kEnumerateAll, items), 0);
  ASSERT_EQ(items.size(), 1u);
  FileSystemFolder folder(dir.path(), nullptr);
  EXPECT_EQ(ItemDisplayName(folder, items[0].get(), true), dir / "a\\b:c.txt");
  EXPECT_EQ(CutAtNul(ItemDisplayName(folder, items[0].get(), false)), "a\\b:c.txt");
}

TEST(FileSystemFolderTest, UnreadableFolderFailsToEnumerate) {
  TempDir dir;
  std::unique_ptr<EnumIdList> items;
  FileSystemFolder missing(dir / "gone", nullptr);
  const ShellStatus status = missing.EnumObjects(kEnumerateAll, items);
  // The errno of the failed read comes back together with the C library's text for it.
  EXPECT_EQ(status.code, ENOENT);
  EXPECT_EQ(status.message, "No such file or directory");
}

}  // namespace
}  // namespace tallyscope::shell
