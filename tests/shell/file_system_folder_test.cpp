/*
 * Checks how folders are listed and entered. ListDirectory classifies each entry from stat data
 * without opening it, drops entries whose device and inode pair it is given, and shares the stat
 * calls between two threads for large folders. FileSystemFolder lists and enters children,
 * counting the directories it holds open in the shared FileSystemScan. Listing sorts folders first
 * in natural order and stores long names across blocks. OpenFolderPath resolves a path segment by
 * segment, folding case only where the exact name is missing.
 */
#include "shell/file_system_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <tuple>

#include "shell/folder_path.h"
#include "support/temp_dir.h"

namespace tallyscope::shell {
namespace {

using testing::TempDir;
using testing::WriteFile;

// name -> (kind, link, size)
std::map<std::string, std::tuple<ItemKind, bool, int64_t>> Describe(const Listing& listing) {
  // Keyed by name so the comparison ignores the order in which entries were read.
  std::map<std::string, std::tuple<ItemKind, bool, int64_t>> seen;
  for (size_t i = 0; i < listing.Count(); ++i) {
    seen[std::string(listing.Name(i))] = {listing.Kind(i), listing.IsLink(i), listing.Size(i)};
  }
  return seen;
}

TEST(FileSystemFolderTest, ClassifiesFromStatWithoutOpening) {
  TempDir dir;
  WriteFile(dir / "plain.txt", "12345");
  // Archive kind follows the extension in any case; the contents are not checked.
  WriteFile(dir / "Pack.ZIP", "not really an archive");
  WriteFile(dir / ".hidden", "x");
  // Only "." and ".." themselves are left out, not names that begin like them.
  WriteFile(dir / "..hidden", "xy");
  WriteFile(dir / "...", "xyz");
  ::mkdir((dir / "..sub").c_str(), 0755);
  WriteFile(dir / "a\\b:c.txt", "");
  ::mkdir((dir / "sub").c_str(), 0755);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  // A FIFO named like an archive is still listed as a File of size 0, so archive kind needs a
  // regular file as well as the name.
  ASSERT_EQ(::mkfifo((dir / "pipe.zip").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("sub", (dir / "to-sub").c_str()), 0);
  // Links are flagged and take their target's kind, but the size is the link's own: 9, the length
  // of "plain.txt".
  ASSERT_EQ(::symlink("plain.txt", (dir / "to-plain").c_str()), 0);

  Listing listing;
  ASSERT_EQ(ListDirectory(dir.path(), {}, listing), 0);
  using Item = std::tuple<ItemKind, bool, int64_t>;
  EXPECT_EQ(Describe(listing),
            (std::map<std::string, Item>{{"plain.txt", {ItemKind::File, false, 5}},
                                         {"Pack.ZIP", {ItemKind::Archive, false, 21}},
                                         {".hidden", {ItemKind::File, false, 1}},
                                         {"..hidden", {ItemKind::File, false, 2}},
                                         {"...", {ItemKind::File, false, 3}},
                                         {"..sub", {ItemKind::Directory, false, 0}},
                                         {"a\\b:c.txt", {ItemKind::File, false, 0}},
                                         {"sub", {ItemKind::Directory, false, 0}},
                                         {"pipe", {ItemKind::File, false, 0}},
                                         {"pipe.zip", {ItemKind::File, false, 0}},
                                         {"to-sub", {ItemKind::Directory, true, 0}},
                                         {"to-plain", {ItemKind::File, true, 9}}}));
  // The device recorded for "sub" must match what stat reports for its path.
  struct stat st {};
  ASSERT_EQ(::stat((dir / "sub").c_str(), &st), 0);
  for (size_t i = 0; i < listing.Count(); ++i) {
    if (listing.Name(i) == "sub") {
      EXPECT_EQ(listing.Device(i), uint64_t(st.st_dev));
    }
  }
}

TEST(FileSystemFolderTest, LeavesOutTheFilesItIsTold) {
  TempDir dir;
  WriteFile(dir / "own.kl", "x");
  WriteFile(dir / "other", "y");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "own.kl").c_str(), &st), 0);
  Listing listing;
  // Exclusion matches on the (st_dev, st_ino) pair, so only "other" remains.
  ASSERT_EQ(ListDirectory(dir.path(), {{uint64_t(st.st_dev), uint64_t(st.st_ino)}}, listing), 0);
  ASSERT_EQ(listing.Count(), 1u);
  EXPECT_EQ(listing.Name(0), "other");
}

TEST(FileSystemFolderTest, LargeFolderIsStatedByTwoThreadsAlike) {
  // Past the size from which two threads share the statx calls: every item
  // still gets its own kind and size, whichever half it is in. No file is
  // empty, so an item that neither thread stats (it stays as listed: a
  // file of size 0) shows wherever it falls.
  TempDir dir;
  // Each size is 1 + i % 7, from 1 to 7, so no file is empty and an unstated item would show as
  // size 0.
  const int kFiles = 9000;
  for (int i = 0; i < kFiles; ++i) WriteFile(dir / ("f" + std::to_string(i)), std::string(1 + i % 7, 'x'));
  ::mkdir((dir / "sub").c_str(), 0755);
  WriteFile(dir / "a.zip", "z");
  WriteFile(dir / "own.kl", "o");
  ASSERT_EQ(::symlink("sub", (dir / "to-sub").c_str()), 0);
  struct stat own {};
  ASSERT_EQ(::stat((dir / "own.kl").c_str(), &own), 0);
  Listing listing;
  ASSERT_EQ(ListDirectory(dir.path(), {{uint64_t(own.st_dev), uint64_t(own.st_ino)}}, listing), 0);
  const auto seen = Describe(listing);
  // The three extra entries are sub, a.zip and to-sub; own.kl is excluded.
  ASSERT_EQ(seen.size(), size_t(kFiles + 3));
  EXPECT_EQ(seen.count("own.kl"), 0u);
  using Item = std::tuple<ItemKind, bool, int64_t>;
  EXPECT_EQ(seen.at("sub"), Item(ItemKind::Directory, false, 0));
  EXPECT_EQ(seen.at("to-sub"), Item(ItemKind::Directory, true, 0));
  EXPECT_EQ(seen.at("a.zip"), Item(ItemKind::Archive, false, 1));
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_EQ(seen.at("f" + std::to_string(i)), Item(ItemKind::File, false, 1 + i % 7)) << i;
  }
}

TEST(FileSystemFolderTest, EntersChildrenAndReportsWhatCannotBeRead) {
  TempDir dir;
  WriteFile(dir / "top/sub/inner.txt", "abc");
  FileSystemScan scan;
  FileSystemFolder top(scan, ::open((dir / "top").c_str(), O_RDONLY | O_DIRECTORY));
  Listing listing;
  ASSERT_TRUE(top.List(dir / "top", listing).ok());
  ASSERT_EQ(listing.Count(), 1u);
  // heldDirectories counts descriptors kept for entering children; after DoneEntering it returns
  // to 0.
  EXPECT_EQ(scan.heldDirectories, 1);  // kept open: it has a child to enter
  std::unique_ptr<Folder> sub;
  ASSERT_TRUE(top.Enter(listing, 0, dir / "top/sub", sub).ok());
  Listing inner;
  ASSERT_TRUE(sub->List(dir / "top/sub", inner).ok());
  EXPECT_EQ(Describe(inner).count("inner.txt"), 1u);
  top.DoneEntering();
  EXPECT_EQ(scan.heldDirectories, 0);

  // With no descriptor, List fails with ENOENT and the standard text for that code.
  FileSystemFolder gone(scan, -1, "gone");
  const FolderStatus status = gone.List(dir / "gone", inner);
  EXPECT_EQ(status.code, ENOENT);
  EXPECT_EQ(status.message, "No such file or directory");
}

TEST(ItemListingTest, SortsFoldersFirstInNaturalOrder) {
  Listing listing;
  for (const char* name : {"file10", "File2", "file1", "b.zip"}) {
    // Each file gets size 1 and device 0; the folders below get size 0 and device 7, so sorting
    // can be seen moving those fields with the names.
    listing.Add(name, HasZipExtension(name) ? ItemKind::Archive : ItemKind::File, 1, 0, 0);
  }
  listing.Add("dir10", ItemKind::Directory, 0, 7, 0);
  listing.Add("Dir9", ItemKind::Directory, 0, 7, 0);
  EXPECT_FALSE(listing.IsSorted());
  listing.Sort();
  EXPECT_TRUE(listing.IsSorted());
  std::vector<std::string> names;
  for (size_t i = 0; i < listing.Count(); ++i) names.emplace_back(listing.Name(i));
  // Folders come first, case is ignored and digit runs compare by value, so file1, File2, file10
  // rather than file1, file10, File2.
  EXPECT_EQ(names, (std::vector<std::string>{"Dir9", "dir10", "b.zip", "file1", "File2", "file10"}));
  EXPECT_EQ(listing.Device(0), 7u);
  EXPECT_EQ(listing.Size(0), 0);
}

TEST(ItemListingTest, HoldsManyNamesAcrossBlocks) {
  Listing listing;
  // A hundred names of about 60000 bytes each, some 6 MB in all, must span several blocks; a name
  // one byte over kMaxNameBytes is refused with false and not counted.
  const std::string longName(60000, 'n');
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(listing.Add(longName + std::to_string(i), ItemKind::File, i, 0, 0));
  }
  EXPECT_FALSE(listing.Add(std::string(Listing::kMaxNameBytes + 1, 'x'), ItemKind::File, 0, 0, 0));
  ASSERT_EQ(listing.Count(), 100u);
  for (size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(listing.Name(i), longName + std::to_string(i));
    EXPECT_EQ(listing.Size(i), int64_t(i));
  }
}

class OpenFolderPathTest : public ::testing::Test {
 protected:
  // Returns the resolved path, or "" on failure, closes any descriptor it got and reports the
  // status code if asked.
  std::string Open(const std::string& path, int* error = nullptr) {
    std::string real;
    int fd = -1;
    const FolderStatus status = OpenFolderPath(path, real, fd);
    if (error != nullptr) *error = status.code;
    if (fd >= 0) ::close(fd);
    return status.ok() ? real : "";
  }
  TempDir dir_;
};

TEST_F(OpenFolderPathTest, PrefersTheExactNameAndFoldsCaseOtherwise) {
  ::mkdir((dir_ / "Data").c_str(), 0755);
  ::mkdir((dir_ / "data").c_str(), 0755);
  ::mkdir((dir_ / "Only").c_str(), 0755);
  ::mkdir((dir_ / "Only/.hidden").c_str(), 0755);
  EXPECT_EQ(Open(dir_ / "data"), dir_ / "data");
  EXPECT_EQ(Open(dir_ / "Data"), dir_ / "Data");
  // With both Data and data present the exact name wins; ONLY/.HIDDEN has no exact match, so each
  // segment is folded to Only/.hidden.
  EXPECT_EQ(Open(dir_ / "ONLY/.HIDDEN"), dir_ / "Only/.hidden");
  EXPECT_EQ(Open("/"), "/");
}

TEST_F(OpenFolderPathTest, FailsAtAMissingOrEmptySegment) {
  ::mkdir((dir_ / "a").c_str(), 0755);
  int error = 0;
  EXPECT_EQ(Open(dir_ / "a/missing", &error), "");
  EXPECT_EQ(error, ENOENT);
  // An empty segment from a double slash fails with ENOENT instead of being collapsed.
  EXPECT_EQ(Open(dir_.path() + "//a", &error), "");
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace tallyscope::shell
