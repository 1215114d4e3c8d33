/*
 * Tests opening and reading catalog files. AbsolutePath makes the full path that error messages
 * name. The tree loader rejects missing files, special files, folders, link loops, oversized files
 * and overlong lines with an open error, and leaves the tree already shown unchanged. Lines at
 * exactly the length limit load, and text stops at a NUL byte. The lower-level readers return
 * errno-style codes, and the error texts are spelled out.
 */
#include "catalog/catalog_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "catalog/error_text.h"
#include "catalog/tree_file.h"
#include "support/temp_dir.h"
#include "tree_test_support.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::Outline;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// Returns an empty string if the current folder cannot be read.
std::string CurrentFolder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// truncate extends the file with a hole, so a large size costs no disk space.
void MakeSparseFile(const std::string& path, std::string_view start, off_t size) {
  WriteFile(path, start);
  ASSERT_EQ(::truncate(path.c_str(), size), 0) << std::strerror(errno);
}

// Binding creates the socket file on disk; closing the descriptor leaves that file behind.
void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating NUL.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(AbsolutePathTest, JoinsTheCurrentFolderAndDropsDotParts) {
  const std::string here = CurrentFolder();
  EXPECT_EQ(AbsolutePath("missing.KT"), here + "/missing.KT");
  EXPECT_EQ(AbsolutePath("./a/./b.KT"), here + "/a/b.KT");
  EXPECT_EQ(AbsolutePath("a/../b.KT"), here + "/a/../b.KT");  // a may be a link: ".." stays
  // Doubled slashes and "." parts are removed from absolute paths too.
  EXPECT_EQ(AbsolutePath("/x//y/./z.KT"), "/x/y/z.KT");
  EXPECT_EQ(AbsolutePath("/"), "/");
  EXPECT_EQ(AbsolutePath(""), "");
}

// Everything that is no usable tree file, as a user's disk or a careless hand
// gives it: the load fails at once with the open error naming the full path,
// and the tree on show stays as it was.
TEST(TreeFileReaderTest, BadInputsFailWithTheOpenErrorAndLeaveTheTree) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.KT").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.KT").c_str()), 0);
  ASSERT_EQ(::symlink("loop2.KT", (dir / "loop1.KT").c_str()), 0);
  ASSERT_EQ(::symlink("loop1.KT", (dir / "loop2.KT").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "folder.KT").c_str(), 0700), 0);
  MakeSocket(dir / "socket.KT");
  // Larger than any tree can hold; sparse, so it costs no disk.
  MakeSparseFile(dir / "huge.KT", "a        1KB\r\n", off_t(4500) << 20);
  // "a", then kMaxCatalogLineBytes spaces, then "1KB" makes a line four bytes over the limit.
  WriteFile(dir / "long.KT", "a" + std::string(kMaxCatalogLineBytes, ' ') + "1KB\r\n");
  const std::string damaged = "The file is damaged: a line is longer than 16 MB";
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir / "missing.KT", "No such file or directory"},
      {dir / "fifo.KT", "Invalid filename"},  // would wait for a writer
      {"/dev/zero", "Invalid filename"},      // would never end
      {dir / "zero.KT", "Invalid filename"},  // nor through a link
      {"/dev/null", "Invalid filename"},
      {dir / "socket.KT", "Invalid filename"},
      {dir / "folder.KT", "Is a directory"},
      {dir / "loop1.KT", "Too many levels of symbolic links"},
      {dir / "huge.KT", "File too large"},
      {dir / "long.KT", damaged},
  };
  for (const auto& c : cases) {
    CatalogTree tree;
    // The tree already holds one node, which every failed load must leave as the only node.
    tree.AddNodeText(kNoNode, "earlier catalog");
    try {
      LoadTreeFile(c.path, tree);
      ADD_FAILURE() << c.path << " loaded";
    } catch (const CatalogError& error) {
      // The expected message uses AbsolutePath, so relative and absolute inputs alike are reported
      // by their full path.
      EXPECT_EQ(error.what(), "Cannot open file \"" + AbsolutePath(c.path) + "\". " + c.reason)
          << c.path;
    }
    EXPECT_EQ(Outline(tree), std::vector<std::string>{"earlier catalog"}) << c.path;
  }
  // A relative name is reported by its full path.
  try {
    CatalogTree tree;
    LoadTreeFile("no such catalog.KT", tree);
    ADD_FAILURE() << "loaded";
  } catch (const CatalogError& error) {
    EXPECT_EQ(error.what(), "Cannot open file \"" + CurrentFolder() +
                                "/no such catalog.KT\". No such file or directory");
  }
}

TEST(TreeFileReaderTest, LimitsLeaveEveryCatalogLineAlone) {
  TempDir dir;
  // The longest line allowed, with and without a line break after it.
  const std::string longest = std::string(kMaxCatalogLineBytes - 11, 'n') + "        1KB";
  ASSERT_EQ(longest.size(), kMaxCatalogLineBytes);
  // The tab takes the place of the first 'n', so the indented line is also exactly at the limit.
  const std::string indented = "\t" + longest.substr(1);
  for (const std::string& bytes : {longest, "r        1KB\r\n" + indented + "\r\n\tb        1KB"}) {
    WriteFile(dir / "long.KT", bytes);
    CatalogTree tree;
    ASSERT_NO_THROW(LoadTreeFile(dir / "long.KT", tree));
    // Storage equals the file's bytes, so the loaded lines are kept exactly as read.
    EXPECT_EQ(tree.Storage(), bytes);
  }
  // The text ends at a NUL byte; what follows is never needed, however large.
  const std::string_view text = "a        1KB\r\n\tb        1KB\r\n";
  // The file is 1 GiB, but everything after the text is a hole of zero bytes, which the loader
  // reads as the end.
  MakeSparseFile(dir / "nul.KT", text, off_t(1) << 30);
  CatalogTree tree;
  LoadTreeFile(dir / "nul.KT", tree);
  // Outline marks each level of depth with '>'.
  EXPECT_EQ(Outline(tree), (std::vector<std::string>{"a        1KB", ">b        1KB"}));
  EXPECT_EQ(tree.Storage(), text);
}

TEST(CatalogFileTest, ReadsWholeFilesAndPrefixes) {
  TempDir dir;
  std::string text;
  for (int line = 0; line < 100000; ++line) text += "         file" + std::to_string(line) + "\r\n";
  WriteFile(dir / "a.kl", text);
  std::string bytes;
  // UINT64_MAX works as no limit, and 0 means success.
  EXPECT_EQ(ReadCatalogFile(dir / "a.kl", UINT64_MAX, /*endAtNul=*/false, bytes), 0);
  EXPECT_EQ(bytes, text);
  // A limit one byte under the file size gives EFBIG and leaves bytes empty.
  EXPECT_EQ(ReadCatalogFile(dir / "a.kl", text.size() - 1, false, bytes), EFBIG);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(ReadCatalogFilePrefix(dir / "a.kl", 100, bytes), 0);
  EXPECT_EQ(bytes, text.substr(0, 100));
  // A prefix longer than the file gives the whole file and no error.
  EXPECT_EQ(ReadCatalogFilePrefix(dir / "a.kl", text.size() * 2, bytes), 0);
  EXPECT_EQ(bytes, text);

  CatalogFile file;
  ASSERT_EQ(file.Open(dir / "a.kl"), 0);
  EXPECT_EQ(file.Size(), text.size());
  char piece[9];
  // Each line is nine spaces, "file" and a number, so the 9 bytes at offset 9 are "file0", CRLF
  // and the first two spaces of the next line.
  ASSERT_EQ(file.ReadAt(piece, sizeof piece, 9), 9);
  EXPECT_EQ(std::string_view(piece, 9), "file0\r\n  ");
  // Opening a folder fails with EISDIR and leaves the file closed.
  EXPECT_EQ(file.Open(dir.path()), EISDIR);
  EXPECT_FALSE(file.IsOpen());
}

TEST(CatalogFileTest, ErrorTexts) {
  EXPECT_EQ(CatalogFileErrorText(EINVAL), "Invalid filename");
  EXPECT_EQ(CatalogFileErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(CatalogFileErrorText(kLineTooLong), "The file is damaged: a line is longer than 16 MB");
  // The message normalises the path as AbsolutePath does, so "/c/./x.KT" is reported as "/c/x.KT".
  EXPECT_EQ(CatalogFileErrorMessage("/c/./x.KT", EISDIR), "Cannot open file \"/c/x.KT\". Is a directory");
}

}  // namespace
}  // namespace tallyscope
