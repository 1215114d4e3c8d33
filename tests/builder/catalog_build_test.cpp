/*
 * Tests of CatalogBuild::Run. Each test builds a folder tree under dir_, runs a build into out_,
 * and compares the text written. The tree file (.KT) has one line per folder or archive, indented
 * by tabs, with a total size. The list file (.kl) has a "folder:" section per folder or archive,
 * holding that folder's own file lines. Section and FileLineOf build the expected text. The cases
 * cover size formatting, archives, links and odd names, aborting, read-ahead threads, failures,
 * paths longer than PATH_MAX and the scan rules for devices.
 */
#include "builder/catalog_build.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "builder/folder_scanner.h"
#include "builder/zip_maker.h"
#include "catalog/error_text.h"
#include "support/temp_dir.h"
#include "support/unprivileged_run.h"

namespace tallyscope {
namespace {

using testing::MakeZip;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::ZipBytes;

// kGap is the 8 spaces between a name and its size in both files. kIndent is the 9 spaces before a
// file name in the list.
const std::string kGap(8, ' ');
const std::string kIndent(9, ' ');

// truncate gives the file its size without writing data, so sizes in the gigabytes cost no disk
// space.
void Sparse(const std::string& path, off_t size) {
  WriteFile(path, "");
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

// The lines of the section headed by `path`, or "<none>".
std::string Section(const std::string& list, const std::string& path) {
  const std::string header = "folder:" + path + "\r\n";
  const size_t start = list.find(header);
  if (start == std::string::npos) return "<none>";
  const size_t body = start + header.size();
  // The search starts at the CRLF that ends the header. For an empty section that CRLF is followed
  // at once by the next header, so next equals body-2 and the length next+2-body is 0. Otherwise
  // the match is the CRLF of the last file line, and +2 keeps that CRLF in the result.
  const size_t next = list.find("\r\nfolder:", body - 2);
  return list.substr(body, next == std::string::npos ? std::string::npos : next + 2 - body);
}

std::string FileLineOf(const std::string& name, const std::string& size) {
  return kIndent + name + kGap + size + "\r\n";
}

class CatalogBuildTest : public ::testing::Test {
 protected:
  // Every build writes out_/cat.KT and its list file out_/cat.kl, replacing the previous build's
  // files.
  BuildResult Build(const std::string& folder, BuildOptions options = {}) {
    return build_.Run(folder, out_ / "cat.KT", options);
  }
  std::string Tree() { return ReadFile(out_ / "cat.KT"); }
  std::string List() { return ReadFile(out_ / "cat.kl"); }
  static std::vector<std::string> Texts(const BuildResult& result) {
    std::vector<std::string> texts;
    for (const BuildMessage& message : result.messages) texts.push_back(BuildMessageText(message));
    return texts;
  }

  TempDir dir_;
  TempDir out_;
  CatalogBuild build_;
};

// Expected figures: 1536 bytes show as 2KB, 2500000 as 2MB, 70000 as 69KB, and 1200000000 as
// 1.12GB padded on the left. The zip's 1000-byte member gets a section of its own but is not added
// to the totals.
TEST_F(CatalogBuildTest, WorkedExampleGivesExactFiles) {
  const std::string work = dir_ / "Work";
  WriteFile(work + "/notes.txt", std::string(1536, 'n'));
  Sparse(work + "/Albums/a.jpg", 2500000);
  Sparse(work + "/Albums/2004/b.jpg", 1200000000);
  MakeZip(work + "/old.zip", {{"readme.txt", std::string(1000, 'r')}}, /*padTo=*/70000);

  const BuildResult result = Build(work);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_FALSE(result.aborted);
  EXPECT_EQ(result.listFile, out_ / "cat.kl");
  EXPECT_EQ(Tree(), "Work" + kGap + "    1.12GB\r\n" +
                        "\tAlbums" + kGap + "    1.12GB\r\n" +
                        "\t\t2004" + kGap + "    1.12GB\r\n" +
                        "\told.zip" + kGap + "69KB\r\n");
  EXPECT_EQ(List(), "folder:" + work + "\r\n" + FileLineOf("notes.txt", "2KB") +
                        FileLineOf("old.zip", "69KB") +
                        "folder:" + work + "/Albums\r\n" + FileLineOf("a.jpg", "2MB") +
                        "folder:" + work + "/Albums/2004\r\n" + FileLineOf("b.jpg", "    1.12GB") +
                        "folder:" + work + "/old.zip\r\n" + FileLineOf("readme.txt", "1KB"));
  // Four folders: Work, Albums, 2004 and old.zip. The archive counts as a folder.
  EXPECT_EQ(result.totals.folders, 4u);
  // 1536 + 2500000 + 1200000000 + 70000 = 1202571536.
  EXPECT_EQ(result.total, 1202571536);
}

TEST_F(CatalogBuildTest, ArchivesAndZipNamedFolders) {
  const std::string top = dir_ / "top";
  // Members with backslash paths are expected under slash folders (win/sub), and the nested zip
  // gets a section of its own.
  MakeZip(top + "/a.zip", {{"deep/inner/f.txt", "12345"},
                           {"win\\sub\\w.txt", "1"},
                           {"nested.zip", ZipBytes({{"n.txt", "nn"}})}});
  WriteFile(top + "/broken.zip", "definitely not an archive");
  MakeZip(top + "/locked.zip", {{"secret.txt", "classified", /*encrypted=*/true}});
  WriteFile(top + "/Backup.Zip/in.txt", "b");
  WriteFile(top + "/Pack.ZIP", ReadFile(top + "/a.zip"));

  const BuildResult result = Build(top);
  const std::string list = List();
  // An archive is a file line of its folder and a section of its own.
  EXPECT_NE(list.find("folder:" + top + "/a.zip/deep/inner\r\n" + FileLineOf("f.txt", "1KB")),
            std::string::npos);
  EXPECT_NE(list.find("folder:" + top + "/a.zip/win/sub\r\n" + FileLineOf("w.txt", "1KB")),
            std::string::npos);
  EXPECT_NE(list.find("folder:" + top + "/a.zip/nested.zip\r\n" + FileLineOf("n.txt", "1KB")),
            std::string::npos);
  // The folder written as Backup.Zip is expected as Backup.ZIP, and the file Pack.ZIP as Pack.zip,
  // both as a line and as a section.
  EXPECT_NE(list.find("folder:" + top + "/Backup.ZIP\r\n"), std::string::npos);
  EXPECT_NE(list.find(kIndent + "Pack.zip" + kGap), std::string::npos);
  EXPECT_NE(list.find("folder:" + top + "/Pack.zip\r\n"), std::string::npos);
  // A damaged archive is still listed as a file and as an empty section.
  EXPECT_NE(list.find(kIndent + "broken.zip" + kGap + "1KB\r\n"), std::string::npos);
  EXPECT_EQ(Section(list, top + "/broken.zip"), "");
  EXPECT_NE(list.find("folder:" + top + "/locked.zip\r\n" + FileLineOf("secret.txt", "1KB")),
            std::string::npos);
  const std::vector<std::string> texts = Texts(result);
  ASSERT_EQ(texts.size(), 2u);
  // rfind(x, 0) == 0 is a prefix test. The messages come in file order, one per damaged or
  // encrypted archive.
  EXPECT_EQ(texts[0].rfind(top + "/broken.zip: damaged or unreadable ZIP archive", 0), 0u);
  EXPECT_EQ(texts[1].rfind(top + "/locked.zip: encrypted ZIP archive", 0), 0u);
  // The tree: folders first in natural order, then archives, each with its own size.
  const std::string tree = Tree();
  EXPECT_LT(tree.find("\tBackup.ZIP"), tree.find("\ta.zip"));
  EXPECT_LT(tree.find("\ta.zip"), tree.find("\tbroken.zip"));
  // Inside an archive, each folder level is a tree line with the size of what it holds.
  EXPECT_NE(tree.find("\t\tdeep" + kGap + "1KB\r\n\t\t\tinner" + kGap + "1KB\r\n"), std::string::npos);
}

TEST_F(CatalogBuildTest, LinksFifosAndOddNames) {
  const std::string top = dir_ / "top";
  WriteFile(top + "/real/inside.txt", "1234");
  ASSERT_EQ(::symlink("real", (top + "/to-real").c_str()), 0);
  ASSERT_EQ(::symlink("real/inside.txt", (top + "/to-file").c_str()), 0);
  ASSERT_EQ(::symlink(top.c_str(), (top + "/real/loop").c_str()), 0);
  ASSERT_EQ(::mkfifo((top + "/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((top + "/pipe.zip").c_str(), 0644), 0);
  // Newline and carriage return in names are written as '?', so no name can start a false
  // "folder:" line. The checks for "\nfolder:" below confirm that.
  WriteFile(top + "/evil\nfolder:x\r.txt", "e");
  WriteFile(top + "/dir\nfolder:fake/in.txt", "i");
  // The leading space is dropped ("padded .txt") but the inner space stays.
  WriteFile(top + "/ padded .txt", "p");
  WriteFile(top + "/.hidden", "h");
  Sparse(top + "/huge.img", 5LL << 30);

  Build(top);
  const std::string tree = Tree();
  const std::string list = List();
  // A link to a folder gets its lines and is never entered (no loop).
  EXPECT_EQ(Section(list, top + "/to-real"), "");
  EXPECT_NE(tree.find("\tto-real" + kGap + "0KB\r\n"), std::string::npos);
  EXPECT_EQ(Section(list, top + "/real/loop"), "");
  EXPECT_EQ(list.find("real/loop/"), std::string::npos);
  EXPECT_NE(list.find(FileLineOf("to-file", "1KB")), std::string::npos);
  EXPECT_NE(list.find(FileLineOf("pipe", "0KB")), std::string::npos);
  EXPECT_NE(list.find(FileLineOf("pipe.zip", "0KB")), std::string::npos);
  // A FIFO with an archive's name is listed as a 0KB file and never opened as an archive, so it
  // has no section.
  EXPECT_EQ(Section(list, top + "/pipe.zip"), "<none>");
  EXPECT_NE(list.find(FileLineOf("evil?folder:x?.txt", "1KB")), std::string::npos);
  EXPECT_EQ(Section(list, top + "/dir?folder:fake"), FileLineOf("in.txt", "1KB"));
  EXPECT_NE(tree.find("\tdir?folder:fake" + kGap), std::string::npos);
  EXPECT_EQ(list.find("\nfolder:x"), std::string::npos);
  EXPECT_EQ(list.find("\nfolder:fake"), std::string::npos);
  EXPECT_NE(list.find(FileLineOf("padded .txt", "1KB")), std::string::npos);
  EXPECT_NE(list.find(FileLineOf(".hidden", "1KB")), std::string::npos);
  EXPECT_NE(list.find(FileLineOf("huge.img", "    5.00GB")), std::string::npos);
  // 5 GiB + 4 + 1 + 1 + 1 + 4 (inside.txt) + the link's own size: the total is 64-bit.
  EXPECT_EQ(tree.rfind("top" + kGap + "    5.00GB\r\n", 0), 0u);
}

TEST_F(CatalogBuildTest, NamesThatTrimToNothingStayNames) {
  const std::string top = dir_ / "top";
  WriteFile(top + "/ /c/f.txt", "f");
  WriteFile(top + "/c/g.txt", "g");
  // The name is one control byte; it is expected as "?".
  WriteFile(top + "/\x01", "1");
  WriteFile(top + "/ \t/h.txt", "h");

  Build(top);
  // Every folder keeps a section of its own under its own name; none takes
  // its parent's path or another folder's.
  EXPECT_EQ(Tree(), "top" + kGap + "1KB\r\n" +
                        "\t?" + kGap + "1KB\r\n" + "\t\tc" + kGap + "1KB\r\n" +
                        "\t??" + kGap + "1KB\r\n" +
                        "\tc" + kGap + "1KB\r\n");
  EXPECT_EQ(List(), "folder:" + top + "\r\n" + FileLineOf("?", "1KB") +
                        "folder:" + top + "/?\r\n" +
                        "folder:" + top + "/?/c\r\n" + FileLineOf("f.txt", "1KB") +
                        "folder:" + top + "/??\r\n" + FileLineOf("h.txt", "1KB") +
                        "folder:" + top + "/c\r\n" + FileLineOf("g.txt", "1KB"));
}

TEST_F(CatalogBuildTest, NaturalOrderWithFoldersFirst) {
  const std::string top = dir_ / "top";
  // The expected order ignores case and compares digit runs as numbers: file1, File2, file10; then
  // Dir9 before dir10.
  for (const char* name : {"file10.txt", "File2.txt", "file1.txt", "b.zip"}) WriteFile(top + "/" + name, "x");
  for (const char* name : {"dir10", "Dir9"}) ::mkdir((top + "/" + name).c_str(), 0755);
  Build(top);
  // In the list, a folder's file lines come first, then the sections of its subfolders, then the
  // section of the archive b.zip.
  EXPECT_EQ(List(), "folder:" + top + "\r\n" + FileLineOf("b.zip", "1KB") + FileLineOf("file1.txt", "1KB") +
                        FileLineOf("File2.txt", "1KB") + FileLineOf("file10.txt", "1KB") +
                        "folder:" + top + "/Dir9\r\n" + "folder:" + top + "/dir10\r\n" +
                        "folder:" + top + "/b.zip\r\n");
}

TEST_F(CatalogBuildTest, AbortEntersNoFurtherFolder) {
  const std::string top = dir_ / "top";
  WriteFile(top + "/a/a1/deep.txt", "1");
  WriteFile(top + "/a/x.txt", "12");
  WriteFile(top + "/b/y.txt", "123");
  WriteFile(top + "/z.txt", "1234");
  std::vector<std::string> begun;
  // Progress is reported as each folder begins. folders == 2 is "a", so the abort is set while "a"
  // is starting.
  build_.onProgress = [&](const ScanProgress& progress) {
    begun.push_back(progress.currentFolder);
    if (progress.folders == 2) build_.AbortScan = true;  // while "a" begins
  };
  const BuildResult result = Build(top);
  EXPECT_TRUE(result.aborted);
  EXPECT_EQ(begun, (std::vector<std::string>{top, top + "/a"}));
  // "a" still reads its own items; a1 and b are never begun.
  EXPECT_EQ(Tree(), "top" + kGap + "1KB\r\n\ta" + kGap + "1KB\r\n");
  EXPECT_EQ(List(), "folder:" + top + "\r\n" + FileLineOf("z.txt", "1KB") + "folder:" + top + "/a\r\n" +
                        FileLineOf("x.txt", "1KB"));
}

TEST_F(CatalogBuildTest, ReadingAheadChangesNothing) {
  const std::string top = dir_ / "top";
  // 144 folders, with a zip where b is 0, 5 or 10. That is enough for three read-ahead threads to
  // run ahead of the scan.
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < 12; ++b) {
      const std::string folder = top + "/d" + std::to_string(a) + "/s" + std::to_string(b);
      WriteFile(folder + "/f" + std::to_string(a), std::string(a * 100 + b, 'x'));
      if (b % 5 == 0) MakeZip(folder + "/z.zip", {{"in/x.txt", "x"}});
    }
  }
  BuildOptions alone;
  alone.readAheadThreads = 0;
  Build(top, alone);
  const std::string tree = Tree(), list = List();
  BuildOptions ahead;
  ahead.readAheadThreads = 3;
  Build(top, ahead);
  EXPECT_EQ(Tree(), tree);
  EXPECT_EQ(List(), list);
}

TEST_F(CatalogBuildTest, RootIsNamedWithItsSlash) {
  // Only the first lines: the whole root is not scanned.
  build_.onProgress = [&](const ScanProgress&) { build_.AbortScan = true; };
  Build("/");
  EXPECT_EQ(Tree().rfind("/" + kGap, 0), 0u);
  EXPECT_EQ(List().rfind("folder:/\r\n", 0), 0u);
}

TEST_F(CatalogBuildTest, ReplacesAnExistingCatalog) {
  WriteFile(dir_ / "top/a.txt", "a");
  WriteFile(out_ / "cat.KT", "old tree");
  WriteFile(out_ / "cat.kl", "old list");
  // The old tree and list are replaced, not appended to.
  Build(dir_ / "top");
  EXPECT_EQ(Tree(), "top" + kGap + "1KB\r\n");
  EXPECT_EQ(List(), "folder:" + dir_.path() + "/top\r\n" + FileLineOf("a.txt", "1KB"));
}

TEST_F(CatalogBuildTest, CatalogSavedInsideTheFolderDoesNotListItself) {
  const std::string top = dir_ / "top";
  WriteFile(top + "/a.txt", "a");
  // The catalog being written into the scanned folder does not appear in its own list.
  build_.Run(top, top + "/top.KT");
  EXPECT_EQ(ReadFile(top + "/top.kl"), "folder:" + top + "\r\n" + FileLineOf("a.txt", "1KB"));
  // A second build lists the first one's files, as they were before it.
  build_.Run(top, top + "/top.KT");
  EXPECT_EQ(ReadFile(top + "/top.kl"), "folder:" + top + "\r\n" + FileLineOf("a.txt", "1KB") +
                                           FileLineOf("top.kl", "1KB") + FileLineOf("top.kr", "1KB") +
                                           FileLineOf("top.KT", "1KB"));
}

TEST_F(CatalogBuildTest, PathIsMadeAbsoluteAndPlain) {
  WriteFile(dir_ / "top/sub/a.txt", "a");
  // "./" and "sub/../sub/" are resolved, and the trailing slash is dropped, before the path is
  // written.
  Build(dir_.path() + "/top/./sub/../sub/");
  EXPECT_EQ(List().rfind("folder:" + dir_.path() + "/top/sub\r\n", 0), 0u);
  WriteFile(dir_ / "odd\nfolder:x/a.txt", "a");
  Build(dir_ / "odd\nfolder:x");
  // The newline in the root's own path is written as '?', like any other name.
  EXPECT_EQ(List(), "folder:" + dir_.path() + "/odd?folder:x\r\n" + FileLineOf("a.txt", "1KB"));
  EXPECT_EQ(Tree(), "odd?folder:x" + kGap + "1KB\r\n");
}

TEST_F(CatalogBuildTest, FailuresWriteNothing) {
  WriteFile(dir_ / "file.txt", "x");
  EXPECT_THROW(
      {
        try {
          Build(dir_ / "missing");
        } catch (const CatalogError& error) {
          EXPECT_EQ(std::string(error.what()),
                    "Cannot open folder \"" + dir_.path() + "/missing\". No such file or directory");
          throw;
        }
      },
      CatalogError);
  // A regular file given as the folder is refused too, and neither failure leaves a file in out_.
  EXPECT_THROW(Build(dir_ / "file.txt"), CatalogError);
  EXPECT_TRUE(std::filesystem::is_empty(out_.path()));

  ::mkdir((dir_ / "top").c_str(), 0755);
  try {
    build_.Run(dir_ / "top", out_ / "no/such/folder/cat.KT");
    ADD_FAILURE() << "saving into a missing folder succeeded";
  } catch (const CatalogError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Cannot create file \"" + out_.path() + "/no/such/folder/cat.KT\"", 0), 0u);
  }
  EXPECT_TRUE(std::filesystem::is_empty(out_.path()));

  // A tree file named like its list file would be overwritten by it.
  try {
    // The tree path equals the list path that would be derived from it, so the build refuses
    // before writing anything.
    build_.Run(dir_ / "top", out_ / "cat.kl");
    ADD_FAILURE() << "a tree file replaced by its own list file";
  } catch (const CatalogError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + out_.path() +
                                             "/cat.kl\". The tree file has the list file's name");
  }
  EXPECT_TRUE(std::filesystem::is_empty(out_.path()));
}

TEST_F(CatalogBuildTest, FolderThatCannotBeReadIsReported) {
  WriteFile(dir_ / "top/vanishing/a.txt", "a");
  WriteFile(dir_ / "top/z.txt", "z");
  // The folder goes away between its parent's listing and its own.
  build_.onProgress = [&](const ScanProgress& progress) {
    // Removed as the folder begins. With readAheadThreads = 0, no worker has listed it earlier.
    if (progress.currentFolder == dir_ / "top/vanishing") std::filesystem::remove_all(progress.currentFolder);
  };
  BuildOptions alone;
  alone.readAheadThreads = 0;
  const BuildResult result = Build(dir_ / "top", alone);
  ASSERT_EQ(Texts(result), std::vector<std::string>{dir_ / "top/vanishing: No such file or directory"});
  EXPECT_EQ(Section(List(), dir_ / "top/vanishing"), "");
  // The vanished folder keeps a 0KB tree line and an empty section, along with the one message.
  EXPECT_EQ(Tree(), "top" + kGap + "1KB\r\n\tvanishing" + kGap + "0KB\r\n");
}

// A folder replaced by a link to a folder outside the tree while the scan
// (with and without reading ahead) is under way: reported, never followed.
TEST_F(CatalogBuildTest, FolderSwappedForALinkDuringTheScanIsReportedNotFollowed) {
  // 0 to 3 read-ahead threads. Each pass gets a fresh TempDir, because the swap changes the tree.
  for (const int threads : {0, 1, 2, 3}) {
    SCOPED_TRACE(threads);
    TempDir tree;
    WriteFile(tree / "top/a/one.txt", "1");
    WriteFile(tree / "top/b/two.txt", "2");
    WriteFile(tree / "outside/secret.txt", "s");
    bool swapped = false;
    build_.onProgress = [&](const ScanProgress& progress) {
      // Swaps b once, while a is being scanned, after top has already listed b as a folder.
      if (swapped || progress.currentFolder != tree / "top/a") return;
      std::filesystem::rename(tree / "top/b", tree / "b-moved");
      std::filesystem::create_directory_symlink(tree / "outside", tree / "top/b");
      swapped = true;
    };
    BuildOptions options;
    options.readAheadThreads = threads;
    const BuildResult result = Build(tree / "top", options);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(List().find("secret"), std::string::npos);
    EXPECT_EQ(Texts(result), std::vector<std::string>{
                                 tree / "top/b" +
                                 ": Not followed: the folder was replaced by a symbolic link during "
                                 "the scan"});
  }
  // The callback refers to this loop's locals, so it is removed before they are gone.
  build_.onProgress = nullptr;
}

TEST_F(CatalogBuildTest, PseudoFileSystemIsNamedNotCatalogued) {
  for (const char* folder : {"/proc", "/sys", "/dev"}) {
    SCOPED_TRACE(folder);
    struct stat info {};
    // Skipped where the folder is missing, or is not on one of the pseudo devices that
    // SystemScanRules(1, false) returns.
    if (::stat(folder, &info) != 0 ||
        SystemScanRules(1, false).pseudoDevices.count(uint64_t(info.st_dev)) == 0) {
      continue;  // not a pseudo file system here
    }
    const BuildResult result = Build(folder);
    EXPECT_EQ(Texts(result),
              std::vector<std::string>{std::string(folder) +
                                       ": Not entered: a pseudo file system (such as /proc, /sys "
                                       "or /dev) holds no files to catalog"});
  }
}

TEST_F(CatalogBuildTest, FilesThatCannotBeExaminedAreReportedOncePerFolder) {
  // Root can examine any file, so the test runs again without privileges.
  if (::geteuid() == 0) return ::tallyscope::testing::RunAgainUnprivileged();  // root examines any file
  WriteFile(dir_ / "top/locked/a.txt", "aaaa");
  WriteFile(dir_ / "top/locked/b.txt", "bbbb");
  WriteFile(dir_ / "top/open/c.txt", "c");
  // Without the search bit, the names in locked can be read but the files cannot be examined. Both
  // failures are expected as one message for the folder.
  ASSERT_EQ(::chmod((dir_ / "top/locked").c_str(), 0644), 0);  // listable, not searchable
  const BuildResult result = Build(dir_ / "top");
  ::chmod((dir_ / "top/locked").c_str(), 0755);
  std::vector<std::string> texts = Texts(result);
  EXPECT_EQ(texts, std::vector<std::string>{
                       dir_ / "top/locked: 2 files could not be examined; sizes unknown, shown as 0KB"});
}

TEST_F(CatalogBuildTest, FoldersBeyondThePathLimitAreScanned) {
  // Twenty-five levels of 200-byte names: deeper than one call can open.
  const std::string name(200, 'd');
  // Each level is made and opened relative to the previous descriptor. The full path, 25 × 201
  // bytes beyond dir_, is longer than one call accepts.
  int fd = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = dir_.path();
  for (int level = 0; level < 25; ++level) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    path += "/" + name;
  }
  const int file = ::openat(fd, "deepest.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(file, "abc", 3), 3);
  ::close(file);
  ::close(fd);
  ASSERT_GT(path.size(), size_t(PATH_MAX));
  const BuildResult result = Build(dir_.path());
  EXPECT_TRUE(result.messages.empty());
  EXPECT_EQ(Section(List(), path), FileLineOf("deepest.txt", "1KB"));
}

// The device rules, traced. Device 8 is entered while oneFileSystem is off. With oneFileSystem on,
// only the root device 7 is entered. The pseudo device 9 is refused even with oneFileSystem off.
TEST(ScanRulesTest, PseudoFileSystemsAndOtherDevices) {
  struct stat proc {};
  if (::stat("/proc", &proc) == 0) {
    EXPECT_EQ(SystemScanRules(1, false).pseudoDevices.count(uint64_t(proc.st_dev)), 1u);
  }
  ScanRules rules;
  rules.rootDevice = 7;
  rules.pseudoDevices = {9};
  EXPECT_TRUE(rules.EntersDevice(8));
  rules.oneFileSystem = true;
  EXPECT_FALSE(rules.EntersDevice(8));
  EXPECT_TRUE(rules.EntersDevice(7));
  rules.oneFileSystem = false;
  EXPECT_FALSE(rules.EntersDevice(9));
}

}  // namespace
}  // namespace tallyscope
