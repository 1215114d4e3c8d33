/*
 * Tests browsing ZIP archives as folders. It covers converting member names to UTF-8, the folder
 * tree implied by member paths, entering archives held inside archives, notices for members that
 * cannot be listed, and the budget on nesting depth and bytes read. ZipFolderTest writes archives
 * into a temporary folder, opens one through ZipArchive::OpenFd and wraps its root in a ZipFolder.
 * Its helpers list a folder and enter a named item, and that is how every test here moves down the
 * tree.
 */
#include "shell/zip_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "builder/zip_maker.h"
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

using Entry = std::tuple<ItemKind, int64_t>;

// Maps each listed name to its kind and size; a repeated name would keep only its last entry.
std::map<std::string, Entry> Describe(const Listing& listing) {
  std::map<std::string, Entry> seen;
  for (size_t i = 0; i < listing.Count(); ++i) {
    seen[std::string(listing.Name(i))] = {listing.Kind(i), listing.Size(i)};
  }
  return seen;
}

size_t IndexOf(const Listing& listing, std::string_view name) {
  for (size_t i = 0; i < listing.Count(); ++i) {
    if (listing.Name(i) == name) return i;
  }
  // Records the failure but returns index 0, so the caller can go on and report what follows.
  ADD_FAILURE() << "no item " << name;
  return 0;
}

class ZipFolderTest : public ::testing::Test {
 protected:
  std::unique_ptr<Folder> Archive(const std::string& name, ArchiveBudget* budget = nullptr) {
    FolderStatus status;
    auto archive = ZipArchive::OpenFd(::open((dir_ / name).c_str(), O_RDONLY), budget, status);
    // Opening reports through status whether or not it succeeds; on failure no folder is made.
    EXPECT_TRUE(status.ok()) << status.message;
    if (!archive) return nullptr;
    return std::make_unique<ZipFolder>(std::move(archive), ZipArchive::kRoot);
  }
  // Lists `folder`, then enters the named item into `child`.
  FolderStatus EnterNamed(Folder& folder, std::string_view name, std::unique_ptr<Folder>& child) {
    Listing listing;
    EXPECT_TRUE(folder.List("", listing).ok());
    return folder.Enter(listing, IndexOf(listing, name), "", child);
  }
  std::map<std::string, Entry> ListOf(Folder& folder) {
    Listing listing;
    EXPECT_TRUE(folder.List("", listing).ok());
    return Describe(listing);
  }

  TempDir dir_;
};

TEST_F(ZipFolderTest, ListsFoldersImpliedByMemberPaths) {
  // Member paths use forward slashes and backslashes, a leading "..", a leading "/" and a
  // directory entry ending in "/".
  MakeZip(dir_ / "a.zip", {{"top.txt", "123"},
                           {"deep/inner/file.txt", "12345"},
                           {"win\\sub\\w.txt", "1"},
                           {"../escape.txt", "22"},
                           {"/abs/root.txt", "333"},
                           {"empty/", ""},
                           {"in.ZIP", "not an archive"}});
  const auto archive = Archive("a.zip");
  ASSERT_TRUE(archive);
  // Only each path's first segment appears at the top. '\' splits like '/', ".." is kept as an
  // ordinary folder name, the leading '/' is dropped and "empty/" becomes a folder. in.ZIP is
  // listed as an archive by its name, with its 14 stored bytes.
  EXPECT_EQ(ListOf(*archive), (std::map<std::string, Entry>{{"top.txt", {ItemKind::File, 3}},
                                                           {"deep", {ItemKind::Directory, 0}},
                                                           {"win", {ItemKind::Directory, 0}},
                                                           {"..", {ItemKind::Directory, 0}},
                                                           {"abs", {ItemKind::Directory, 0}},
                                                           {"empty", {ItemKind::Directory, 0}},
                                                           {"in.ZIP", {ItemKind::Archive, 14}}}));
  // None of these members raises a notice, not even ".." or the absolute path.
  EXPECT_TRUE(archive->Notices().empty());
  std::unique_ptr<Folder> deep, inner;
  ASSERT_TRUE(EnterNamed(*archive, "deep", deep).ok());
  ASSERT_TRUE(EnterNamed(*deep, "inner", inner).ok());
  EXPECT_EQ(ListOf(*inner), (std::map<std::string, Entry>{{"file.txt", {ItemKind::File, 5}}}));
  std::unique_ptr<Folder> broken;
  const FolderStatus status = EnterNamed(*archive, "in.ZIP", broken);
  // Entering the mislabelled archive fails with the same damaged-archive text as opening a broken
  // file.
  EXPECT_NE(status.message.find("damaged or unreadable ZIP archive"), std::string::npos);
}

TEST_F(ZipFolderTest, EntersAnArchiveInsideAnArchive) {
  // The inner archive's only member lies under x/, so its root lists just the folder x.
  MakeZip(dir_ / "outer.zip", {{"inner.ZIP", ZipBytes({{"x/y.txt", "hello"}})}, {"note.txt", "n"}});
  const auto outer = Archive("outer.zip");
  ASSERT_TRUE(outer);
  std::unique_ptr<Folder> inner;
  ASSERT_TRUE(EnterNamed(*outer, "inner.ZIP", inner).ok());
  EXPECT_EQ(ListOf(*inner), (std::map<std::string, Entry>{{"x", {ItemKind::Directory, 0}}}));
}

TEST_F(ZipFolderTest, DamagedArchiveFailsToOpen) {
  // The file begins like a ZIP member but holds no archive, so OpenFd returns nothing and status
  // carries the message.
  testing::WriteFile(dir_ / "broken.zip", "PK\x03\x04 this is not an archive");
  FolderStatus status;
  EXPECT_FALSE(ZipArchive::OpenFd(::open((dir_ / "broken.zip").c_str(), O_RDONLY), nullptr, status));
  EXPECT_NE(status.message.find("damaged or unreadable ZIP archive"), std::string::npos);
}

TEST_F(ZipFolderTest, EncryptedArchiveListsNamesAndSaysSo) {
  MakeZip(dir_ / "locked.zip", {{"secret.txt", "classified", /*encrypted=*/true}});
  const auto archive = Archive("locked.zip");
  ASSERT_TRUE(archive);
  // Encryption does not stop listing; one notice says the archive is encrypted.
  EXPECT_EQ(ListOf(*archive).count("secret.txt"), 1u);
  ASSERT_EQ(archive->Notices().size(), 1u);
  EXPECT_NE(archive->Notices()[0].find("encrypted"), std::string::npos);
}

TEST_F(ZipFolderTest, MembersThatCannotBeListedAreNamed) {
  // 0x80 is no GB18030 lead byte: the name is read as CP437, two UTF-8
  // bytes per byte, too long for one name.
  MakeZip(dir_ / "odd.zip", {{"", "e"}, {"/", ""}, {"ok.txt", "1"}, {std::string(40000, '\x80'), "l"}});
  const auto archive = Archive("odd.zip");
  ASSERT_TRUE(archive);
  EXPECT_EQ(ListOf(*archive), (std::map<std::string, Entry>{{"ok.txt", {ItemKind::File, 1}}}));
  const std::vector<std::string> notices = archive->Notices();
  ASSERT_EQ(notices.size(), 3u);
  // Notices follow member order and quote the stored name; a name that is only a slash counts as
  // having no name.
  EXPECT_EQ(notices[0], "member \"\" not listed (no name)");
  EXPECT_EQ(notices[1], "member \"/\" not listed (no name)");
  // The long name's notice starts with its converted text and is cut short with "...".
  EXPECT_EQ(notices[2].rfind("member \"\xC3\x87\xC3\x87", 0), 0u);
  EXPECT_NE(notices[2].find("...\" not listed (name too long)"), std::string::npos);
}

TEST_F(ZipFolderTest, BudgetBoundsNestingAndBytes) {
  // Three archives, each inside the one before.
  std::string bytes = ZipBytes({{"core.txt", "c"}});
  // Built from the inside out: l3.zip holds core.txt, l2.zip holds l3.zip, and l1.zip, written to
  // disk, holds l2.zip.
  for (int level = 3; level >= 2; --level) bytes = ZipBytes({{"l" + std::to_string(level) + ".zip", bytes}});
  testing::WriteFile(dir_ / "l1.zip", bytes);

  // maxDepth 2 lets l1 (opened from disk) and l2 be entered; l3 would be a third archive and is
  // refused, with the limit named in the message.
  ArchiveBudget shallow(/*maxDepth=*/2, /*maxBytes=*/1 << 20);
  const auto top = Archive("l1.zip", &shallow);
  std::unique_ptr<Folder> second, third;
  ASSERT_TRUE(EnterNamed(*top, "l2.zip", second).ok());
  const FolderStatus refused = EnterNamed(*second, "l3.zip", third);
  EXPECT_EQ(refused.message, "ZIP archive nested more than 2 archives deep, not entered");

  // 100 bytes is less than l2.zip's size, so it is refused with nothing counted as read. The limit
  // is shown in whole MiB, so 100 bytes reads as 0.
  ArchiveBudget small(/*maxDepth=*/32, /*maxBytes=*/100);
  const auto again = Archive("l1.zip", &small);
  const FolderStatus tooMuch = EnterNamed(*again, "l2.zip", second);
  EXPECT_EQ(tooMuch.message, "ZIP archives inside archives exceed 0 MiB in all, not entered");
  EXPECT_EQ(small.BytesRead(), 0u);
}

}  // namespace
}  // namespace tallyscope::shell
