#include "shell/zip_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "builder/zip_maker.h"
#include "shell/shell_names.h"
#include "shell/shell_namespace.h"
#include "shell/zip_names.h"

namespace tallyscope::shell {
namespace {

using testing::MakeZip;
using testing::TempDir;
using testing::ZipBytes;
using testing::ZipMember;

struct NameCase {
  const char* name;
  std::string raw;
  std::string utf8;
};

class ZipNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ZipNameTest, ConvertsToUtf8) { EXPECT_EQ(ZipNameToUtf8(GetParam().raw), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(
    Encodings, ZipNameTest,
    ::testing::Values(NameCase{"Ascii", "readme.txt", "readme.txt"},
                      NameCase{"Utf8", "\xE4\xB8\xAD\xE6\x96\x87.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
                      // 中文 in GBK
                      NameCase{"Gbk", "\xD6\xD0\xCE\xC4.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
                      // "café" in CP437 ends in a lone 0x82, which GB18030 cannot end with
                      NameCase{"Cp437", "caf\x82", "caf\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lists a folder of the namespace: name -> (is folder, is directory, size).
std::map<std::string, std::tuple<bool, bool, int64_t>> List(ShellNamespace& desktop,
                                                           const IdByte* absolute) {
  std::unique_ptr<ShellFolder> folder;
  EXPECT_TRUE(desktop.BindToObject(absolute, folder).ok());
  std::map<std::string, std::tuple<bool, bool, int64_t>> listed;
  if (!folder) return listed;
  std::unique_ptr<EnumIdList> items;
  EXPECT_TRUE(folder->EnumObjects(kEnumerateAll, items).ok());
  IdListPtr item;
  while (items->Next(item)) {
    FindData data;
    GetDataFromIdList(*folder, item.get(), data);
    listed[ItemDisplayName(*folder, item.get(), false)] = {
        IsFolderItem(*folder, item.get()), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
        data.size};
  }
  return listed;
}

IdListPtr Child(const IdListPtr& parent, ItemTag tag, uint8_t attributes, std::string_view name) {
  ItemData data;
  data.tag = tag;
  data.attributes = attributes;
  data.name = name;
  const IdListPtr id = EncodeItemId(data);
  return IdListPtr(AppendIdList(parent.get(), id.get()));
}

class ZipFolderTest : public ::testing::Test {
 protected:
  IdListPtr Archive(const std::string& name) {
    IdListPtr list = desktop_.MyComputerIdList();
    list = Child(list, ItemTag::FileSystem, kItemFolder | kItemDirectory, "/");
    std::string_view path = dir_.path();
    path.remove_prefix(1);
    while (!path.empty()) {
      const size_t slash = path.find('/');
      list = Child(list, ItemTag::FileSystem, kItemFolder | kItemDirectory, path.substr(0, slash));
      path = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    }
    return Child(list, ItemTag::FileSystem, kItemFolder, name);
  }

  TempDir dir_;
  ShellNamespace desktop_;
};

TEST_F(ZipFolderTest, ListsFoldersImpliedByMemberPaths) {
  MakeZip(dir_ / "a.zip", {{"top.txt", "123"},
                           {"deep/inner/file.txt", "12345"},
                           {"win\\sub\\w.txt", "1"},
                           {"../escape.txt", "22"},
                           {"/abs/root.txt", "333"},
                           {"empty/", ""}});
  const IdListPtr archive = Archive("a.zip");
  using Entry = std::tuple<bool, bool, int64_t>;
  EXPECT_EQ(List(desktop_, archive.get()),
            (std::map<std::string, Entry>{{"top.txt", {false, false, 3}},
                                          {"deep", {true, true, 0}},
                                          {"win", {true, true, 0}},
                                          {"..", {true, true, 0}},
                                          {"abs", {true, true, 0}},
                                          {"empty", {true, true, 0}}}));
  const IdListPtr deep = Child(archive, ItemTag::ArchiveMember, kItemFolder | kItemDirectory, "deep");
  const IdListPtr inner = Child(deep, ItemTag::ArchiveMember, kItemFolder | kItemDirectory, "inner");
  EXPECT_EQ(List(desktop_, inner.get()), (std::map<std::string, Entry>{{"file.txt", {false, false, 5}}}));
  const IdListPtr win = Child(archive, ItemTag::ArchiveMember, kItemFolder | kItemDirectory, "win");
  EXPECT_EQ(List(desktop_, win.get()), (std::map<std::string, Entry>{{"sub", {true, true, 0}}}));

  std::unique_ptr<ShellFolder> folder;
  ASSERT_TRUE(desktop_.BindToObject(deep.get(), folder).ok());
  std::unique_ptr<EnumIdList> items;
  ASSERT_TRUE(folder->EnumObjects(kEnumerateAll, items).ok());
  IdListPtr item;
  ASSERT_TRUE(items->Next(item));
  EXPECT_EQ(ItemDisplayName(*folder, item.get(), true), dir_ / "a.zip/deep/inner");
}

TEST_F(ZipFolderTest, EntersAnArchiveInsideAnArchive) {
  MakeZip(dir_ / "outer.zip",
          {{"inner.ZIP", ZipBytes({{"x/y.txt", "hello"}})}, {"note.txt", "n"}});
  const IdListPtr outer = Archive("outer.zip");
  using Entry = std::tuple<bool, bool, int64_t>;
  const auto listed = List(desktop_, outer.get());
  ASSERT_EQ(listed.count("inner.ZIP"), 1u);
  EXPECT_EQ(std::get<0>(listed.at("inner.ZIP")), true);
  EXPECT_EQ(std::get<1>(listed.at("inner.ZIP")), false);
  const IdListPtr inner = Child(outer, ItemTag::ArchiveMember, kItemFolder, "inner.ZIP");
  EXPECT_EQ(List(desktop_, inner.get()), (std::map<std::string, Entry>{{"x", {true, true, 0}}}));
}

TEST_F(ZipFolderTest, DamagedArchiveFailsToBind) {
  testing::WriteFile(dir_ / "broken.zip", "PK\x03\x04 this is not an archive");
  std::unique_ptr<ShellFolder> folder;
  const ShellStatus status = desktop_.BindToObject(Archive("broken.zip").get(), folder);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message.find("damaged or unreadable ZIP archive"), std::string::npos);
}

TEST_F(ZipFolderTest, EncryptedArchiveListsNamesAndSaysSo) {
  MakeZip(dir_ / "locked.zip", {{"secret.txt", "classified", /*encrypted=*/true}});
  const IdListPtr archive = Archive("locked.zip");
  std::unique_ptr<ShellFolder> folder;
  ASSERT_TRUE(desktop_.BindToObject(archive.get(), folder).ok());
  EXPECT_NE(folder->Notice().find("encrypted"), std::string::npos);
  EXPECT_EQ(List(desktop_, archive.get()).count("secret.txt"), 1u);
}

}  // namespace
}  // namespace tallyscope::shell
