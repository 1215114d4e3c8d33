// tallyscope-cli tree, run as a child process as a user would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "tallyscope_version.h"

namespace tallyscope {
namespace {

using ::tallyscope::testing::CliResult;
using ::tallyscope::testing::FixturePath;
using ::tallyscope::testing::ReadFile;
using ::tallyscope::testing::RunCliProgram;
using ::tallyscope::testing::TempDir;
using ::tallyscope::testing::WriteFile;

// No extra environment is given to the child, unlike the UTC runner of the record tests.
CliResult RunCli(const std::vector<std::string>& args) { return RunCliProgram(args); }

TEST(CliTest, HelpAndVersion) {
  for (const char* help : {"--help", "-h"}) {
    const CliResult r = RunCli({help});
    EXPECT_EQ(r.status, 0);
    // Both help spellings print the top-level usage on stdout, exit 0 and leave stderr empty.
    EXPECT_EQ(r.out.rfind("Usage: tallyscope-cli COMMAND", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("tree CATALOG.KT"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  const CliResult version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tallyscope-cli " + std::string(kVersion) + "\n");
  const CliResult treeHelp = RunCli({"tree", "--help"});
  EXPECT_EQ(treeHelp.status, 0);
  // A command's own --help prints that command's usage, not the top-level one.
  EXPECT_EQ(treeHelp.out.rfind("Usage: tallyscope-cli tree CATALOG.KT\n", 0), 0u);
}

TEST(CliTest, BadArgumentsGiveUsageAndStatusTwo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"frobnicate"}, {"tree"}, {"tree", "a", "b"},
                                             {"tree", "--depth", "a.KT"}}) {
    // Each bad case must give status 2, an empty stdout and the usage on stderr.
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: tallyscope-cli"), std::string::npos) << r.err;
  }
}

// Every command treats "--", help, version, unknown options and missing
// arguments alike, wherever they stand.
TEST(CliTest, EveryCommandParsesItsArgumentsAlike) {
  TempDir dir;
  const std::string posix = FixturePath("catalogs/work-posix.KT");
  // A catalog name that begins with '-' can be given only after "--", which is what each command
  // below must accept.
  const std::string dashed = dir / "-work.KT";
  const std::string other = dir / "other.KT";
  for (const char* ext : {"KT", "kl"}) {
    // Both the tree file and the list file of the fixture are copied under the dashed name.
    WriteFile(dir / (std::string("-work.") + ext), ReadFile(FixturePath(std::string("catalogs/work-posix.") + ext)));
  }
  // A small ncdu-style scan for import, with its own dashed file name.
  WriteFile(dir / "-scan.json", "[1,2,{},[{\"name\":\"/x\"},{\"name\":\"a\",\"asize\":1}]]");
  struct Command {
    const char* name;
    std::vector<std::string> options;   // given before "--"
    std::vector<std::string> operands;  // a run that works
    int status;                         // and its exit status
  };
  // Each row's operands make a run that works once placed after "--". find and search exit 1
  // because "-" and "-x" match nothing. note exits 1 because the copied catalog has no record to
  // hold the note.
  const Command commands[] = {
      {"tree", {}, {dashed}, 0},
      {"ls", {}, {dashed, "Albums"}, 0},
      {"find", {}, {dashed, "-"}, 1},
      {"search", {}, {"-x", dashed}, 1},
      {"diff", {}, {dashed, posix}, 0},
      {"create", {}, {dir / "-folder", other}, 0},
      {"import", {}, {"ncdu", dir / "-scan.json", dir / "-imported.KT"}, 0},
      {"export", {"--format=csv", "-o", dir / "-work.csv"}, {dashed}, 0},
      {"info", {}, {dashed}, 0},
      {"note", {}, {dashed, "-no record to hold it"}, 1},
  };
  ::mkdir((dir / "-folder").c_str(), 0700);
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    const std::string usage = std::string("Usage: tallyscope-cli ") + c.name + " ";
    std::vector<std::string> args{c.name};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // "--" goes between the options and the operands, so the dashed names count as operands.
    args.push_back("--");
    args.insert(args.end(), c.operands.begin(), c.operands.end());
    CliResult r = RunCli(args);
    EXPECT_EQ(r.status, c.status) << r.err;

    for (const char* help : {"--help", "-h"}) {
      // Help still wins after a positional argument and before an unknown option.
      args = {c.name, "x.KT", help, "--bogus"};
      r = RunCli(args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
    }
    for (const char* version : {"--version", "-V"}) {
      // --version ignores the argument after it.
      r = RunCli({c.name, version, "ignored"});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "tallyscope-cli " + std::string(kVersion) + "\n");
    }

    const std::vector<std::pair<std::vector<std::string>, std::string>> mistakes = {
        {{c.name, "--bogus", "--help"}, "unknown option '--bogus'"},
        {{c.name, "-q"}, "unknown option '-q'"},
        {{c.name}, "missing "},
    };
    for (const auto& [mistake, message] : mistakes) {
      r = RunCli(mistake);
      EXPECT_EQ(r.status, 2) << ::testing::PrintToString(mistake);
      EXPECT_EQ(r.out, "");
      // The error starts with the program and command name, and the command's usage follows
      // somewhere later on stderr.
      EXPECT_EQ(r.err.rfind(std::string("tallyscope-cli ") + c.name + ": " + message, 0), 0u) << r.err;
      EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
    }
  }
}

// The size and date filters are options like any other: a value as the next
// argument or after '=', missing or unreadable values are mistakes with the
// usage, the same for find and search.
TEST(CliTest, FiltersParseAlikeInFindAndSearch) {
  const std::string posix = FixturePath("catalogs/work-posix.KT");
  for (const char* command : {"find", "search"}) {
    SCOPED_TRACE(command);
    const std::string usage = std::string("Usage: tallyscope-cli ") + command + " ";
    // find takes the catalog before the pattern, and search the pattern before its paths; the
    // options go last for both.
    const auto run = [&](std::vector<std::string> options) {
      std::vector<std::string> args{command};
      if (std::string(command) == "find") {
        args.insert(args.end(), {posix, "zzz-no-such-name"});
      } else {
        args.insert(args.end(), {"zzz-no-such-name", posix});
      }
      args.insert(args.end(), options.begin(), options.end());
      return RunCli(args);
    };
    for (const std::vector<std::string>& good :
         {std::vector<std::string>{"--larger", "1k"}, {"--larger=1k", "--older", "2000-01-01"},
          {"--newer=@0", "--smaller", "2G"}}) {
      const CliResult r = run(good);
      // Status 1 means the options parsed and the search ran, but nothing matched the pattern.
      EXPECT_EQ(r.status, 1) << ::testing::PrintToString(good) << r.err;
    }
    const std::vector<std::pair<std::vector<std::string>, std::string>> mistakes = {
        {{"--larger", "lots"}, "--larger: 'lots' is no size"},
        {{"--older=yesterday"}, "--older: 'yesterday' is no date"},
        {{"--newer"}, "--newer needs a DATE"},
        {{"--smaller="}, "--smaller needs a SIZE"},
    };
    for (const auto& [options, message] : mistakes) {
      const CliResult r = run(options);
      EXPECT_EQ(r.status, 2) << ::testing::PrintToString(options);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind(std::string("tallyscope-cli ") + command + ": " + message, 0), 0u) << r.err;
      EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
    }
  }
}

// The library's commands parse as every other command does, one level
// further down; none of this reaches a server.
TEST(CliTest, LibraryCommandsParseTheirArgumentsAlike) {
  struct Command {
    const char* name;
    const char* operand;  // the first, or null for none
  };
  const Command commands[] = {
      {"init", nullptr}, {"list", nullptr}, {"publish", "CATALOG.KT"}, {"remove", "NAME"}, {"search", "PATTERN"},
  };
  // An unreachable server, so that a run that got past the parser fails
  // with trouble, never with a usage.
  const ::tallyscope::testing::Environment nowhere = {{"TALLYSCOPE_DB", "host=/nonexistent/tallyscope connect_timeout=1"}};
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    const std::string prefix = std::string("tallyscope-cli library ") + c.name + ": ";
    const std::string usage = std::string("Usage: tallyscope-cli library ") + c.name + " ";
    for (const char* help : {"--help", "-h"}) {
      // The usage of every library command must list the --db option.
      const CliResult r = RunCliProgram({"library", c.name, "x", help, "--bogus"}, nowhere);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
      EXPECT_NE(r.out.find("--db CONNECTION"), std::string::npos);
      EXPECT_EQ(r.err, "");
    }
    for (const char* version : {"--version", "-V"}) {
      const CliResult r = RunCliProgram({"library", c.name, version, "ignored"}, nowhere);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "tallyscope-cli " + std::string(kVersion) + "\n");
    }
    std::vector<std::pair<std::vector<std::string>, std::string>> mistakes = {
        {{"library", c.name, "--bogus", "--help"}, "unknown option '--bogus'"},
        {{"library", c.name, "-q"}, "unknown option '-q'"},
        {{"library", c.name, "--db"}, "--db needs a CONNECTION"},
        {{"library", c.name, "--db="}, "--db needs a CONNECTION"},
        {{"library", c.name, "--wildcard=1"}, std::string(c.name) == "search" ? "option '--wildcard' takes no value"
                                                                              : "unknown option '--wildcard'"},
    };
    // A command that takes an operand must complain when it is missing, and every one but search
    // also refuses an empty one. Commands without an operand refuse any extra argument.
    if (c.operand != nullptr) {
      mistakes.push_back({{"library", c.name}, std::string("missing ") + c.operand});
      if (std::string(c.name) != "search") mistakes.push_back({{"library", c.name, ""}, std::string("empty ") + c.operand});
    } else {
      mistakes.push_back({{"library", c.name, "x"}, "unexpected argument 'x'"});
    }
    for (const auto& [args, message] : mistakes) {
      const CliResult r = RunCliProgram(args, nowhere);
      EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
      EXPECT_EQ(r.out, "");
      // The message must be the whole first line of stderr, ending in its newline.
      EXPECT_EQ(r.err.rfind(prefix + message + "\n", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
    }
  }
  // Only search's PATTERN may be empty, as the collection search's; past the
  // parser it meets the missing server.
  const CliResult empty = RunCliProgram({"library", "search", "--", ""}, nowhere);
  // Status 2 here comes from the unreachable server, not the parser, so stderr holds no usage.
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err.find("Usage:"), std::string::npos) << empty.err;
  EXPECT_EQ(RunCliProgram({"library", "publish", "--name", "n", "a.KT", "b.KT"}, nowhere).err.rfind(
                "tallyscope-cli library publish: --name names one catalog only\n", 0),
            0u);

  // The library itself: its help and version, no command, an unknown one.
  CliResult r = RunCliProgram({"library", "--help", "--bogus"}, nowhere);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: tallyscope-cli library COMMAND", 0), 0u) << r.out;
  EXPECT_EQ(RunCliProgram({"library", "-V"}, nowhere).out, "tallyscope-cli " + std::string(kVersion) + "\n");
  // At the library level, --db before a command is unknown, and "--" makes "-h" a command name.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"library"}, "missing COMMAND"},
           {{"library", "--db", "x", "list"}, "unknown option '--db'"},
           {{"library", "frob"}, "unknown command 'frob'"},
           {{"library", "--", "-h"}, "unknown command '-h'"}}) {
    r = RunCliProgram(args, nowhere);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tallyscope-cli library: " + message + "\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Usage: tallyscope-cli library COMMAND"), std::string::npos) << r.err;
  }
}

TEST(TreeCommandTest, PrintsTheReferenceOutline) {
  const std::string expected =
      "Work  1.12GB\n"
      "  Albums  1.12GB\n"
      "    2004  1.12GB\n"
      "  old.zip  69KB\n";
  // Both fixtures must give the same outline: two spaces of indent per level, then the name, two
  // spaces and the size text.
  for (const char* catalog : {"work-windows.KT", "work-posix.KT"}) {
    const CliResult r = RunCli({"tree", FixturePath(std::string("catalogs/") + catalog)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected) << catalog;
    EXPECT_EQ(r.err, "");
  }
}

TEST(TreeCommandTest, ConvertsGbkCatalogsToUtf8) {
  const CliResult r = RunCli({"tree", FixturePath("catalogs/gbk-windows.KT")});
  EXPECT_EQ(r.status, 0);
  // Names in the GBK catalog must come out as UTF-8.
  EXPECT_EQ(r.out, "资料  2MB\n  嘰  2MB\n    子  2MB\n");
  // Its tree file alone passes for UTF-8; the list file decides.
  const CliResult root = RunCli({"tree", FixturePath("catalogs/gbk-drive-root.KT")});
  EXPECT_EQ(root.status, 0);
  EXPECT_EQ(root.out, "E:\\  5KB\n  图片  3KB\n");
}

TEST(TreeCommandTest, MissingFileFailsWithOpenError) {
  TempDir dir;
  const std::string missing = dir / "gone.KT";
  const CliResult r = RunCli({"tree", missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Unlike search's skip messages, this open error ends with a period.
  EXPECT_EQ(r.err,
            "tallyscope-cli: Cannot open file \"" + missing + "\". No such file or directory.\n");
}

TEST(TreeCommandTest, LevelErrorPrintsTheFoldersBeforeIt) {
  TempDir dir;
  // The second tree line has two tabs, a level that skips level 1 under the first folder. The
  // outline prints that folder and then stops with an error.
  WriteFile(dir / "bad.KT", "\xD7\xCA\xC1\xCF        2MB\r\n\t\t\x87\x5C        2MB\r\n");
  WriteFile(dir / "bad.kl", "folder:D:\\\xD7\xCA\xC1\xCF\r\n");
  const CliResult r = RunCli({"tree", "--", dir / "bad.KT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "资料  2MB\n");
  EXPECT_EQ(r.err, "tallyscope-cli: Invalid level (2) for item \"嘰        2MB\"\n");
}

TEST(TreeCommandTest, EmptyFileIsAnEmptyOutline) {
  TempDir dir;
  WriteFile(dir / "empty.KT", "");
  // An empty tree file is a valid catalog with nothing in it.
  const CliResult r = RunCli({"tree", dir / "empty.KT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// The mistakes only import and export can make, in the common form.
TEST(CliTest, ImportAndExportReportTheirOwnMistakesAlike) {
  const std::string posix = FixturePath("catalogs/work-posix.KT");
  const std::vector<std::pair<std::vector<std::string>, std::string>> mistakes = {
      {{"export", posix}, "tallyscope-cli export: missing --format\n"},
      {{"export", posix, "--format=xml"}, "tallyscope-cli export: unknown format 'xml' (ncdu, csv or mtree)\n"},
      {{"export", posix, "--format"}, "tallyscope-cli export: --format needs a FORMAT\n"},
      {{"export", posix, "--format", "csv", "-o"}, "tallyscope-cli export: --output needs a FILE\n"},
      {{"export", "--format=csv", posix, posix}, "tallyscope-cli export: unexpected argument '" + posix + "'\n"},
      {{"import", "gdu", "x.json", "x.KT"}, "tallyscope-cli import: unknown format 'gdu' (ncdu is the one)\n"},
      {{"import", "ncdu", "x.json"}, "tallyscope-cli import: missing TREEFILE\n"},
      {{"import", "ncdu", "", "x.KT"}, "tallyscope-cli import: empty FILE.json\n"},
  };
  for (const auto& [args, message] : mistakes) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Each message is followed directly by the command's usage, with status 2 and nothing on
    // stdout.
    EXPECT_EQ(r.err.rfind(message + "Usage: tallyscope-cli " + args[0] + " ", 0), 0u) << r.err;
  }
  // The value may follow "=" or stand apart, and "-" is standard output.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "--format=csv", posix}, {"export", "--format", "csv", "-o", "-", posix}}) {
    // Both ways of giving the format work, and "-o -" writes the CSV to stdout; the header ends in
    // CRLF.
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("path,name,kind,size text,exact size,modified,sha256\r\n", 0), 0u);
  }
}

// A tree or list file's place taken by a pipe or a folder is refused before
// anything is scanned or written, and stays what it was.
TEST(CliTest, CreateNeverReplacesAPipeOrAFolder) {
  TempDir dir;
  ::mkdir((dir / "scanned").c_str(), 0700);
  WriteFile(dir / "scanned/a.txt", "a");
  // A pipe sits where pipe.KT itself would go.
  ASSERT_EQ(::mkfifo((dir / "pipe.KT").c_str(), 0600), 0);
  // A pipe sits where listed.KT's list file would go.
  ASSERT_EQ(::mkfifo((dir / "listed.kl").c_str(), 0600), 0);
  ::mkdir((dir / "folder.KT").c_str(), 0700);
  const struct {
    std::string treeFile;
    std::string refused;
    std::string why;
  } cases[] = {
      {dir / "pipe.KT", dir / "pipe.KT", "It is a pipe (FIFO), not a file."},
      {dir / "listed.KT", dir / "listed.kl", "It is a pipe (FIFO), not a file."},
      {dir / "folder.KT", dir / "folder.KT", "Is a directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.treeFile);
    const CliResult r = RunCli({"create", dir / "scanned", c.treeFile});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The message names the path that was refused, which is the list file in the second case.
    EXPECT_EQ(r.err, "tallyscope-cli create: Cannot create file \"" + c.refused + "\". " + c.why + "\n");
  }
  struct stat info {};
  for (const char* name : {"pipe.KT", "listed.kl"}) {
    ASSERT_EQ(::lstat((dir / name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << name;
  }
  // listed.KT was never created, so the list file's place is checked before the tree file is
  // written. pipe.kl was never created either.
  EXPECT_NE(::lstat((dir / "listed.KT").c_str(), &info), 0);
  EXPECT_NE(::lstat((dir / "pipe.kl").c_str(), &info), 0);
  ASSERT_EQ(::lstat((dir / "folder.KT").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

}  // namespace
}  // namespace tallyscope
